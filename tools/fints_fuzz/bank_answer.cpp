// libFuzzer target for long runs over received FinTS messages: every reader
// of the message layer must read the bytes or refuse them with its own
// errors. Built and run by tools/fuzz-fints.sh, not by the test suite.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "core/src/base/errors.h"
#include "fints/src/core/errors.h"
#include "fints/src/v3/bpd.h"
#include "fints/src/v3/card_statements.h"
#include "fints/src/v3/message.h"
#include "fints/src/v3/segments.h"
#include "fints/src/v3/upd.h"

using namespace korvane::fints;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  try {
    const IncomingMessage3 m = IncomingMessage3::parse(decodeTransport(bytes));
    m.answers(1, "D");
    m.aborts(1, "D");
    m.bankMessages();
    if (auto bpd = Bpd3::fromSegments(m.segments()))
      Bpd3::fromSegments(decodeSegments(encodeSegments(bpd->segments())));
    Upd3::fromSegments(m.segments(), "12030000", "280");
    std::map<std::string, std::string> names;
    for (const auto* s : m.findAll("HISPA")) parseSepaAccounts(*s, "280", "12030000");
    for (const auto* s : m.findAll("HITAB")) parseTanMedia(*s, names);
    Account card;
    card.accountNumber = "12345";
    card.currency = "EUR";
    parseCardBookings(m.findAll("HIKKU"), card);
  } catch (const korvane::FormatError&) {
  } catch (const FinTsProtocolException&) {
  }
  return 0;
}
