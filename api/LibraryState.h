// What exists from the moment the library is loaded until it is unloaded: the
// global lock, the start-up gate, cGlobal, the camera list with its lock and
// the call log. Built by a static initialiser; a failure there is kept as the
// construction status, which every gated export then answers (-14).
#pragma once
#include <cstdint>

#include "KeltraC.h"
#include "llk/core/Status.h"

namespace llk {
class cMutex;
class cObjectMap;
}  // namespace llk

namespace ktr {

class cApiGate;
class cGlobal;

// 0, or 2 when a load-time object could not be made.
llk::Status ConstructionStatus();
// Guards start-up and shutdown (their flags and the producer map).
llk::cMutex* GlobalLock();
cApiGate& ApiGate();
// Camera id -> last known camera record; guarded by its own lock.
llk::cMutex* CameraListLock();
llk::cObjectMap* CameraList();

}  // namespace ktr
