// What turns a producer's GenTL events into activations of the actors that
// subscribed to them. One listener per producer environment: the union
// listener (one thread waiting on every event handle at once, through the
// producer's union extension) or the event listener (one thread per event
// handle, plain GenTL), chosen by the environment's cHelper.
//
// A delivered event is the activation {id, 11, 0} whose object is an
// llk::cData holding the event data; the actor hands the buffer back with
// ReturnEventData once it has read it. Every operation is safe from any
// thread.
#pragma once
#include <cstdint>

#include "gentl/GenTL.h"
#include "llk/core/pObject.h"

namespace llk {
class cData;
}

namespace ktr {

class pActor;
struct cGenTLFunctions;

class pListener : public llk::pObject {
 public:
  // The id whose events the union listener hands to the actor on its own
  // thread instead of through the scheduler (new buffers: the handler must
  // not block).
  static constexpr uint64_t kDirectId = 11;
  // Data buffers are never smaller, whatever the producer says.
  static constexpr uint64_t kMinimumBufferSize = 96;
  // Nor larger: a bigger event size is taken for a producer's mistake.
  static constexpr uint64_t kMaximumBufferSize = uint64_t{1} << 20;

  const char* ClassName() const override { return "pListener"; }

  // Delivers the event handle's events to the actor under the id. 17 when
  // the handle (or the actor's id) is subscribed already.
  virtual llk::Status Subscribe(pActor* actor, uint64_t id, EVENT_HANDLE event) = 0;
  // Id 0: every subscription of the actor. 17 when the actor has none.
  virtual llk::Status Unsubscribe(pActor* actor, uint64_t id) = 0;
  // A delivered buffer, back for reuse.
  virtual void ReturnEventData(llk::cData* buffer) = 0;

  // The handle's maximum event size, when the producer tells one.
  static bool MaximumEventSize(const cGenTLFunctions& fn, EVENT_HANDLE event, uint64_t* size);
  // One event's data into the buffer (its used size set on success). A
  // buffer too small is grown once to the size the producer reports, at most
  // kMaximumBufferSize, and *bufferSize follows; the retry does not wait.
  static GC_ERROR ReadEvent(const cGenTLFunctions& fn, EVENT_HANDLE event, llk::cData* buffer,
                            uint64_t timeout, uint64_t* bufferSize);
};

}  // namespace ktr
