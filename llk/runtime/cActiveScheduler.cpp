#include "llk/runtime/cActiveScheduler.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

#include "llk/core/AutoreleasePool.h"
#include "llk/runtime/PriorityChain.h"
#include "llk/runtime/SpinWait.h"
#include "llk/runtime/pThread.h"

namespace llk {

namespace {

// Spare units kept for reuse: the pool grows to the deepest backlog seen (up
// to this many, under a megabyte), so that traffic that keeps recurring,
// bursts included, never allocates; beyond it they are freed.
constexpr uint32_t kSpareMinuteLimit = 16384;

// One unit of work.
struct Minute {
  uint64_t words[3];
  pObject* payload;  // retained
  uint8_t priority;
  Minute* previous;
  Minute* next;
};

class cActiveRunner;

// One registered object.
struct Record {
  pActiveObject* object = nullptr;  // retained
  uint8_t priority = 0;
  bool yield = false;    // end the turn after the running unit
  bool closed = false;   // never queue again, refuse posts
  bool removed = false;  // unregistered; lives on while served or ready
  bool inReady = false;
  cActiveRunner* runner = nullptr;  // serving now
  uint32_t waiters = 0;             // callers waiting for a turn to end
  uint64_t turns = 0;               // turns ended so far
  Minute* first = nullptr;          // queued units, highest priority first
  Minute* last = nullptr;
  Record* previous = nullptr;  // ready queue links
  Record* next = nullptr;
};

// The minutes of a record live in the record's own first/last links.
struct MinuteChain {
  Record* record;
  void Insert(Minute* minute) {
    Minute* after = record->last;
    while (after && after->priority < minute->priority) after = after->previous;
    minute->previous = after;
    minute->next = after ? after->next : record->first;
    if (minute->next) {
      minute->next->previous = minute;
    } else {
      record->last = minute;
    }
    if (after) {
      after->next = minute;
    } else {
      record->first = minute;
    }
  }
  Minute* PopFirst() {
    Minute* minute = record->first;
    if (!minute) return nullptr;
    record->first = minute->next;
    if (record->first) {
      record->first->previous = nullptr;
    } else {
      record->last = nullptr;
    }
    minute->next = minute->previous = nullptr;
    return minute;
  }
};

// Takes the scheduler's lock, trying for a moment before sleeping on it: the
// sections it guards are a few dozen instructions, and a runner that sleeps
// on the lock at every unit turns a busy scheduler into a convoy.
void TakeLock(std::unique_lock<std::mutex>& hold) {
  // On a single processor the holder cannot run while we try.
  const int tries = SpinLimitNanoseconds() != 0 ? 100 : 0;
  for (int i = 0; i < tries; ++i) {
    if (hold.try_lock()) return;
    platform::SpinPause();
  }
  hold.lock();
}

// Names the calling thread for claims.
const void* ThreadToken() {
  static thread_local const char token = 0;
  return &token;
}

// Bits of pActiveObject::scheduling. kScheduled (ready or being served) and
// kOpen change under the scheduler's lock; a caller claims an object without
// the lock by turning exactly kOpen into kOpen | kClaimed, and ends the claim
// the same way unless kAttention asks it to take the lock (work was posted
// meanwhile, or somebody waits for the claim to end).
constexpr uint32_t kOpen = 1;
constexpr uint32_t kScheduled = 2;
constexpr uint32_t kClaimed = 4;
constexpr uint32_t kAttention = 8;

std::atomic<uint32_t>& BitsOf(pActiveObject* object) { return object->scheduling.bits; }
bool IsClaimed(pActiveObject* object) {
  return (BitsOf(object).load(std::memory_order_acquire) & kClaimed) != 0;
}
// Marks an unclaimed object scheduled (true), or a claimed one as needing
// attention (false), in one step against a claim coming at the same time.
bool TakeForScheduling(pActiveObject* object) {
  uint32_t bits = BitsOf(object).load(std::memory_order_acquire);
  for (;;) {
    const uint32_t next = (bits & kClaimed) ? (bits | kAttention) : (bits | kScheduled);
    if (BitsOf(object).compare_exchange_weak(bits, next, std::memory_order_acq_rel)) {
      return (bits & kClaimed) == 0;
    }
  }
}

// Sets kAttention while the object is claimed; false when it is not.
bool AskForAttention(pActiveObject* object) {
  uint32_t bits = BitsOf(object).load(std::memory_order_acquire);
  while (bits & kClaimed) {
    if (BitsOf(object).compare_exchange_weak(bits, bits | kAttention, std::memory_order_acq_rel)) {
      return true;
    }
  }
  return false;
}

// Objects to release once the lock is given up: destructors may take other
// locks, this one included.
struct ReleaseLater {
  std::vector<pObject*> objects;
  ~ReleaseLater() {
    for (pObject* object : objects) object->Release();
  }
  void Add(pObject* object) {
    if (!object) return;
    try {
      objects.push_back(object);
    } catch (const std::bad_alloc&) {
      // Better a leak than a release under the lock.
    }
  }
};

}  // namespace

struct cActiveScheduler::State {
  std::mutex lock;
  std::condition_variable work;  // work is ready
  std::condition_variable turn;  // a turn ended
  bool accepting = true;
  Configuration configuration{};
  uint32_t busyPeak = 0;
  uint32_t idlePeak = 0;
  ThreadHook hook = nullptr;
  void* hookContext = nullptr;

