#include "mervask/src/api/database.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <exception>
#include <filesystem>
#include <mutex>
#include <thread>

#include "mervask/src/api/cooperator.h"
#include "mervask/src/api/packed_value.h"
#include "mervask/src/io/database_factory_io.h"
#include "mervask/src/io/json_text.h"

namespace korvane::mervask {

namespace {

const char* modeName(DatabaseMode m) {
  switch (m) {
    case DatabaseMode::create:
      return "create";
    case DatabaseMode::existing:
      return "existing";
    case DatabaseMode::empty:
      return "empty";
    case DatabaseMode::neverFails:
      return "neverFails";
    case DatabaseMode::readOnly:
      return "readOnly";
  }
  return "";
}

bool hasVersion(const Json& map) {
  auto it = map.find("version");
  return it != map.end() && !it->is_null();
}

// Batches of compaction: written once the buffered lines pass this size.
constexpr std::size_t compactBatchBytes = 5000000;

void checkValue(const Json& v, const JsonEncodableCodec& codec, std::size_t depth) {
  if (v.is_structured() && ++depth > maxValueDepth)
    throw FormatError("value nested deeper than " + std::to_string(maxValueDepth) + " levels");
  switch (v.type()) {
    case Json::value_t::number_float:
      if (!std::isfinite(v.get<double>()))
        throw ArgumentError("type double not supported: NaN or infinity");
      return;
    case Json::value_t::string:
      if (!isValidUtf8(v.get_ref<const std::string&>()))
        throw ArgumentError("type String not supported: invalid UTF-8");
      return;
    case Json::value_t::array:
      for (const auto& e : v) checkValue(e, codec, depth);
      return;
    case Json::value_t::object:
      for (const auto& [k, e] : v.items()) {
        if (!isValidUtf8(k)) throw ArgumentError("type String not supported: invalid UTF-8 key");
        checkValue(e, codec, depth);
      }
      return;
    case Json::value_t::binary:
    case Json::value_t::discarded:
      if (!codec.supportsType(v)) throw ArgumentError("type " + typeName(v) + " not supported");
      return;
    default:
      return;
  }
}

}  // namespace

std::string debugText(DatabaseMode mode) { return std::string("DatabaseMode.") + modeName(mode); }

std::string DatabaseOpenOptions::debugText() const {
  std::string s;
  auto add = [&](const std::string& part) { s += (s.empty() ? "" : ", ") + part; };
  if (version) add("version: " + std::to_string(*version));
  if (mode) add("mode: " + mervask::debugText(*mode));
  if (codec) add("codec: " + codec->debugText());
  if (deferRepair) add("deferRepair: true");
  return "{" + s + "}";
}

Json Meta::toMap() const {
  Json m = Json::object({{"version", version}, {"mervask", mervask}});
  if (codecSignature) m["codec"] = *codecSignature;
  return m;
}

Meta Meta::fromMap(const Json& map) {
  Meta meta;
  const Json& v = map.at("version");
  if (!v.is_number_integer()) throw FormatError("Invalid database format: version " + v.dump());
  meta.version = v.get<std::int64_t>();
  auto it = map.find("mervask");
  if (it != map.end() && it->is_number_integer()) meta.mervask = it->get<std::int64_t>();
  it = map.find("codec");
  if (it != map.end() && it->is_string()) meta.codecSignature = it->get<std::string>();
  return meta;
}

MervaskDatabase::MervaskDatabase(DatabaseFactoryIo* factory, FsDatabaseStorage storage)
    : factory_(factory), storage_(std::move(storage)) {}

MervaskDatabase::~MervaskDatabase() = default;

const JsonEncodableCodec& MervaskDatabase::valueCodec() const {
  return options_.codec ? options_.codec->valueCodec() : mervaskDefaultJsonEncodableCodec();
}

MervaskStore& MervaskDatabase::getMervaskStore(const StoreRef& ref) {
  if (closed_) throw DatabaseException(DatabaseException::errDatabaseClosed, "database is closed");
  auto it = storesByName_.find(ref.name());
  if (it != storesByName_.end()) return *it->second;
  stores_.push_back(std::make_unique<MervaskStore>(this, ref));
  storesByName_.emplace(ref.name(), stores_.back().get());
  return *stores_.back();
}

MervaskStore* MervaskDatabase::findStore(const std::string& name) const {
  auto it = storesByName_.find(name);
  return it == storesByName_.end() ? nullptr : it->second;
}

std::vector<MervaskStore*> MervaskDatabase::getCurrentStores() const {
  std::vector<MervaskStore*> out;
  for (const auto& s : stores_) out.push_back(s.get());
  return out;
}

void MervaskDatabase::sanitizeInputValue(const Json& value) const {
  if (value.is_null()) throw ArgumentError("type Null not supported: a record needs a value");
  checkValue(value, valueCodec(), 0);
}

std::string MervaskDatabase::encodeRecordLine(const ImmutableMervaskRecord& r,
                                              const std::string& store) const {
  if (r.deleted) return encodeRecordLine(r.key, nullptr, store);
  const Json value = r.value();
  return encodeRecordLine(r.key, &value, store);
}

std::string MervaskDatabase::encodeRecordLine(const Key& key, const Json* value,
                                              const std::string& store) const {
  const JsonEncodableCodec& vc = valueCodec();
  if (options_.codec) {
    Json row = Json::object();
    row["key"] = key.toJson();
    if (!value) row["deleted"] = true;
    if (store != "_main") row["store"] = store;
    if (value) row["value"] = *value;
    return options_.codec->codec->encode(vc.toJsonEncodable(row));
  }
  // Plain lines are written straight from the value, without building the row map.
  std::string line = "{\"key\":";
  appendJsonText(line, key.toJson());
  if (!value) line += ",\"deleted\":true";
  if (store != "_main") {
    line += ",\"store\":";
    appendJsonText(line, Json(store));
  }
  if (value) {
    line += ",\"value\":";
    if (vc.needsEncoding(*value)) {
      appendJsonText(line, vc.toJsonEncodable(*value));
    } else {
      appendJsonText(line, *value);
    }
  }
  line += '}';
  return line;
}

Json MervaskDatabase::toJson() const {
  Json stores = Json::array();
  for (const auto& s : stores_) stores.push_back(s->toJson());
  Json j = Json::object({{"path", path()}, {"version", version()}, {"stores", stores}});
  j["exportStat"] = stat_.toJson();
  return j;
}

bool MervaskDatabase::compactionRuleHolds() const {
  return stat_.obsoleteLineCount > 5 && stat_.lineCount > 0 &&
         static_cast<double>(stat_.obsoleteLineCount) / static_cast<double>(stat_.lineCount) > 0.2;
}

void MervaskDatabase::clearBeforeImport() {
  stat_ = DatabaseExportStat{};
  report_ = OpenReport{};
  lastLineDamaged_ = false;
  lastLineCut_ = false;
  meta_.reset();
  stores_.clear();
  storesByName_.clear();
  lastLoadStore_ = nullptr;
  getMervaskStore(mainStoreRef());
  listener_.close();
  changesListener_.close();
}

void MervaskDatabase::open(const DatabaseOpenOptions& options) {
  if (opened_) return;
  options_ = options;
  mode_ = options.mode.value_or(DatabaseMode::neverFails);
  closed_ = false;
  bool created = false;
  try {
    // One open of a file at a time, in this process or any other. A file no
    // writer ever opened (a backup) is read without a lock: none is held, and
    // none is left behind.
    if (mode_ != DatabaseMode::readOnly || storage_.fileSystem().isFile(path() + ".lock"))
      lock_ = storage_.fileSystem().lock(path() + ".lock", mode_ != DatabaseMode::readOnly);
    switch (mode_) {
      case DatabaseMode::existing:
      case DatabaseMode::readOnly:
        if (!storage_.find()) {
          throw DatabaseException(DatabaseException::errDatabaseNotFound,
                                  "Database (open existing or read-only) " + path() + " not found");
        }
        break;
      case DatabaseMode::empty:
        storage_.tmpStorage().remove();
        storage_.remove();
        created = storage_.findOrCreate();
        break;
      default:
        created = storage_.findOrCreate();
        break;
    }
    const bool unterminated = importLines();
    report_.cutShort = unterminated && lastLineDamaged_ && lastLineCut_;
    // A note left by a file that is gone says nothing of the new one.
    const NoteVerdict verdict = judgeByNote(!created);
    bool compact = false;
    if (mode_ != DatabaseMode::readOnly) {
      if ((report_.skippedLines > 0 || report_.lostItsEnd()) && options.deferRepair) {
        // The caller asks the user first: until then the file stays as it is.
        repairPending_ = true;
      } else {
        // Nothing skipped is given up without a copy of the file as it was.
        if (report_.skippedLines > 0) keepDamagedCopy();
        compact = report_.skippedLines > 0 || compactionRuleHolds();
      }
    }
    openDone(compact);
    // The compaction noted the file it wrote; one that waits is noted once chosen.
    if (!isReadOnly() && !repairPending_ && !compact) {
      try {
        if (verdict != NoteVerdict::whole) {
          noteFile(NoteWrite::rewritten);
        } else if (!noteUpToDate_) {
          noteFile(NoteWrite::afterAppend);
        }
      } catch (const std::exception&) {
        // The file itself is as it was read; without a note it is judged
        // as a file of an older version at the next open.
      }
    }
  } catch (...) {
    closeInternal();
    throw;
  }
}

namespace importing {

struct ParsedLine {
  enum class Kind { record, meta, damaged, failed };
  Kind kind = Kind::damaged;
  ImmutableMervaskRecord::Row row;  // record
  Json map;                         // meta
  std::string why;                  // damaged
  bool cut = false;                 // damaged: the beginning of a line
  std::exception_ptr error;         // failed: thrown to the opener as it is
};

namespace {

ParsedLine damaged(std::string why, bool cut = false) {
  ParsedLine out;
  out.why = std::move(why);
  out.cut = cut;
  return out;
}

// The line is the beginning of a JSON text, as a write cut short leaves one;
// a whole line that is no JSON fails before its end.
bool endsTooSoon(std::string_view line) {
  try {
    [[maybe_unused]] const Json whole = Json::parse(line.begin(), line.end());
  } catch (const Json::parse_error& e) {
    return e.byte > line.size();
  } catch (const std::exception&) {
  }
  return false;
}

// An encoded line that does not decode, as far as it can be told from a cut
// one: the codec's lines are no JSON, so only a line that begins as JSON can
// be seen to be whole.
bool beginsEncodedLine(std::string_view line) {
  return line.empty() || line.front() != '{' || endsTooSoon(line);
}

// Touches nothing but the line and the codec, so it may run on any thread;
// every failure comes back as the result, to be applied in file order.
ParsedLine parseLine(std::string_view line, const MervaskCodec* c) noexcept {
  try {
    Json map;
    if (c) {
      try {
        map = c->codec->decode(line);
        c->valueCodec().decodeInPlace(map);
        if (!map.is_object())
          throw FormatError("Invalid line length " + std::to_string(utf16Length(line)));
      } catch (const std::exception& e) {
        if (!isRecoverableDecodeFailure(e)) throw;
        // Only a plain meta line may stand between encoded lines; a plain
        // record line would let anyone who can append to the file inject data.
        try {
          map = parseJsonText(line);
        } catch (const FormatError&) {
          map = Json();
        }
        if (!(map.is_object() && !map.contains("key") && hasVersion(map)))
          return damaged(std::string("Invalid line: ") + e.what(),
                         map.is_null() && beginsEncodedLine(line));
      }
    } else {
      try {
        map = parseJsonText(line);
      } catch (const FormatError& e) {
        return damaged(e.what(), endsTooSoon(line));
      }
      if (!map.is_object()) return damaged("Invalid line, not a map");
      // Every tag holds an "@" (or an escape); most lines have neither and need no walk.
      auto v = map.find("value");
      if (v != map.end() &&
          (line.find('@') != std::string_view::npos || line.find("\\u") != std::string_view::npos))
        mervaskDefaultJsonEncodableCodec().decodeInPlace(*v);
    }

    if (map.contains("key")) {
      ParsedLine out;
      try {
        out.row = ImmutableMervaskRecord::rowOfDatabaseRowMap(std::move(map));
      } catch (const StateError& e) {
        return damaged(e.what());
      }
      // Held records must be writable again: a value put could not be is no record.
      if (!out.row.deleted && (c || mayNestDeeperThan(line, maxValueDepth)) &&
          nestsDeeperThan(out.row.value, maxValueDepth))
        return damaged("Invalid line: value nested deeper than " + std::to_string(maxValueDepth) +
                       " levels");
      // Packed here, on the reading thread; the tree is freed with the line.
      if (!out.row.deleted) {
        out.row.packed = packValue(out.row.value);
        out.row.value = Json();
      }
      out.kind = ParsedLine::Kind::record;
      return out;
    }
    if (hasVersion(map)) {
      ParsedLine out;
      out.kind = ParsedLine::Kind::meta;
      out.map = std::move(map);
      return out;
    }
    // A stray object: skipped alone, the lines after it still count.
    return damaged("Invalid database format");
  } catch (...) {
    ParsedLine out;
    out.kind = ParsedLine::Kind::failed;
    out.error = std::current_exception();
    return out;
  }
}

// Lines copied out of the read buffer, which is reused for the next chunk.
struct Window {
  std::string text;
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  std::vector<ParsedLine> results;
  bool done = false;  // under the pipeline's mutex

