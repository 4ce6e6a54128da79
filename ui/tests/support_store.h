#pragma once

// A firm database in a file of the test output folder, opened the way the
// program opens it, for view models that read a real repository.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/tests/support/test_paths.h"
#include "data/src/store.h"
#include "mervask/src/io/database_factory_io.h"
#include "ui/shell/store_context.h"

namespace korvane::testing {

class TestRepository {
 public:
  // A fresh database "<file>.db" holding the firm's settings.
  explicit TestRepository(const std::string& file)
      : path_(testOutDir("ui-store") / (file + ".db")) {
    std::filesystem::remove(path_);
    CompanySettings firm;
    firm.name = "Muster Bau GmbH";
    firm.city = "Köln";
    put("settings", "company", firm.toJson());
  }

  // Writes a record straight into the file, as another device would; a
  // repository open on it sees it after its next load.
  void put(const std::string& store, const std::string& key, const Json& value) const {
    auto db = mervask::databaseFactoryIo().openDatabase(path_.string());
    textStore(store).record(key).put(mervask::DatabaseClient(*db), value);
    if (db.use_count() == 1) db->close();  // no repository holds it
  }
  // The sync login of a user in that role, so the next load runs with its rights.
  void signInAs(Role role) const {
    Json user{{"email", "kim@example.de"}, {"role", std::string(name(role))}};
    put("settings", "sync", Json{{"serverUrl", "https://sync.example"}, {"user", user}});
  }

  // The repository as a new start of the program loads it.
  std::unique_ptr<Store> open() const {
    return Store::_load(mervask::databaseFactoryIo().openDatabase(path_.string()));
  }
  // A view context that owns a freshly loaded repository.
  std::unique_ptr<ui::StoreContext> context() const {
    auto c = std::make_unique<ui::StoreContext>();
    c->setStore(open());
    return c;
  }
  // A new start of the program: the context's repository is closed first,
  // so that the next one reads what reached the file.
  void reopen(ui::StoreContext& context) const {
    context.setStore(nullptr);
    context.setStore(open());
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace korvane::testing