  uint32_t idle = 0;      // runners not serving (starting, spinning, sleeping)
  uint32_t busy = 0;
  uint32_t spinning = 0;  // idle runners watching the ready queue
  uint32_t sleeping = 0;  // idle runners blocked on the work signal, not yet woken
  // Sleepers chosen to wake that have not taken the lock yet: they count as
  // awake, so a post made before they arrive does not wake another one.
  uint32_t waking = 0;
  std::vector<cActiveRunner*> runners;  // idle and busy, retained
  std::vector<cActiveRunner*> retired;  // ended or ending, retained, to be joined

  std::unordered_map<pActiveObject*, Record*> records;  // also removed ones still alive
  uint32_t registered = 0;
  PriorityChain<Record> ready;
  std::atomic<uint32_t> readyHint{0};  // ready.count, for spinning runners

  Minute* spareMinutes = nullptr;
  uint32_t spareCount = 0;

  uint32_t RunnerLoop(cActiveRunner* runner);
  // With wake, notifies one sleeper once the lock is first given up.
  bool Serve(cActiveRunner* runner, Record* record, std::unique_lock<std::mutex>& hold,
             bool wake, ScopedPool& pool);
  // True when a sleeper should be woken (the caller notifies, preferably
  // after giving up the lock, so the sleeper does not wake into it).
  bool Dispatch();
  void StartRunner();
  void PushReady(Record* record) {
    BitsOf(record->object).fetch_or(kScheduled, std::memory_order_acq_rel);
    record->inReady = true;
    ready.Insert(record);
    readyHint.store(ready.count, std::memory_order_release);
  }
  void RemoveReady(Record* record) {
    if (!record->inReady) return;
    ready.Unlink(record);
    record->inReady = false;
    if (!record->runner) BitsOf(record->object).fetch_and(~kScheduled, std::memory_order_acq_rel);
    readyHint.store(ready.count, std::memory_order_release);
  }
  Record* PopReady() {
    Record* record = ready.PopFirst();
    if (record) {
      record->inReady = false;
      readyHint.store(ready.count, std::memory_order_release);
    }
    return record;
  }
  Minute* TakeMinute() {
    Minute* minute = spareMinutes;
    if (minute) {
      spareMinutes = minute->next;
      --spareCount;
      return minute;
    }
    return new (std::nothrow) Minute;
  }
  void GiveMinute(Minute* minute) {
    if (spareCount >= kSpareMinuteLimit) {
      delete minute;
      return;
    }
    minute->next = spareMinutes;
    spareMinutes = minute;
    ++spareCount;
  }
  void DropMinutes(Record* record, ReleaseLater& later) {
    MinuteChain chain{record};
    while (Minute* minute = chain.PopFirst()) {
      later.Add(minute->payload);
      GiveMinute(minute);
    }
  }
  Record* Find(pActiveObject* object) const {
    auto it = records.find(object);
    return it == records.end() ? nullptr : it->second;
  }
  // Frees a removed record once nobody refers to it any more.
  void MaybeFree(Record* record, ReleaseLater& later) {
    if (!record->removed || record->runner || IsClaimed(record->object) || record->inReady ||
        record->waiters)
      return;
    DropMinutes(record, later);
    BitsOf(record->object).store(0, std::memory_order_release);
    records.erase(record->object);
    later.Add(record->object);
    delete record;
  }
  void WaitForTurn(Record* record, std::unique_lock<std::mutex>& hold);
  void JoinRetired(cActiveRunner* runner, std::unique_lock<std::mutex>& hold);
};

namespace {

class cActiveRunner : public pThread {
 public:
  explicit cActiveRunner(cActiveScheduler::State* state) : state_(state) {}
  ~cActiveRunner() override { Wait(0); }
  Status RequestStop() override {
    SetStopFlag();
    return kOk;
  }
  bool Stopping() const { return StopFlag(); }
  uint32_t Run() override { return state_->RunnerLoop(this); }

