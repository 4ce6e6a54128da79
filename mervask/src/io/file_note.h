#pragma once

// What the engine last left of a database file, kept beside it in
// "<file>.stand", so that an open tells a file that lost its end (cut at a
// line's end, where every line that is left still reads) from the file as it
// was left and from another file put in its place.
//
// The note holds the file's length, its live records per store, and a hash
// of the 4 KiB before each mark (16 bytes into the file, 32, 64 and so on)
// and before its end. A shorter file whose marks match is the beginning of
// the file as it was left: it lost its end. A file whose marks differ is
// another file. The note sits in two slots written in turn, each checked by
// a hash of its own, so that a write torn by a crash leaves the other whole.
// A commit writes a slot after its lines are synced, without a sync of its
// own: a note never names more than the file holds, and one a crash lost is
// an older note of the same file, which names less. Whoever puts another
// file in place (a compaction, a restore) writes both slots and syncs them
// first, so that no older note of another file comes back.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::mervask {

class FileSystemIo;

// The hashes of a file's bytes, taken as they are appended.
class FileMarks {
 public:
  static constexpr std::size_t kWindow = 4096;

  void add(std::string_view bytes);
  std::uint64_t length() const { return length_; }
  // Of the window before each mark up to the length, in order.
  const std::vector<std::uint64_t>& marks() const { return marks_; }
  // Of the window before the length.
  std::uint64_t end() const;

  // Of a file's first `length` bytes as they lie: a read per mark.
  static FileMarks ofFile(FileSystemIo& fs, const std::string& path, std::uint64_t length);
  // Of bytes that are to become a file.
  static FileMarks ofBytes(std::string_view bytes);

 private:
  std::uint64_t length_ = 0;
  std::string tail_;  // the last bytes, at least the window's worth where the file has it
  std::vector<std::uint64_t> marks_;
};

struct FileNote {
  std::uint64_t sequence = 0;
  std::uint64_t length = 0;
  std::vector<std::uint64_t> marks;
  std::uint64_t end = 0;
  // None where they were not counted (a file put in place as bytes).
  std::optional<std::map<std::string, std::int64_t>> records;

  static FileNote of(const FileMarks& marks,
                     std::optional<std::map<std::string, std::int64_t>> records);
};

enum class NoteVerdict {
  none,        // no note, or the note of another file
  whole,       // the file is as it was left, or longer
  lostItsEnd,  // the file is the beginning of what was left, and shorter
};

std::string notePath(const std::string& dbPath);

// The newest whole note of the file, none without one.
std::optional<FileNote> readFileNote(FileSystemIo& fs, const std::string& dbPath);
// The highest sequence in either slot, whole or torn, so that the next write
// goes to the slot that does not hold the newest note.
std::uint64_t lastNoteSequence(FileSystemIo& fs, const std::string& dbPath);
// Writes the note into the slot of its sequence.
void writeFileNote(FileSystemIo& fs, const std::string& dbPath, const FileNote& note, bool sync);
// Both slots with the note (sequences `note.sequence` and the next), synced.
void writeFileNoteTwice(FileSystemIo& fs, const std::string& dbPath, const FileNote& note);
// The note of a file about to take the path as these bytes, in both slots
// after whatever the slots held; where it cannot be written the note goes,
// and where that fails too, the failure is reported: the file must not take
// the path then.
void noteFileToCome(FileSystemIo& fs, const std::string& dbPath, std::string_view bytes);
// Moves the note of one file to the path of another (the file went there).
void moveFileNote(FileSystemIo& fs, const std::string& fromDbPath, const std::string& toDbPath);

// What the note says of a file of those marks at `path`.
NoteVerdict judgeFile(FileSystemIo& fs, const std::string& path, const FileMarks& file,
                      const FileNote& note);

// The file's bytes are the beginning of the copy's, and the copy is longer.
bool beginsLongerCopy(FileSystemIo& fs, const std::string& path, std::uint64_t size,
                      const std::string& copy);

}  // namespace korvane::mervask
