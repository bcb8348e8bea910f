/*
 * Carries a deferred call and its outcome from the thread that asks to the thread that runs it.
 * Invoke stores the result first, then sets done_ with release order, then raises the semaphore,
 * so a thread that sees IsDone return true also sees the result. Rebind and Clear lower both
 * signals again for the next call.
 */
#include "llk/runtime/cFunction.h"

#include "llk/system/cSemaphore.h"
#include "llk/system/cWhistle.h"

namespace llk {

cFunction* cFunction::Create(bool waitable, Function function, pObject* first, pObject* second) {
  return CreateAutoreleased<cFunction>(waitable, function, first, second);
}

cFunction::~cFunction() {
  DropBindings();
  ReleaseIf(semaphore_);
}

Status cFunction::Init(bool waitable, Function function, pObject* first, pObject* second) {
  if (waitable) {
    semaphore_ = Retained(cSemaphore::Create());
    if (!semaphore_) return kNoMemory;
  }
  function_ = function;
  first_ = Retained(first);
  second_ = Retained(second);
  return kOk;
}

void cFunction::DropBindings() {
  ReleaseIf(first_);
  ReleaseIf(second_);
  ReleaseIf(result_);
}

void cFunction::Rebind(Function function, pObject* first, pObject* second) {
  // Retain before releasing: the new arguments may be the old ones.
  Retained(first);
  Retained(second);
  DropBindings();
  function_ = function;
  first_ = first;
  second_ = second;
  // Otherwise a wait on the reused function would be met by the state 1 left from the previous
  // call.
  if (semaphore_) semaphore_->SetState(0);
  done_.store(false, std::memory_order_release);
}

void cFunction::Clear() {
  DropBindings();
  function_ = nullptr;
  if (semaphore_) semaphore_->SetState(0);
  done_.store(false, std::memory_order_release);
}

pObject* cFunction::Invoke(pObject* argument) {
  if (function_) {
    // Retained before the old result goes, because the function may return that same object again.
    pObject* result = Retained(function_(first_, argument ? argument : second_));
    ReleaseIf(result_);
    result_ = result;
  }
  done_.store(true, std::memory_order_release);
  if (semaphore_) semaphore_->SetState(1);
  return result_;
}

Status cFunction::WaitDone(uint32_t* milliseconds) {
  // Comes before the semaphore test, so a function that is not waitable still answers kOk once it
  // is done.
  if (IsDone()) return kOk;
  if (!semaphore_) return kNotSupported;
  uint32_t forever = kWaitForever;
  return semaphore_->WaitForState(1, milliseconds ? milliseconds : &forever);
}

}  // namespace llk
