// Interfaces that come and go while the library runs: the system features
// announce each one, one event at a time, and the interface list follows.
#include <mutex>
#include <string>
#include <vector>

#include "LibraryTest.h"

namespace ktr_it {
namespace {

// Simulator calls add, unplug or replug an interface, the library invalidates a system feature,
// and the registered callback turns that into one line of a log. The fixture starts the library
// before it registers the callback, so each test counts events from an empty log. Tests wait for
// the log to reach a count before they check the interface list or a handle, because the change
// arrives asynchronously. The mutex guards the log between the callback and the polling test.
struct cEventLog {
  std::mutex lock;
  std::vector<std::string> events;  // "<ident> <event>" as the callback read them

  size_t Count() {
    std::lock_guard<std::mutex> hold(lock);
    return events.size();
  }
};

// Both values are read inside the callback, while they still belong to this event. A failed read
// is logged as "unreadable", so the count still rises and the comparison of the log shows it.
void KTR_CALL RecordInterfaceEvent(KtrHandle handle, const char*, void* context) {
  auto* log = static_cast<cEventLog*>(context);
  char ident[128] = {};
  const char* event = nullptr;
  std::string line;
  if (KtrFeatureStringGet(handle, "DiscoveryInterfaceIdent", ident, sizeof(ident), nullptr) ==
          KtrStatusOk &&
      KtrFeatureEnumGet(handle, "DiscoveryInterfaceEvent", &event) == KtrStatusOk) {
    line = std::string(ident) + " " + event;
  } else {
    line = "unreadable";
  }
  // Taken only after the feature reads, so the log is never locked during a call into the library.
  std::lock_guard<std::mutex> hold(log->lock);
  log->events.push_back(line);
}

class Hotplug : public cLibraryTest {
 protected:
  void SetUp() override {
    StartOrFail();
    ASSERT_EQ(KtrFeatureInvalidationRegister(KtrSystemHandle, "DiscoveryInterfaceIdent",
                                             &RecordInterfaceEvent, &log_),
              KtrStatusOk);
  }
  void TearDown() override {
    // The registration holds a plain pointer to log_, so it is removed while the fixture still
    // exists.
    KtrFeatureInvalidationUnregister(KtrSystemHandle, "DiscoveryInterfaceIdent",
                                     &RecordInterfaceEvent);
    cLibraryTest::TearDown();
  }
  cEventLog log_;
};

TEST_F(Hotplug, EachInterfaceEventIsSeenInOrderWithItsOwnValues) {
  // Back to back: the second must not overwrite the first before its
  // callback ran.
  ASSERT_EQ(Sim().KSimAddInterface("GEV-1", "GEV"), GC_ERR_SUCCESS);
  ASSERT_EQ(Sim().KSimAddInterface("GEV-2", "GEV"), GC_ERR_SUCCESS);
  ASSERT_TRUE(WaitUntil([&] { return log_.Count() >= 2; }));
  EXPECT_EQ(InterfaceIds(), (std::vector<std::string>{"GEV-0", "U3V-0", "GEV-1", "GEV-2"}));

  ASSERT_EQ(Sim().KSimUnplugInterface("GEV-1"), GC_ERR_SUCCESS);
  ASSERT_TRUE(WaitUntil([&] { return log_.Count() >= 3; }));
  EXPECT_EQ(InterfaceIds(), (std::vector<std::string>{"GEV-0", "U3V-0", "GEV-2"}));
  ASSERT_EQ(Sim().KSimPlugInterface("GEV-1"), GC_ERR_SUCCESS);
  ASSERT_TRUE(WaitUntil([&] { return log_.Count() >= 4; }));

  // Held for the direct look at events; calling Count() below this line would lock the same
  // non-recursive mutex twice.
  std::lock_guard<std::mutex> hold(log_.lock);
  EXPECT_EQ(log_.events, (std::vector<std::string>{"GEV-1 Available", "GEV-2 Available",
                                                   "GEV-1 Unavailable", "GEV-1 Available"}));
}

TEST_F(Hotplug, AVanishedInterfaceHandleIsInvalid) {
  ASSERT_EQ(Sim().KSimAddInterface("GEV-3", "GEV"), GC_ERR_SUCCESS);
  ASSERT_TRUE(WaitUntil([&] { return log_.Count() >= 1; }));
  KtrHandle handle = nullptr;
  ASSERT_EQ(KtrInterfaceOpen("GEV-3", &handle), KtrStatusOk);
  ASSERT_EQ(Sim().KSimUnplugInterface("GEV-3"), GC_ERR_SUCCESS);
  // The first event is the arrival, the second the removal; only after that one must the old
  // handle be refused.
  ASSERT_TRUE(WaitUntil([&] { return log_.Count() >= 2; }));
  EXPECT_EQ(KtrInterfaceClose(handle), KtrStatusInvalidHandle);
  EXPECT_EQ(KtrInterfaceOpen("GEV-3", &handle), KtrStatusUnknownId);
}

TEST_F(Hotplug, AFailedListUpdateKeepsTheInterfaces) {
  // The call count before the change is the baseline: from 3, say, the wait below ends once 4 is
  // read. The log cannot serve here, as the failed update adds nothing to the list.
  uint64_t updates = 0;
  ASSERT_EQ(Sim().KSimGetCallCount("TLUpdateInterfaceList", &updates), GC_ERR_SUCCESS);
  ASSERT_EQ(Sim().KSimFailNextCalls("TLUpdateInterfaceList", 1, GC_ERR_IO), GC_ERR_SUCCESS);
  ASSERT_EQ(Sim().KSimAddInterface("GEV-4", "GEV"), GC_ERR_SUCCESS);
  ASSERT_TRUE(WaitUntil([&] {
    uint64_t now = 0;
    return Sim().KSimGetCallCount("TLUpdateInterfaceList", &now) == GC_ERR_SUCCESS &&
           now > updates;
  }));
  EXPECT_EQ(InterfaceIds(), (std::vector<std::string>{"GEV-0", "U3V-0"}));
  // The next change brings the list up to date.
  ASSERT_EQ(Sim().KSimAddInterface("GEV-5", "GEV"), GC_ERR_SUCCESS);
  // Two events, because GEV-4, left out by the failed update, is announced as well as GEV-5.
  ASSERT_TRUE(WaitUntil([&] { return log_.Count() >= 2; }));
  EXPECT_EQ(InterfaceIds(),
            (std::vector<std::string>{"GEV-0", "U3V-0", "GEV-4", "GEV-5"}));
}

// A list that ends at an id the producer cannot give is no complete list:
// the interfaces behind that index are not taken for vanished.
TEST_F(Hotplug, AListThatEndsEarlyRemovesNothing) {
  KtrHandle before = nullptr;
  ASSERT_EQ(KtrInterfaceOpen("GEV-0", &before), KtrStatusOk);
  ASSERT_EQ(Sim().KSimFailNextCalls("TLGetInterfaceID", 1, GC_ERR_IO), GC_ERR_SUCCESS);
  ASSERT_EQ(Sim().KSimAddInterface("GEV-6", "GEV"), GC_ERR_SUCCESS);
  ASSERT_EQ(Sim().KSimAddInterface("GEV-7", "GEV"), GC_ERR_SUCCESS);
  ASSERT_TRUE(WaitUntil([&] { return log_.Count() >= 2; }));
  EXPECT_EQ(InterfaceIds(),
            (std::vector<std::string>{"GEV-0", "U3V-0", "GEV-6", "GEV-7"}));
  KtrHandle after = nullptr;
  ASSERT_EQ(KtrInterfaceOpen("GEV-0", &after), KtrStatusOk);
  EXPECT_EQ(after, before);
  std::lock_guard<std::mutex> hold(log_.lock);
  EXPECT_EQ(log_.events, (std::vector<std::string>{"GEV-6 Available", "GEV-7 Available"}));
}

}  // namespace
}  // namespace ktr_it
