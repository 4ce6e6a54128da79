#include "host/core_dumps.h"

#include <cstdlib>
#include <cstring>

#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace korvane::host {

bool restrictCoreDumps() {
  const char* wanted = std::getenv("KORVANE_KERNDUMP");
  const bool dumps = wanted && std::strcmp(wanted, "1") == 0;
#ifdef __linux__
  // Not dumpable also keeps other processes of the user from reading its memory.
  if (!dumps) ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
  return dumps;
}

}  // namespace korvane::host
