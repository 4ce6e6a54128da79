// The server's check of a record sent in parts against the devices' reader,
// on the same bytes: the check takes, in pieces of any size, exactly what
// every device reads as an object, and marks it sealed exactly where a
// device sees the mark.

#include <optional>

#include "core/src/sync/sync_json.h"
#include "fuzz/fuzz_support.h"
#include "server/src/record_parts.h"

using namespace korvane;
using fuzz::check;

namespace {

// Sealed or not as the check says; none where it refuses the text.
std::optional<bool> checked(std::string_view text, std::size_t step) {
  server::JsonTextCheck json;
  try {
    for (std::size_t at = 0; at < text.size(); at += step) json.add(text.substr(at, step));
    json.finish();
  } catch (const server::PartRefused&) {
    return std::nullopt;
  }
  return json.sealed();
}

// The same as a device reads the record: an object, sealed by its mark.
std::optional<bool> read(std::string_view text) {
  const std::optional<Json> j = parseAnswerJson(text);
  if (!j || !j->is_object()) return std::nullopt;
  auto mark = j->find("_e2e");
  return mark != j->end() && mark->is_number_integer() && mark->get<std::int64_t>() >= 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::textOf(data, size);
  const std::optional<bool> want = read(text);
  for (std::size_t step : {size + 1, std::size_t{1}, std::size_t{7}}) {
    const std::optional<bool> got = checked(text, step);
    check(got.has_value() == want.has_value(),
          want ? "Prüfung der Teile lehnt ab, was die Geräte lesen"
               : "Prüfung der Teile nimmt an, was die Geräte nicht lesen");
    check(got == want, "Prüfung der Teile und Geräte urteilen verschieden über das Siegel");
  }
  return 0;
}
