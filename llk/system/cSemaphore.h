// A one-byte state that threads wait for (for instance "the frame arrived").
#pragma once
#include <cstdint>

#include "llk/core/pObject.h"

namespace llk {

class cMutex;
class cWhistle;

class cSemaphore : public pObject {
 public:
  static constexpr uint32_t kKind = 0x2a;

  // State 0.
  static cSemaphore* Create();

  ~cSemaphore() override;
  Status Init() override;
  uint32_t KindCode() const override { return kKind; }
  const char* ClassName() const override { return "cSemaphore"; }

  // Stores the state and wakes every waiter.
  void SetState(uint8_t value);
  uint8_t State() const;
  // Waits until the state equals value, for at most *milliseconds
  // (kWaitForever: no limit), and stores back the time left. 0 when the state
  // was reached; 6 when the time ran out first; another whistle status when a
  // wait failed. A call with 0 milliseconds does not wait and answers 0.
  Status WaitForState(uint8_t value, uint32_t* milliseconds);
  // Waits while the state equals value, for at most milliseconds
  // (kWaitForever: no limit); *state (when given) receives the state seen
  // last. 0 when it changed; 6 when the time ran out first (a zero time-out
  // only looks); another whistle status when a wait failed.
  Status WaitForChange(uint8_t value, uint32_t milliseconds, uint8_t* state);

 private:
  cMutex* lock_ = nullptr;        // retained
  cWhistle* changed_ = nullptr;   // retained
  uint8_t state_ = 0;
};

}  // namespace llk