 private:
  cActiveScheduler::State* state_;
};

}  // namespace

void cActiveScheduler::State::StartRunner() {
  auto* runner = new (std::nothrow) cActiveRunner(this);
  if (!runner) return;
  if (runner->Init() != kOk) {
    runner->Release();
    return;
  }
  try {
    runners.push_back(runner);
  } catch (const std::bad_alloc&) {
    runner->Release();
    return;
  }
  ++idle;
  if (runner->Start() != kOk) {
    runners.pop_back();
    --idle;
    runner->Release();
    return;
  }
  idlePeak = std::max(idlePeak, idle);
}

// After work became ready, or a runner took some of it while more is ready:
// make sure a runner will look at the ready queue. An idle runner that is
// awake (starting, spinning, between turns, woken and on its way) looks again
// before it sleeps, and whoever takes work and sees more left calls this
// again, so one runner is woken (or started, while the maximum allows) at a
// time: posting stays cheap, and the pool still grows to match the ready work.
// Counting a woken runner as asleep until it runs made every post in that
// window wake one more, and the runners spent their time waking each other.
bool cActiveScheduler::State::Dispatch() {
  const uint32_t awake = idle - sleeping;
  if (ready.count == 0 || awake != 0) return false;
  if (sleeping > 0) {
    --sleeping;
    ++waking;
    return true;
  }
  if (idle + busy < configuration.maximum) StartRunner();
  return false;
}

bool cActiveScheduler::State::Serve(cActiveRunner* runner, Record* record,
                                    std::unique_lock<std::mutex>& hold, bool wake,
                                    ScopedPool& pool) {
  MinuteChain chain{record};
  const uint32_t stride = configuration.stride;
  uint32_t count = 0;
  while (record->first && !runner->Stopping() && !record->yield) {
    Minute* minute = chain.PopFirst();
    hold.unlock();
    // Outside the lock, so that the runner woken does not wake into it.
    if (wake) {
      wake = false;
      work.notify_one();
    }
    record->object->OnActivation(minute->words, minute->payload);
    if (minute->payload) minute->payload->Release();
    minute->payload = nullptr;
    // What the unit autoreleased goes within its turn: whoever waits for the
    // turn to end (closing the object, then its environment) must not find
    // the runner still releasing the unit's objects, possibly the last
    // reference to this very scheduler.
    if (pool.Get()->first) pool.Drain();
    TakeLock(hold);
    GiveMinute(minute);
    ++count;
    if (stride != 0 && count >= stride) break;
  }
  if (wake) work.notify_one();
  return !record->closed && record->first != nullptr;
}

uint32_t cActiveScheduler::State::RunnerLoop(cActiveRunner* runner) {
  ScopedPool pool;
  uint32_t level = 0;
  {
    std::lock_guard<std::mutex> hold(lock);
    level = configuration.priority;
  }
  runner->SetPriority(level);
  if (hook) hook(true, hookContext);

  std::unique_lock<std::mutex> hold(lock);
  bool spun = false;
  while (!runner->Stopping()) {
    Record* record = PopReady();
    if (!record) {
      // One spinner is enough to catch the next post; more would only take
      // processors from the threads that post.
      if (!spun && spinning == 0 && SpinLimitNanoseconds() != 0) {
        spun = true;
        ++spinning;
        hold.unlock();
        SpinUntil([&] {
          return readyHint.load(std::memory_order_acquire) != 0 || runner->Stopping();
        });
        TakeLock(hold);
        --spinning;
        continue;
      }
      ++sleeping;
      bool timedOut = false;
      // A runner that may not retire sleeps until there is work: an idle
      // scheduler costs no processor time.
      if (configuration.timeout == 0 || idle + busy <= configuration.minimum) {
        work.wait(hold);
      } else {
        timedOut = work.wait_for(hold, std::chrono::milliseconds(configuration.timeout)) ==
                   std::cv_status::timeout;
      }
      // Whichever sleeper leaves first takes a pending wake-up: the counts
      // stay right even if the one notified is another.
      if (waking > 0) {
        --waking;
      } else {
        --sleeping;
      }
      if (timedOut && !runner->Stopping() && ready.count == 0 &&
          idle + busy > configuration.minimum) {
        auto it = std::find(runners.begin(), runners.end(), runner);
        if (it != runners.end()) {
          try {
            retired.push_back(runner);
            runners.erase(it);
            --idle;
            runner->RequestStop();
          } catch (const std::bad_alloc&) {
            // Stays on; it may retire after the next time-out.
          }
        }
      }
      if (configuration.priority != level) {
        level = configuration.priority;
        runner->SetPriority(level);
      }
      JoinRetired(runner, hold);
    } else {
      spun = false;
      --idle;
      ++busy;
      busyPeak = std::max(busyPeak, busy);
      record->runner = runner;
      // More ready work than this runner: the pool grows while it serves.
      // More ready work than this runner: the pool grows while it serves.
      const bool wake = ready.count != 0 && Dispatch();
      if (Serve(runner, record, hold, wake, pool)) {
        PushReady(record);
      } else {
        BitsOf(record->object).fetch_and(~kScheduled, std::memory_order_acq_rel);
      }
      record->runner = nullptr;
      record->yield = false;
      ++record->turns;
      if (record->waiters) turn.notify_all();
      ReleaseLater later;
      MaybeFree(record, later);
      --busy;
      ++idle;
      idlePeak = std::max(idlePeak, idle);
      JoinRetired(runner, hold);
      // Straight on to the next ready object unless something must be
      // released, which may not happen under the lock.
      if (!later.objects.empty() || pool.Get()->first) {
        hold.unlock();
        for (pObject* object : later.objects) object->Release();
        later.objects.clear();
        pool.Drain();
        TakeLock(hold);
      }
    }
  }
  hold.unlock();
  if (hook) hook(false, hookContext);
  return 0;
}

// Runners that retired are joined by those that stay.
void cActiveScheduler::State::JoinRetired(cActiveRunner* runner,
                                          std::unique_lock<std::mutex>& hold) {
  while (!runner->Stopping() && !retired.empty()) {
    cActiveRunner* done = retired.back();
    retired.pop_back();
    hold.unlock();
    done->Wait(0);
    done->Release();
    hold.lock();
  }
}

void cActiveScheduler::State::WaitForTurn(Record* record, std::unique_lock<std::mutex>& hold) {
  pActiveObject* object = record->object;
  const bool claimed = IsClaimed(object);
  if (!record->runner && !claimed) return;
  // From inside the object's own turn (or claim) the wait would never end.
  if (record->runner && pThread::Current() == record->runner) return;
  if (claimed && object->scheduling.claimant.load(std::memory_order_relaxed) == ThreadToken()) {
    return;
  }
  // The claim's end must take the lock and tell us.
  if (!record->runner && !AskForAttention(object)) return;
  const uint64_t turns = record->turns;
  ++record->waiters;
  turn.wait(hold, [&] { return record->turns != turns || (!record->runner && !IsClaimed(object)); });
  --record->waiters;
}

cActiveScheduler* cActiveScheduler::Create(const Configuration& configuration, ThreadHook hook,
                                           void* hookContext) {
  return CreateAutoreleased<cActiveScheduler>(configuration, hook, hookContext);
}

Status cActiveScheduler::Init(const Configuration& configuration, ThreadHook hook,
                              void* hookContext) {
  state_ = new (std::nothrow) State;
  if (!state_) return kNoMemory;
  state_->hook = hook;
  state_->hookContext = hookContext;
  SetConfiguration(configuration);
  try {
    state_->records.reserve(8);
    state_->runners.reserve(std::max<uint32_t>(state_->configuration.maximum, 1));
    state_->retired.reserve(std::max<uint32_t>(state_->configuration.maximum, 1));
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  return kOk;
}

cActiveScheduler::~cActiveScheduler() {
  if (!state_) return;
  State& s = *state_;
  std::vector<cActiveRunner*> runners;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    s.accepting = false;
    for (auto& entry : s.records) BitsOf(entry.first).fetch_and(~kOpen, std::memory_order_acq_rel);
    runners.swap(s.runners);
    runners.insert(runners.end(), s.retired.begin(), s.retired.end());
    s.retired.clear();
    for (cActiveRunner* runner : runners) runner->RequestStop();
    s.work.notify_all();
  }
  // Each runner finishes the unit it is running, then leaves.
  for (cActiveRunner* runner : runners) {
    runner->Wait(0);
    runner->Release();
  }
  {
    // A caller serving an object itself still uses the scheduler.
    std::unique_lock<std::mutex> hold(s.lock);
    s.turn.wait(hold, [&] {
      for (auto& entry : s.records) {
        if (IsClaimed(entry.first)) return false;
      }
      return true;
    });
  }
  ReleaseLater later;
  for (auto& [object, record] : s.records) {
    s.DropMinutes(record, later);
    later.Add(object);
    delete record;
  }
  s.records.clear();
  while (Minute* minute = s.spareMinutes) {
    s.spareMinutes = minute->next;
    delete minute;
  }
  delete state_;
  state_ = nullptr;
}

Status cActiveScheduler::Register(pActiveObject* object, uint8_t priority) {
  if (!object) return kNoMemory;
  State& s = *state_;
  std::lock_guard<std::mutex> hold(s.lock);
  if (!s.accepting) return kClosed;
  if (Record* record = s.Find(object)) {
    if (!record->removed) return kAlreadyRegistered;
    // Unregistered while its last turn still runs or its units are still
    // being served: the same record comes back, so the object still never
    // runs on two threads at once.
    record->removed = false;
    record->closed = false;
    record->priority = priority;
    BitsOf(object).fetch_or(kOpen, std::memory_order_acq_rel);
    ++s.registered;
    return kOk;
  }
  auto* record = new (std::nothrow) Record;
  if (!record) return kNoMemory;
  record->object = object;
  record->priority = priority;
  try {
    s.records.emplace(object, record);
  } catch (const std::bad_alloc&) {
    delete record;
    return kNoMemory;
  }
  object->Retain();
  BitsOf(object).store(kOpen, std::memory_order_release);
  ++s.registered;
  return kOk;
}

bool cActiveScheduler::IsRegistered(pActiveObject* object) const {
  State& s = *state_;
  std::lock_guard<std::mutex> hold(s.lock);
  Record* record = s.Find(object);
  return record && !record->removed;
}

Status cActiveScheduler::Post(pActiveObject* object, uint64_t word0, uint64_t word1,
                              uint64_t word2, pObject* payload, uint8_t priority) {
  State& s = *state_;
  std::unique_lock<std::mutex> hold(s.lock, std::defer_lock);
  TakeLock(hold);
  if (!s.accepting) return kClosed;
  Record* record = s.Find(object);
  if (!record || record->removed) return kNotFound;
  if (record->closed) return kClosed;
  Minute* minute = s.TakeMinute();
  if (!minute) return kNoMemory;
  minute->words[0] = word0;
  minute->words[1] = word1;
  minute->words[2] = word2;
  minute->payload = Retained(payload);
  minute->priority = priority;
  MinuteChain{record}.Insert(minute);
  if (record->runner || record->inReady) return kOk;
  // A caller serving the object itself runs it when its claim ends.
  if (!TakeForScheduling(object)) return kOk;
  s.PushReady(record);
  const bool wake = s.Dispatch();
  hold.unlock();
  if (wake) s.work.notify_one();
  return kOk;
}

Status cActiveScheduler::Unregister(pActiveObject* object, bool wait) {
  State& s = *state_;
  ReleaseLater later;
  std::unique_lock<std::mutex> hold(s.lock);
  Record* record = s.Find(object);
  if (!record || record->removed) return kNotFound;
  record->removed = true;
  --s.registered;
  BitsOf(object).fetch_and(~kOpen, std::memory_order_acq_rel);
  s.RemoveReady(record);
  if (record->runner || IsClaimed(object)) {
    record->yield = true;
    if (wait) s.WaitForTurn(record, hold);
  }
  s.MaybeFree(record, later);
  hold.unlock();
  return kOk;
}

Status cActiveScheduler::Close(pActiveObject* object, bool wait) {
  State& s = *state_;
  ReleaseLater later;
  std::unique_lock<std::mutex> hold(s.lock);
  Record* record = s.Find(object);
  if (!record || record->removed) return kNotFound;
  record->closed = true;
  BitsOf(object).fetch_and(~kOpen, std::memory_order_acq_rel);
  s.RemoveReady(record);
  s.DropMinutes(record, later);
  if (record->runner || IsClaimed(object)) {
    record->yield = true;
    if (wait) s.WaitForTurn(record, hold);
  }
  hold.unlock();
  return kOk;
}

void cActiveScheduler::UnregisterAll() {
  State& s = *state_;
  ReleaseLater later;
  std::unique_lock<std::mutex> hold(s.lock);
  std::vector<Record*> all;
  try {
    all.reserve(s.records.size());
  } catch (const std::bad_alloc&) {
    return;
  }
  while (Record* record = s.PopReady()) (void)record;
  for (auto& entry : s.records) {
    all.push_back(entry.second);
    ++entry.second->waiters;  // keeps it alive while others are waited for
  }
  for (Record* record : all) {
    if (!record->removed) {
      record->removed = true;
      --s.registered;
    }
    BitsOf(record->object).fetch_and(~kOpen, std::memory_order_acq_rel);
    s.RemoveReady(record);  // a turn that ended meanwhile may have queued it again
    if (record->runner || IsClaimed(record->object)) {
      record->yield = true;
      s.WaitForTurn(record, hold);
    }
  }
  for (Record* record : all) {
    --record->waiters;
    s.RemoveReady(record);
    s.MaybeFree(record, later);
  }
  hold.unlock();
}

bool cActiveScheduler::TryClaim(pActiveObject* object) {
  if (!object) return false;
  // Only an open object can be claimed, and destruction closes every object
  // before it waits for the claims to end.
  uint32_t expected = kOpen;
  if (!BitsOf(object).compare_exchange_strong(expected, kOpen | kClaimed,
                                              std::memory_order_acq_rel)) {
    return false;
  }
  object->scheduling.claimant.store(ThreadToken(), std::memory_order_relaxed);
  return true;
}

void cActiveScheduler::EndClaim(pActiveObject* object) {
  if (!object) return;
  State& s = *state_;
  object->scheduling.claimant.store(nullptr, std::memory_order_relaxed);
  uint32_t expected = kOpen | kClaimed;
  if (BitsOf(object).compare_exchange_strong(expected, kOpen, std::memory_order_acq_rel)) return;
  // Work was posted meanwhile, or somebody waits for the claim to end.
  ReleaseLater later;
  std::unique_lock<std::mutex> hold(s.lock, std::defer_lock);
  TakeLock(hold);
  Record* record = s.Find(object);
  const bool resume = record && s.accepting && !record->removed && !record->closed &&
                      record->first != nullptr;
  // One step from claimed to scheduled, so that no other claim slips in.
  uint32_t bits = BitsOf(object).load(std::memory_order_acquire);
  while (!BitsOf(object).compare_exchange_weak(
      bits, (bits & ~(kClaimed | kAttention)) | (resume ? kScheduled : 0),
      std::memory_order_acq_rel)) {
  }
  bool wake = false;
  if (record) {
    record->yield = false;
    ++record->turns;
    if (resume) {
      s.PushReady(record);
      wake = s.Dispatch();
    }
    s.MaybeFree(record, later);
  }
  s.turn.notify_all();
  hold.unlock();
  if (wake) s.work.notify_one();
}

void cActiveScheduler::GetConfiguration(Configuration* configuration) const {
  if (!configuration) return;
  std::lock_guard<std::mutex> hold(state_->lock);
  *configuration = state_->configuration;
}

void cActiveScheduler::SetConfiguration(const Configuration& configuration) {
  std::lock_guard<std::mutex> hold(state_->lock);
  Configuration c = configuration;
  if (c.minimum == 0) c.minimum = 1;
  // A scheduler that may start no runner would never run anything.
  if (c.maximum == 0) c.maximum = 1;
  state_->configuration = c;
  // Sleepers look at the new minimum and time-out.
  state_->work.notify_all();
}

void cActiveScheduler::GetStatistics(Statistics* statistics) const {
  if (!statistics) return;
  std::lock_guard<std::mutex> hold(state_->lock);
  statistics->busyPeak = state_->busyPeak;
  statistics->idlePeak = state_->idlePeak;
  statistics->busy = state_->busy;
  statistics->idle = state_->idle;
  statistics->registered = state_->registered;
}

}  // namespace llk