  void add(std::string_view line) {
    spans.emplace_back(text.size(), line.size());
    text.append(line);
  }
  std::size_t size() const { return spans.size(); }
  std::string_view line(std::size_t i) const {
    return std::string_view(text).substr(spans[i].first, spans[i].second);
  }
  void parse(const MervaskCodec* codec) {
    for (std::size_t i = 0; i < spans.size(); ++i) results[i] = parseLine(line(i), codec);
  }
};

// Reads windows on worker threads; the opener takes them back in the order
// given. Workers never throw and are all joined before it is destroyed.
class LinePipeline {
 public:
  LinePipeline(const MervaskCodec* codec, unsigned threads) : codec_(codec) {
    try {
      for (unsigned i = 0; i < threads; ++i) workers_.emplace_back([this] { run(); });
    } catch (const std::system_error&) {
      // Fewer threads, or none: the opener reads what no worker takes.
    }
  }
  ~LinePipeline() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    workCv_.notify_all();
    for (auto& t : workers_) t.join();
  }
  LinePipeline(const LinePipeline&) = delete;
  LinePipeline& operator=(const LinePipeline&) = delete;

  void submit(std::unique_ptr<Window> w) {
    w->results.resize(w->size());
    {
      std::lock_guard<std::mutex> lock(mutex_);
      Window* raw = w.get();
      inFlight_.push_back(std::move(w));
      try {
        pending_.push_back(raw);
      } catch (...) {
        inFlight_.pop_back();
        throw;
      }
    }
    workCv_.notify_one();
  }

