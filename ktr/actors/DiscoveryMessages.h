// Discovery notifications to the supervisor: a camera or an interface came,
// went or changed. Posted without waiting; when there is no supervisor (or it
// is closing) the message is recycled and nothing happens.
#pragma once
#include <cstdint>

namespace llk {
class cMessage;
}

namespace ktr {

class cGlobal;
class pActor;

// A message from the recycled ones, or a new one (autoreleased); null
// without memory.
llk::cMessage* TakeMessage(cGlobal* global);
// Posts the message, or recycles it when the actor is missing or refuses it
// (false).
bool PostOrRecycle(cGlobal* global, pActor* actor, llk::cMessage* message, uint8_t priority);

void PostCameraDiscovery(cGlobal* global, const char* cameraId, uint32_t what, uint32_t data);
void PostInterfaceDiscovery(cGlobal* global, const char* interfaceId, bool available);

}  // namespace ktr
