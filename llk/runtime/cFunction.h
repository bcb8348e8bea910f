// A call packaged for later: a function and two bound arguments, run by
// Invoke on whichever thread gets it (the offloader's, typically), with its
// result kept for the requester.
//
// One thread changes it at a time: the requester until it hands it over, the
// invoking thread until it is done. Waitable functions let other threads wait
// for the call to finish.
#pragma once
#include <atomic>
#include <cstdint>

#include "llk/core/pObject.h"

namespace llk {

class cSemaphore;

class cFunction : public pObject {
 public:
  static constexpr uint32_t kKind = 0x2d;
  // Returns a borrowed or autoreleased object (or null); Invoke retains it.
  using Function = pObject* (*)(pObject* first, pObject* second);

  // Retains the arguments; a waitable function gets its own semaphore.
  static cFunction* Create(bool waitable, Function function, pObject* first, pObject* second);

  cFunction() = default;
  ~cFunction() override;
  Status Init() override { return kNotSupported; }
  Status Init(bool waitable, Function function, pObject* first, pObject* second);
  uint32_t KindCode() const override { return kKind; }
  const char* ClassName() const override { return "cFunction"; }

  // For reuse: drops the old arguments and result, binds the new ones and
  // clears the done state.
  void Rebind(Function function, pObject* first, pObject* second);
  // Drops arguments, result and function and clears the done state.
  void Clear();
  // Calls function(first, argument, or the second bound argument when
  // argument is null), keeps the result, then marks the call done and wakes
  // waiters. Without a function only the done state is set. Returns the
  // result (borrowed).
  pObject* Invoke(pObject* argument);

  pObject* Result() const { return result_; }
  bool IsDone() const { return done_.load(std::memory_order_acquire); }
  bool IsWaitable() const { return semaphore_ != nullptr; }
  pObject* FirstArgument() const { return first_; }
  pObject* SecondArgument() const { return second_; }
  Function Callee() const { return function_; }
  // Waits until Invoke has finished, for at most *milliseconds (kWaitForever:
  // no limit); stores back the time left. kNotSupported for a function that is
  // not waitable and not done yet.
  Status WaitDone(uint32_t* milliseconds);

 private:
  void DropBindings();

  Function function_ = nullptr;
  pObject* first_ = nullptr;   // retained
  pObject* second_ = nullptr;  // retained
  pObject* result_ = nullptr;  // retained
  cSemaphore* semaphore_ = nullptr;  // retained, waitable functions only
  std::atomic<bool> done_{false};
};

}  // namespace llk
