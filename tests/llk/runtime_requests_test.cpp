// Messages, requests, functions, the request store and register ranges.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "llk/core/AutoreleasePool.h"
#include "llk/core/Ref.h"
#include "llk/runtime/cFunction.h"
#include "llk/runtime/cMessage.h"
#include "llk/runtime/cObjectWorks.h"
#include "llk/runtime/cRegistery.h"
#include "llk/runtime/cRequest.h"
#include "llk/system/cMutex.h"
#include "llk/system/cWhistle.h"

namespace llk {
namespace {

// A request and a message start out blank, keep what is set, and return to blank on Reset. For the
// message that includes its named values and the references they hold.
TEST(RuntimeMessages, KindsNamesAndResets) {
  ScopedPool pool;
  cRequest* request = cRequest::Create();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->KindCode(), 0x34u);
  EXPECT_STREQ(request->ClassName(), "cRequest");
  EXPECT_EQ(request->Kind(), 0u);
  EXPECT_EQ(request->Payload(), nullptr);
  int record = 0;
  request->SetKindAndTag(10, 14);
  request->SetResult(kTimedOut);
  request->SetPayload(&record);
  EXPECT_EQ(request->Kind(), 10u);
  EXPECT_EQ(request->Tag(), 14u);
  EXPECT_EQ(request->Result(), kTimedOut);
  EXPECT_EQ(request->Payload(), &record);
  request->Reset();
  // The combined value is 0 only if all three fields are 0.
  EXPECT_EQ(request->Kind() | request->Tag() | request->Result(), 0u);
  EXPECT_EQ(request->Payload(), nullptr);

