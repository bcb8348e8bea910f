// What exists from the moment the library is loaded until it is unloaded: the
// global lock, the start-up gate, cGlobal and the call log. Built by a static
// initialiser; a failure there is kept as the construction status, which
// every gated export then answers (-14).
#pragma once
#include <cstdint>

#include "KeltraC.h"
#include "llk/core/Status.h"

namespace llk {
class cMutex;
}

namespace ktr {

class cApiGate;
class cGlobal;

// 0, or 2 when a load-time object could not be made.
llk::Status ConstructionStatus();
// Guards start-up and shutdown (and the producer map).
llk::cMutex* GlobalLock();
cApiGate& ApiGate();

// For tests of the feature exports until start-up exists: marks the library
// started (or not) without loading anything. Modules registered in cGlobal
// by the test are what the exports reach.
void MarkStartedForTests(bool started);

}  // namespace ktr
