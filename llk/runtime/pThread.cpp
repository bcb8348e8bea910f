#include "llk/runtime/pThread.h"

#include "llk/platform/PlatformThread.h"
#include "llk/system/Kernel.h"

namespace llk {

namespace {
constexpr uint32_t kNoLevel = 0xFFFFFFFFu;
constexpr uint32_t kDestructionStep = 250;
}  // namespace

pThread::~pThread() {
  if (!handle_) return;
  if (platform::ThreadIsCurrent(handle_)) {
    // The thread dropped the last reference to its own object: it cannot wait
    // for itself, and it touches nothing of the object from here on.
    platform::ThreadClose(handle_);
    return;
  }
  while (platform::ThreadJoin(handle_, kDestructionStep) == kTimedOut) {
  }
  platform::ThreadClose(handle_);
}

Status pThread::Init() {
  GetThreadObject();  // brings the kernel up on first use
  if (!KernelIsUp()) return kRefused;
  ready_ = true;
  return kOk;
}

void pThread::Entry(void* context) {
  auto* self = static_cast<pThread*>(context);
  SetThreadObject(self);
  const uint32_t level = self->priority_.load(std::memory_order_acquire);
  if (level != kNoLevel) platform::SetThreadPriority(nullptr, level);
  const uint32_t code = self->Run();
  SetThreadObject(nullptr);
  self->exitCode_.store(code, std::memory_order_release);
  // The owner may destroy the object as soon as this is seen.
  self->finished_.store(true, std::memory_order_release);
}

Status pThread::Start() {
  if (!ready_ || !KernelIsUp()) return kRefused;
  if (handle_ && !finished_.load(std::memory_order_acquire)) return kOk;
  if (handle_) {
    platform::ThreadJoin(handle_, 0);
    platform::ThreadClose(handle_);
    handle_ = nullptr;
  }
  stop_.store(false, std::memory_order_release);
  finished_.store(false, std::memory_order_release);
  exitCode_.store(0, std::memory_order_release);
  platform::ThreadHandle* handle = nullptr;
  const Status status = platform::ThreadCreate(&pThread::Entry, this, &handle);
  if (status != kOk) {
    finished_.store(true, std::memory_order_release);
    return status;
  }
  handle_ = handle;
  return kOk;
}

Status pThread::RequestStop() { return kNotSupported; }

Status pThread::Wait(uint32_t milliseconds) {
  // Asked before Start has stored the handle, the thread must still refuse.
  if (Current() == this) return kRefused;
  platform::ThreadHandle* handle = handle_.load();
  if (!handle) return kOk;
  return platform::ThreadJoin(handle, milliseconds);
}

bool pThread::IsRunning() const { return handle_ && !finished_.load(std::memory_order_acquire); }

Status pThread::SetPriority(uint32_t level) {
  if (level > kPriorityTimeCritical) return kOutOfRange;
  priority_.store(level, std::memory_order_release);
  if (Current() == this) {
    platform::SetThreadPriority(nullptr, level);
  } else if (IsRunning()) {
    platform::SetThreadPriority(handle_, level);
  }
  return kOk;
}

Status pThread::StopAndWait(uint32_t milliseconds) {
  RequestStop();
  return Wait(milliseconds);
}

uint32_t pThread::ThreadId() const { return platform::ThreadSystemId(handle_); }

pThread* pThread::Current() { return static_cast<pThread*>(GetThreadObject()); }

}  // namespace llk
