#pragma once

// A ZIP archive of stored (uncompressed) entries, built in memory. Names are
// UTF-8 (flag bit 11 on every entry); no ZIP64, so the classic limits hold.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/src/base/dates.h"

namespace korvane {

class ZipWriter {
 public:
  using Bytes = std::vector<std::uint8_t>;

  // What the classic format can state; 0xFFFF and 0xFFFFFFFF are left out
  // because readers take them as markers of ZIP64 records.
  static constexpr std::size_t kMaxEntries = 0xFFFE;
  static constexpr std::size_t kMaxNameBytes = 0xFFFF;
  static constexpr std::uint64_t kMaxArchiveBytes = 0xFFFFFFFEu;

  ZipWriter() = default;

  // Appends an entry; without `time` it gets the current local time. Throws
  // StateError when the archive would pass the limits above.
  void add(std::string name, Bytes data, std::optional<LocalDateTime> time = std::nullopt);
  void add(std::string name, std::string_view data,
           std::optional<LocalDateTime> time = std::nullopt);

  std::size_t size() const { return entries_.size(); }

  // The whole archive; the entries stay, so a second call gives the same bytes.
  Bytes build() const;

  // CRC-32 of the ZIP format (reflected polynomial 0xEDB88320).
  static std::uint32_t _crc32(const std::uint8_t* data, std::size_t size);
  static std::uint32_t _crc32(const Bytes& data) { return _crc32(data.data(), data.size()); }

  // MS-DOS time and date fields; dates outside 1980..2107 are clamped to
  // that range so the fields never wrap.
  static std::uint16_t dosTime(const LocalDateTime& t);
  static std::uint16_t dosDate(const LocalDateTime& t);

 private:
  struct Entry {
    std::string name;
    Bytes data;
    std::uint32_t crc = 0;
    LocalDateTime time;
  };
  std::vector<Entry> entries_;
  std::uint64_t archiveBytes_ = 22;  // the end record
};

}  // namespace korvane
