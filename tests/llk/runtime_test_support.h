// Helpers shared by the runtime tests.
#pragma once
#include <condition_variable>
#include <mutex>

namespace llk::test_support {

// A latch the test opens when the threads waiting at it may go on.
class Gate {
 public:
  void Open() {
    std::lock_guard<std::mutex> hold(lock_);
    open_ = true;
    changed_.notify_all();
  }
  void Pass() {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [&] { return open_; });
  }
  // False when it was not opened within the time.
  template <class Duration>
  bool PassWithin(Duration patience) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, patience, [&] { return open_; });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool open_ = false;
};

}  // namespace llk::test_support
