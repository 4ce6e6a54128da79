#pragma once

// korvane-sync for the tests: a SQLite file in testout/server or a fresh
// database in the tests' own PostgreSQL, the service, and the HTTPS line on
// 127.0.0.1 with a certificate the test makes; the firm's three users with
// the password "geheim".

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "core/tests/support/test_paths.h"
#include "data/tests/support/sync_roads.h"
#include "data/tests/support/tls_firm.h"
#include "server/src/http_server.h"
#include "server/src/secrets.h"
#include "server/src/service.h"
#include "server/src/sync_store.h"
#include "server/tests/support/scratch_postgres.h"

namespace korvane::testing {

inline std::filesystem::path serverOut(const std::string& file) {
  return testOutDir("server") / file;
}

// A fresh database file named for the running test.
inline std::filesystem::path freshDb(const std::string& suffix = "") {
  auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name() + suffix;
  std::replace(name.begin(), name.end(), '/', '-');
  const auto path = serverOut(name + ".db");
  for (const char* end : {"", "-wal", "-shm"}) std::filesystem::remove(path.string() + end);
  return path;
}

// The engines the server suites run on, as their parameter's name.
#define KORVANE_ENGINES ::testing::Values(std::string("sqlite"), std::string("postgresql"))

inline std::string engineName(const ::testing::TestParamInfo<std::string>& info) {
  return info.param;
}

// One PostgreSQL for the whole test program, started on first use.
inline ScratchPostgres& sharedPostgres() {
  static ScratchPostgres cluster;
  return cluster;
}

// Skips a test on PostgreSQL where the package is missing, saying so.
#define KORVANE_REQUIRE_ENGINE(engine)                                                      \
  do {                                                                                      \
    if ((engine) == std::string("postgresql") && ::korvane::testing::ScratchPostgres::missing()) \
      GTEST_SKIP() << *::korvane::testing::ScratchPostgres::missing();                     \
  } while (false)

// A fresh, empty database of the engine: "sqlite:" the test's file, or a new
// database of the shared PostgreSQL.
inline std::string freshSpec(const std::string& engine, const std::filesystem::path& file) {
  if (engine != "postgresql") return "sqlite:" + file.string();
  static int n = 0;
  return sharedPostgres().freshDatabase("korvane_t" + std::to_string(++n));
}

inline void addFirmUsers(server::Db& db) {
  db.transaction(true, [](server::Tx& tx) {
    const std::string hash = server::hashPassword("geheim");
    int n = 0;
    for (auto [email, role] : {std::pair{"chefin@example.de", "owner"},
                               std::pair{"kim@example.de", "staff"},
                               std::pair{"stb@example.de", "taxAdvisor"}})
      server::saveUser(tx, server::UserRow{.id = "u" + std::to_string(++n), .email = email,
                                           .name = email, .role = role, .passwordHash = hash});
  });
}

class LiveServer : public SyncFirm {
 public:
  std::filesystem::path path;
  std::string spec;
  std::unique_ptr<server::Db> db;
  std::unique_ptr<server::Service> service;
  std::unique_ptr<server::HttpServer> http;
  TestCertificate certificate = makeTestCertificate();
  std::shared_ptr<QtHttpExchange> https = trusting(certificate);

  // `line`: the line's settings beside its address and certificate.
  explicit LiveServer(const std::string& engine = "sqlite", const std::string& suffix = "",
                      server::ListenOptions line = {})
      : path(freshDb(suffix)), spec(freshSpec(engine, path)), line_(std::move(line)) {
    db = server::openDb(spec);
    server::migrate(*db);
    addFirmUsers(*db);
    std::ofstream(path.string() + ".cert.pem") << certificate.certPem;
    std::ofstream(path.string() + ".key.pem") << certificate.keyPem;
    serve(0);
  }
  ~LiveServer() override { http->stop(); }

  // The administrator stops the service, runs `whileStopped` on the
  // database and starts it again at the same address.
  void restart(const std::function<void()>& whileStopped) {
    const std::uint16_t port = http->port();
    http->stop();
    http.reset();
    service.reset();
    db.reset();
    whileStopped();
    db = server::openDb(spec);
    server::migrate(*db);
    serve(port);
  }

  std::shared_ptr<HttpExchange> exchange() override { return https; }
  std::string address() override { return "https://127.0.0.1:" + std::to_string(http->port()); }
  std::int64_t lastSeq() override {
    std::int64_t last = 0;
    db->transaction(false, [&](server::Tx& tx) { last = server::lastSeq(tx); });
    return last;
  }
  std::string dump() override {
    std::string all;
    db->transaction(false, [&](server::Tx& tx) {
      for (const server::Row& r : tx.rows("SELECT entity, rid, data FROM changes ORDER BY seq"))
        all += server::asText(r[0]) + "/" + server::asText(r[1]) + " " +
               (server::isNull(r[2]) ? "null" : server::asText(r[2])) + "\n";
    });
    return all;
  }
  void newLog() override {
    db->transaction(true, [](server::Tx& tx) { server::archiveLog(tx); });
  }
  bool finalisesPlain() const override { return true; }

 private:
  void serve(std::uint16_t port) {
    service = std::make_unique<server::Service>(*db, server::SecretBox{});
    server::ListenOptions line = line_;
    line.port = port;
    line.certFile = path.string() + ".cert.pem";
    line.keyFile = path.string() + ".key.pem";
    http = std::make_unique<server::HttpServer>(*service, line);
    http->start();
  }
  server::ListenOptions line_;
};

}  // namespace korvane::testing
