/*
 * Builds discovery messages and posts them to the supervisor's actor at priority 0. Each message
 * is taken, tagged and filled, and then leaves through PostOrRecycle, which either gets it
 * accepted or recycles it. A null argument or a lack of memory drops the notification without
 * telling the caller.
 */
#include "ktr/actors/DiscoveryMessages.h"

#include "ktr/actors/ModuleRequests.h"
#include "ktr/actors/cGlobal.h"
#include "ktr/actors/pActor.h"
#include "ktr/actors/pProxy.h"
#include "llk/runtime/cMessage.h"
#include "llk/text/cString.h"

namespace ktr {

llk::cMessage* TakeMessage(cGlobal* global) {
  if (llk::pObject* recycled = global->TakeRecycled("cMessage")) {
    return static_cast<llk::cMessage*>(recycled);
  }
  return llk::cMessage::Create(4, 0);
}

bool PostOrRecycle(cGlobal* global, pActor* actor, llk::cMessage* message, uint8_t priority) {
  if (actor && actor->PostMessage(message, priority) == llk::kOk) return true;
  // Reset comes first because TakeMessage hands recycled messages on without clearing them.
  message->Reset();
  global->Recycle("cMessage", message);
  return false;
}

namespace {

void PostToSupervisor(cGlobal* global, llk::cMessage* message) {
  // Holds the proxy until the post is done, since its actor is used through a plain pointer.
  llk::Ref<pProxy> supervisor = global->FindSupervisor();
  PostOrRecycle(global, supervisor ? supervisor->GetActor() : nullptr, message, 0);
}

}  // namespace

void PostCameraDiscovery(cGlobal* global, const char* cameraId, uint32_t what, uint32_t data) {
  if (!global || !cameraId) return;
  llk::cMessage* message = TakeMessage(global);
  if (!message) return;
  message->SetTag(kCameraDiscoveryMessage);
  llk::cString* id = global->Intern(cameraId);
  // The first failed step ends the chain, and the null actor below makes PostOrRecycle recycle the
  // half-filled message unposted.
  if (!id || !message->SetObject(kKeyDeviceId, id) || !message->SetUInt32(kKeyWhat, what) ||
      !message->SetUInt32(kKeyData, data)) {
    PostOrRecycle(global, nullptr, message, 0);
    return;
  }
  PostToSupervisor(global, message);
}

void PostInterfaceDiscovery(cGlobal* global, const char* interfaceId, bool available) {
  if (!global || !interfaceId) return;
  llk::cMessage* message = TakeMessage(global);
  if (!message) return;
  message->SetTag(kInterfaceDiscoveryMessage);
  llk::cString* id = global->Intern(interfaceId);
  // kKeyData holds a boolean here but a UInt32 in camera messages.
  if (!id || !message->SetObject(kKeyDeviceId, id) || !message->SetBool(kKeyData, available)) {
    PostOrRecycle(global, nullptr, message, 0);
    return;
  }
  PostToSupervisor(global, message);
}

}  // namespace ktr
