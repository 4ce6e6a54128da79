// Opening a database file of any bytes with a codec (plain JSON lines, so
// that the input reaches the codec's path of the reader): see database_open.h.

#include "fuzz/database_open.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const auto codec =
      std::make_shared<const korvane::mervask::MervaskCodec>(korvane::mervask::MervaskCodec{
          "fuzz-v1", std::make_shared<korvane::mervask::JsonContentCodec>(), nullptr});
  return korvane::fuzz::openAnyFile(data, size, codec);
}
