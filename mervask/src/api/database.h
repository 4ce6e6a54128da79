#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "mervask/src/api/codec.h"
#include "mervask/src/api/exception.h"
#include "mervask/src/api/listener.h"
#include "mervask/src/api/store.h"
#include "mervask/src/api/transaction.h"
#include "mervask/src/io/file_note.h"
#include "mervask/src/io/storage.h"

namespace korvane::mervask {

class DatabaseFactoryIo;

enum class DatabaseMode {
  create = 0,      // creates a missing file; a damaged file fails the open
  existing = 1,    // the file must exist; a damaged file fails the open
  empty = 2,       // starts from an empty file
  neverFails = 3,  // creates a missing file; skips damaged lines, keeping a copy of the file
  readOnly = 4,    // the file must exist; nothing is ever written
};
std::string debugText(DatabaseMode mode);

struct DatabaseOpenOptions {
  std::optional<std::int64_t> version;
  std::optional<DatabaseMode> mode;  // none acts as neverFails
  std::shared_ptr<const MervaskCodec> codec;
  // neverFails only: a damaged file is read as neverFails reads it, but the
  // open leaves it as it is (no copy, no compaction, no version line) and
  // writes are refused until repair(), so that the user can choose first.
  // A file that lost its end counts as damaged here.
  bool deferRepair = false;
  // For a file no note of the engine vouches for (one an older version left,
  // or one put in place by hand): an earlier copy of it, such as a backup,
  // asked for with the database as read, before anything is written; empty
  // for none. A file that is the beginning of that copy and shorter lost its
  // end. Only there is the copy a measure: a file that grew past the copy and
  // was compacted since holds what it holds by the user's own deletions.
  std::function<std::string(MervaskDatabase&)> earlierCopy{};

  std::string debugText() const;
};

// The meta line: {"version", "mervask", "codec" (only with a codec)}.
struct Meta {
  std::int64_t version = 0;
  std::int64_t mervask = 1;
  std::optional<std::string> codecSignature;

  Json toMap() const;
  // A format error when "version" is not an integer.
  static Meta fromMap(const Json& map);
};

struct DatabaseExportStat {
  std::int64_t lineCount = 0;
  std::int64_t obsoleteLineCount = 0;
  std::int64_t compactCount = 0;

  Json toJson() const {
    return Json::object({{"lineCount", lineCount},
                         {"obsoleteLineCount", obsoleteLineCount},
                         {"compactCount", compactCount}});
  }
};

// What the open found wrong with the file. The caller logs it and tells the
// user; nothing of the file is ever given up without a copy beside it.
struct OpenReport {
  // Lines that could not be read (bad UTF-8, failed decoding, cut or stray lines).
  std::int64_t skippedLines = 0;
  // The last line has no line end and is the beginning of a line: the file
  // was cut there, and whatever stood after the cut is gone without a trace.
  // (A whole last line that is no record, line end or not, is only skipped.)
  bool cutShort = false;
  // The file is shorter than the engine last left it, and its beginning is
  // what it left: what followed is gone, though every line left may read.
  // Its length and live records per store then (none where not counted).
  std::optional<std::uint64_t> leftLength;
  std::optional<std::map<std::string, std::int64_t>> leftRecords;
  // No note vouched for the file, and it is the beginning of this earlier
  // copy (DatabaseOpenOptions::earlierCopy), which is longer.
  std::string shorterThanCopy;
  // The copy of the file as it was, kept before the damaged lines were
  // compacted away; empty when nothing was skipped or the repair waits.
  std::string keptCopyPath;

  bool lostItsEnd() const { return leftLength || !shorterThanCopy.empty(); }
};

// How an open reads the lines of a file: on worker threads in windows of
// lines once the file has more than one window, else on the opening thread.
// Tests set it to compare both ways.
struct ImportTuning {
  unsigned threads = 0;  // 0: the hardware's, at most 8; 1: only the opening thread
  std::size_t windowLines = 2048;
  std::size_t windowBytes = 1 << 20;
};
ImportTuning& importTuning();

namespace importing {
struct ParsedLine;
}

class MervaskDatabase {
 public:
  MervaskDatabase(DatabaseFactoryIo* factory, FsDatabaseStorage storage);
  ~MervaskDatabase();
  MervaskDatabase(const MervaskDatabase&) = delete;
  MervaskDatabase& operator=(const MervaskDatabase&) = delete;

