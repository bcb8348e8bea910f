// Runs packaged calls (cFunction) one at a time on its own high-priority
// thread, the peon, and reports each finished call back to the active object
// that asked for it, as a unit of work posted through the scheduler with the
// function as its object.
//
// Calls run in priority order, first in first out within a priority. A call
// cancelled before it ran still sends its report (the target then receives
// the function not run), so a target that counts on the report always gets
// it. Safe from any thread; the delegate hears about every call on the thread
// that finished or cancelled it.
#pragma once
#include <cstdint>

#include "llk/core/pObject.h"

namespace llk {

class cActiveScheduler;
class cFunction;
class pActiveObject;

class cActiveOffloader : public pObject {
 public:
  static constexpr uint32_t kKind = 0x36;

  class pDelegate {
   public:
    // posted: a unit of work went to the target.
    virtual void OnFunctionDone(cFunction* function, bool posted) = 0;
    virtual void OnFunctionCancelled(cFunction* function, bool posted) = 0;

   protected:
    virtual ~pDelegate() = default;
  };
  using Predicate = bool (*)(cFunction* function, void* context);

  // Retains the scheduler; the delegate (optional) is borrowed. Starts the
  // peon at the time-critical level. Null without a scheduler.
  static cActiveOffloader* Create(cActiveScheduler* scheduler, pDelegate* delegate);

  cActiveOffloader() = default;
  // Stops the peon and waits for it; calls still queued are dropped unrun.
  ~cActiveOffloader() override;
  Status Init() override { return kNotSupported; }
  Status Init(cActiveScheduler* scheduler, pDelegate* delegate);
  uint32_t KindCode() const override { return kKind; }
  const char* ClassName() const override { return "cActiveOffloader"; }

  // Queues the call; when it has run, the three words go to the target with
  // the function (all-zero words: nothing is posted). kClosed once stopping,
  // kNoMemory.
  Status Offload(pActiveObject* target, cFunction* function, uint64_t word0, uint64_t word1,
                 uint64_t word2, uint8_t priority);
  Status OffloadQuietly(pActiveObject* target, cFunction* function, uint8_t priority) {
    return Offload(target, function, 0, 0, 0, priority);
  }
  // Drops the target's queued calls (only those of the function when one is
  // given). Each dropped call with words is still posted to the target, with
  // the function unrun. With wait, a call of the target (and function) that
  // the peon is running is waited for, until the peon has dropped its
  // references to the target, so that the caller may drop the last ones.
  // kClosed once stopping.
  Status Cancel(pActiveObject* target, cFunction* function, bool wait);
  // The same for the target's calls whose function satisfies the predicate.
  Status CancelIf(pActiveObject* target, Predicate predicate, void* context, bool wait);

  uint32_t QueuedCount() const;
  // Refuses further calls (kClosed) and waits for the peon to finish the call
  // it is running; queued calls stay unrun. Destruction does the same.
  void Stop();

  struct State;

 private:
  State* state_ = nullptr;
};

}  // namespace llk
