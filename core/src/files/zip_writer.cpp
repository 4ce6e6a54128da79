#include "core/src/files/zip_writer.h"

#include <zlib.h>

#include "core/src/base/errors.h"

namespace korvane {
namespace {

using Bytes = ZipWriter::Bytes;

constexpr std::size_t kLocalHeader = 30;
constexpr std::size_t kCentralHeader = 46;
constexpr std::uint16_t kVersion = 20;
constexpr std::uint16_t kUtf8Flag = 0x0800;

void put16(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

void put32(Bytes& out, std::uint64_t v) {
  put16(out, static_cast<std::uint32_t>(v & 0xFFFF));
  put16(out, static_cast<std::uint32_t>((v >> 16) & 0xFFFF));
}

void putName(Bytes& out, const std::string& name) {
  out.insert(out.end(), name.begin(), name.end());
}

// The fields both headers share, from "version needed" to the extra length.
void putCommon(Bytes& out, const std::string& name, std::size_t dataSize, std::uint32_t crc,
               const LocalDateTime& time) {
  put16(out, kVersion);
  put16(out, kUtf8Flag);
  put16(out, 0);  // stored
  put16(out, ZipWriter::dosTime(time));
  put16(out, ZipWriter::dosDate(time));
  put32(out, crc);
  put32(out, dataSize);
  put32(out, dataSize);
  put16(out, static_cast<std::uint32_t>(name.size()));
  put16(out, 0);
}

}  // namespace

void ZipWriter::add(std::string name, Bytes data, std::optional<LocalDateTime> time) {
  if (entries_.size() >= kMaxEntries)
    throw StateError("Das ZIP-Archiv hätte zu viele Einträge (höchstens " +
                     std::to_string(kMaxEntries) + ").");
  if (name.size() > kMaxNameBytes)
    throw StateError("Der Name eines ZIP-Eintrags ist zu lang (höchstens " +
                     std::to_string(kMaxNameBytes) + " Bytes).");
  std::uint64_t grown = archiveBytes_ + kLocalHeader + kCentralHeader + 2 * name.size() +
                        static_cast<std::uint64_t>(data.size());
  if (grown > kMaxArchiveBytes)
    throw StateError("Das ZIP-Archiv würde größer als 4 GiB und kann so nicht geschrieben werden.");
  archiveBytes_ = grown;
  std::uint32_t crc = _crc32(data);
  entries_.push_back(
      Entry{std::move(name), std::move(data), crc, time ? *time : LocalDateTime::now()});
}

void ZipWriter::add(std::string name, std::string_view data, std::optional<LocalDateTime> time) {
  add(std::move(name), Bytes(data.begin(), data.end()), time);
}

ZipWriter::Bytes ZipWriter::build() const {
  Bytes out;
  out.reserve(static_cast<std::size_t>(archiveBytes_));
  Bytes central;
  for (const Entry& e : entries_) {
    std::uint64_t offset = out.size();
    put32(out, 0x04034B50);
    putCommon(out, e.name, e.data.size(), e.crc, e.time);
    putName(out, e.name);
    out.insert(out.end(), e.data.begin(), e.data.end());

    put32(central, 0x02014B50);
    put16(central, kVersion);  // made by
    putCommon(central, e.name, e.data.size(), e.crc, e.time);
    put16(central, 0);  // comment length
    put16(central, 0);  // disk number
    put16(central, 0);  // internal attributes
    put32(central, 0);  // external attributes
    put32(central, offset);
    putName(central, e.name);
  }
  std::uint64_t centralOffset = out.size();
  out.insert(out.end(), central.begin(), central.end());
  put32(out, 0x06054B50);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<std::uint32_t>(entries_.size()));
  put16(out, static_cast<std::uint32_t>(entries_.size()));
  put32(out, central.size());
  put32(out, centralOffset);
  put16(out, 0);
  return out;
}

std::uint32_t ZipWriter::_crc32(const std::uint8_t* data, std::size_t size) {
  // zlib's table-driven CRC-32 is the one of the ZIP format.
  return static_cast<std::uint32_t>(crc32_z(0, data, size));
}

namespace {

// The DOS fields hold 1980-01-01 00:00:00 .. 2107-12-31 23:59:58.
struct DosParts {
  int year, month, day, hour, minute, second;
};

DosParts dosParts(const LocalDateTime& t) {
  const Date& d = t.date();
  if (d.year < 1980) return {1980, 1, 1, 0, 0, 0};
  if (d.year > 2107) return {2107, 12, 31, 23, 59, 58};
  return {d.year, d.month, d.day, t.hour(), t.minute(), t.second()};
}

}  // namespace

std::uint16_t ZipWriter::dosTime(const LocalDateTime& t) {
  DosParts p = dosParts(t);
  return static_cast<std::uint16_t>(p.hour * 2048 + p.minute * 32 + p.second / 2);
}

std::uint16_t ZipWriter::dosDate(const LocalDateTime& t) {
  DosParts p = dosParts(t);
  return static_cast<std::uint16_t>((p.year - 1980) * 512 + p.month * 32 + p.day);
}

}  // namespace korvane