  // Runs the open sequence once; on an open database it only flushes.
  void open(const DatabaseOpenOptions& options);
  // Opened with deferRepair, lines were skipped or the file lost its end,
  // and nothing was written yet.
  bool repairPending() const { return repairPending_; }
  // Does what the open put off: keeps the copy of the file as it was, then
  // compacts the damaged lines away. A failure before the mended file took
  // the path leaves the file as it was and the repair waiting; one after it
  // (the folder's sync) is reported with the repair done. A file that only
  // lost its end is taken as it is: it becomes the file the engine left.
  void repair();
  void close();
  // Every commit is on disk when it returns, so there is nothing to wait for.
  void flush() {}
  // Rewrites the file as one meta line and one line per live record, through
  // the "~" file and one atomic rename.
  void txnCompact();
  // While held, commits leave compaction for later: a long run of many
  // commits (a first upload) rewrites the file once, when the last hold
  // ends, instead of each time a fifth of it has become obsolete.
  void holdCompaction() { ++compactionHolds_; }
  void releaseCompaction();

  // Runs the action in a new transaction and commits it: all of its records
  // become visible and reach the file (one append, fdatasync) before this
  // returns, or none does and the failure goes to the caller. The action must
  // use the transaction as client, never the database.
  template <class F>
  auto transaction(F&& action) -> std::invoke_result_t<F, MervaskTransaction&>;

  const std::string& path() const { return storage_.path(); }
  std::int64_t version() const { return meta_ ? meta_->version : 0; }
  bool isReadOnly() const { return mode_ == DatabaseMode::readOnly; }
  bool isOpen() const { return opened_; }
  bool isClosed() const { return closed_; }
  // Set after a failed append until a later commit found the file whole
  // again; when it was not, writes stay refused until the file is reopened.
  bool writesRefused() const { return writeFailed_; }
  const DatabaseExportStat& exportStat() const { return stat_; }
  const OpenReport& openReport() const { return report_; }
  const DatabaseOpenOptions& options() const { return options_; }
  const MervaskCodec* codec() const { return options_.codec.get(); }
  const JsonEncodableCodec& valueCodec() const;
  Json toJsonEncodable(const Json& v) const { return valueCodec().toJsonEncodable(v); }
  Json fromJsonEncodable(Json v) const { return valueCodec().fromJsonEncodable(std::move(v)); }

  // The store of the reference, created when new; code 3 when closed.
  MervaskStore& getMervaskStore(const StoreRef& ref);
  MervaskStore* findStore(const std::string& name) const;
  std::vector<MervaskStore*> getCurrentStores() const;

  // The state error when the transaction is not the running one.
  void checkTransaction(std::int64_t txnId) const;
  std::int64_t currentTransactionId() const { return currentTxn_; }
  std::int64_t transactionCounter() const { return txnCounter_; }
  // Argument errors for values the engine cannot store and read back; a
  // format error for one nested deeper than maxValueDepth.
  void sanitizeInputValue(const Json& value) const;
  // The line of one row map, as written to the file.
  std::string encodeRecordLine(const ImmutableMervaskRecord& record,
                               const std::string& store) const;
  // The same of a key and its value (null for a deletion).
  std::string encodeRecordLine(const Key& key, const Json* value, const std::string& store) const;

  Json toJson() const;

  DatabaseListener& listener() { return listener_; }
  DatabaseChangesListener& changesListener() { return changesListener_; }

 private:
  friend class DatabaseFactoryIo;

