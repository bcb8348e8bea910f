/*
 * Passes construction on to the dictionary and lets a message be reused by clearing its tag and
 * argument together with its values.
 */
#include "llk/runtime/cMessage.h"

namespace llk {

cMessage* cMessage::Create(uint32_t spareNodes, float balanceFactor) {
  return CreateAutoreleased<cMessage>(spareNodes, balanceFactor);
}

Status cMessage::Init() { return cDictionary::Init(0, 0.0f); }

Status cMessage::Init(uint32_t spareNodes, float balanceFactor) {
  return cDictionary::Init(spareNodes, balanceFactor);
}

void cMessage::Reset() {
  tag_ = 0;
  argument_ = 0;
  RemoveAll();
}

}  // namespace llk
