/*
 * Keeps at most one registered database for each absolute path, so that callers opening the same
 * path share one object. The map holds weak pointers: the callers keep a database alive, and an
 * expired or closed entry is replaced at the next open.
 */
#include "mervask/src/io/database_factory_io.h"

namespace korvane::mervask {

std::shared_ptr<MervaskDatabase> DatabaseFactoryIo::openDatabase(
    const std::string& path, std::optional<std::int64_t> version, std::optional<DatabaseMode> mode,
    std::shared_ptr<const MervaskCodec> codec) {
  return openDatabaseWithOptions(fs_->absolute(path),
                                 DatabaseOpenOptions{version, mode, std::move(codec)});
}

std::shared_ptr<MervaskDatabase> DatabaseFactoryIo::openDatabaseWithOptions(
    const std::string& absolutePath, const DatabaseOpenOptions& options) {
  if (options.mode == DatabaseMode::readOnly && options.version)
    throw ArgumentError("readOnly mode does not support version");
  auto it = open_.find(absolutePath);
  if (it != open_.end()) {
    // An open database is returned as it is; the version, mode and codec of this call have no
    // effect on it.
    if (auto db = it->second.lock(); db && db->isOpen()) return db;
    open_.erase(it);
  }
  auto db = std::make_shared<MervaskDatabase>(this, FsDatabaseStorage(*fs_, absolutePath));
  open_[absolutePath] = db;
  db->open(options);
  return db;
}

void DatabaseFactoryIo::deleteDatabase(const std::string& path) {
  auto it = open_.find(path);
  if (it != open_.end()) {
    if (auto db = it->second.lock()) db->close();
  }
  FsDatabaseStorage storage(*fs_, fs_->absolute(path));
  storage.tmpStorage().remove();
  storage.remove();
  try {
    fs_->remove(notePath(storage.path()), false);
  } catch (const std::exception&) {
    // as the file's own deletion: best effort
  }
}

void DatabaseFactoryIo::released(const std::string& path, const MervaskDatabase* db) {
  auto it = open_.find(path);
  if (it == open_.end()) return;
  auto held = it->second.lock();
  // A different live database under the path was registered later and keeps its entry.
  if (!held || held.get() == db) open_.erase(it);
}

DatabaseFactoryIo& databaseFactoryIo() {
  static DatabaseFactoryIo factory;
  return factory;
}

}  // namespace korvane::mervask