  std::int64_t beginTransaction();
  void commitTransaction();
  void endTransaction();
  void closeInternal();
  void clearBeforeImport();
  // True when the file ends inside a line.
  bool importLines();
  void importLine(std::string_view line, bool first);
  // A line after the head, read apart from the database, then applied to it.
  void applyLine(importing::ParsedLine&& line);
  void readMeta(const Json& map);
  // `cut`: the line is the beginning of one, as a write cut short leaves it.
  void damagedLine(const std::string& why, bool cut);
  // What the note beside the file says of it (without `byTheNote`: a new
  // file, of which it says nothing); the marks of the file as it lies.
  NoteVerdict judgeByNote(bool byTheNote);
  // Live records per store, as the note holds them.
  std::map<std::string, std::int64_t> recordCounts() const;
  // After lines reached the disk: the marks follow them, then the note.
  void appended(std::string_view bytes);
  enum class NoteWrite {
    afterAppend,  // one slot, unsynced: the lines before it are synced
    synced,       // one slot, synced: at close
    rewritten,    // both slots, synced: another file takes the path, or this
                  // one is taken as it is; a failure removes the note, and a
                  // failure of that too is reported
  };
  void noteFile(NoteWrite how);
  void keepDamagedCopy();
  // Writes stay refused while a repair waits (code 0).
  void refuseWhileDamaged() const;
  void openDone(bool compact);
  bool compactionRuleHolds() const;
  // Before the first commit after a failed append: the file must be as the
  // last good commit left it (cut back to that size when the failure left
  // more behind); otherwise writes stay refused.
  void recoverFromFailedWrite();
  [[noreturn]] void refuseWrites(const std::string& detail) const;

  DatabaseFactoryIo* factory_;
  FsDatabaseStorage storage_;
  std::unique_ptr<FileLock> lock_;
  DatabaseOpenOptions options_;
  DatabaseMode mode_ = DatabaseMode::neverFails;
  std::optional<Meta> meta_;
  bool opened_ = false;
  int compactionHolds_ = 0;
  bool closed_ = false;
  bool writeFailed_ = false;
  // The size of the file before the append that failed; none when unknown.
  std::optional<std::uint64_t> goodSize_;
  bool damaged_ = false;  // the file did not look as expected after a failure
  bool repairPending_ = false;
  bool metaLinePending_ = false;  // a version line the repair writes
  bool lastLineDamaged_ = false;  // of the lines read so far, in file order
  bool lastLineCut_ = false;
  FileMarks marks_;  // of the file as the engine left it
  std::uint64_t noteSequence_ = 0;
  bool noteUnsynced_ = false;
  bool noteUpToDate_ = false;  // at open: the note names the file as it is
  std::vector<std::unique_ptr<MervaskStore>> stores_;
  std::unordered_map<std::string, MervaskStore*> storesByName_;
  MervaskStore* lastLoadStore_ = nullptr;
  std::int64_t txnCounter_ = 0;
  std::int64_t currentTxn_ = 0;
  DatabaseExportStat stat_;
  OpenReport report_;
  DatabaseListener listener_;
  DatabaseChangesListener changesListener_;
};

template <class F>
auto MervaskDatabase::transaction(F&& action) -> std::invoke_result_t<F, MervaskTransaction&> {
  using R = std::invoke_result_t<F, MervaskTransaction&>;
  MervaskTransaction txn(this, beginTransaction());
  try {
    if constexpr (std::is_void_v<R>) {
      action(txn);
      commitTransaction();
    } else {
      R result = action(txn);
      commitTransaction();
      return result;
    }
  } catch (...) {
    endTransaction();
    throw;
  }
}

// What the user reads when the file could not be written: a full disk, a
// file that may not be written, or another fault of the disk; German, and
// without the path or the system's words, which go into the detail.
std::string writeFailureMessage(const std::exception& e);

// Runs the action in the client's transaction, or in a new one for the database.
template <class F>
auto inTransaction(DatabaseClient client, F&& action)
    -> std::invoke_result_t<F, MervaskTransaction&> {
  if (client.isTransaction()) {
    MervaskTransaction txn(&client.database(), client.txnId());
    return action(txn);
  }
  return client.database().transaction(std::forward<F>(action));
}

}  // namespace korvane::mervask
