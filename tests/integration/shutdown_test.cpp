// Shutting down while other threads call, while a callback runs, and twice
// at once.
#include <atomic>
#include <thread>
#include <vector>

#include "LibraryTest.h"

namespace ktr_it {
namespace {

using Shutdown = cLibraryTest;

TEST_F(Shutdown, WhileEightThreadsCallEveryCallReturnsAStatus) {
  StartOrFail();
  KtrHandle interface = nullptr;
  ASSERT_EQ(KtrInterfaceOpen("GEV-0", &interface), KtrStatusOk);
  std::atomic<uint64_t> calls{0};
  std::atomic<bool> unexpected{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (;;) {
        KtrStatus status;
        if (t % 2 == 0) {
          double elapsed = 0;
          status = KtrFeatureFloatGet(KtrSystemHandle, "Elapsed", &elapsed);
        } else {
          const char* mode = nullptr;
          status = KtrFeatureEnumGet(interface, "DiscoveryMode", &mode);
        }
        // Started, shutting down, or shut down (the handle may be gone).
        if (status != KtrStatusOk && status != KtrStatusCallNotAllowed &&
            status != KtrStatusNotStarted && status != KtrStatusInvalidHandle) {
          unexpected = true;
        }
        ++calls;
        if (status == KtrStatusNotStarted) break;
      }
    });
  }
  ASSERT_TRUE(WaitUntil([&] { return calls.load() > 2000; }));
  KtrShutdown();
  double elapsed = 0;
  EXPECT_EQ(KtrFeatureFloatGet(KtrSystemHandle, "Elapsed", &elapsed), KtrStatusNotStarted);
  for (std::thread& thread : threads) thread.join();
  EXPECT_FALSE(unexpected.load());
}

// A callback that keeps the first shutdown waiting until it has seen the
// shutdown refuse its calls.
struct cBlockingCallback {
  std::atomic<bool> entered{false};
  std::atomic<bool> sawRefusal{false};
};

void KTR_CALL BlockUntilShutdown(KtrHandle, const char*, void* context) {
  auto* probe = static_cast<cBlockingCallback*>(context);
  if (probe->entered.exchange(true)) return;
  // Exports called from here during the shutdown are refused, not blocked.
  probe->sawRefusal = WaitUntil([] {
    double elapsed = 0;
    return KtrFeatureFloatGet(KtrSystemHandle, "Elapsed", &elapsed) == KtrStatusCallNotAllowed;
  });
}

TEST_F(Shutdown, WaitsForARunningCallbackThatCallsExports) {
  StartOrFail();
  cBlockingCallback probe;
  ASSERT_EQ(KtrFeatureInvalidationRegister(KtrSystemHandle, "DiscoveryInterfaceIdent",
                                           &BlockUntilShutdown, &probe),
            KtrStatusOk);
  ASSERT_EQ(Sim().KSimAddInterface("GEV-6", "GEV"), GC_ERR_SUCCESS);
  ASSERT_TRUE(WaitUntil([&] { return probe.entered.load(); }));
  std::atomic<KtrStatus> afterSecond{KtrStatusOk};
  std::thread first([] { KtrShutdown(); });
  // The second shutdown returns only when the library is down.
  std::thread second([&] {
    WaitUntil([] {
      double elapsed = 0;
      return KtrFeatureFloatGet(KtrSystemHandle, "Elapsed", &elapsed) != KtrStatusOk;
    });
    KtrShutdown();
    uint32_t found = 0;
    afterSecond = KtrInterfacesList(nullptr, 0, &found, 0);
  });
  first.join();
  second.join();
  EXPECT_TRUE(probe.sawRefusal.load());
  EXPECT_EQ(afterSecond.load(), KtrStatusNotStarted);
}

}  // namespace
}  // namespace ktr_it
