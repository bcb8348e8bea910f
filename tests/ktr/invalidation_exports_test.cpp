// Invalidation callbacks through the exports: who is called, on which
// thread, in which order; sets held back while a write's callbacks run;
// polling; unregistering; closing a module under waiting callers.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ExportModule.h"
#include "KeltraC.h"
#include "ktr/actors/cHelper.h"
#include "llk/system/Kernel.h"
#include "tests/llk/runtime_test_support.h"

namespace ktr_test {
namespace {

using namespace std::chrono_literals;

// What the callbacks saw, with a condition to wait on.
struct cJournal {
  struct cCall {
    KtrHandle handle;
    std::string name;
    std::thread::id thread;
    uint64_t marker;
  };
  std::mutex lock;
  std::condition_variable changed;
  std::vector<cCall> calls;
  // Optional work inside the callback (runs on the offloader thread).
  std::function<void(KtrHandle, const char*)> inside;

  // The inside work runs before the lock is taken, so it may block or call exports without holding
  // up readers of the journal. The call is recorded afterwards, so once a test sees an entry, the
  // inside work for it has finished.
  void Add(KtrHandle handle, const char* name) {
    if (inside) inside(handle, name);
    std::lock_guard<std::mutex> hold(lock);
    calls.push_back({handle, name, std::this_thread::get_id(), llk::GetThreadMarker()});
    changed.notify_all();
  }
  template <class Condition>
  bool WaitUntil(Condition condition) {
    std::unique_lock<std::mutex> hold(lock);
    // Gives up after 20 seconds and returns false, so a missing callback fails the test instead of
    // hanging it. The condition runs with the lock held and must use the calls it is given:
    // CountOf would lock the same mutex again.
    return changed.wait_for(hold, 20s, [&] { return condition(calls); });
  }
  size_t CountOf(const std::string& name) {
    std::lock_guard<std::mutex> hold(lock);
    return static_cast<size_t>(std::count_if(calls.begin(), calls.end(),
                                             [&](const cCall& call) { return call.name == name; }));
  }
};

void KTR_CALL Record(KtrHandle handle, const char* name, void* context) {
  static_cast<cJournal*>(context)->Add(handle, name);
}

// Does nothing; it serves as a second function address, because a registration is told apart by
// its feature name and its function.
void KTR_CALL Other(KtrHandle, const char*, void*) {}

using Gate = llk::test_support::Gate;

// A callback of "Width" that stays inside its call until the test releases
// it: the write's delivery is running meanwhile.
struct cHeldCallback {
  cJournal journal;
  Gate entered, release;
  std::atomic<bool> done{false};