  std::size_t inFlight() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return inFlight_.size();
  }

  // The oldest window once read; none when none is held, or when it is not
  // read yet and the caller does not wait. Without workers the caller reads
  // the window itself.
  std::unique_ptr<Window> takeOldest(bool wait) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (inFlight_.empty()) return nullptr;
    Window* w = inFlight_.front().get();
    if (!w->done) {
      if (!wait) return nullptr;
      // With workers the opener waits: reading a whole window itself would
      // hold back the next windows and leave the workers idle.
      if (workers_.empty() && !pending_.empty() && pending_.front() == w) {
        pending_.pop_front();
        lock.unlock();
        w->parse(codec_);
        lock.lock();
        w->done = true;
      } else {
        doneCv_.wait(lock, [w] { return w->done; });
      }
    }
    std::unique_ptr<Window> out = std::move(inFlight_.front());
    inFlight_.pop_front();
    return out;
  }

 private:
  void run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      workCv_.wait(lock, [this] { return stop_ || !pending_.empty(); });
      if (stop_) return;
      Window* w = pending_.front();
      pending_.pop_front();
      lock.unlock();
      w->parse(codec_);
      lock.lock();
      w->done = true;
      doneCv_.notify_all();
    }
  }

  const MervaskCodec* codec_;
  mutable std::mutex mutex_;
  std::condition_variable workCv_;
  std::condition_variable doneCv_;
  std::deque<Window*> pending_;
  std::deque<std::unique_ptr<Window>> inFlight_;
  bool stop_ = false;
  std::vector<std::thread> workers_;
};

