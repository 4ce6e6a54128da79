#pragma once

// Work over a long list spread over a few threads, for figures that a user
// waits for and whose parts share nothing.

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace korvane {

// Calls work(k, from, to) once for each block k = [from, to) = [k * size,
// (k + 1) * size) of [0, n), on several threads when n is large (at most
// one per `minItemsPerThread` items and 16 in all). The first exception of
// any block reaches the caller once every thread has stopped; blocks not yet
// started then stay undone.
void forBlocks(std::size_t n, std::size_t size,
               const std::function<void(std::size_t, std::size_t, std::size_t)>& work,
               std::size_t minItemsPerThread = 512);

// The parts `fill(part, from, to)` makes of the blocks [from, to) of [0, n),
// in the order of the blocks, made on several threads for a long list (one
// block below `kBlock` items). The calling thread waits for them, so the data
// they read cannot change meanwhile; each part must only write itself.
template <class Part, class Make, class Fill, std::size_t kBlock = 16384>
std::vector<Part> partsOfBlocks(std::size_t n, Make make, Fill fill) {
  std::vector<std::optional<Part>> parts((n + kBlock - 1) / kBlock);
  forBlocks(
      n, kBlock,
      [&](std::size_t k, std::size_t from, std::size_t to) {
        parts[k].emplace(make());
        fill(*parts[k], from, to);
      },
      kBlock);
  std::vector<Part> out;
  out.reserve(parts.size());
  for (std::optional<Part>& p : parts) out.push_back(std::move(*p));
  return out;
}

}  // namespace korvane
