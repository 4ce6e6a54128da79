#pragma once

// Holds back the work given to Qt's global thread pool while it lives. A pool
// warmed by the cases before finishes a short read before the code under test
// waits for it, so a check of the state in between would depend on them.

#include <QSemaphore>
#include <QThreadPool>
#include <memory>

namespace korvane::testing {

class HeldPool {
 public:
  HeldPool() : pool_(*QThreadPool::globalInstance()), workers_(pool_.maxThreadCount()) {
    // One worker, kept busy until release: new work waits in the queue.
    pool_.setMaxThreadCount(1);
    pool_.start([gate = gate_] { gate->acquire(); });
  }
  HeldPool(const HeldPool&) = delete;
  HeldPool& operator=(const HeldPool&) = delete;
  ~HeldPool() { release(); }

  void release() {
    if (released_) return;
    released_ = true;
    gate_->release();
    pool_.setMaxThreadCount(workers_);
  }

 private:
  QThreadPool& pool_;
  int workers_;
  std::shared_ptr<QSemaphore> gate_ = std::make_shared<QSemaphore>();
  bool released_ = false;
};

}  // namespace korvane::testing
