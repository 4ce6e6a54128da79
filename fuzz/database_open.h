#pragma once

// Opening a database file of any bytes, the part the two database targets
// share. The first input byte chooses how; the rest is the file.
//   bit 0: a valid meta line goes first, so the records get looked at
//   bits 1-2: the mode (none, create, read-only, neverFails)
//   bit 3: the lines are read once more on two threads, in small windows
// What must hold: the open succeeds or fails with a FormatError or a
// DatabaseException; both ways of reading give the same records or the
// same failure; a database that opened takes a new record in every store,
// compacts, and opens again in the strict mode with the same records.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "fuzz/fuzz_support.h"
#include "mervask/src/api/database.h"
#include "mervask/src/io/database_factory_io.h"
#include "mervask/src/io/json_text.h"
#include "mervask/utils/export_import.h"

namespace korvane::fuzz {

namespace mv = korvane::mervask;

// The records, or the failure's text.
struct Outcome {
  std::optional<mv::Json> records;
  std::string failure;
  bool operator==(const Outcome&) const = default;
};

// In memory, so that the syncs cost nothing; one folder per process, as
// parallel runs are processes of their own, removed when the process ends.
class ScratchFolder {
 public:
  ScratchFolder()
      : dir_(std::filesystem::path("/dev/shm") / ("korvane-fuzz-" + std::to_string(getpid()))) {
    std::filesystem::create_directories(dir_);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  std::string file() const { return (dir_ / "korvane.db").string(); }

 private:
  std::filesystem::path dir_;
};

inline const std::string& scratchPath() {
  static const ScratchFolder folder;
  static const std::string path = folder.file();
  return path;
}

inline void writeScratch(std::string_view bytes) {
  const auto dir = std::filesystem::path(scratchPath()).parent_path();
  for (const auto& e : std::filesystem::directory_iterator(dir)) std::filesystem::remove(e.path());
  std::ofstream(scratchPath(), std::ios::binary) << bytes;
}

// The platform's file system, read in small chunks: lines then often span
// chunks, and no open pays for the reader's large buffer.
class SmallChunkFileSystemIo : public mv::FileSystemIo {
 public:
  void readChunks(const std::string& path,
                  const std::function<bool(std::string_view)>& chunk) override {
    std::ifstream in(path, std::ios::binary);
    if (!in)
      throw mv::FileSystemException(mv::FileSystemErrorKind::pathNotFound, "cannot open", path, 2);
    char buffer[512];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
      if (!chunk(std::string_view(buffer, static_cast<std::size_t>(in.gcount())))) break;
    }
  }
};

inline Outcome openAndExport(mv::DatabaseFactoryIo& factory, std::optional<mv::DatabaseMode> mode,
                             const std::shared_ptr<const mv::MervaskCodec>& codec) {
  try {
    auto db = factory.openDatabase(scratchPath(), std::nullopt, mode, codec);
    Outcome out{mv::exportDatabase(*db), ""};
    db->close();
    return out;
  } catch (const mv::FormatError& e) {
    return {std::nullopt, e.what()};
  } catch (const mv::DatabaseException& e) {
    return {std::nullopt, e.what()};
  }
}

inline int openAnyFile(const std::uint8_t* data, std::size_t size,
                       const std::shared_ptr<const mv::MervaskCodec>& codec) {
  if (size == 0) return 0;
  const std::uint8_t how = data[0];
  std::string file;
  if (how & 1) {
    const mv::Meta meta{1, 1, mv::getCodecEncodedSignature(codec.get())};
    file = mv::jsonText(meta.toMap()) + "\n";
  }
  file += textOf(data + 1, size - 1);
  const std::optional<mv::DatabaseMode> modes[] = {std::nullopt, mv::DatabaseMode::create,
                                                   mv::DatabaseMode::readOnly,
                                                   mv::DatabaseMode::neverFails};
  const std::optional<mv::DatabaseMode> mode = modes[(how >> 1) & 3];
  static SmallChunkFileSystemIo fs;
  static mv::DatabaseFactoryIo factory(fs);
  mv::ImportTuning& tuning = mv::importTuning();

  if (how & 8) {
    writeScratch(file);
    tuning = {2, 3, 4 << 20};
    const Outcome parallel = openAndExport(factory, mv::DatabaseMode::readOnly, codec);
    tuning = {1, 2048, 4 << 20};
    const Outcome alone = openAndExport(factory, mv::DatabaseMode::readOnly, codec);
    check(parallel == alone,
          "zwei Threads lesen anders als einer: " + parallel.failure + " / " + alone.failure);
  }

  writeScratch(file);
  tuning = {1, 2048, 4 << 20};
  std::optional<mv::Json> records;
  try {
    auto db = factory.openDatabase(scratchPath(), std::nullopt, mode, codec);
    if (!db->isReadOnly()) {
      // Every store takes a new record, as the audit log does on every change.
      for (mv::MervaskStore* s : db->getCurrentStores()) {
        try {
          const mv::Key key = s->ref().add(db, mv::Json{{"neu", 1}});
          s->ref().record(key).delete_(db);
        } catch (const mv::StateError& e) {
          check(std::string(e.what()) == "key space exhausted", e.what());
        }
      }
      db->txnCompact();
    }
    records = mv::exportDatabase(*db);
    db->close();
  } catch (const mv::FormatError&) {
    return 0;
  } catch (const mv::DatabaseException&) {
    return 0;
  }
  if (mode == mv::DatabaseMode::readOnly) return 0;
  const Outcome again = openAndExport(factory, mv::DatabaseMode::existing, codec);
  check(again.records == records, "liest sich nicht wieder: " + again.failure);
  return 0;
}

}  // namespace korvane::fuzz
