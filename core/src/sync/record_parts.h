#pragma once

// Records too large for one request travel in parts: the device uploads the
// record's JSON text (sealed, where the firm seals) in numbered parts with
// the whole's SHA-256, then names the upload in its push; a pull page names
// the parts of such a record and each device fetches them. Inline, so that
// the sync server takes the same rules without the sync library.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace korvane {

// A record's text longer than this goes in parts, each at most this long as
// a JSON string: well below the 8 MB of any request after the login.
inline constexpr std::size_t kPartBytes = 4u << 20;
// The most a record in parts may hold: a file of 100 MB, in Base64 and sealed.
inline constexpr std::size_t kMaxPartedBytes = 256u << 20;
// The most one record sent whole may hold as its text goes in a push
// (sealed, where the firm seals): a file of 25 MB, sealed, and room for the
// page it is pulled in (a device takes answers of up to 64 MB).
inline constexpr std::size_t kMaxWholeBytes = 48u << 20;
inline constexpr std::size_t kMaxParts = 4096;

// Whether a record of this store may travel in parts. Documents and
// settings travel whole: the server reads them (numbers, finalised content,
// number ranges) and checks each version against the last one. The records
// that set up the encryption stay whole as well.
inline bool travelsInParts(std::string_view entity) {
  return entity != "documents" && entity != "settings" && entity != "keyshares";
}

// The length of a JSON text once it is written as a JSON string.
inline std::size_t escapedLength(unsigned char c) {
  if (c == '"' || c == '\\') return 2;
  if (c < 0x20) return c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t' ? 2 : 6;
  return 1;
}

// Where the text is cut into parts: each part's end, the last at the
// text's end. A part never splits a UTF-8 sequence and, written as a JSON
// string, stays within `budget` (at least 8).
inline std::vector<std::size_t> partEnds(std::string_view text, std::size_t budget = kPartBytes) {
  std::vector<std::size_t> ends;
  std::size_t used = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    // One character: a lead byte and its continuation bytes.
    std::size_t next = at + 1;
    while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
    std::size_t cost = 0;
    for (std::size_t i = at; i < next; ++i)
      cost += escapedLength(static_cast<unsigned char>(text[i]));
    if (used > 0 && used + cost > budget) {
      ends.push_back(at);
      used = 0;
    }
    used += cost;
    at = next;
  }
  if (!text.empty()) ends.push_back(text.size());
  return ends;
}

}  // namespace korvane
