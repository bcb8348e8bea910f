/*
 * Feeds one worker thread from a growable ring guarded by lock_. Submit appends at the tail; Run
 * takes from the head, gives up the lock, runs and disposes of the item, then drains its
 * autorelease pool. RequestStop raises both the thread's stop flag and stopping_ and empties the
 * ring. queued_ mirrors count_, so the worker can spin without the lock before it sleeps on wake_.
 */
#include "llk/runtime/cBufferProducer.h"

#include <algorithm>
#include <new>

#include "llk/core/AutoreleasePool.h"
#include "llk/runtime/SpinWait.h"

namespace llk {

cBufferProducer* cBufferProducer::Create() { return CreateAutoreleased<cBufferProducer>(); }

// Stops here, while the ring, the lock and wake_ still exist, because Run uses them until the
// thread ends.
cBufferProducer::~cBufferProducer() { StopAndWait(0); }

Status cBufferProducer::Init() {
  const Status status = pThread::Init();
  if (status != kOk) return status;
  try {
    ring_.resize(16, nullptr);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  return kOk;
}

Status cBufferProducer::Start() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (IsRunning()) return kOk;
    stopping_ = false;
  }
  return pThread::Start();
}

bool cBufferProducer::Grow() {
  std::vector<Runable*> larger;
  try {
    larger.resize(ring_.size() * 2, nullptr);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Lays the items out from index 0, since their old slots would not match the new modulus. With
  // 16 full slots and head_ 5, larger[0] comes from slot 5 and larger[11] from slot 0.
  for (size_t i = 0; i < count_; ++i) larger[i] = ring_[(head_ + i) % ring_.size()];
  ring_.swap(larger);
  head_ = 0;
  return true;
}

Status cBufferProducer::Submit(Runable* item) {
  if (!item) return kNoMemory;
  Status status = kOk;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (stopping_) {
      status = kAborted;
    } else if (count_ == ring_.size() && !Grow()) {
      status = kNoMemory;
    } else {
      // The first free slot, wrapping round: head_ 14 and count_ 3 in 16 slots give slot 1.
      ring_[(head_ + count_) % ring_.size()] = item;
      ++count_;
      queued_.store(count_, std::memory_order_release);
    }
    // A worker that spins sees the count; only a sleeping one needs waking.
    if (sleeping_) wake_.notify_one();
  }
  if (status != kOk) item->Dispose();
  return status;
}

Status cBufferProducer::RequestStop() {
  SetStopFlag();
  std::vector<Runable*> dropped;
  {
    std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
    try {
      // The only step here that can throw. It comes before head_ and count_ change, so the handler
      // still finds the ring intact.
      dropped.reserve(count_);
      for (size_t i = 0; i < count_; ++i) dropped.push_back(ring_[(head_ + i) % ring_.size()]);
      head_ = 0;
      count_ = 0;
      queued_.store(0, std::memory_order_release);
    } catch (const std::bad_alloc&) {
      // No room to carry them out of the lock: the ring itself goes out, and
      // an empty one of the same size takes its place once they are disposed.
      std::vector<Runable*> all;
      // ring_ stays empty while the lock is given up below. With stopping_ set, Submit refuses
      // items and Run leaves its loop, so neither indexes it.
      all.swap(ring_);
      const size_t head = head_, count = count_, size = all.size();
      head_ = 0;
      count_ = 0;
      queued_.store(0, std::memory_order_release);
      wake_.notify_all();
      lock_.unlock();
      for (size_t i = 0; i < count; ++i) all[(head + i) % size]->Dispose();
      std::fill(all.begin(), all.end(), nullptr);
      // Taken again because hold unlocks it when the block ends.
      lock_.lock();
      ring_.swap(all);
    }
    wake_.notify_all();
  }
  for (Runable* item : dropped) item->Dispose();
  return kOk;
}

uint32_t cBufferProducer::Run() {
  ScopedPool pool;
  std::unique_lock<std::mutex> hold(lock_);
  while (!stopping_) {
    if (count_ == 0) {
      // Items that come in quick succession are taken without a wake-up.
      hold.unlock();
      SpinUntil([&] { return queued_.load(std::memory_order_acquire) != 0 || StopFlag(); });
      hold.lock();
      // Checked again under the lock, since a stop may have emptied the ring after the spin saw an
      // item.
      if (count_ == 0 && !stopping_) {
        sleeping_ = true;
        wake_.wait(hold, [&] { return stopping_ || count_ != 0; });
        sleeping_ = false;
      }
      continue;
    }
    Runable* item = ring_[head_];
    ring_[head_] = nullptr;
    head_ = (head_ + 1) % ring_.size();
    --count_;
    queued_.store(count_, std::memory_order_release);
    hold.unlock();
    item->Run();
    item->Dispose();
    pool.Drain();
    hold.lock();
  }
  return 0;
}

uint32_t cBufferProducer::QueuedCount() const {
  std::lock_guard<std::mutex> hold(lock_);
  return static_cast<uint32_t>(count_);
}

}  // namespace llk
