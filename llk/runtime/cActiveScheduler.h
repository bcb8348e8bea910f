// Runs active objects on a small, self-sizing set of runner threads.
//
// Code on any thread posts units of work (three words and an optional object)
// to registered active objects. Each object has its own queue of units (by
// priority, first in first out within one); an object with work is queued as
// ready at its registration priority, and a runner serves the ready object of
// highest priority, calling its OnActivation for one unit after the other.
// An object never runs on two threads at once, and after `stride` units it
// goes behind the objects already waiting at its priority.
//
// Runners start on demand when nobody is idle, up to the maximum, and retire
// after waiting `timeout` ms for work, down to the minimum. An idle runner
// watches the ready queue for a few microseconds before it sleeps, so that a
// request that follows another is picked up without a wake-up.
//
// The scheduler's lock is never held while an object runs, so OnActivation may
// post, register and unregister. All calls are safe from any thread.
#pragma once
#include <cstdint>

#include "llk/core/pObject.h"
#include "llk/runtime/pActiveObject.h"

namespace llk {

class cActiveScheduler : public pObject {
 public:
  static constexpr uint32_t kKind = 0x2e;

  struct Configuration {
    uint32_t minimum;   // runners kept alive when idle (0 becomes 1)
    uint32_t maximum;   // most runners busy at once
    uint32_t stride;    // units one object may run per turn; 0 = no limit
    uint32_t timeout;   // ms an idle runner waits before it may retire
    uint32_t priority;  // thread priority level of runners
  };
  struct Statistics {
    uint32_t busyPeak;
    uint32_t idlePeak;
    uint32_t busy;
    uint32_t idle;
    uint32_t registered;
  };
  // Called on every runner thread with true after it started (priority set)
  // and with false before it ends.
  using ThreadHook = void (*)(bool starting, void* context);

  static Configuration DefaultConfiguration() { return Configuration{1, 6, 5, 150, 4}; }

  // No runner is started yet. Null when a part cannot be made.
  static cActiveScheduler* Create(const Configuration& configuration, ThreadHook hook,
                                  void* hookContext);

  cActiveScheduler() = default;
  // Refuses new work, stops every runner and waits for activations still
  // running; queued units are dropped.
  ~cActiveScheduler() override;
  Status Init() override { return kNotSupported; }
  Status Init(const Configuration& configuration, ThreadHook hook, void* hookContext);
  uint32_t KindCode() const override { return kKind; }
  const char* ClassName() const override { return "cActiveScheduler"; }

  // kClosed after destruction began, kAlreadyRegistered, kNoMemory. The
  // object is retained while registered.
  Status Register(pActiveObject* object, uint8_t priority);
  bool IsRegistered(pActiveObject* object) const;
  // Queues a unit of work; the payload is retained until the unit ran.
  // kNotFound when the object is not registered, kClosed when it was closed or
  // destruction began, kNoMemory.
  Status Post(pActiveObject* object, uint64_t word0, uint64_t word1, uint64_t word2,
              pObject* payload, uint8_t priority);
  Status Post(pActiveObject* object, const uint64_t* words, pObject* payload, uint8_t priority) {
    return Post(object, words[0], words[1], words[2], payload, priority);
  }
  // Removes the object. If a runner serves it now, its turn ends after the
  // running unit; with wait the caller waits for that (not when called from
  // that very turn). Units still queued then are served later; units queued
  // for an object that is not being served are dropped. kNotFound.
  Status Unregister(pActiveObject* object, bool wait);
  // Never queues the object again: its queued units are dropped, posts answer
  // kClosed, a running turn ends after its unit (waited for as in
  // Unregister). The object stays registered. kNotFound.
  Status Close(pActiveObject* object, bool wait);
  // Lets the calling thread serve the object itself, exactly as a runner
  // would: true when the object is registered and open, has no queued units
  // and nobody serves it. Until EndClaim (on the same thread) no runner
  // serves it, posts queue up, and Close/Unregister with wait wait for the
  // claim to end. Saves the hand-off to a runner for work that is quick.
  bool TryClaim(pActiveObject* object);
  // Ends the calling thread's claim; units posted meanwhile get served.
  void EndClaim(pActiveObject* object);
  // Unregisters every object, waiting for those being served.
  void UnregisterAll();

  void GetConfiguration(Configuration* configuration) const;
  void SetConfiguration(const Configuration& configuration);
  void GetStatistics(Statistics* statistics) const;

  struct State;

 private:
  State* state_ = nullptr;
};

}  // namespace llk
