/*
 * Hashes the bytes of a database file, stores the hashes as text in a note of two fixed slots, and
 * weighs a file on disk against that note. FileMarks gathers the hashes, either as bytes are
 * appended or by reading a file back; FileNote::of takes them over, slotText lays them out and
 * readSlot parses them again. The sequence number decides both where a note goes, by its parity,
 * and which whole slot readFileNote returns, by its size. A note that cannot be read counts as no
 * note, while writeFileNote and writeFileNoteTwice pass their failures on to the caller.
 */
#include "mervask/src/io/file_note.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <exception>

#include "mervask/src/io/file_system.h"
#include "mervask/src/io/json_text.h"

namespace korvane::mervask {

namespace {

constexpr std::size_t kSlot = 4096;
constexpr std::string_view kMagic = "mervask-stand ";
constexpr std::uint64_t kFirstMark = 16;

// FNV-1a over the bytes. Given an earlier result as h it goes on from there, so fnv(b, fnv(a)) is
// the hash of a and b joined; FileMarks::add needs this for a window that lies partly in its tail
// and partly in the new bytes.
std::uint64_t fnv(std::string_view bytes, std::uint64_t h = 14695981039346656037ull) {
  for (const char c : bytes) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

std::uint64_t markAt(std::size_t i) { return kFirstMark << i; }

// Marks up to the length (a length of 2^64 has no mark beyond it).
std::size_t marksWithin(std::uint64_t length) {
  // A length of 100 gives 3, for the marks at 16, 32 and 64. The bound of 59 makes 16 << 58 = 2^62
  // the highest mark, so the shift cannot overflow; FileMarks::add must keep the same bound.
  std::size_t n = 0;
  while (n < 59 && markAt(n) <= length) ++n;
  return n;
}

std::string hex(std::uint64_t v) {
  char out[17];
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(v));
  return out;
}

// Takes only the form hex writes, 16 lower-case digits, so a word cut short gives nothing instead
// of a smaller number.
std::optional<std::uint64_t> unhex(const std::string& s) {
  if (s.size() != 16) return std::nullopt;
  std::uint64_t v = 0;
  for (const char c : s) {
    int d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else {
      return std::nullopt;
    }
    v = v << 4 | static_cast<std::uint64_t>(d);
  }
  return v;
}

// Built by hand: a commit writes one, and the generic writer costs more than the write.
std::string payloadText(const FileNote& note, bool withRecords) {
  std::string j = "{\"length\":" + std::to_string(note.length) + ",\"end\":\"" + hex(note.end) +
                  "\",\"marks\":[";
  for (std::size_t i = 0; i < note.marks.size(); ++i) {
    if (i > 0) j += ',';
    j += '"';
    j += hex(note.marks[i]);
    j += '"';
  }
  j += ']';
  if (withRecords && note.records) {
    j += ",\"records\":{";
    bool first = true;
    for (const auto& [store, n] : *note.records) {
      if (!first) j += ',';
      first = false;
      appendJsonText(j, Json(store));
      j += ':';
      j += std::to_string(n);
    }
    j += '}';
  }
  j += '}';
  return j;
}

std::string slotText(const FileNote& note) {
  std::string payload = payloadText(note, true);
  // Reads payload by reference: the call after the counts are dropped gives the size and hash of
  // the shorter text.
  auto head = [&] {
    return std::string(kMagic) + std::to_string(note.sequence) + " " +
           std::to_string(payload.size()) + " " + hex(fnv(payload)) + " ";
  };
  // Many stores would not fit: the counts are what gives way.
  if (head().size() + payload.size() + 1 > kSlot) payload = payloadText(note, false);
  std::string text = head() + payload;
  // Blanks up to 4095 bytes and the line feed make every slot exactly 4096, so a new slot covers
  // all of the one before it.
  text.resize(kSlot - 1, ' ');
  text += '\n';
  return text;
}

struct Slot {
  std::uint64_t sequence = 0;
  std::optional<FileNote> note;  // none where torn
};

// "mervask-stand <sequence> <payload length> <hash> <payload>".
std::optional<Slot> readSlot(std::string_view text) {
  // Without the magic or a sequence there is no slot at all. Once the sequence is read, later
  // damage still gives a Slot, only without a note, and lastNoteSequence counts it.
  if (!text.starts_with(kMagic)) return std::nullopt;
  text.remove_prefix(kMagic.size());
  // Each call takes one word and its blank off the text, so the calls must keep the order of the
  // fields; after the hash the text begins at the payload.
  auto word = [&]() -> std::string {
    const std::size_t blank = text.find(' ');
    if (blank == std::string_view::npos) return {};
    std::string w(text.substr(0, blank));
    text.remove_prefix(blank + 1);
    return w;
  };
  auto number = [](const std::string& w) -> std::optional<std::uint64_t> {
    // At most 19 digits stay below 2^64, so stoull cannot go out of range.
    if (w.empty() || w.size() > 19 ||
        !std::all_of(w.begin(), w.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return std::nullopt;
    return std::stoull(w);
  };
  const auto sequence = number(word());
  if (!sequence) return std::nullopt;
  Slot slot{*sequence, std::nullopt};
  const auto size = number(word());
  const auto hash = unhex(word());
  if (!size || !hash || *size > text.size()) return slot;
  const std::string_view payload = text.substr(0, *size);
  if (fnv(payload) != *hash) return slot;
  try {
    const nlohmann::json j = nlohmann::json::parse(payload);
    FileNote note;
    note.sequence = *sequence;
    note.length = j.at("length").get<std::uint64_t>();
    const auto end = unhex(j.at("end").get<std::string>());
    if (!end) return slot;
    note.end = *end;
    for (const auto& m : j.at("marks")) {
      const auto v = unhex(m.get<std::string>());
      if (!v) return slot;
      note.marks.push_back(*v);
    }
    // judgeFile indexes the marks by what marksWithin says of the length; a note with fewer marks
    // would be read past its end.
    if (note.marks.size() != marksWithin(note.length)) return slot;
    if (j.contains("records"))
      note.records = j.at("records").get<std::map<std::string, std::int64_t>>();
    slot.note = std::move(note);
  } catch (const std::exception&) {
    // checked by its hash, yet not a note of ours: as torn
  }
  return slot;
}

std::vector<Slot> readSlots(FileSystemIo& fs, const std::string& dbPath) {
  std::string bytes;
  try {
    bytes = fs.readRange(notePath(dbPath), 0, 2 * kSlot);
  } catch (const std::exception&) {
    return {};  // no note, or none that can be read
  }
  std::vector<Slot> out;
  for (std::size_t at = 0; at + kSlot <= bytes.size(); at += kSlot)
    if (auto slot = readSlot(std::string_view(bytes).substr(at, kSlot))) out.push_back(*slot);
  return out;
}

std::uint64_t windowHash(FileSystemIo& fs, const std::string& path, std::uint64_t endAt) {
  // Near the start the window shrinks to the bytes there are, so endAt - w cannot wrap: the mark
  // at 16 hashes bytes 0 to 15.
  const std::uint64_t w = std::min<std::uint64_t>(FileMarks::kWindow, endAt);
  return fnv(fs.readRange(path, endAt - w, static_cast<std::size_t>(w)));
}

}  // namespace

void FileMarks::add(std::string_view bytes) {
  const std::uint64_t before = length_;
  const std::uint64_t after = before + bytes.size();
  // Marks up to the old length are in marks_ already, so each one here lies beyond it. With 5000
  // bytes before and 4000 added, the mark at 8192 takes 3192 bytes from the new ones and the 904
  // before them from the tail. This must run before the tail changes below.
  for (std::size_t i = marks_.size(); i < 59 && markAt(i) <= after; ++i) {
    const std::uint64_t at = markAt(i);
    const std::uint64_t w = std::min<std::uint64_t>(kWindow, at);
    const std::uint64_t fromBytes = std::min<std::uint64_t>(w, at - before);
    const std::uint64_t fromTail = w - fromBytes;
    std::uint64_t h = fnv(std::string_view(tail_).substr(tail_.size() - fromTail));
    marks_.push_back(fnv(bytes.substr(at - before - fromBytes, fromBytes), h));
  }
  if (bytes.size() >= kWindow) {
    tail_.assign(bytes.substr(bytes.size() - kWindow));
  } else {
    tail_.append(bytes);
    // Trimmed now and then, not at every append.
    if (tail_.size() > 4 * kWindow) tail_.erase(0, tail_.size() - kWindow);
  }
  length_ = after;
}

// The tail may hold up to four windows, so only its last 4096 bytes count, or all of a shorter
// one.
std::uint64_t FileMarks::end() const {
  return fnv(std::string_view(tail_).substr(tail_.size() - std::min(tail_.size(), kWindow)));
}

// Leaves the same state as adding those bytes would, so add can go on from here. The length must
// not pass the file's end, or the tail is shorter than add reckons with.
FileMarks FileMarks::ofFile(FileSystemIo& fs, const std::string& path, std::uint64_t length) {
  FileMarks m;
  m.length_ = length;
  for (std::size_t i = 0; i < marksWithin(length); ++i)
    m.marks_.push_back(windowHash(fs, path, markAt(i)));
  const std::uint64_t w = std::min<std::uint64_t>(kWindow, length);
  m.tail_ = fs.readRange(path, length - w, static_cast<std::size_t>(w));
  return m;
}

FileMarks FileMarks::ofBytes(std::string_view bytes) {
  FileMarks m;
  m.add(bytes);
  return m;
}

// The sequence stays 0; the caller sets it before writing.
FileNote FileNote::of(const FileMarks& marks,
                      std::optional<std::map<std::string, std::int64_t>> records) {
  FileNote n;
  n.length = marks.length();
  n.marks = marks.marks();
  n.end = marks.end();
  n.records = std::move(records);
  return n;
}

std::string notePath(const std::string& dbPath) { return dbPath + ".stand"; }

std::optional<FileNote> readFileNote(FileSystemIo& fs, const std::string& dbPath) {
  std::optional<FileNote> newest;
  for (Slot& s : readSlots(fs, dbPath))
    if (s.note && (!newest || s.note->sequence > newest->sequence)) newest = std::move(s.note);
  return newest;
}

std::uint64_t lastNoteSequence(FileSystemIo& fs, const std::string& dbPath) {
  std::uint64_t last = 0;
  // A torn slot counts too, and without slots the result is 0, so noteFileToCome's next number is
  // above every one found.
  for (const Slot& s : readSlots(fs, dbPath)) last = std::max(last, s.sequence);
  return last;
}

void writeFileNote(FileSystemIo& fs, const std::string& dbPath, const FileNote& note, bool sync) {
  // Even sequences go to offset 0 and odd ones to 4096: 7 leaves the slot of 6 untouched.
  fs.writeAt(notePath(dbPath), (note.sequence % 2) * kSlot, slotText(note), sync);
}

void writeFileNoteTwice(FileSystemIo& fs, const std::string& dbPath, const FileNote& note) {
  FileNote next = note;
  ++next.sequence;
  std::string both = slotText(note) + slotText(next);
  // Keeps the parity rule of writeFileNote: for sequence 5 the halves swap, so 6 lies at 0 and 5
  // at 4096.
  if (note.sequence % 2 == 1) both = both.substr(kSlot) + both.substr(0, kSlot);
  fs.writeAt(notePath(dbPath), 0, both, true);
}

void noteFileToCome(FileSystemIo& fs, const std::string& dbPath, std::string_view bytes) {
  FileNote note = FileNote::of(FileMarks::ofBytes(bytes), std::nullopt);
  // With a higher number than the old slots, the new note wins in readFileNote even if only one
  // half reached the disk.
  note.sequence = lastNoteSequence(fs, dbPath) + 1;
  try {
    writeFileNoteTwice(fs, dbPath, note);
  } catch (const std::exception&) {
    // Without a note the file is taken as it comes; an older one must not stay.
    fs.remove(notePath(dbPath), false);
  }
}

void moveFileNote(FileSystemIo& fs, const std::string& fromDbPath, const std::string& toDbPath) {
  try {
    if (fs.isFile(notePath(fromDbPath))) {
      fs.rename(notePath(fromDbPath), notePath(toDbPath));
      return;
    }
  } catch (const std::exception&) {
  }
  // The note of the file that was there names another file: nothing by which to judge.
  try {
    fs.remove(notePath(toDbPath), false);
    fs.remove(notePath(fromDbPath), false);
  } catch (const std::exception&) {
  }
}

NoteVerdict judgeFile(FileSystemIo& fs, const std::string& path, const FileMarks& file,
                      const FileNote& note) {
  const std::uint64_t size = file.length();
  // Only marks that both lengths reach can be compared. For a note of 100 bytes and a file of 40
  // these are 16 and 32, and if both match the answer is lostItsEnd.
  const std::size_t shared = marksWithin(std::min(size, note.length));
  // A file shorter than the first mark gives nothing to tell it by.
  if (size < note.length && shared == 0) return NoteVerdict::none;
  for (std::size_t i = 0; i < shared; ++i)
    if (file.marks()[i] != note.marks[i]) return NoteVerdict::none;
  if (size < note.length) return NoteVerdict::lostItsEnd;
  // A file that has grown since the note has its own end elsewhere, so the window before the noted
  // length is read from disk.
  const std::uint64_t end = size == note.length ? file.end() : windowHash(fs, path, note.length);
  return end == note.end ? NoteVerdict::whole : NoteVerdict::none;
}

bool beginsLongerCopy(FileSystemIo& fs, const std::string& path, std::uint64_t size,
                      const std::string& copy) {
  if (size == 0) return false;
  try {
    if (fs.fileSize(copy) <= size) return false;
    constexpr std::size_t kBlock = 1 << 20;
    // Compared in blocks of 1 MiB, so a large file is not held in memory whole; the first
    // difference ends it.
    for (std::uint64_t at = 0; at < size; at += kBlock) {
      const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, size - at));
      if (fs.readRange(path, at, n) != fs.readRange(copy, at, n)) return false;
    }
    return true;
  } catch (const std::exception&) {
    return false;  // a copy that cannot be read tells nothing
  }
}

}  // namespace korvane::mervask