unsigned importThreads() {
  const unsigned set = importTuning().threads;
  if (set > 0) return set;
  return std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
}

}  // namespace
}  // namespace importing

ImportTuning& importTuning() {
  static ImportTuning tuning;
  return tuning;
}

bool MervaskDatabase::importLines() {
  using importing::LinePipeline;
  using importing::Window;
  clearBeforeImport();
  bool first = true;
  const unsigned threads = importing::importThreads();
  if (threads <= 1) {
    // Malformed UTF-8 fails the parse or the codec, so such a line is judged
    // damaged like any other, without a separate pass over the bytes.
    return storage_.readRawLines([&](std::string_view line) {
      ++stat_.lineCount;
      importLine(line, first);
      first = false;
    });
  }

  // The head is read first and alone: it may decide how the rest is read.
  // The lines after it are applied strictly in file order, so the records,
  // the counters and the first error are those of a read on one thread.
  const ImportTuning tuning = importTuning();
  const std::size_t maxInFlight = threads + 2;
  auto current = std::make_unique<Window>();
  std::optional<LinePipeline> pipeline;  // only once the file has more than one window
  bool applyFailed = false;
  auto apply = [&](Window& w) {
    try {
      for (std::size_t i = 0; i < w.size(); ++i) {
        ++stat_.lineCount;
        applyLine(std::move(w.results[i]));
      }
    } catch (...) {
      applyFailed = true;
      throw;
    }
  };
  auto finish = [&] {
    if (!pipeline) {
      current->results.resize(current->size());
      current->parse(codec());
      apply(*current);
      return;
    }
    if (current && current->size() > 0) pipeline->submit(std::move(current));
    while (auto w = pipeline->takeOldest(true)) apply(*w);
  };
  auto send = [&] {
    if (!pipeline) pipeline.emplace(codec(), threads);
    pipeline->submit(std::move(current));
    current = std::make_unique<Window>();
    while (auto w = pipeline->takeOldest(pipeline->inFlight() > maxInFlight)) apply(*w);
  };
  bool unterminated = false;
  try {
    unterminated = storage_.readRawLines([&](std::string_view line) {
      if (first) {
        ++stat_.lineCount;
        importLine(line, true);
        first = false;
        return;
      }
      // A window is sent before a line would take it past its size, and
      // its text is sized once: windows in flight hold no spare capacity.
      if (current->size() > 0 && current->text.size() + line.size() > tuning.windowBytes) send();
      if (current->text.capacity() == 0)
        current->text.reserve(std::max(tuning.windowBytes, line.size()));
      current->add(line);
      if (current->size() >= tuning.windowLines || current->text.size() >= tuning.windowBytes)
        send();
    });
  } catch (...) {
    // A failed read after good lines: those lines come first, as their own
    // error would have come before the read failed.
    if (!applyFailed && !first) finish();
    throw;
  }
  finish();
  return unterminated;
}

