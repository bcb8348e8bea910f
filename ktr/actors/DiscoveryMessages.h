// Discovery notifications to the supervisor: a camera or an interface came,
// went or changed. Posted without waiting; when there is no supervisor (or it
// is closing) the message is recycled and nothing happens.
#pragma once
#include <cstdint>

namespace ktr {

class cGlobal;

void PostCameraDiscovery(cGlobal* global, const char* cameraId, uint32_t what, uint32_t data);
void PostInterfaceDiscovery(cGlobal* global, const char* interfaceId, bool available);

}  // namespace ktr
