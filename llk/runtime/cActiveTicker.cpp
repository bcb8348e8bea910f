/*
 * Posts stored units of work to active objects when a metronome says they are due. AddTimer builds
 * a tick, lists it under its target and hands the metronome a key made from its address; the
 * metronome passes that key back through OnTick to Fire, which posts the unit to the scheduler.
 * One lock guards the lists per target, the set of live ticks and the tick now being fired.
 * RemoveTimer uses the last of these to wait out a post in progress before it releases a tick.
 */
#include "llk/runtime/cActiveTicker.h"

#include <algorithm>
#include <new>

#include "llk/runtime/cActiveScheduler.h"
#include "llk/runtime/pMetronome.h"

namespace llk {

// One timer: the unit of work to post and its target.
class cActiveTick : public pObject {
 public:
  // The first word doubles as the timer's id within its target.
  uint64_t words[3] = {};
  pActiveObject* target = nullptr;  // retained
  pObject* object = nullptr;        // retained
  ~cActiveTick() override {
    ReleaseIf(object);
    ReleaseIf(target);
  }
};

class cActiveTickerMetronome : public pMetronome {
 public:
  explicit cActiveTickerMetronome(cActiveTicker* ticker) : ticker_(ticker) {}
  // The thread has to end here, while OnTick still resolves to this class and ticker_ still
  // exists.
  ~cActiveTickerMetronome() override { StopAndWait(0); }
  void OnTick(uint64_t key) override { ticker_->Fire(key); }

