// The frame every gated export runs in: the callback guard, the start-up gate,
// the per-call autorelease pool and the handle resolution.
//
//   cCallLogLines log("KtrFeatureIntGet");     // "called" and input lines
//   ... guard and argument checks, answered without the frame ...
//   cApiCall call;                             // EnterApi and a pool
//   if (!call.Entered()) return call.Refusal();
//   llk::Ref<pProxy> proxy = ResolveHandle(handle);
//   ... the work ...
//   return call.Finish(status);                // drain, LeaveApi, public code
#pragma once
#include <cstdint>

#include "KeltraC.h"
#include "ktr/actors/pProxy.h"
#include "llk/core/AutoreleasePool.h"
#include "llk/core/Ref.h"
#include "llk/core/Status.h"

namespace ktr {

inline constexpr uint64_t kInvalidationCallbackMarker = 0xf00d0001;
inline constexpr uint64_t kFrameCallbackMarker = 0xf00d0002;
inline constexpr uint64_t kAnyCallbackMarker = 0xf00d0000;

// True while the calling thread runs a callback of that marker (for
// kAnyCallbackMarker: of either kind).
bool InCallback(uint64_t marker);

// 0 when the call may proceed (it is then counted in the gate), else the
// refusal: -14 when the library could not be built, -15 while shutdown runs,
// -2 when not started or the gate refuses.
KtrStatus EnterApi();
void LeaveApi();

// The module the handle names (1: the supervisor), retained, or null.
llk::Ref<pProxy> ResolveHandle(KtrHandle handle);
// The same, only when its kind code is kind.
llk::Ref<pProxy> FindModule(uint32_t kind, KtrHandle handle);

// What an export answers from its catch (...): -14 for std::bad_alloc, -1
// for any other exception, after a trace line naming the export. Every export
// is a function-try-block ending in it, so that no exception reaches the
// caller; the frame's objects (gate, pool, references) are undone on the way.
KtrStatus CaughtAnswer(const char* exportName) noexcept;

// EnterApi and a pool for one call; Finish (or the destructor) drains the
// pool, leaves the gate and pops the pool.
class cApiCall {
 public:
  cApiCall() : refusal_(EnterApi()) {
    if (refusal_ == KtrStatusOk) llk::PoolPush(&pool_);
  }
  ~cApiCall() { End(); }
  cApiCall(const cApiCall&) = delete;
  cApiCall& operator=(const cApiCall&) = delete;

  bool Entered() const { return refusal_ == KtrStatusOk; }
  KtrStatus Refusal() const { return refusal_; }
  // Ends the call and maps the internal status to its public code.
  KtrStatus Finish(llk::Status status);

 private:
  void End();

  KtrStatus refusal_;
  bool ended_ = false;
  llk::cAutoreleasePool pool_;
};

// The whole frame around work on the module the handle names: the gate,
// the resolution (unresolved: the status when it names nothing), the work
// (a callable taking pProxy&, answering an internal status) and the public
// code. The module's reference goes before the call ends.
template <class Work>
KtrStatus OnModule(KtrHandle handle, llk::Status unresolved, Work&& work) {
  cApiCall call;
  if (!call.Entered()) return call.Refusal();
  llk::Status status;
  {
    llk::Ref<pProxy> proxy = ResolveHandle(handle);
    status = proxy ? work(*proxy) : unresolved;
  }
  return call.Finish(status);
}

}  // namespace ktr
