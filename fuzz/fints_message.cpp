// A FinTS 3.0 answer of any bytes, as the bank's server sends it (raw or in
// Base64): reading the message, its feedback and the bank and user
// parameter data it carries fails only with a FormatError.

#include "core/src/base/errors.h"
#include "fints/src/v3/bpd.h"
#include "fints/src/v3/message.h"
#include "fints/src/v3/upd.h"
#include "fuzz/fuzz_support.h"

using namespace korvane;
using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes = fints::decodeTransport(fuzz::textOf(data, size));
  try {
    const fints::IncomingMessage3 message = fints::IncomingMessage3::parse(bytes);
    (void)message.dialogId();
    (void)message.messageRejected();
    (void)message.bankMessages();
    (void)message.answers(1);
    (void)message.aborts(1);
    for (const fints::Segment& s : message.segments()) {
      if (s.type() == "HIRMS" || s.type() == "HIRMG") (void)fints::feedbackOf(s);
    }
    (void)fints::IncomingMessage3::combine(message, message);
    (void)fints::Bpd3::fromSegments(message.segments());
    (void)fints::Upd3::fromSegments(message.segments(), "12345678", "280");
  } catch (const FormatError&) {
  }
  return 0;
}
