// Restoring a saved FinTS session from any text (the text the program
// keeps for a bank connection): it never fails, and the state it restores
// is saved and restored again as the same.

#include "fints/src/session/session_state.h"
#include "fints/src/v3/protocol.h"
#include "fuzz/fuzz_support.h"

using namespace korvane;
using fuzz::check;

namespace {

fints::FinTsConfig config() {
  return fints::FinTsConfig(
      {"https://banking.example.de/fints", "12345678", "nutzer", std::nullopt, "PRODUKT"});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(fuzz::textOf(data, size));
  fints::FinTs3Protocol protocol(config(), "geheim");
  const fints::SessionState state =
      fints::restoreSession(text, protocol, size > 0 && (data[0] & 1));
  const std::string saved = fints::saveSession(protocol, state);
  fints::FinTs3Protocol again(config(), "geheim");
  const fints::SessionState restored = fints::restoreSession(saved, again);
  // Far in the future, so that a held suspension counts in neither.
  const LocalDateTime later(Date{2999, 1, 1});
  check(restored.toJson(later) == state.toJson(later), "Sitzung liest sich nicht zurück: " + saved);
  return 0;
}
