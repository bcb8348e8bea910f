/*
 * Builds the supervisor's actor, registers and prepares it on the environment's helper, and hands
 * it to a proxy through which the start request is sent.
 */
#include "ktr/actors/cSupervisorProxy.h"

#include <new>

#include "ktr/actors/FeatureRequest.h"
#include "ktr/actors/ModuleRequests.h"
#include "ktr/actors/cHelper.h"
#include "ktr/actors/cSupervisorActor.h"
#include "ktr/devices/cAggregate.h"

namespace ktr {

cSupervisorProxy* cSupervisorProxy::Create(cAggregate* environment, llk::Status* status) {
  auto* proxy = new (std::nothrow) cSupervisorProxy();
  llk::Status made = proxy ? proxy->Init(environment) : llk::kNoMemory;
  if (status) *status = made;
  // Any failure releases the half-made proxy here, so callers get either a working one or null.
  if (made != llk::kOk) {
    if (proxy) proxy->Release();
    return nullptr;
  }
  return llk::Autoreleased(proxy);
}

llk::Status cSupervisorProxy::Init(cAggregate* environment) {
  if (!environment || !environment->Helper()) return llk::kNoMemory;
  Setup(nullptr, nullptr, environment);
  llk::Ref<cSupervisorActor> actor =
      llk::CreateAutoreleased<cSupervisorActor>(static_cast<pProxy*>(this), environment);
  if (!actor) return llk::kNoMemory;
  cHelper* helper = environment->Helper();
  // Prepare expects a registered actor, so its failure has to undo the registration. SetActor
  // comes last, so the proxy never holds an unprepared actor.
  if (helper->Register(actor, 0) != llk::kOk) return llk::kNoMemory;
  if (actor->Prepare() != llk::kOk) {
    helper->Unregister(actor);
    return llk::kNoMemory;
  }
  SetActor(actor);
  return llk::kOk;
}

llk::Status cSupervisorProxy::Start() {
  return Request(kSupervisorStartRequest, 0, nullptr, kUrgentPriority);
}

cSupervisorActor* cSupervisorProxy::Actor() const {
  return static_cast<cSupervisorActor*>(GetActor());
}

}  // namespace ktr