  cHeldCallback() {
    journal.inside = [this](KtrHandle, const char* name) {
      // Other features pass straight through, so only the delivery for Width is held up.
      if (std::string(name) != "Width") return;
      entered.Open();
      release.Pass();
      // Set only after the release gate has been passed. A test that reads true when some call
      // returns therefore knows that the call outlasted the callback.
      done = true;
    };
  }
  // Registers it, writes Width and waits until the callback is inside.
  void Hold(KtrHandle h, int64_t width) {
    ASSERT_EQ(KtrFeatureInvalidationRegister(h, "Width", &Record, &journal), KtrStatusOk);
    ASSERT_EQ(KtrFeatureIntSet(h, "Width", width), KtrStatusOk);
    // The set above returns while its callbacks are still to run. Only after this gate is the
    // callback known to be inside, and from here on the delivery stays open until release is
    // opened.
    entered.Pass();
  }
};

using Invalidation = cExportFixture;

TEST_F(Invalidation, AWriteCallsTheTouchedFeaturesAndTheWrittenOneLast) {
  const KtrHandle h = AddModule();
  uint32_t count = 0;
  // The first call passes no buffer and only fetches the count, which sizes the vector for the
  // second.
  ASSERT_EQ(KtrFeatureListAffected(h, "Width", nullptr, 0, &count, 0), KtrStatusOk);
  std::vector<KtrFeatureInfo> affected(count);
  ASSERT_EQ(KtrFeatureListAffected(h, "Width", affected.data(), count, &count, sizeof(KtrFeatureInfo)),
            KtrStatusOk);
  cJournal journal;
  ASSERT_EQ(KtrFeatureInvalidationRegister(h, "Width", &Record, &journal), KtrStatusOk);
  // Relies on the list leaving out Width itself, which is registered already: a second
  // registration of the same name and function would fail.
  for (const KtrFeatureInfo& info : affected) {
    ASSERT_EQ(KtrFeatureInvalidationRegister(h, info.name, &Record, &journal), KtrStatusOk);
  }
  EXPECT_EQ(KtrFeatureInvalidationRegister(h, "Width", &Record, &journal), KtrStatusFailed);
  ASSERT_EQ(KtrFeatureIntSet(h, "Width", 512), KtrStatusOk);
  // Waiting for Width is enough, because the written feature is called last; the calls for the
  // affected features are in the journal by then.
  ASSERT_TRUE(journal.WaitUntil([](const auto& calls) {
    return std::any_of(calls.begin(), calls.end(), [](const auto& c) { return c.name == "Width"; });
  }));
  std::lock_guard<std::mutex> hold(journal.lock);
  ASSERT_GE(journal.calls.size(), 2u);
  EXPECT_EQ(journal.calls.back().name, "Width");
  for (const auto& call : journal.calls) {
    EXPECT_EQ(call.handle, h);
    EXPECT_NE(call.thread, std::this_thread::get_id());
    EXPECT_EQ(call.marker, 0xf00d0001u);
  }
  // The marker belongs to the thread that delivers callbacks; the caller of the exports does not
  // carry it.
  EXPECT_EQ(llk::GetThreadMarker(), 0u);
}

TEST_F(Invalidation, InsideACallbackSettersAreRefusedAndGettersWork) {
  const KtrHandle h = AddModule();
  cJournal journal;
  std::atomic<KtrStatus> set{1}, get{1};
  std::atomic<int64_t> seen{0};
  journal.inside = [&](KtrHandle handle, const char* name) {
    int64_t value = 0;
    get = KtrFeatureIntGet(handle, name, &value);
    seen = value;
    set = KtrFeatureIntSet(handle, name, 1);
  };
  ASSERT_EQ(KtrFeatureInvalidationRegister(h, "Width", &Record, &journal), KtrStatusOk);
  ASSERT_EQ(KtrFeatureIntSet(h, "Width", 640), KtrStatusOk);
  // Enough to read the three results below, since the journal gets its entry only after the get
  // and the set inside the callback have returned.
  ASSERT_TRUE(journal.WaitUntil([](const auto& calls) { return !calls.empty(); }));
  EXPECT_EQ(set.load(), KtrStatusCallNotAllowed);
  EXPECT_EQ(get.load(), KtrStatusOk);
  EXPECT_EQ(seen.load(), 640);
  int64_t width = 0;
  ASSERT_EQ(KtrFeatureIntGet(h, "Width", &width), KtrStatusOk);
  EXPECT_EQ(width, 640);  // the refused set changed nothing
}

TEST_F(Invalidation, ASetWaitsForTheWritesCallbacksAndAGetDoesNot) {
  const KtrHandle h = AddModule();
  cHeldCallback callback;
  callback.Hold(h, 256);
  std::atomic<bool> setReturned{false};
  // A plain bool is sufficient: the setter thread writes it and this thread reads it only after
  // the join.
  bool callbackDoneAtReturn = false;
  std::thread setter([&] {
    EXPECT_EQ(KtrFeatureIntSet(h, "Height", 100), KtrStatusOk);
    callbackDoneAtReturn = callback.done.load();
    setReturned = true;
  });
  // Runs while the callback for Width is still held, so a get that waited for the delivery would
  // hang here. It also sees the new value before the callbacks are through.
  int64_t width = 0;
  EXPECT_EQ(KtrFeatureIntGet(h, "Width", &width), KtrStatusOk);  // not held back
  EXPECT_EQ(width, 256);
  std::this_thread::sleep_for(50ms);  // let the set reach the actor
  // The pause can only help to expose a set that returns too early; it cannot fail a set that
  // waits. The value taken when the set returned is the firmer check.
  EXPECT_FALSE(setReturned.load());
  callback.release.Open();
  setter.join();
  EXPECT_TRUE(callbackDoneAtReturn);
}

TEST_F(Invalidation, RegistrationBookkeeping) {
  const KtrHandle h = AddModule();
  cJournal journal;
  // Nothing registered on the module at all: unregistering is no error.
  EXPECT_EQ(KtrFeatureInvalidationUnregister(h, "Width", &Record), KtrStatusOk);
  ASSERT_EQ(KtrFeatureInvalidationRegister(h, "Width", &Record, &journal), KtrStatusOk);
  EXPECT_EQ(KtrFeatureInvalidationRegister(h, "Width", &Record, &journal), KtrStatusFailed);
  EXPECT_EQ(KtrFeatureInvalidationUnregister(h, "Width", &Other), KtrStatusFailed);
  EXPECT_EQ(KtrFeatureInvalidationUnregister(h, "Height", &Record), KtrStatusFailed);
  // The same feature takes a second function beside the first, and each of the two is removed on
  // its own.
  ASSERT_EQ(KtrFeatureInvalidationRegister(h, "Width", &Other, nullptr), KtrStatusOk);
  EXPECT_EQ(KtrFeatureInvalidationUnregister(h, "Width", &Record), KtrStatusOk);
  EXPECT_EQ(KtrFeatureInvalidationUnregister(h, "Width", &Other), KtrStatusOk);
  // The last one gone stops the polling timers.
  EXPECT_EQ(Environment()->Helper()->TimerCount(Module(h)->GetActor()), 0u);
}

TEST_F(Invalidation, PolledFeaturesCallBackWithFreshValuesUntilUnregistered) {
  const KtrHandle h = AddModule();
  cJournal journal;
  // Atomic because the callback thread stores it while the wait condition reads it on this thread.
  // Starting at -1 keeps it from matching before a callback has read a value.
  std::atomic<int64_t> seen{-1};
  journal.inside = [&](KtrHandle handle, const char* name) {
    int64_t value = 0;
    if (KtrFeatureIntGet(handle, name, &value) == KtrStatusOk) seen = value;
  };
  int64_t before = 0;
  ASSERT_EQ(KtrFeatureIntGet(h, "TestPolled", &before), KtrStatusOk);  // cached now
  ASSERT_EQ(KtrFeatureInvalidationRegister(h, "TestPolled", &Record, &journal), KtrStatusOk);
  EXPECT_EQ(Environment()->Helper()->TimerCount(Module(h)->GetActor()), 2u);  // 20 ms and 1000 ms
  // Changed behind the bridge's back: only a refresh can see it.
  const uint32_t fresh = static_cast<uint32_t>(before) + 12345;
  // Writes straight to the port, past the cached value read above. A get served from that cache
  // would return the old number, so seeing the one that is 12345 higher proves a refresh.
  ASSERT_EQ(Port()->Write(0xE8, 4, &fresh, nullptr), 0u);
  ASSERT_TRUE(journal.WaitUntil([&](const auto& calls) {
    // Several calls are required besides the fresh value, which shows that the polling goes on and
    // does not stop after one callback.
    return calls.size() >= 3 && seen.load() == int64_t{fresh};
  }));
  EXPECT_EQ(KtrFeatureInvalidationUnregister(h, "TestPolled", &Record), KtrStatusOk);
  EXPECT_EQ(Environment()->Helper()->TimerCount(Module(h)->GetActor()), 0u);
}

TEST_F(Invalidation, UnregisterReturnsOnlyWhenNoCallIsRunning) {
  const KtrHandle h = AddModule();
  cHeldCallback callback;
  callback.Hold(h, 300);
  bool doneAtReturn = false;
  std::thread unregister([&] {
    EXPECT_EQ(KtrFeatureInvalidationUnregister(h, "Width", &Record), KtrStatusOk);
    // False here would mean that unregistering came back while the callback was still inside, when
    // a caller could already be destroying the context.
    doneAtReturn = callback.done.load();
  });
  std::this_thread::sleep_for(50ms);
  callback.release.Open();
  unregister.join();
  EXPECT_TRUE(doneAtReturn);
}

TEST_F(Invalidation, CallbacksOnTheSystemModuleGetHandleOne) {
  cJournal journal;
  ASSERT_EQ(KtrFeatureInvalidationRegister(KtrSystemHandle, "ActionDeviceKey", &Record, &journal),
            KtrStatusOk);
  ASSERT_EQ(KtrFeatureIntSet(KtrSystemHandle, "ActionDeviceKey", 480), KtrStatusOk);
  ASSERT_TRUE(journal.WaitUntil([](const auto& calls) { return !calls.empty(); }));
  std::lock_guard<std::mutex> hold(journal.lock);
  for (const auto& call : journal.calls) EXPECT_EQ(call.handle, KtrSystemHandle);
}

TEST_F(Invalidation, ClosingAModuleAnswersItsWaitingCallers) {
  const KtrHandle h = AddModule();
  cHeldCallback callback;
  callback.Hold(h, 320);
  std::atomic<KtrStatus> held{1};
  std::thread setter([&] { held = KtrFeatureIntSet(h, "Height", 64); });
  std::this_thread::sleep_for(50ms);  // the set is held back now
  // Closing waits for the running callback, but answers the callers first.
  std::thread closer([&] { Module(h)->Close(); });
  // Joined before the callback is released: if closing waited for the callback first and answered
  // the callers afterwards, this would never return.
  setter.join();
  EXPECT_EQ(held.load(), KtrStatusIncomplete);
  int64_t value = 0;
  // A call that arrives during the closing gets the same status as the one that was waiting,
  // although the module is still held by its callback.
  EXPECT_EQ(KtrFeatureIntGet(h, "Width", &value), KtrStatusIncomplete);
  callback.release.Open();
  closer.join();
}

// Gets and sets from many threads on a few modules with callbacks: served
// one at a time per module, without deadlock (and clean under the thread
// sanitizer).
TEST_F(Invalidation, ManyThreadsOnAFewModules) {
  std::vector<KtrHandle> modules;
  for (int i = 0; i < 4; ++i) modules.push_back(AddModule());
  // Sized in one go, because a journal holds a mutex and cannot be moved, so the vector could not
  // grow later. The registrations also keep pointers to these elements.
  std::vector<cJournal> journals(modules.size());
  for (size_t i = 0; i < modules.size(); ++i) {
    ASSERT_EQ(KtrFeatureInvalidationRegister(modules[i], "Width", &Record, &journals[i]), KtrStatusOk);
    ASSERT_EQ(KtrFeatureInvalidationRegister(modules[i], "TestPolled", &Record, &journals[i]),
              KtrStatusOk);
  }
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 16; ++t) {
    threads.emplace_back([&, t] {
      // Spreads 16 threads over 4 modules, four on each, so that every module has callers
      // competing for it.
      const KtrHandle h = modules[static_cast<size_t>(t) % modules.size()];
      for (int i = 0; i < 200; ++i) {
        int64_t value = 0;
        if (KtrFeatureIntGet(h, "Width", &value) != KtrStatusOk) ++failures;
        // Every fourth turn writes, 50 times per thread. With i a multiple of 4, i % 8 is 0 or 4,
        // so the width alternates between 256 and 320.
        if (i % 4 == 0 && KtrFeatureIntSet(h, "Width", 256 + 16 * (i % 8)) != KtrStatusOk) ++failures;
        double exposure = 0;
        if (KtrFeatureFloatGet(h, "ExposureTime", &exposure) != KtrStatusOk) ++failures;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  for (size_t i = 0; i < modules.size(); ++i) {
    // Unregistering waits for a running call, so afterwards no callback of this feature can still
    // be writing to the journal when its calls are counted.
    EXPECT_EQ(KtrFeatureInvalidationUnregister(modules[i], "Width", &Record), KtrStatusOk);
    EXPECT_EQ(KtrFeatureInvalidationUnregister(modules[i], "TestPolled", &Record), KtrStatusOk);
    EXPECT_GT(journals[i].CountOf("Width"), 0u);
  }
}

}  // namespace
}  // namespace ktr_test