  cMessage* message = cMessage::Create(4, 0.0f);
  ASSERT_TRUE(message);
  EXPECT_EQ(message->KindCode(), 0x10u);
  EXPECT_STREQ(message->ClassName(), "cMessage");
  message->SetTag(7);
  message->SetArgument(9);
  ASSERT_TRUE(message->SetUInt32("Count", 3));
  ASSERT_TRUE(message->SetObject("Request", request));
  uint32_t count = 0;
  EXPECT_TRUE(message->GetUInt32("Count", &count));
  EXPECT_EQ(count, 3u);
  // One reference is the pool's and one the message's, taken by SetObject.
  EXPECT_EQ(request->RetainCount(), 2u);
  message->Reset();
  EXPECT_EQ(message->Tag(), 0u);
  EXPECT_EQ(message->Argument(), 0u);
  EXPECT_FALSE(message->GetUInt32("Count", &count));
  EXPECT_EQ(request->RetainCount(), 1u);  // the reset released the value
  EXPECT_TRUE(CreateAutoreleased<cMessage>());
}

// ---- cFunction ----

pObject* ReturnSecond(pObject*, pObject* second) { return second; }
// Together with ReturnSecond this makes visible which arguments Invoke passed, since the result is
// the argument itself.
pObject* ReturnFirst(pObject* first, pObject*) { return first; }

TEST(RuntimeFunction, InvokeUsesTheSecondArgumentUnlessOneIsGiven) {
  ScopedPool pool;
  Ref<cRequest> a = cRequest::Create();
  Ref<cRequest> b = cRequest::Create();
  Ref<cRequest> c = cRequest::Create();
  Ref<cFunction> function = cFunction::Create(false, ReturnSecond, a, b);
  ASSERT_TRUE(function);
  pool.Drain();  // from here on the counts are the holders' own
  EXPECT_EQ(function->KindCode(), 0x2du);
  EXPECT_FALSE(function->IsDone());
  // Null means no replacement, so the bound second argument b is passed.
  EXPECT_EQ(function->Invoke(nullptr), b.get());
  EXPECT_TRUE(function->IsDone());
  EXPECT_EQ(function->Result(), b.get());
  EXPECT_EQ(b->RetainCount(), 3u);  // our Ref, bound argument, result
  // A given argument takes the place of b for the call, and c replaces b as the stored result.
  EXPECT_EQ(function->Invoke(c), c.get());

  // Rebinding forgets the old result and releases the old arguments, which is why a and b fall
  // back to their Refs' count of 1.
  function->Rebind(ReturnFirst, c, nullptr);
  EXPECT_FALSE(function->IsDone());
  EXPECT_EQ(function->Result(), nullptr);
  EXPECT_EQ(a->RetainCount(), 1u);
  EXPECT_EQ(b->RetainCount(), 1u);
  EXPECT_EQ(function->Invoke(nullptr), c.get());

  // Drops both references to c, the bound first argument and the stored result.
  function->Clear();
  EXPECT_EQ(function->Callee(), nullptr);
  EXPECT_EQ(c->RetainCount(), 1u);
  EXPECT_EQ(function->Invoke(nullptr), nullptr);  // no function: only marked done
  EXPECT_TRUE(function->IsDone());
}

TEST(RuntimeFunction, WaitableFunctionWakesWaiters) {
  ScopedPool pool;
  Ref<cRequest> value = cRequest::Create();
  Ref<cFunction> function = cFunction::Create(true, ReturnSecond, nullptr, value);
  ASSERT_TRUE(function && function->IsWaitable());
  // The timeout is passed by address. With 0 the answer is kOk although the function has not run,
  // so a caller has to ask IsDone as well.
  uint32_t none = 0;
  EXPECT_EQ(function->WaitDone(&none), kOk);  // 0 ms never waits
  EXPECT_FALSE(function->IsDone());
  std::thread invoker([&] {
    // Autorelease pools belong to a thread, so the invoking thread needs its own.
    ScopedPool threadPool;
    function->Invoke(nullptr);
  });
  uint32_t forever = kWaitForever;
  // Holds whichever thread comes first: a function that is already done lets the wait return at
  // once.
  EXPECT_EQ(function->WaitDone(&forever), kOk);
  EXPECT_TRUE(function->IsDone());
  EXPECT_EQ(function->Result(), value.get());
  invoker.join();
  Ref<cFunction> plain = cFunction::Create(false, ReturnSecond, nullptr, nullptr);
  // Only a function created as waitable can be waited for; others refuse instead of blocking.
  EXPECT_EQ(plain->WaitDone(&forever), kNotSupported);
}

// ---- cObjectWorks ----

class ObjectWorksTest : public ::testing::Test {
 protected:
  // Creates a store without an outside lock and four requests to move through it. An object goes
  // from pending (Submit) to running (Take) to finished (Complete), and leaves the store when its
  // caller has waited for it.
  void SetUp() override {
    works = cObjectWorks::Create(4, nullptr);
    ASSERT_TRUE(works);
    for (auto& request : requests) request = cRequest::Create();
    pool.Drain();  // the counts below are the holders' own
  }
  // Leaves the object running until a test completes it. Returns null, with a test failure
  // recorded, when nothing is pending.
  pObject* TakeOne() {
    pObject* object = nullptr;
    EXPECT_EQ(works->Take(&object), kOk);
    return object;
  }
  ScopedPool pool;
  Ref<cObjectWorks> works;
  Ref<cRequest> requests[4];
};

// The two at priority 5 come first in arrival order, then 1, then 0, although the one at 0 was
// submitted first.
TEST_F(ObjectWorksTest, TakesByPriorityThenArrival) {
  EXPECT_EQ(works->KindCode(), 0x31u);
  ASSERT_EQ(works->Submit(requests[0], 0), kOk);
  ASSERT_EQ(works->Submit(requests[1], 5), kOk);
  ASSERT_EQ(works->Submit(requests[2], 5), kOk);
  ASSERT_EQ(works->Submit(requests[3], 1), kOk);
  // The store holds a reference of its own beside the Ref's.
  EXPECT_EQ(requests[0]->RetainCount(), 2u);
  EXPECT_EQ(TakeOne(), requests[1].get());
  EXPECT_EQ(TakeOne(), requests[2].get());
  EXPECT_EQ(TakeOne(), requests[3].get());
  EXPECT_EQ(TakeOne(), requests[0].get());
  pObject* none = nullptr;
  EXPECT_EQ(works->Take(&none), kEmpty);
  // Taking does not finish an object; all four count as running until Complete.
  EXPECT_EQ(works->RunningCount(), 4u);
}

TEST_F(ObjectWorksTest, CompleteAndWaitFollowTheObjectsState) {
  EXPECT_EQ(works->WaitFinished(requests[0], 10), kNotFound);
  ASSERT_EQ(works->Submit(requests[0], 0), kOk);
  EXPECT_EQ(works->Complete(requests[0]), kNotFound);  // pending, not running
  EXPECT_EQ(works->WaitFinished(requests[0], 20), kTimedOut);
  TakeOne();
  EXPECT_EQ(works->WaitFinished(requests[0], 20), kTimedOut);
  EXPECT_EQ(works->Complete(requests[0]), kOk);
  EXPECT_EQ(works->Complete(requests[0]), kNotFound);
  // Unlike in WaitDone, 0 here means no time limit. It returns at once only because the object is
  // already finished.
  EXPECT_EQ(works->WaitFinished(requests[0], 0), kOk);
  EXPECT_EQ(works->WaitFinished(requests[0], 0), kNotFound);  // taken out
  // The successful wait removed the object and released the store's reference.
  EXPECT_EQ(requests[0]->RetainCount(), 1u);
}

TEST_F(ObjectWorksTest, WithdrawDropsPendingAndWaitsForRunning) {
  ASSERT_EQ(works->Submit(requests[0], 0), kOk);
  ASSERT_EQ(works->Submit(requests[1], 0), kOk);
  // Nobody has taken it, so it is simply dropped and there is nothing to wait for.
  EXPECT_EQ(works->Withdraw(requests[1], 0), kOk);  // never served
  EXPECT_EQ(works->PendingCount(), 1u);
  EXPECT_EQ(requests[1]->RetainCount(), 1u);
  EXPECT_EQ(TakeOne(), requests[0].get());
  pObject* none = nullptr;
  EXPECT_EQ(works->Take(&none), kEmpty);
  // A running object is in a server's hands and cannot be dropped; after 20 ms the call gives up
  // and leaves it running.
  EXPECT_EQ(works->Withdraw(requests[0], 20), kTimedOut);  // running: waited for
  std::thread server([&] { works->Complete(requests[0]); });
  // Waits without limit, so it works whether the server completes before or after this line.
  EXPECT_EQ(works->Withdraw(requests[0], 0), kOk);
  server.join();
  // Withdraw also takes out the finished object, so no WaitFinished has to follow.
  EXPECT_EQ(works->FinishedCount(), 0u);
}

TEST_F(ObjectWorksTest, ClosedStoreRefusesAndReopens) {
  works->Close(true);
  EXPECT_FALSE(works->IsOpen());
  EXPECT_EQ(works->Submit(requests[0], 0), kClosed);
  // A refused Submit keeps no reference.
  EXPECT_EQ(requests[0]->RetainCount(), 1u);
  works->Close(false);
  EXPECT_EQ(works->Submit(requests[0], 0), kOk);
}

TEST_F(ObjectWorksTest, FinishAllReleasesPendingCallersAndLetsTheRunningOneFinish) {
  // The store never changes a result. Setting kAborted beforehand is what lets the caller of a
  // request that was never served see it as aborted.
  requests[0]->SetResult(kAborted);
  requests[1]->SetResult(kAborted);
  ASSERT_EQ(works->Submit(requests[0], 0), kOk);
  ASSERT_EQ(works->Submit(requests[1], 0), kOk);
  ASSERT_EQ(works->Submit(requests[2], 0), kOk);
  TakeOne();  // requests[0] running, the others pending
  // Sized before the threads start and never resized, so each thread can write its own element
  // without a lock.
  std::vector<Status> answers(3, kFailure);
  std::vector<std::thread> callers;
  for (int i = 0; i < 2; ++i) {
    // The index is captured by value, since the loop variable changes while the thread runs.
    callers.emplace_back([&, i] { answers[i] = works->WaitFinished(requests[i], 0); });
  }
  // Closing first keeps new objects from arriving behind FinishAll.
  works->Close(true);
  works->FinishAll();
  callers[1].join();  // the pending one returns at once
  EXPECT_EQ(answers[1], kOk);
  EXPECT_EQ(requests[1]->Result(), kAborted);
  // A finished object stays until someone waits for it, so a caller arriving after FinishAll is
  // answered too.
  EXPECT_EQ(works->WaitFinished(requests[2], 0), kOk);  // finished, never taken
  pObject* none = nullptr;
  EXPECT_EQ(works->Take(&none), kEmpty);
  // The running one returns when its server is done with it.
  requests[0]->SetResult(kOk);
  // FinishAll left this one alone because its server may still be writing to it; only Complete
  // releases its caller.
  EXPECT_EQ(works->Complete(requests[0]), kOk);
  callers[0].join();
  EXPECT_EQ(answers[0], kOk);
  EXPECT_EQ(works->FinishedCount(), 0u);
}

// The store shares its owner's lock, and both sides hold it around their calls. That works only if
// the waits let go of the lock while they sleep, and each of the 200 rounds depends on it.
TEST(RuntimeObjectWorks, CallerHoldingItsOwnLockIsServedByAnotherThread) {
  ScopedPool pool;
  Ref<cMutex> lock = cMutex::Create();
  Ref<cObjectWorks> works = cObjectWorks::Create(2, lock);
  ASSERT_TRUE(works);
  EXPECT_EQ(works->Lock(), lock.get());
  std::atomic<bool> stop{false};
  std::thread server([&] {
    ScopedPool serverPool;
    // Held through the whole loop; WaitSubmitted is the point where callers get their turn.
    lock->Lock();
    while (!stop.load()) {
      pObject* object = nullptr;
      if (works->Take(&object) == kOk) {
        // Gives a result that depends on the request: tag 7 comes back as 8, so an answer meant
        // for another round would show.
        static_cast<cRequest*>(object)->SetResult(static_cast<cRequest*>(object)->Tag() + 1);
        works->Complete(object);
        continue;
      }
      // A limited wait, because setting stop wakes nobody; the loop sees it within about 20 ms.
      uint32_t wait = 20;
      works->WaitSubmitted(&wait);
    }
    lock->Unlock();
  });
  for (uint32_t i = 0; i < 200; ++i) {
    ScopedPool callPool;
    Ref<cRequest> request = cRequest::Create();
    request->SetKindAndTag(1, i);
    // The caller holds the owner's lock twice while it submits and waits.
    lock->Lock();
    lock->Lock();
    ASSERT_EQ(works->Submit(request, 0), kOk);
    // Has to give up both levels of the lock while waiting, or the server could never take the
    // request, and restore both before returning, since two unlocks follow.
    ASSERT_EQ(works->WaitFinished(request, 0), kOk);
    lock->Unlock();
    lock->Unlock();
    ASSERT_EQ(request->Result(), i + 1);
  }
  stop.store(true);
  server.join();
}

// ---- cRegistery ----

class cRangeLog : public cRegistery::pDelegate {
 public:
  // One delegate call as received, so tests can check how an access was cut up.
  struct Call {
    bool write;
    uint64_t base, offset, length;
  };
  // Logs the call, copies the bytes, and only then decides on failure, so a failing call has
  // changed the memory too.
  Status WriteRange(uint64_t base, uint64_t offset, const void* buffer, uint64_t length) override {
    calls.push_back({true, base, offset, length});
    std::memcpy(memory + base + offset, buffer, length);
    return failAt == calls.size() ? kAborted : kOk;
  }
  Status ReadRange(uint64_t base, uint64_t offset, void* buffer, uint64_t length) override {
    calls.push_back({false, base, offset, length});
    std::memcpy(buffer, memory + base + offset, length);
    return failAt == calls.size() ? kAborted : kOk;
  }
  std::vector<Call> calls;
  // Number of the call that fails, counted from 1. The log holds at least one entry when this is
  // compared, so 0 never fails.
  size_t failAt = 0;
  // Indexed by address; 0x40 bytes cover the test table, which ends at 0x38.
  unsigned char memory[0x40] = {};
};

TEST(RuntimeRegistery, AccessesAreCutAtRangeBoundaries) {
  ScopedPool pool;
  // Four-byte registers at 0x10 to 0x1c, then a gap, then one at 0x30.
  const cRegistery::Range table[] = {{0x10, 4}, {0x14, 4}, {0x18, 4}, {0x1c, 4}, {0x30, 8}};
  cRangeLog log;
  // Each byte holds its own address, so reading at 0x16 must give 0x16, 0x17 and so on.
  for (int i = 0; i < 0x40; ++i) log.memory[i] = static_cast<unsigned char>(i);
  cRegistery* registery = cRegistery::Create(table, 5, &log);
  ASSERT_TRUE(registery);
  EXPECT_EQ(registery->KindCode(), 0x38u);
  EXPECT_EQ(registery->LowestAddress(), 0x10u);
  // The last range starts at 0x30 and is 8 long, so the end is one past its last byte.
  EXPECT_EQ(registery->EndAddress(), 0x38u);

  struct Case {
    uint64_t address, length;
    Status status;
    // Bytes handled before the access stopped, which is also reported when it fails.
    uint64_t done;
    size_t calls;
  };
  const Case cases[] = {
      {0x16, 6, kOk, 6, 2},                  // last 2 bytes of one range, 4 of the next
      {0x10, 4, kOk, 4, 1},
      {0x0f, 1, kAddressOutOfRange, 0, 0},   // below the table
      {0x38, 1, kAddressOutOfRange, 0, 0},   // at its end
      {0x24, 2, kNoMapping, 0, 0},           // inside, but in no range
      {0x1e, 4, kNoMapping, 2, 1},           // runs into the gap after 0x20
  };
  for (const Case& c : cases) {
    log.calls.clear();
    unsigned char buffer[16] = {};
    // Goes in as the bytes wanted and comes back as the bytes done, so it is set anew for every
    // case.
    uint64_t length = c.length;
    EXPECT_EQ(registery->Read(c.address, buffer, &length), c.status) << c.address;
    EXPECT_EQ(length, c.done) << c.address;
    EXPECT_EQ(log.calls.size(), c.calls) << c.address;
    for (uint64_t i = 0; i < length; ++i) EXPECT_EQ(buffer[i], c.address + i);
  }
  log.calls.clear();
  uint64_t length = 6;
  ASSERT_EQ(registery->Read(0x16, nullptr, &length), kOk);  // only counted
  EXPECT_EQ(length, 6u);
  EXPECT_TRUE(log.calls.empty());

  const unsigned char bytes[6] = {0xa0, 0xa1, 0xa2, 0xa3, 0xa4, 0xa5};
  length = 6;
  // Six bytes from 0x16 become 2 at offset 2 of the range at 0x14, then 4 at offset 0 of the one
  // at 0x18.
  ASSERT_EQ(registery->Write(0x16, bytes, &length), kOk);
  ASSERT_EQ(log.calls.size(), 2u);
  EXPECT_TRUE(log.calls[0].write);
  EXPECT_EQ(log.calls[0].base, 0x14u);
  EXPECT_EQ(log.calls[0].offset, 2u);
  EXPECT_EQ(log.calls[0].length, 2u);
  EXPECT_EQ(log.calls[1].base, 0x18u);
  EXPECT_EQ(log.calls[1].offset, 0u);
  EXPECT_EQ(log.calls[1].length, 4u);
  EXPECT_EQ(std::memcmp(log.memory + 0x16, bytes, 6), 0);
  length = 2;
  // Writing from null is refused, while reading into null just counts.
  EXPECT_EQ(registery->Write(0x10, nullptr, &length), kNoMapping);

  // A failing delegate stops the access; the bytes before it count.
  log.calls.clear();
  // The first range gives 4 bytes, the second fails and the third is not asked. The length is
  // therefore 4, although the delegate had already copied the second range's bytes.
  log.failAt = 2;
  unsigned char buffer[12];
  length = 12;
  EXPECT_EQ(registery->Read(0x10, buffer, &length), kAborted);
  EXPECT_EQ(length, 4u);
  EXPECT_EQ(log.calls.size(), 2u);
  // A table without ranges gives no object.
  EXPECT_FALSE(cRegistery::Create(table, 0, &log));
}

}  // namespace
}  // namespace llk
