// Starting and stopping the library, state by state, with the exact status
// of each call that the state forbids.
#include <dlfcn.h>

#include <atomic>
#include <thread>
#include <vector>

#include "LibraryTest.h"
#include "StaticTls.h"

namespace ktr_it {
namespace {

using Startup = cLibraryTest;

// What a few gated exports answer in the current state.
void ExpectGated(KtrStatus expected) {
  uint32_t found = 0;
  EXPECT_EQ(KtrInterfacesList(nullptr, 0, &found, 0), expected);
  double elapsed = 0;
  EXPECT_EQ(KtrFeatureFloatGet(KtrSystemHandle, "Elapsed", &elapsed), expected);
  KtrHandle handle = nullptr;
  EXPECT_EQ(KtrInterfaceOpen("GEV-0", &handle), expected);
}

// An application may load the library with dlopen, as the library loads the
// producers: its thread-local state is static as theirs is.
TEST(LibraryFile, KeepsItsThreadLocalStateStatic) {
  Dl_info info{};
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&KtrStartup), &info), 0);
  ASSERT_NE(info.dli_fname, nullptr);
  EXPECT_EQ(simtest::DynamicTlsProblem(info.dli_fname), "");
}

TEST_F(Startup, StatesAndTheirRefusals) {
  // Loaded, never started.
  ExpectGated(KtrStatusNotStarted);
  KtrShutdown();  // nothing to do
  ExpectGated(KtrStatusNotStarted);
  // Argument checks come before the state.
  EXPECT_EQ(KtrInterfacesList(nullptr, 0, nullptr, 0), KtrStatusNullPointer);

  // Started, twice: the producer is loaded once.
  ASSERT_EQ(KtrStartup(), KtrStatusOk);
  ASSERT_EQ(KtrStartup(), KtrStatusOk);
  uint64_t opens = 0;
  ASSERT_EQ(Sim().KSimGetCallCount("TLOpen", &opens), GC_ERR_SUCCESS);
  EXPECT_EQ(opens, 1u);
  uint32_t found = 0;
  EXPECT_EQ(KtrInterfacesList(nullptr, 0, &found, 0), KtrStatusOk);
  EXPECT_EQ(found, 2u);
  double elapsed = -1;
  EXPECT_EQ(KtrFeatureFloatGet(KtrSystemHandle, "Elapsed", &elapsed), KtrStatusOk);
  EXPECT_GE(elapsed, 0.0);

  // Shut down: back to the loaded state; the producer is unloaded (a call
  // to the simulator now finds it not initialised).
  KtrShutdown();
  ExpectGated(KtrStatusNotStarted);
  EXPECT_EQ(Sim().KSimGetCallCount("TLOpen", &opens), GC_ERR_NOT_INITIALIZED);
  KtrShutdown();

  // Started again: the folders are searched anew.
  ASSERT_EQ(KtrStartup(), KtrStatusOk);
  EXPECT_EQ(InterfaceIds(), (std::vector<std::string>{"GEV-0", "U3V-0"}));
}

TEST_F(Startup, NoProducerFailsEveryTimeAndLeavesNothingStarted) {
  cProducerFolder empty({});
  {
    cSearchPath path(empty.Path() + ";;" + empty.Path() + ";");
    EXPECT_EQ(KtrStartup(), KtrStatusNoProducer);
    EXPECT_EQ(KtrStartup(), KtrStatusNoProducer);
    ExpectGated(KtrStatusNotStarted);
  }
  // A later start with a producer in reach works.
  ASSERT_EQ(KtrStartup(), KtrStatusOk);
  EXPECT_EQ(InterfaceIds().size(), 2u);
}

TEST_F(Startup, ProducerThatFailsToInitialiseCountsAsMissing) {
  StartOrFail();
  // The arming survives the producer's close, so its next initialisation fails.
  ASSERT_EQ(Sim().KSimFailNextCalls("GCInitLibEx", 1, GC_ERR_IO), GC_ERR_SUCCESS);
  KtrShutdown();
  EXPECT_EQ(KtrStartup(), KtrStatusNoProducer);
  ExpectGated(KtrStatusNotStarted);
  ASSERT_EQ(KtrStartup(), KtrStatusOk);
  EXPECT_EQ(InterfaceIds().size(), 2u);
}

TEST_F(Startup, TheSameFileNameLoadsFromItsFirstFolderOnly) {
  cProducerFolder first({"KeltraSim.cti"});
  cProducerFolder second({"KeltraSim.cti"});
  cSearchPath path(first.Path() + ":" + second.Path());
  ASSERT_EQ(KtrStartup(), KtrStatusOk);
  uint64_t opens = 0;
  ASSERT_EQ(Sim().KSimGetCallCount("TLOpen", &opens), GC_ERR_SUCCESS);
  EXPECT_EQ(opens, 1u);
  EXPECT_EQ(InterfaceIds().size(), 2u);
}

struct cCallbackProbe {
  std::atomic<int> calls{0};
  std::atomic<KtrStatus> startup{KtrStatusOk};
  std::atomic<KtrStatus> afterShutdown{KtrStatusOk};
};

void KTR_CALL ProbeCallback(KtrHandle, const char*, void* context) {
  auto* probe = static_cast<cCallbackProbe*>(context);
  probe->startup = KtrStartup();
  KtrShutdown();  // refused: no effect
  double elapsed = 0;
  probe->afterShutdown = KtrFeatureFloatGet(KtrSystemHandle, "Elapsed", &elapsed);
  ++probe->calls;
}

TEST_F(Startup, StartAndShutdownAreRefusedInsideCallbacks) {
  StartOrFail();
  cCallbackProbe probe;
  ASSERT_EQ(KtrFeatureInvalidationRegister(KtrSystemHandle, "DiscoveryInterfaceIdent",
                                           &ProbeCallback, &probe),
            KtrStatusOk);
  ASSERT_EQ(Sim().KSimAddInterface("GEV-7", "GEV"), GC_ERR_SUCCESS);
  ASSERT_TRUE(WaitUntil([&] { return probe.calls.load() > 0; }));
  EXPECT_EQ(probe.startup.load(), KtrStatusCallNotAllowed);
  EXPECT_EQ(probe.afterShutdown.load(), KtrStatusOk);  // still started
  EXPECT_EQ(KtrFeatureInvalidationUnregister(KtrSystemHandle, "DiscoveryInterfaceIdent",
                                             &ProbeCallback),
            KtrStatusOk);
}

}  // namespace
}  // namespace ktr_it
