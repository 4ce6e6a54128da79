// The sync client's reading of the server's answers: any bytes as the body
// of an answer to a pull, a push or a finalisation, under any status. Each
// gives the answer or a SyncException with a message; a change it reads
// writes and reads back as itself, one it sets aside is named.
// The first byte chooses: its value modulo 3 the request (pull, push,
// finalisation), below 0xC0 the status 200, else one of eight others.

#include <array>

#include "core/src/sync/sync_records.h"
#include "fuzz/fuzz_support.h"

using namespace korvane;
using fuzz::check;

namespace {

void checkChange(const SyncChange& c) {
  SyncChange back = SyncChange::fromJson(c.toJson());
  check(back.key() == c.key() && back.data == c.data && back.seq == c.seq,
        "Änderung liest sich nicht zurück: " + c.key());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  constexpr std::array<int, 8> kStatuses{400, 401, 500, 502, 503, 504, 301, 404};
  const int status = data[0] < 0xC0 ? 200 : kStatuses[data[0] & 7];
  const std::string_view body = fuzz::textOf(data + 1, size - 1);
  try {
    const Json answer = answerObject(status, body);
    switch (data[0] % 3) {
      case 0: {
        PullPage page = readPullPage(answer);
        for (const SyncChange& c : page.changes) checkChange(c);
        for (const SetAside& a : page.setAside)
          check(!a.name.empty() && !a.reason.empty(), "Zurückgestellte Änderung ohne Namen");
        break;
      }
      case 1:
        readPushResult(answer);
        break;
      default:
        for (const SyncChange& c : readChanges(answer)) checkChange(c);
    }
  } catch (const SyncException& e) {
    check(*e.what() != '\0', "SyncException ohne Text");
  }
  return 0;
}