void MervaskDatabase::damagedLine(const std::string& why, bool cut) {
  if (mode_ != DatabaseMode::neverFails) throw FormatError(why);
  ++report_.skippedLines;
  lastLineDamaged_ = true;
  lastLineCut_ = cut;
}

void MervaskDatabase::readMeta(const Json& map) {
  Meta meta = Meta::fromMap(map);
  checkCodecEncodedSignature(codec(), meta.codecSignature);
  meta_ = meta;
}

void MervaskDatabase::importLine(std::string_view line, bool first) {
  if (first) {
    Json head;
    bool isMeta = false;
    bool cut = false;
    try {
      head = parseJsonText(line);
      isMeta = head.is_object() && hasVersion(head);
    } catch (const FormatError&) {
      cut = importing::endsTooSoon(line);
    }
    if (isMeta) {
      readMeta(head);
      lastLineDamaged_ = false;
      return;
    }
    // Without a codec the file may be some other text: it is kept aside and
    // only its readable record lines are taken. An encoded file with a bad
    // head is not guessed at.
    if (mode_ == DatabaseMode::neverFails && !codec()) {
      damagedLine("Invalid database format", cut);
      return;
    }
    throw FormatError("Invalid database format");
  }
  applyLine(importing::parseLine(line, codec()));
}

void MervaskDatabase::applyLine(importing::ParsedLine&& line) {
  using Kind = importing::ParsedLine::Kind;
  switch (line.kind) {
    case Kind::failed:
      std::rethrow_exception(line.error);
    case Kind::damaged:
      damagedLine(line.why, line.cut);
      return;
    case Kind::meta:
      readMeta(line.map);
      lastLineDamaged_ = false;
      return;
    case Kind::record:
      break;
  }
  lastLineDamaged_ = false;
  MervaskStore* store = lastLoadStore_;
  if (!store || store->name() != line.row.store) {
    store = &getMervaskStore(StoreRef(line.row.store));
    lastLoadStore_ = store;
  }
  RecordPtr record = ImmutableMervaskRecord::fromRow(std::move(line.row));
  if (store->txnContainsKey(record->key)) ++stat_.obsoleteLineCount;
  store->loadRecord(std::move(record));
}

