#include "core/src/base/parallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace korvane {
namespace {

// More threads than this gain little on a desktop and crowd out the rest.
constexpr std::size_t kMaxThreads = 16;

}  // namespace

// Threads take the next block as they finish one, so a thread the system
// holds back leaves its share to the others; the blocks share nothing
// mutable but the counter.
void forBlocks(std::size_t n, std::size_t size,
               const std::function<void(std::size_t, std::size_t, std::size_t)>& work,
               std::size_t minItemsPerThread) {
  const std::size_t blocks = size == 0 ? 0 : (n + size - 1) / size;
  const std::size_t threads = std::min(
      {static_cast<std::size_t>(std::max(1u, std::thread::hardware_concurrency())), kMaxThreads,
       std::max<std::size_t>(1, n / std::max<std::size_t>(1, minItemsPerThread)), blocks});
  if (threads <= 1) {
    for (std::size_t k = 0; k < blocks; ++k) work(k, k * size, std::min(n, (k + 1) * size));
    return;
  }
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex errorMutex;
  std::exception_ptr error;
  auto run = [&]() noexcept {
    try {
      for (std::size_t k; !failed.load(std::memory_order_relaxed) &&
                          (k = next.fetch_add(1, std::memory_order_relaxed)) < blocks;)
        work(k, k * size, std::min(n, (k + 1) * size));
    } catch (...) {
      std::lock_guard lock(errorMutex);
      if (!error) error = std::current_exception();
      failed = true;
    }
  };
  std::vector<std::thread> pool;
  pool.reserve(threads - 1);
  for (std::size_t t = 1; t < threads; ++t) {
    try {
      pool.emplace_back(run);
    } catch (...) {
      break;  // no more threads to be had: those running take the rest
    }
  }
  run();
  for (std::thread& t : pool) t.join();
  if (error) std::rethrow_exception(error);
}

}  // namespace korvane
