// Both base64 readers on any text (the program's and the database's for
// Blobs): they fail only with a FormatError, and what they read is written
// back as a text of the same length that reads as the same bytes. (Unused
// bits that are not zero are accepted, so the text itself may differ.)

#include "core/src/base/base64.h"

#include "core/src/base/errors.h"
#include "fuzz/fuzz_support.h"
#include "mervask/src/api/exception.h"
#include "mervask/src/api/value.h"

using namespace korvane;
using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::textOf(data, size);
  std::optional<Bytes> bytes;
  try {
    bytes = base64Decode(text);
  } catch (const FormatError&) {
  }
  std::optional<mervask::Blob> blob;
  try {
    blob = mervask::Blob::fromBase64(text);
  } catch (const mervask::FormatError&) {
  }
  check(bytes.has_value() == blob.has_value() && (!bytes || *bytes == blob->bytes()),
        "die beiden Leser uneins");
  if (!bytes) return 0;
  // Written again, the bytes give a text of the same length that reads as them.
  const std::string again = base64Encode(*bytes);
  check(again.size() == text.size() && base64Decode(again) == *bytes, "Base64 zurück");
  check(blob->toBase64() == again && mervask::Blob::fromBase64(again) == *blob, "Blob zurück");
  return 0;
}
