#pragma once

// Work over a long list spread over a few threads, for figures that a user
// waits for and whose parts share nothing.

#include <cstddef>
#include <functional>

namespace korvane {

// Calls work(k, from, to) once for each block k = [from, to) = [k * size,
// (k + 1) * size) of [0, n), on several threads when n is large (at most
// one per `minItemsPerThread` items and 16 in all). The first exception of
// any block reaches the caller once every thread has stopped; blocks not yet
// started then stay undone.
void forBlocks(std::size_t n, std::size_t size,
               const std::function<void(std::size_t, std::size_t, std::size_t)>& work,
               std::size_t minItemsPerThread = 512);

}  // namespace korvane
