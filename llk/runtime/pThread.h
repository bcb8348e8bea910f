// The base of every thread the library starts.
//
// A thread object is created, started, asked to stop, waited for and released;
// once a run has ended it can be started again. Its owner drives it: Start,
// SetPriority, Wait and release are not meant to race each other. Destroying a
// thread object waits for its thread, but a subclass whose Run uses its own
// members must stop and wait in its own destructor, before they are gone.
#pragma once
#include <atomic>
#include <cstdint>

#include "llk/core/pObject.h"

namespace llk {

namespace platform {
struct ThreadHandle;
}

class pThread : public pObject {
 public:
  enum : uint32_t {
    kPriorityIdle = 0,
    kPriorityLowest = 1,
    kPriorityBelowNormal = 2,
    kPriorityNormal = 3,
    kPriorityAboveNormal = 4,
    kPriorityHighest = 5,
    kPriorityTimeCritical = 6,
  };

  pThread() = default;
  ~pThread() override;
  // kRefused when thread support is unavailable (the kernel is down).
  Status Init() override;

  // 0 without starting another run while a previous run is still going.
  virtual Status Start();
  // Subclasses set their stop state and wake their loop; the base answers
  // kNotSupported.
  virtual Status RequestStop();
  // Waits for the thread to end; 0 waits without limit. kTimedOut when the
  // time ran out, kRefused when called from the thread itself.
  virtual Status Wait(uint32_t milliseconds);
  // The thread's body; its result becomes the exit code.
  virtual uint32_t Run() = 0;

  bool IsRunning() const;
  bool HasFinished() const { return finished_.load(std::memory_order_acquire); }
  // Levels 0 to 6 (above). Applied at once to a running thread, else when it
  // starts. A level the system refuses leaves the default priority, which is
  // no error; kOutOfRange above 6.
  Status SetPriority(uint32_t level);
  // RequestStop(), then Wait(milliseconds).
  Status StopAndWait(uint32_t milliseconds);

  uint32_t ThreadId() const;
  uint32_t ExitCode() const { return exitCode_.load(std::memory_order_acquire); }

  // The thread object whose thread is calling, or null on threads the
  // runtime did not start.
  static pThread* Current();

 protected:
  bool StopFlag() const { return stop_.load(std::memory_order_acquire); }
  void SetStopFlag() { stop_.store(true, std::memory_order_release); }

 private:
  static void Entry(void* context);

  std::atomic<bool> stop_{false};
  std::atomic<bool> finished_{false};
  std::atomic<uint32_t> exitCode_{0};
  std::atomic<uint32_t> priority_{0xFFFFFFFFu};  // no level chosen
  // Written by the owner in Start, read by the thread itself (Wait, Current).
  std::atomic<platform::ThreadHandle*> handle_{nullptr};
  bool ready_ = false;
};

}  // namespace llk
