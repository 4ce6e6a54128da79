// Opening a database file of any bytes, without a codec: see database_open.h.

#include "fuzz/database_open.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return korvane::fuzz::openAnyFile(data, size, nullptr);
}