void MervaskDatabase::keepDamagedCopy() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  FileSystemIo& fs = storage_.fileSystem();
  std::string target = path() + ".beschaedigt-" + stamp;
  for (int n = 2; fs.isFile(target); ++n)
    target = path() + ".beschaedigt-" + stamp + "-" + std::to_string(n);
  try {
    auto sink = fs.openAppend(target);
    fs.readChunks(path(), [&](std::string_view chunk) {
      sink->write(chunk);
      return true;
    });
    sink->sync();
    sink->close();
    fs.syncFolder(std::filesystem::path(target).parent_path().string());
  } catch (...) {
    // A partial copy would pass for the file as it was.
    try {
      fs.remove(target, false);
    } catch (...) {
      // the failure of the copy is the one to report
    }
    throw;
  }
  report_.keptCopyPath = target;
}

NoteVerdict MervaskDatabase::judgeByNote(bool byTheNote) {
  FileSystemIo& fs = storage_.fileSystem();
  const std::optional<FileNote> note =
      byTheNote ? readFileNote(fs, path()) : std::optional<FileNote>();
  // A copy read for what it holds has nothing to be judged by.
  if (isReadOnly() && !note) return NoteVerdict::none;
  const std::uint64_t size = fs.fileSize(path());
  marks_ = FileMarks::ofFile(fs, path(), size);
  noteSequence_ = lastNoteSequence(fs, path());
  const NoteVerdict verdict = note ? judgeFile(fs, path(), marks_, *note) : NoteVerdict::none;
  noteUpToDate_ =
      verdict == NoteVerdict::whole && note->length == size && note->records == recordCounts();
  if (verdict == NoteVerdict::lostItsEnd) {
    report_.leftLength = note->length;
    report_.leftRecords = note->records;
  } else if (verdict == NoteVerdict::none && options_.earlierCopy && !isReadOnly()) {
    std::string copy;
    try {
      copy = options_.earlierCopy(*this);
    } catch (const std::exception&) {
      // no copy to tell by
    }
    if (!copy.empty() && beginsLongerCopy(fs, path(), size, copy)) report_.shorterThanCopy = copy;
  }
  return verdict;
}

std::map<std::string, std::int64_t> MervaskDatabase::recordCounts() const {
  std::map<std::string, std::int64_t> out;
  for (const auto& s : stores_)
    if (s->committedCount() > 0) out[s->name()] = static_cast<std::int64_t>(s->committedCount());
  return out;
}

void MervaskDatabase::noteFile(NoteWrite how) {
  FileSystemIo& fs = storage_.fileSystem();
  FileNote note = FileNote::of(marks_, recordCounts());
  note.sequence = noteSequence_ + 1;
  if (how != NoteWrite::rewritten) {
    writeFileNote(fs, path(), note, how == NoteWrite::synced);
    ++noteSequence_;
    noteUnsynced_ = how == NoteWrite::afterAppend;
    return;
  }
  try {
    writeFileNoteTwice(fs, path(), note);
    noteSequence_ += 2;
  } catch (const std::exception&) {
    // No note rather than one of another file; when even that fails, the
    // caller must not put the file in place.
    fs.remove(notePath(path()), false);
    noteSequence_ = 0;
  }
  noteUnsynced_ = false;
}

void MervaskDatabase::appended(std::string_view bytes) {
  marks_.add(bytes);
  try {
    noteFile(NoteWrite::afterAppend);
  } catch (const std::exception&) {
    // The lines are on disk; the note names less until the next one is written.
  }
}

void MervaskDatabase::repair() {
  if (!repairPending_) return;
  if (closed_) throw DatabaseException(DatabaseException::errDatabaseClosed, "database is closed");
  if (report_.skippedLines == 0) {
    // Every line reads: the file as it is becomes the one the engine left.
    noteFile(NoteWrite::rewritten);
    repairPending_ = false;
    if (metaLinePending_) {
      std::string written;
      storage_.appendLines({jsonText(meta_->toMap())}, nullptr, &written);
      ++stat_.lineCount;
      metaLinePending_ = false;
      appended(written);
    }
    return;
  }
  if (report_.keptCopyPath.empty()) keepDamagedCopy();
  repairPending_ = false;
  const std::int64_t compacted = stat_.compactCount;
  try {
    // The settled meta line goes first, with the version the open chose.
    txnCompact();
  } catch (...) {
    // Only a failure before the rename leaves the damaged file in place.
    if (stat_.compactCount == compacted) repairPending_ = true;
    throw;
  }
}

