// A worker thread that runs Runable items one at a time, in the order they
// arrived, and disposes of each after it ran.
//
// The owner starts it. Stopping disposes of every item still queued without
// running it; items are never disposed of under the worker's lock, so an
// item's Dispose may take locks its submitter holds while submitting. Objects the items autorelease are released after each item.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "llk/runtime/Runable.h"
#include "llk/runtime/pThread.h"

namespace llk {

class cBufferProducer : public pThread {
 public:
  // Made, not started.
  static cBufferProducer* Create();

  cBufferProducer() = default;
  // Stops (dropping queued items) and waits for the thread.
  ~cBufferProducer() override;
  Status Init() override;

  Status Start() override;
  // Takes the item over in every case. kAborted while stopping and kNoMemory
  // when it cannot be queued: it is then disposed of without running.
  Status Submit(Runable* item);
  // Sets the stop state, disposes of every queued item unrun and wakes the
  // thread, which ends after the item it is running.
  Status RequestStop() override;
  uint32_t Run() override;

  uint32_t QueuedCount() const;

 private:
  bool Grow();

  mutable std::mutex lock_;
  std::condition_variable wake_;
  bool stopping_ = false;
  bool sleeping_ = false;  // the worker waits on wake_
  // count_, for the worker's spin outside the lock.
  std::atomic<size_t> queued_{0};
  // A ring of items: head_ is the oldest, count_ are queued.
  std::vector<Runable*> ring_;
  size_t head_ = 0;
  size_t count_ = 0;
};

}  // namespace llk
