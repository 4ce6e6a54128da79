// Whole requests to the local API as a local client sends them: the bytes go
// through the server's own request reader and the request handler of a
// firm's repository. Without the firm's key every request is refused; with
// it, each answer is one of the statuses a client can act upon, in JSON, and
// never the internal error that means a reader or a route threw what it
// should have refused.

#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "api/src/http_server.h"
#include "api/src/local_api.h"
#include "data/src/error_log.h"
#include "data/src/store.h"
#include "fuzz/fuzz_support.h"
#include "mervask/src/io/database_factory_io.h"
#include "mervask/src/io/file_system.h"

using namespace korvane;
using fuzz::check;
namespace fs = std::filesystem;

namespace {

constexpr const char* kToken = "fuzz-schluessel-0123456789abcdef";

// The disk without waiting for it: nothing is synced, a run lasts seconds.
class UnsyncedFileSystem : public mervask::FileSystemIo {
 public:
  std::unique_ptr<mervask::FileSink> openAppend(const std::string& path) override {
    return std::make_unique<Sink>(FileSystemIo::openAppend(path));
  }
  void syncFolder(const std::string&) override {}

 private:
  class Sink : public mervask::FileSink {
   public:
    explicit Sink(std::unique_ptr<mervask::FileSink> inner) : inner_(std::move(inner)) {}
    void write(std::string_view bytes) override { inner_->write(bytes); }
    void sync() override {}
    void close() override { inner_->close(); }
    std::uint64_t size() override { return inner_->size(); }
    void truncate(std::uint64_t size) override { inner_->truncate(size); }

   private:
    std::unique_ptr<mervask::FileSink> inner_;
  };
};

struct Firm {
  UnsyncedFileSystem disk;
  mervask::DatabaseFactoryIo factory{disk};
  std::unique_ptr<Store> store;
  std::unique_ptr<api::LocalApi> api;
};

Firm& firm() {
  static Firm* f = [] {
    static int argc = 1;
    static char name[] = "fuzz_api_request";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
    const fs::path dir = fuzz::scratchFolder("api");
    setenv("HOME", dir.c_str(), 1);
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    ErrorLog::usePath((dir / "fehler.log").string());
    auto* made = new Firm;
    made->store = Store::_load(made->factory.openDatabase((dir / "korvane.db").string()));
    made->store->ui.apiToken = kToken;
    made->api = std::make_unique<api::LocalApi>(*made->store, dir / "info");
    return made;
  }();
  return *f;
}

bool isJson(const api::HttpResponse& r) {
  if (r.contentType.rfind("application/json", 0) != 0) return true;
  return !Json::parse(r.body, nullptr, false).is_discarded();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  api::HttpLimits limits;
  limits.body = 1 << 20;
  std::optional<api::HttpRequest> read = api::_readRequest(fuzz::textOf(data, size), limits);
  if (!read) return 0;
  // The backup routes copy the database into folders the request names: a
  // fuzz run has no business with the machine's folders.
  if (read->target.find("sicherung") != std::string::npos) return 0;
  Firm& f = firm();

  // As sent: the key is unknown to the sender.
  api::HttpRequest stranger = *read;
  std::erase_if(stranger.headers, [](const auto& h) { return h.first == "authorization"; });
  const api::HttpResponse refused = f.api->_handle(stranger);
  check(refused.status == 401, "ohne Schlüssel angenommen: " + std::to_string(refused.status));

  // With the firm's key, from this machine.
  api::HttpRequest own = *read;
  std::erase_if(own.headers, [](const auto& h) {
    return h.first == "authorization" || h.first == "host" || h.first == "origin";
  });
  own.headers.emplace_back("authorization", std::string("Bearer ") + kToken);
  own.headers.emplace_back("host", "127.0.0.1:" + std::to_string(f.store->ui.apiPort));
  const api::HttpResponse answer = f.api->_handle(own);
  static constexpr int kStatuses[] = {200, 201, 204, 400, 403, 404, 405, 409, 413, 415, 422};
  check(std::find(std::begin(kStatuses), std::end(kStatuses), answer.status) != std::end(kStatuses),
        "Status " + std::to_string(answer.status) + " auf " + own.method + " " + own.target + ": " +
            answer.body);
  check(isJson(answer), "keine JSON-Antwort auf " + own.target);
  return 0;
}