 private:
  cActiveTicker* ticker_;  // owns this metronome
};

namespace {
uint64_t KeyOf(cActiveTick* tick) { return reinterpret_cast<uint64_t>(tick); }
}  // namespace

cActiveTicker* cActiveTicker::Create(cActiveScheduler* scheduler) {
  return CreateAutoreleased<cActiveTicker>(scheduler);
}

// A failure undoes nothing here: whatever was set by then is left to the destructor.
Status cActiveTicker::Init(cActiveScheduler* scheduler) {
  if (!scheduler) return kNoMemory;
  scheduler_ = Retained(scheduler);
  metronome_ = new (std::nothrow) cActiveTickerMetronome(this);
  if (!metronome_) return kNoMemory;
  Status status = metronome_->Init();
  if (status == kOk) status = metronome_->Start();
  return status;
}

cActiveTicker::~cActiveTicker() {
  if (metronome_) {
    // Stopped before anything else goes, since Fire uses the live set, the ticks and the
    // scheduler.
    metronome_->StopAndWait(0);
    metronome_->Release();
    metronome_ = nullptr;
  }
  for (auto& [target, ticks] : timers_) {
    for (cActiveTick* tick : ticks) tick->Release();
  }
  timers_.clear();
  live_.clear();
  ReleaseIf(scheduler_);
}

Status cActiveTicker::AddTimer(pActiveObject* target, uint64_t word0, uint64_t word1,
                               uint64_t word2, pObject* object, uint32_t period, bool repeating) {
  if (!target) return kNoMemory;
  auto* tick = new (std::nothrow) cActiveTick;
  if (!tick) return kNoMemory;
  tick->words[0] = word0;
  tick->words[1] = word1;
  tick->words[2] = word2;
  tick->target = Retained(target);
  tick->object = Retained(object);

  Status status = kOk;
  {
    // Held across AddTick, so a tick that comes due at once waits in Fire until the list and the
    // live set are settled.
    std::lock_guard<std::mutex> hold(lock_);
    bool madeList = false;
    try {
      auto found = timers_.find(target);
      if (found == timers_.end()) {
        found = timers_.emplace(target, std::vector<cActiveTick*>()).first;
        madeList = true;
      }
      std::vector<cActiveTick*>& ticks = found->second;
      // Ids are unique per target: with 7 listed, another 7 for this target is refused, while a
      // different target may use 7 too.
      for (cActiveTick* existing : ticks) {
        if (existing->words[0] == word0) status = kAlreadyRegistered;
      }
      if (status == kOk) {
        ticks.push_back(tick);
        live_.insert(tick);
        status = metronome_->AddTick(KeyOf(tick), period, repeating);
        if (status != kOk) {
          ticks.pop_back();
          live_.erase(tick);
        }
      }
    } catch (const std::bad_alloc&) {
      status = kNoMemory;
      // The throw may have come before or after the tick was listed, so the last entry is removed
      // only if it is this tick.
      auto found = timers_.find(target);
      if (found != timers_.end() && !found->second.empty() && found->second.back() == tick) {
        found->second.pop_back();
      }
      live_.erase(tick);
    }
    // HasTimers looks only for the key, so an empty list must not stay behind.
    if (status != kOk && madeList) {
      auto found = timers_.find(target);
      if (found != timers_.end() && found->second.empty()) timers_.erase(found);
    }
  }
  if (status != kOk) tick->Release();
  return status;
}

Status cActiveTicker::RemoveTimer(pActiveObject* target, uint64_t timerId) {
  std::vector<cActiveTick*> removed;
  {
    std::unique_lock<std::mutex> hold(lock_);
    auto found = timers_.find(target);
    if (found == timers_.end()) return kNotFound;
    std::vector<cActiveTick*>& ticks = found->second;
    // Id 0 stands for all of the target's timers; a timer whose first word is 0 can't be removed
    // singly.
    if (timerId == 0) {
      removed.swap(ticks);
    } else {
      for (auto it = ticks.begin(); it != ticks.end(); ++it) {
        if ((*it)->words[0] == timerId) {
          try {
            // Copied before it is erased, so running out of memory leaves the timer running.
            removed.push_back(*it);
          } catch (const std::bad_alloc&) {
            return kNoMemory;
          }
          ticks.erase(it);
          break;
        }
      }
      if (removed.empty()) return kAlreadyRegistered;
    }
    for (cActiveTick* tick : removed) {
      metronome_->RemoveTick(KeyOf(tick));
      live_.erase(tick);
    }
    if (ticks.empty()) timers_.erase(found);
    // A tick being fired is released after its post (not on the metronome's
    // own thread, which cannot wait for itself).
    if (pThread::Current() != metronome_) {
      // The wait gives up the lock, so the list and iterator found above must not be used after
      // it.
      fired_.wait(hold, [&] {
        return !firing_ || std::find(removed.begin(), removed.end(), firing_) == removed.end();
      });
    }
  }
  // Outside the lock: this may drop the last reference to a target, whose destructor could call
  // back into the ticker.
  for (cActiveTick* tick : removed) tick->Release();
  return kOk;
}

uint32_t cActiveTicker::TimerCount(pActiveObject* target) const {
  std::lock_guard<std::mutex> hold(lock_);
  auto found = timers_.find(target);
  return found == timers_.end() ? 0 : static_cast<uint32_t>(found->second.size());
}

bool cActiveTicker::HasTimers(pActiveObject* target) const {
  std::lock_guard<std::mutex> hold(lock_);
  return timers_.count(target) != 0;
}

// Fire leaves the tick listed, so even a timer that doesn't repeat counts in TimerCount until
// RemoveTimer takes it out.
void cActiveTicker::Fire(uint64_t key) {
  auto* tick = reinterpret_cast<cActiveTick*>(key);
  {
    std::lock_guard<std::mutex> hold(lock_);
    // The key may be the address of a freed tick, so it is only compared until found live. Setting
    // firing_ under the same lock means a removal either comes first and is noticed here, or sees
    // the tick firing and waits.
    if (live_.count(tick) == 0) return;  // removed meanwhile
    firing_ = tick;
  }
  // The tick is not retained here: a RemoveTimer meanwhile waits until the
  // post is done and drops the tick itself. Were the last reference to the
  // target dropped on this thread, the target's owner (and with it this
  // ticker and its metronome) could be destroyed under the running loop.
  // A refused post (the target was unregistered, say) is dropped.
  scheduler_->Post(tick->target, tick->words, tick->object, 0);
  std::lock_guard<std::mutex> hold(lock_);
  firing_ = nullptr;
  // Several removals may be waiting at once, hence all are woken.
  fired_.notify_all();
}

}  // namespace llk