void MervaskDatabase::refuseWhileDamaged() const {
  if (repairPending_)
    throw DatabaseException(DatabaseException::errReadOnly,
                            "Damaged database: nothing is written before its repair");
}

void MervaskDatabase::openDone(bool compact) {
  getMervaskStore(mainStoreRef());
  if (!meta_) meta_ = Meta{0, 1, getCodecEncodedSignature(codec())};
  const std::int64_t v = meta_->version;
  const auto& r = options_.version;
  bool change;
  std::int64_t target;
  if (v != 0) {
    change = r && *r != v;
    target = r.value_or(v);
  } else {
    change = true;
    target = r.value_or(1);
  }
  opened_ = true;
  if (change) {
    // The version change is a transaction of its own, numbered like any other.
    ++txnCounter_;
    if (isReadOnly()) throw DatabaseException(DatabaseException::errReadOnly, "Read-only database");
    meta_ = Meta{target, 1, getCodecEncodedSignature(codec())};
    // A waiting repair writes it (with the compaction, where there is one).
    if (repairPending_) {
      metaLinePending_ = true;
    } else if (!compact) {
      std::string written;
      storage_.appendLines({jsonText(meta_->toMap())}, nullptr, &written);
      ++stat_.lineCount;
      appended(written);
    }
  }
  // The compaction writes the settled meta line first.
  if (compact) txnCompact();
}

void MervaskDatabase::txnCompact() {
  if (isReadOnly()) return;
  refuseWhileDamaged();
  DatabaseExportStat next;
  next.compactCount = stat_.compactCount + 1;
  FsDatabaseStorage tmp = storage_.tmpStorage();
  tmp.remove();
  tmp.findOrCreate();
  std::uint64_t bytes = 0;
  {
    DatabaseStorageSink sink = tmp.openAppend();
    try {
      std::vector<std::string> buffer;
      std::size_t total = 0;
      auto push = [&](std::string line) {
        globalCooperator().cooperateSometimes();
        ++next.lineCount;
        total += line.size();
        bytes += line.size() + 1;
        buffer.push_back(std::move(line));
        if (total > compactBatchBytes) {
          sink.appendLines(buffer);
          buffer.clear();
          total = 0;
        }
      };
      push(jsonText(meta_ ? meta_->toMap() : Meta{}.toMap()));
      for (const auto& s : stores_) {
        for (const auto& r : *s->currentRecords()) push(encodeRecordLine(*r, s->name()));
      }
      if (total > 0) sink.appendLines(buffer);
      // A short "~" file must never replace the database: sync and close first.
      sink.close();
    } catch (...) {
      tmp.remove();
      throw;
    }
  }
  FileSystemIo& fs = storage_.fileSystem();
  // The note of the shorter file is on disk before it takes the path: a
  // note of the longer one would call it cut, and one of the shorter one
  // over the longer file names another file, which calls it nothing.
  const FileMarks before = marks_;
  try {
    marks_ = FileMarks::ofFile(fs, tmp.path(), bytes);
    noteFile(NoteWrite::rewritten);
    fs.rename(tmp.path(), path());
  } catch (...) {
    marks_ = before;
    tmp.remove();
    // The file in place is the longer one still: the note names it again.
    try {
      noteFile(NoteWrite::rewritten);
    } catch (const std::exception&) {
    }
    throw;
  }
  stat_ = next;
  fs.syncFolder(std::filesystem::path(path()).parent_path().string());
}

void MervaskDatabase::closeInternal() {
  opened_ = false;
  closed_ = true;
  lock_.reset();
  if (factory_) factory_->released(path(), this);
}

void MervaskDatabase::close() {
  if (closed_) return;
  // What the last commits noted reaches the disk with the program's end.
  if (noteUnsynced_ && !damaged_) {
    try {
      noteFile(NoteWrite::synced);
    } catch (const std::exception&) {
    }
  }
  listener_.close();
  changesListener_.close();
  closeInternal();
}

}  // namespace korvane::mervask
