#include "CallFrame.h"

#include "LibraryState.h"
#include "PublicStatus.h"
#include "cApiGate.h"
#include "ktr/CaughtStatus.h"
#include "ktr/actors/cGlobal.h"
#include "ktr/actors/pProxy.h"
#include "llk/system/Kernel.h"

namespace ktr {

bool InCallback(uint64_t marker) {
  const uint64_t current = llk::GetThreadMarker();
  // Masking drops the low bits: 0xf00d0002 & 0xf00d0000 gives 0xf00d0000, so a frame callback
  // matches the general marker.
  if (marker == kAnyCallbackMarker) return (current & kAnyCallbackMarker) == kAnyCallbackMarker;
  return current == marker;
}

KtrStatus EnterApi() {
  const llk::Status construction = ConstructionStatus();
  if (construction != llk::kOk) return ToPublicStatus(static_cast<int32_t>(construction));
  return ApiGate().Enter();
}

void LeaveApi() { ApiGate().Leave(); }

llk::Ref<pProxy> ResolveHandle(KtrHandle handle) {
  cGlobal* global = cGlobal::Instance();
  if (!global) return {};
  const auto value = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle));
  if (value == 1) return global->FindSupervisor();
  return global->Lookup(value);
}

llk::Ref<pProxy> FindModule(uint32_t kind, KtrHandle handle) {
  cGlobal* global = cGlobal::Instance();
  if (!global) return {};
  const auto value = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle));
  if (value == 1) {
    llk::Ref<pProxy> supervisor = global->FindSupervisor();
    if (supervisor && supervisor->KindCode() == kind) return supervisor;
    return {};
  }
  return global->FindModule(kind, value);
}

KtrStatus CaughtAnswer(const char* exportName) noexcept {
  return ToPublicStatus(static_cast<int32_t>(CaughtStatus(exportName)));
}

void cApiCall::End() {
  if (ended_ || refusal_ != KtrStatusOk) return;
  ended_ = true;
  // Drained before LeaveApi, so objects released here go while the call still counts in the gate.
  llk::PoolDrain(&pool_);
  LeaveApi();
  llk::PoolPop(&pool_);
}

KtrStatus cApiCall::Finish(llk::Status status) {
  End();
  return ToPublicStatus(static_cast<int32_t>(status));
}

}  // namespace ktr
