#pragma once

// One device of a firm for the sync tests: its own database file and
// credential store, its repository talking to the server through the
// exchange it is given (the server in memory, or HTTPS to the TLS server).

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/tests/support/run_task.h"
#include "core/tests/support/test_paths.h"
#include "data/src/store.h"
#include "data/tests/support/memory_sync_server.h"
#include "mervask/src/io/database_factory_io.h"
#include "mervask/src/io/file_system.h"

namespace korvane::testing {

struct Device {
  std::filesystem::path path;
  MemoryCredentialStore secrets;
  mervask::FileSystemIo fileSystem;
  mervask::DatabaseFactoryIo factory{fileSystem};
  std::shared_ptr<mervask::MervaskDatabase> db;
  std::unique_ptr<Store> store;
  std::shared_ptr<HttpExchange> exchange;
  std::string address;

  Device(const std::string& name, std::shared_ptr<HttpExchange> through,
         std::string serverAddress = "https://sync.example/")
      : exchange(std::move(through)), address(std::move(serverAddress)) {
    auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Suite and test: two suites may hold tests of one name, run side by side.
    path = testOutDir("store_sync") /
           (std::string(info->test_suite_name()) + "." + info->name() + "-" + name + ".db");
    std::filesystem::remove(path);
    open();
    CompanySettings firm;
    firm.name = "Muster Bau GmbH";
    textStore("settings").record("company").put(mervask::DatabaseClient(*db), firm.toJson());
    open();
  }
  ~Device() { close(); }
  void close() {
    if (store) store->close();
    store.reset();
    db.reset();
  }
  Store& open() {
    close();
    db = factory.openDatabase(path.string());
    store = Store::_load(db, {}, &secrets);
    store->apiFactory = [through = exchange](const std::string& url,
                                             std::optional<std::string> token) {
      return std::make_unique<SyncApi>(url, std::move(token), through);
    };
    return *store;
  }
  // The owner's first connection to an empty server chooses `mode`.
  void connect(const std::string& email, std::optional<SyncMode> mode = SyncMode::plain) {
    runTask(store->connect(address, email, "geheim", std::nullopt, mode));
  }
  std::vector<std::string> sync() { return runTask(store->sync()); }
  ContactRecord& addContact(const std::string& name) {
    ContactRecord c;
    c.name = name;
    return store->saveContact(c);
  }
  ContactRecord* contactNamed(const std::string& name) {
    for (auto& c : store->contacts)
      if (c.name == name) return &c;
    return nullptr;
  }
  bool fileHolds(const std::string& text) {
    close();
    const bool found = fileBytes(path).find(text) != std::string::npos;
    open();
    return found;
  }
};

// The firm's users on the server: the owner, a member of staff, the tax advisor.
inline void addFirmUsers(MemorySyncServer& server) {
  server.addUser("chefin@example.de", "owner").addUser("kim@example.de", "staff");
  server.addUser("stb@example.de", "taxAdvisor");
}

inline bool has(const std::vector<std::string>& notes, const std::string& text) {
  for (const std::string& n : notes)
    if (n.find(text) != std::string::npos) return true;
  return false;
}

}  // namespace korvane::testing
