#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "mervask/src/api/database.h"
#include "mervask/src/io/file_system.h"

namespace korvane::mervask {

// Opens and deletes databases by path; one open database per path.
class DatabaseFactoryIo {
 public:
  explicit DatabaseFactoryIo(FileSystemIo& fs = defaultFileSystemIo()) : fs_(&fs) {}

  FileSystemIo& fileSystem() const { return *fs_; }

  // The open database of the path: a second open of an open path gives the
  // same object and ignores its options.
  std::shared_ptr<MervaskDatabase> openDatabase(
      const std::string& path, std::optional<std::int64_t> version = std::nullopt,
      std::optional<DatabaseMode> mode = std::nullopt,
      std::shared_ptr<const MervaskCodec> codec = nullptr);
  std::shared_ptr<MervaskDatabase> openDatabaseWithOptions(const std::string& absolutePath,
                                                           const DatabaseOpenOptions& options);
  // Closes the database open under the path, then deletes its "~" file and the file.
  void deleteDatabase(const std::string& path);

  // Called by a database as it closes.
  void released(const std::string& path, const MervaskDatabase* db);

 private:
  FileSystemIo* fs_;
  std::map<std::string, std::weak_ptr<MervaskDatabase>> open_;
};

// One factory for the process, on the platform file system.
DatabaseFactoryIo& databaseFactoryIo();

}  // namespace korvane::mervask
