// Opening a database file of any bytes with the database's own encrypting
// codec and a fixed key (record lines that do not verify, a foreign or
// damaged signature line): see database_open.h.

#include "data/src/db_codec.h"
#include "fuzz/database_open.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const auto codec = korvane::dbCodec(korvane::Bytes(32, 7));
  return korvane::fuzz::openAnyFile(data, size, codec);
}
