// An entry gate that counts the holders inside. The exported entry points pass
// the library's junction on the way in and leave it on the way out; shutdown
// closes it and waits until everybody has left.
#pragma once
#include <cstdint>

#include "llk/core/pObject.h"

namespace llk {

class cMutex;
class cWhistle;

class cJunction : public pObject {
 public:
  static constexpr uint32_t kKind = 0x2c;

  // Open, nobody inside.
  static cJunction* Create();

  ~cJunction() override;
  Status Init() override;
  uint32_t KindCode() const override { return kKind; }
  const char* ClassName() const override { return "cJunction"; }

  // Open: counts the caller in, 0. Closed and 0 milliseconds: 11 at once.
  // Closed otherwise: waits until it opens (kWaitForever: no limit) and counts
  // the caller in; 6 when the time runs out first, or the whistle's failure.
  Status Enter(uint32_t milliseconds);
  // Counts one holder out; the last one out wakes the waiters. A Leave without
  // a matching Enter is ignored.
  void Leave();
  // Opening wakes the waiters.
  void SetOpen(bool open);
  bool IsOpen() const;
  uint32_t HolderCount() const;
  // Closes, then waits until nobody is inside (kWaitForever: no limit); 6 when
  // the time runs out first. The junction stays closed either way.
  Status CloseAndDrain(uint32_t milliseconds);

 private:
  // Waits on the whistle until done() holds or the time runs out; lock held.
  template <class Done>
  Status WaitUntil(Done done, uint32_t milliseconds);

  cMutex* lock_ = nullptr;       // retained
  cWhistle* changed_ = nullptr;  // retained
  uint32_t open_ = 1;
  uint32_t inside_ = 0;
};

}  // namespace llk
