// The supervisor through the feature exports at KtrSystemHandle: its
// document, presence and scheduler selection, the rules of its register
// file, the GigE Vision commands it forwards to the system module (here a
// fake that records them) and the discovery notifications it turns into
// callbacks one event at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "KeltraC.h"
#include "LibraryState.h"
#include "cApiGate.h"
#include "cSimLibrary.h"
#include "ktr/EmbeddedDocuments.h"
#include "ktr/ProductStatus.h"
#include "ktr/actors/ModuleRequests.h"
#include "ktr/actors/cGlobal.h"
#include "ktr/actors/cHelper.h"
#include "ktr/actors/cSupervisorActor.h"
#include "ktr/actors/cSupervisorProxy.h"
#include "ktr/actors/cSystemProxy.h"
#include "ktr/devices/cAggregate.h"
#include "llk/core/AutoreleasePool.h"
#include "llk/runtime/cActiveScheduler.h"
#include "llk/runtime/cMessage.h"
#include "llk/runtime/cRequest.h"
#include "llk/text/cString.h"

namespace ktr_test {
namespace {

using namespace std::chrono_literals;
using Actor = ktr::cSupervisorActor;

// Start() takes a list of these names and builds one aggregate and one fake system module per
// name, so a name's place in that list is the index for System(), Fake() and Scheduler(). The
// presence test shows what each stands for in the registers: kGev gives bit 0 and selector value
// 0, kUsb bit 2 and value 2, kCl bit 3 and value 3, kCsi bit 4 and value 4.
constexpr const char* kGev = "KeltraSim.cti";
constexpr const char* kUsb = "KeltraSim_USB3.cti";
constexpr const char* kCl = "KeltraSim_CL.cti";
constexpr const char* kCsi = "KeltraSim_Custom.cti";

// A system module that answers the supervisor's requests from a script and
// keeps what it was sent.
class cFakeSystemActor final : public ktr::pActor {
 public:
  // A copy of one request, taken while it is handled, so tests can look at it after the request is
  // gone. The member that belongs to the kind is filled and the others stay zero; a pending query
  // or a kind without a case leaves all three zero.
  struct cCall {
    uint32_t kind;
    uint64_t value;  // mode or duration
    ktr::cForceIpRecord forceIp;
    ktr::cActionRecord action;
  };

  llk::Status Init(ktr::pProxy* owner, ktr::cAggregate* environment) {
    return pActor::Init(owner, environment);
  }
  const char* ClassName() const override { return "cFakeSystemActor"; }

  // Handles the request on the spot: the outcome goes back through SetResult() and true means it
  // was taken. The call is logged whatever the scripted answer is, so a command that fails still
  // shows up in Calls().
  bool OnRequest(llk::cRequest* request) override {
    const uint32_t kind = request->Kind();
    // Relies on the system request kinds forming one unbroken range from kSystemDiscoveryMode to
    // kSystemForceIpPending. Requests outside it belong to the base actor and are not logged.
    if (kind < ktr::kSystemDiscoveryMode || kind > ktr::kSystemForceIpPending) {
      return pActor::OnRequest(request);
    }
    // One lock covers the log and the script, so a test that changes the answer or the pending
    // flag does so between two requests and not halfway through one.
    std::lock_guard<std::mutex> hold(lock_);
    cCall call{kind, 0, {}, {}};
    void* payload = request->Payload();
    switch (kind) {
      // The mode arrives as 32 bits and the duration as 64; both are widened into the same member
      // of the record.
      case ktr::kSystemDiscoveryMode: call.value = *static_cast<uint32_t*>(payload); break;
      case ktr::kSystemDiscoveryDuration: call.value = *static_cast<uint64_t*>(payload); break;
      case ktr::kSystemForceIpA:
      case ktr::kSystemForceIpB: call.forceIp = *static_cast<ktr::cForceIpRecord*>(payload); break;
      case ktr::kSystemActionCommand: call.action = *static_cast<ktr::cActionRecord*>(payload); break;
      // The one kind that answers through its payload: the flag is written back as a single byte.
      // The request result is still the scripted answer, so a failing script fails this query too.
      case ktr::kSystemForceIpPending: *static_cast<uint8_t*>(payload) = pending_; break;
      default: break;
    }
    calls_.push_back(call);
    request->SetResult(answer_);
    return true;
  }

  // Returns copies in order of arrival, so the caller can index them without the lock while
  // further requests come in.
  std::vector<cCall> Calls(uint32_t kind) {
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<cCall> found;
    for (const cCall& call : calls_) {
      if (call.kind == kind) found.push_back(call);
    }
    return found;
  }
  // Counts requests of all logged kinds. Tests compare it with zero to show that nothing at all
  // was forwarded to a module.
  size_t CallCount() {
    std::lock_guard<std::mutex> hold(lock_);
    return calls_.size();
  }
  // The status stays in force for each later request until it is changed, so it has to be set
  // before the command it is meant for.
  void Answer(llk::Status status) {
    std::lock_guard<std::mutex> hold(lock_);
    answer_ = status;
  }
  void SetPending(bool pending) {
    std::lock_guard<std::mutex> hold(lock_);
    pending_ = pending ? 1 : 0;
  }

 private:
  std::mutex lock_;
  std::vector<cCall> calls_;
  llk::Status answer_ = llk::kOk;
  uint8_t pending_ = 0;
};

class cFakeSystemProxy final : public ktr::cSystemProxy {
 public:
  // Setup() comes before the actor is created, and SetActor() only after the helper has accepted
  // the actor. If registration fails, the function returns before the base proxy is given an actor
  // that is not registered.
  llk::Status Init(ktr::cAggregate* environment) {
    Setup(nullptr, nullptr, environment);
    actor_ = llk::CreateAutoreleased<cFakeSystemActor>(this, environment);
    if (!actor_) return llk::kNoMemory;
    const llk::Status status = environment->Helper()->Register(actor_, 0);
    if (status != llk::kOk) return status;
    SetActor(actor_);
    return llk::kOk;
  }
  // A plain pointer into the reference held here; it is good for as long as the proxy keeps its
  // actor.
  cFakeSystemActor* Fake() const { return actor_.get(); }

 private:
  llk::Ref<cFakeSystemActor> actor_;
};

// What invalidation callbacks saw: the feature and, read inside the
// callback, the value of another feature.
struct cJournal {
  // Guards seen and released. The two settings, readInside and holdFirst, have to be filled in
  // before the callback is registered, because Record() reads readInside without the lock.
  std::mutex lock;
  // Shared by two kinds of waiter, the held callback waiting for released and the test waiting for
  // entries. That is why it is signalled with notify_all: a single wake-up could go to the waiter
  // whose condition has not changed.
  std::condition_variable changed;
  std::vector<std::string> seen;
  const char* readInside = nullptr;  // a string feature to read in the callback
  bool holdFirst = false;            // the first call waits for Release()
  bool released = false;

  // The callback given to the invalidation exports, with the journal as its context. It takes the
  // lock twice, once to wait and once to store, and calls back into the library in between without
  // holding it.
  static void KTR_CALL Record(KtrHandle handle, const char* name, void* context) {
    auto* journal = static_cast<cJournal*>(context);
    {
      std::unique_lock<std::mutex> hold(journal->lock);
      // The first call is recognised by the empty list, since an entry is added only at the end. A
      // second callback that overlapped it would find the list empty as well and wait beside it.
      if (journal->holdFirst && journal->seen.empty()) {
        // The predicate covers a Release() that came before the wait began. After 20 seconds the
        // expectation fails and the callback goes on, so a missing release shows as a failure and
        // not as a hang.
        EXPECT_TRUE(journal->changed.wait_for(hold, 20s, [&] { return journal->released; }));
      }
    }
    std::string entry = name;
    if (journal->readInside) {
      char text[Actor::kIdentCapacity] = {};
      // Reads through the public export from within the callback, so the entry shows what a client
      // would see at that moment and not what the test reads later.
      EXPECT_EQ(KtrFeatureStringGet(handle, journal->readInside, text, sizeof text, nullptr),
                KtrStatusOk);
      entry = text;
    }
    std::lock_guard<std::mutex> hold(journal->lock);
    // Added after the read above, so once WaitFor(n) succeeds, n callbacks have finished reading
    // their values.
    journal->seen.push_back(entry);
    journal->changed.notify_all();
  }
  void Release() {
    std::lock_guard<std::mutex> hold(lock);
    released = true;
    changed.notify_all();
  }
  // Succeeds as soon as at least count entries exist, so more may have arrived. Tests that need an
  // exact number check Seen() as well. False means 20 seconds passed without them.
  bool WaitFor(size_t count) {
    std::unique_lock<std::mutex> hold(lock);
    return changed.wait_for(hold, 20s, [&] { return seen.size() >= count; });
  }
  std::vector<std::string> Seen() {
    std::lock_guard<std::mutex> hold(lock);
    return seen;
  }
};

// The library marked started with a supervisor over fake system modules,
// one per producer file.
class Supervisor : public ::testing::Test {
 protected:
  // Builds everything in dependency order: the shared global, the system modules, the supervisor,
  // and the started mark last. A fatal assertion in here only leaves this function, which is why
  // callers wrap it in ASSERT_NO_FATAL_FAILURE.
  void Start(const std::vector<const char*>& producers) {
    // What the creations autorelease goes now: a producer released in a
    // test can be loaded again in the same test.
    llk::ScopedPool pool;
    global_ = ktr::cGlobal::Instance();
    ASSERT_NE(global_, nullptr);
    // The global object comes from Instance() and outlives the fixture, so its closing flag is
    // saved for TearDown() to put back and then cleared for the test.
    wasClosing_ = global_->IsClosing();
    global_->SetClosing(false);
    for (const char* file : producers) {
      llk::Status status = 0;
      llk::Ref<ktr::cAggregate> environment = ktr::cAggregate::CreateWithProducer(
          cSimLibrary::PathOf(file).c_str(), global_, &status);
      ASSERT_TRUE(environment) << file << " " << ktr::AsSigned(status);
      llk::Ref<cFakeSystemProxy> system = llk::CreateAutoreleased<cFakeSystemProxy>(environment.get());
      ASSERT_TRUE(system);
      // Modules are registered before the supervisor is created and started, as the tests expect
      // its presence register and default selector to reflect them from the first read.
      ASSERT_EQ(global_->Register(system, nullptr), 0u);
      // A change of discovery mode lasts at least this wait, as the discovery mode test measures.
      // Zero keeps the other tests from spending that time.
      system->SetDiscoveryWait(0);
      environments_.push_back(environment);
      systems_.push_back(system);
    }
    supervisorEnvironment_ = ktr::cAggregate::Create(nullptr, global_);
    ASSERT_TRUE(supervisorEnvironment_);
    // Starts at a non-zero value, so the check for zero below also proves that Create() stored a
    // status.
    llk::Status status = 1;
    supervisor_ = ktr::cSupervisorProxy::Create(supervisorEnvironment_, &status);
    ASSERT_TRUE(supervisor_);
    EXPECT_EQ(status, 0u);
    ASSERT_EQ(global_->Register(supervisor_, nullptr), 0u);
    ASSERT_EQ(supervisor_->Start(), 0u);
    // Comes last, so the library is not marked started when one of the assertions above has ended
    // the set-up early.
    ktr::ApiGate().SetStarted(true);
  }

  // Undoes Start() in reverse. Some tests call it at the end of each loop pass and the framework
  // runs it again afterwards, so it must stand being run twice: references are reset and lists
  // cleared, which leaves the second run nothing to unregister. It also copes with a Start() that
  // stopped partway.
  void TearDown() override {
    ktr::ApiGate().SetStarted(false);
    // The supervisor goes before the modules it forwards to, and each proxy is unregistered before
    // its reference is dropped.
    if (supervisor_) global_->Unregister(supervisor_);
    for (const auto& system : systems_) global_->Unregister(system);
    // Proxies are let go before the aggregates they were created with.
    supervisor_.Reset();
    supervisorEnvironment_.Reset();
    systems_.clear();
    environments_.clear();
    if (global_) global_->SetClosing(wasClosing_);
  }

  // The index is the position in the list passed to Start(); at() throws on a position that was
  // not started.
  cFakeSystemProxy* System(size_t index) const { return systems_.at(index).get(); }
  // Defaults to the first module, which is the GigE Vision one only when kGev was listed first.
  cFakeSystemActor* Fake(size_t index = 0) const { return System(index)->Fake(); }
  llk::cActiveScheduler* Scheduler(size_t index) const {
    return environments_.at(index)->Helper()->Scheduler();
  }
  Actor* Sup() const { return supervisor_->Actor(); }

  // The register file through the pseudo port, as the engine reaches it.
  int32_t PortWrite(uint64_t address, const void* bytes, uint64_t length) {
    // The port takes the length before the bytes, the reverse of this helper. AsSigned() makes the
    // result comparable with the KtrStatus constants.
    return ktr::AsSigned(Sup()->Port()->Write(address, length, bytes, nullptr));
  }
  // Sends the value's four bytes in host order, which the byte-level checks below take to be least
  // significant first.
  int32_t PortWrite32(uint64_t address, uint32_t value) { return PortWrite(address, &value, 4); }
  int32_t PortRead(uint64_t address, void* bytes, uint64_t length) {
    return ktr::AsSigned(Sup()->Port()->Read(address, length, bytes, nullptr));
  }
  uint32_t PortRead32(uint64_t address) {
    // A filler that none of the expected register values equal, so a read that stores nothing
    // cannot pass for a zero register.
    uint32_t value = 0xDEADBEEF;
    EXPECT_EQ(PortRead(address, &value, 4), 0) << std::hex << address;
    return value;
  }

  // Posts a camera event straight to the supervisor's actor. It is handled later, so callers wait
  // on a journal before they read the result. The local pool releases the temporary message and
  // string on return.
  void PostCamera(const char* id, uint32_t what, uint32_t data, bool withWhat = true) {
    llk::ScopedPool pool;
    llk::cMessage* message = llk::cMessage::Create(4, 0);
    ASSERT_NE(message, nullptr);
    message->SetTag(ktr::kCameraDiscoveryMessage);
    message->SetObject(ktr::kKeyDeviceId, llk::cString::WithText(id, false));
    // Leaving this key out makes the incomplete message that the supervisor is expected to ignore.
    if (withWhat) message->SetUInt32(ktr::kKeyWhat, what);
    message->SetUInt32(ktr::kKeyData, data);
    ASSERT_EQ(Sup()->PostMessage(message, 0), 0u);
  }
  // The interface form of the message has its own tag and no kind key, and its data is a boolean
  // where a camera event carries a number.
  void PostInterface(const char* id, bool available) {
    llk::ScopedPool pool;
    llk::cMessage* message = llk::cMessage::Create(4, 0);
    ASSERT_NE(message, nullptr);
    message->SetTag(ktr::kInterfaceDiscoveryMessage);
    message->SetObject(ktr::kKeyDeviceId, llk::cString::WithText(id, false));
    message->SetBool(ktr::kKeyData, available);
    ASSERT_EQ(Sup()->PostMessage(message, 0), 0u);
  }

  // Declared first and so destroyed last, after the references below have let go of their objects.
  llk::ScopedPool pool_;
  ktr::cGlobal* global_ = nullptr;
  bool wasClosing_ = false;
  // Runs in step with systems_: both get one entry per producer, so an index means the same module
  // in either.
  std::vector<llk::Ref<ktr::cAggregate>> environments_;
  std::vector<llk::Ref<cFakeSystemProxy>> systems_;
  llk::Ref<ktr::cAggregate> supervisorEnvironment_;
  llk::Ref<ktr::cSupervisorProxy> supervisor_;
};

KtrHandle const kSystem = KtrSystemHandle;

// Values come back as 64-bit integers, so a register holding 0xFFFFFF00 compares as that positive
// number. A call that fails without storing anything reports the failure and returns -1.
int64_t Int(const char* name) {
  int64_t value = -1;
  EXPECT_EQ(KtrFeatureIntGet(kSystem, name, &value), KtrStatusOk) << name;
  return value;
}

// A null symbol becomes an empty string, since building a std::string from a null pointer is
// undefined.
std::string Enum(const char* name) {
  const char* symbol = nullptr;
  EXPECT_EQ(KtrFeatureEnumGet(kSystem, name, &symbol), KtrStatusOk) << name;
  return symbol ? symbol : "";
}

// The buffer has the size of the ident register, so the longest stored ident fits together with
// its terminator.
std::string Text(const char* name) {
  char text[Actor::kIdentCapacity] = {};
  EXPECT_EQ(KtrFeatureStringGet(kSystem, name, text, sizeof text, nullptr), KtrStatusOk) << name;
  return text;
}

// Only KtrBoolTrue counts as true, so a failed read returns false after its expectation has been
// reported.
bool Flag(const char* name) {
  KtrBool value = 2;
  EXPECT_EQ(KtrFeatureBoolGet(kSystem, name, &value), KtrStatusOk) << name;
  return value == KtrBoolTrue;
}

// Asks twice: without a buffer to learn the count, then with one of that size. Both calls pass the
// record size. Collecting the names in a set keeps comparisons independent of the order in which
// features are listed.
std::set<std::string> ListedFeatures() {
  uint32_t count = 0;
  EXPECT_EQ(KtrFeaturesList(kSystem, nullptr, 0, &count, sizeof(KtrFeatureInfo)), KtrStatusOk);
  std::vector<KtrFeatureInfo> records(count);
  EXPECT_EQ(KtrFeaturesList(kSystem, records.data(), count, &count, sizeof(KtrFeatureInfo)),
            KtrStatusOk);
  std::set<std::string> names;
  for (const KtrFeatureInfo& record : records) names.insert(record.name);
  return names;
}

// ---- the document ----

TEST(SupervisorDocument, IsEmbedded) {
  size_t size = 0;
  const char* text = ktr::EmbeddedDocument("KeltraSystem", &size);
  ASSERT_NE(text, nullptr);
  // Equality means the reported size leaves out the terminator and the text has no zero byte
  // inside it.
  EXPECT_EQ(std::strlen(text), size);
  EXPECT_NE(std::strstr(text, "ModelName=\"KeltraSystem\""), nullptr);
  // The lookup goes by the bare document name, so a name with its extension finds nothing.
  EXPECT_EQ(ktr::EmbeddedDocument("KeltraSystem.xml"), nullptr);
  EXPECT_EQ(ktr::EmbeddedDocument(nullptr), nullptr);
}

TEST_F(Supervisor, ListsTheVisibleSystemFeatures) {
  // The GigE Vision producer is needed here because the discovery, force-IP and action features
  // are listed only when it is present.
  ASSERT_NO_FATAL_FAILURE(Start({kGev, kUsb}));
  const std::set<std::string> expected = {
      "Elapsed", "GeVTLIsPresent", "FiWTLIsPresent", "UsbTLIsPresent", "CLTLIsPresent",
      "GeVDiscoveryAllOff", "GeVDiscoveryAllAuto", "GeVDiscoveryAllOnce", "GeVDiscoveryStatus",
      "GeVDiscoveryAllDuration", "DiscoveryCameraEvent", "DiscoveryCameraIdent",
      "DiscoveryInterfaceEvent", "DiscoveryInterfaceIdent", "TLSchedulerConcurrencyMin",
      "TLSchedulerConcurrencyMax", "TLSchedulerStride", "TLSchedulerStatBusy",
      "TLSchedulerStatIdle", "TLSchedulerStatBusyMax", "TLSchedulerStatIdleMax",
      "TLSchedulerStatObjects", "GevDeviceForceMACAddress", "GevDeviceForceIPAddress",
      "GevDeviceForceSubnetMask", "GevDeviceForceGateway", "GevDeviceForceIP", "ActionCommand",
      "ActionDeviceKey", "ActionGroupKey", "ActionGroupMask", "GevActionDestinationIPAddress"};
  EXPECT_EQ(ListedFeatures(), expected);

  // Invisible features are there all the same.
  struct {
    const char* name;
    const char* category;
    KtrFeatureVisibility visibility;
    uint32_t pollingTime;
  } const infos[] = {
      {"Elapsed", "/Info", KtrVisibilityBeginner, 0},
      {"TLSchedulerSelector", "/Scheduler", KtrVisibilityInvisible, 0},
      {"TLSchedulerStatBusy", "/Scheduler/Stats", KtrVisibilityBeginner, 500},
      {"GeVForceIPAddressMAC", "/ForceIP", KtrVisibilityInvisible, 0},
      {"GevDeviceForceIP", "/ForceIP", KtrVisibilityExpert, 0},
      {"ActionScheduledTime", "/ActionControl", KtrVisibilityInvisible, 0},
  };
  for (const auto& expectation : infos) {
    // The query by name also finds features that the list leaves out: TLSchedulerSelector is
    // missing from the expected set above but has its record here.
    KtrFeatureInfo info{};
    ASSERT_EQ(KtrFeatureInfoQuery(kSystem, expectation.name, &info, sizeof info), KtrStatusOk)
        << expectation.name;
    EXPECT_STREQ(info.categoryPath, expectation.category) << expectation.name;
    EXPECT_EQ(info.visibility, expectation.visibility) << expectation.name;
    EXPECT_EQ(info.pollingTime, expectation.pollingTime) << expectation.name;
    EXPECT_STREQ(info.nameSpace, "Custom") << expectation.name;
  }
  KtrFeatureInfo info{};
  ASSERT_EQ(KtrFeatureInfoQuery(kSystem, "TLSchedulerStatIdle", &info, sizeof info), KtrStatusOk);
  EXPECT_NE(info.flags & KtrFeatureFlagVolatile, 0u);
  // A second start finds the features loaded.
  EXPECT_EQ(supervisor_->Start(), 4u);
}

TEST_F(Supervisor, ElapsedGrowsFromZero) {
  ASSERT_NO_FATAL_FAILURE(Start({kGev}));
  // A negative start makes the lower bound fail if the call stores nothing.
  double first = -1;
  ASSERT_EQ(KtrFeatureFloatGet(kSystem, "Elapsed", &first), KtrStatusOk);
  EXPECT_GE(first, 0.0);
  // A loose bound that still catches a reading not counted from a recent start, such as a raw
  // clock value.
  EXPECT_LT(first, 60.0);
  double later = first;
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  // Two reads can fall on the same clock tick, so the loop repeats until the value moves. The
  // deadline turns a stuck clock into a failure.
  while (later <= first && std::chrono::steady_clock::now() < deadline) {
    ASSERT_EQ(KtrFeatureFloatGet(kSystem, "Elapsed", &later), KtrStatusOk);
  }
  EXPECT_GT(later, first);
}

// ---- presence and the scheduler selector ----

TEST_F(Supervisor, PresenceAndDefaultSelectorFollowTheSystemModules) {
  struct {
    std::vector<const char*> producers;
    // One bit per kind of module: kUsb with kGev is 0x4 + 0x1 = 0x5, and kUsb with kCl is 0x4 +
    // 0x8 = 0xC.
    uint32_t presence;
    // The lowest kind present. For 0xC, bits 2 and 3 are set, so the default is 2. With no module
    // at all it is 4, a kind that is then not present either.
    uint32_t selector;
    bool gigEFeatures;
  } const cases[] = {
      {{kUsb, kGev}, 0x5, 0, true},  // GigE Vision comes first whatever the order
      {{kUsb, kCl}, 0xC, 2, false},
      {{kCl}, 0x8, 3, false},
      {{kCsi}, 0x10, 4, false},
      {{}, 0x0, 4, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.presence);
    ASSERT_NO_FATAL_FAILURE(Start(c.producers));
    EXPECT_EQ(PortRead32(Actor::kPresence), c.presence);
    EXPECT_EQ(PortRead32(Actor::kSelector), c.selector);
    EXPECT_EQ(Flag("GeVTLIsPresent"), (c.presence & 1) != 0);
    EXPECT_EQ(Flag("FiWTLIsPresent"), (c.presence & 2) != 0);
    EXPECT_EQ(Flag("UsbTLIsPresent"), (c.presence & 4) != 0);
    EXPECT_EQ(Flag("CLTLIsPresent"), (c.presence & 8) != 0);
    // The GigE Vision features exist only with a GigE Vision producer.
    const std::set<std::string> listed = ListedFeatures();
    EXPECT_EQ(listed.count("GeVDiscoveryAllAuto"), c.gigEFeatures ? 1u : 0u);
    EXPECT_EQ(listed.count("ActionGroupKey"), c.gigEFeatures ? 1u : 0u);
    // The camera event does not depend on GigE Vision and is listed even with no producer.
    EXPECT_EQ(listed.count("DiscoveryCameraEvent"), 1u);
    // A selected kind without a system module has no scheduler to show.
    if (c.presence == 0) {
      uint32_t value = 0;
      EXPECT_EQ(PortRead(Actor::kConcurrencyMin, &value, 4), KtrStatusAccessDenied);
      EXPECT_EQ(PortRead(Actor::kStatObjects, &value, 4), KtrStatusAccessDenied);
      EXPECT_EQ(PortWrite32(Actor::kStride, 5), KtrStatusAccessDenied);
    }
    // Each pass calls Start() again, which appends to the module lists, so they have to be emptied
    // first.
    TearDown();
  }
}

TEST_F(Supervisor, SelectorTakesPresentKindsOnly) {
  ASSERT_NO_FATAL_FAILURE(Start({kGev, kUsb}));
  // Both modules are present and the default is the GigE Vision one. The switch to Usb that
  // follows gives the refused writes a value other than the default to leave untouched.
  EXPECT_EQ(Enum("TLSchedulerSelector"), "GeV");
  EXPECT_EQ(KtrFeatureEnumSet(kSystem, "TLSchedulerSelector", "Usb"), KtrStatusOk);
  EXPECT_EQ(KtrFeatureEnumSet(kSystem, "TLSchedulerSelector", "CL"), KtrStatusValueRejected);
  EXPECT_EQ(KtrFeatureEnumSet(kSystem, "TLSchedulerSelector", "FiW"), KtrStatusValueRejected);
  // Values the enumeration cannot name, written to its register.
  for (const uint32_t value : {3u, 4u, 5u, 6u, 7u, 0xFFFFFFFFu}) {
    // The raw write gets past the symbol names, so the kinds 3 and 4, absent here, and numbers
    // beyond them reach the supervisor's own check.
    EXPECT_EQ(KtrFeatureRawSet(kSystem, "TLSchedulerSelector", &value, 4), KtrStatusValueRejected)
        << value;
  }
  EXPECT_EQ(Enum("TLSchedulerSelector"), "Usb");
  // Room for four although two are expected, so the count shows how many kinds are on offer and is
  // not capped by the buffer.
  const char* names[4] = {};
  uint32_t filled = 0;
  ASSERT_EQ(KtrFeatureEnumRangeQuery(kSystem, "TLSchedulerSelector", names, 4, &filled),
            KtrStatusOk);
  ASSERT_EQ(filled, 2u);
  EXPECT_STREQ(names[0], "GeV");
  EXPECT_STREQ(names[1], "Usb");
  KtrFeatureEnumEntry entry{};
  ASSERT_EQ(KtrFeatureEnumEntryGet(kSystem, "TLSchedulerSelector", "GeV", &entry, sizeof entry),
            KtrStatusOk);
  // The display name is separate from the symbol: clients select with "GeV" and show "GigE".
  EXPECT_STREQ(entry.displayName, "GigE");
}

TEST_F(Supervisor, SchedulerFeaturesReadAndSetTheSelectedKindsScheduler) {
  ASSERT_NO_FATAL_FAILURE(Start({kGev, kUsb}));
  // Distinct settings on the USB3 Vision side, so that a value read from
  // the wrong scheduler shows.
  Scheduler(1)->SetConfiguration({2, 5, 7, 100, 2});
  // Kept from before any change, for checking the GigE Vision reads now and, at the end, that
  // settings made for Usb did not reach this scheduler.
  llk::cActiveScheduler::Configuration gige{};
  Scheduler(0)->GetConfiguration(&gige);

  EXPECT_EQ(Int("TLSchedulerConcurrencyMin"), gige.minimum);
  EXPECT_EQ(Int("TLSchedulerConcurrencyMax"), gige.maximum);
  EXPECT_EQ(Int("TLSchedulerStride"), gige.stride);
  ASSERT_EQ(KtrFeatureEnumSet(kSystem, "TLSchedulerSelector", "Usb"), KtrStatusOk);
  EXPECT_EQ(Int("TLSchedulerConcurrencyMin"), 2);
  EXPECT_EQ(Int("TLSchedulerConcurrencyMax"), 5);
  EXPECT_EQ(Int("TLSchedulerStride"), 7);
  EXPECT_GE(Int("TLSchedulerStatObjects"), 1);  // the system module's actor

  ASSERT_EQ(KtrFeatureIntSet(kSystem, "TLSchedulerConcurrencyMax", 3), KtrStatusOk);
  ASSERT_EQ(KtrFeatureIntSet(kSystem, "TLSchedulerStride", 9), KtrStatusOk);
  llk::cActiveScheduler::Configuration usb{};
  Scheduler(1)->GetConfiguration(&usb);
  // The minimum was not written, yet must survive: each write changes one value of the
  // configuration and carries over the minimum, maximum and stride it does not name.
  EXPECT_EQ(usb.minimum, 2u);
  EXPECT_EQ(usb.maximum, 3u);
  EXPECT_EQ(usb.stride, 9u);
  // Timeout and priority are not carried over. The scheduler was given 100 and 2 above, and after
  // the feature writes it holds 150 and 4.
  EXPECT_EQ(usb.timeout, 150u);
  EXPECT_EQ(usb.priority, 4u);
  // Both refusals come while Usb is selected.
  EXPECT_EQ(KtrFeatureIntSet(kSystem, "TLSchedulerConcurrencyMax", 17), KtrStatusValueRejected);
  EXPECT_EQ(KtrFeatureIntSet(kSystem, "TLSchedulerStride", 0), KtrStatusValueRejected);

  llk::cActiveScheduler::Configuration unchanged{};
  Scheduler(0)->GetConfiguration(&unchanged);
  EXPECT_EQ(unchanged.maximum, gige.maximum);
  EXPECT_EQ(unchanged.stride, gige.stride);
  // Switching back shows that the selector decides at each read which scheduler the same feature
  // refers to.
  ASSERT_EQ(KtrFeatureEnumSet(kSystem, "TLSchedulerSelector", "GeV"), KtrStatusOk);
  EXPECT_EQ(Int("TLSchedulerConcurrencyMax"), gige.maximum);
}

// ---- the register file ----

TEST_F(Supervisor, WritesChangeOnlyTheBytesWritten) {
  ASSERT_NO_FATAL_FAILURE(Start({kGev}));
  ASSERT_EQ(KtrFeatureIntSet(kSystem, "ActionDeviceKey", 0x11223344), KtrStatusOk);
  // The least significant byte comes first, so offset 1 of 0x11223344 is the byte 0x33. Replacing
  // it gives 0x1122AB44.
  const uint8_t one = 0xAB;
  ASSERT_EQ(PortWrite(Actor::kActionDeviceKey + 1, &one, 1), 0);
  EXPECT_EQ(PortRead32(Actor::kActionDeviceKey), 0x1122AB44u);
  // One access over two registers is one write to each.
  const uint8_t both[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_EQ(PortWrite(Actor::kActionDeviceKey, both, 8), 0);
  // The first four bytes, 1 2 3 4, make 0x04030201; the other four fall into the group key
  // register, which follows directly.
  EXPECT_EQ(Int("ActionDeviceKey"), 0x04030201);
  EXPECT_EQ(Int("ActionGroupKey"), 0x08070605);
  // A read from inside a register gives its bytes from there on.
  uint8_t tail[2] = {};
  ASSERT_EQ(PortRead(Actor::kActionDeviceKey + 2, tail, 2), 0);
  EXPECT_EQ(tail[0], 3);
  EXPECT_EQ(tail[1], 4);
  // The high half of the 64-bit scheduled time alone.
  ASSERT_EQ(KtrFeatureIntSet(kSystem, "ActionScheduledTime", 0x1111111122222222), KtrStatusOk);
  // Offset 4 is the upper half, so 0x1111111122222222 becomes 0x3333333322222222 with the lower
  // half kept.
  const uint32_t high = 0x33333333;
  ASSERT_EQ(PortWrite(Actor::kActionTime + 4, &high, 4), 0);
  EXPECT_EQ(Int("ActionScheduledTime"), 0x3333333322222222);
}

TEST_F(Supervisor, AddressesAndOffsetsOutsideTheRegisters) {
  ASSERT_NO_FATAL_FAILURE(Start({kGev}));
  uint32_t value = 0;
  // Outside the map, in the gap after the discovery duration, past its end.
  for (const uint64_t address : {uint64_t{0x15C}, uint64_t{0x198}, uint64_t{0x1000}}) {
    EXPECT_EQ(PortRead(address, &value, 4), KtrStatusAccessDenied) << std::hex << address;
    EXPECT_EQ(PortWrite32(address, 1), KtrStatusAccessDenied) << std::hex << address;
  }
  // Read-only registers refuse writes.
  for (const uint64_t address : {Actor::kElapsed, Actor::kPresence, Actor::kCameraEvent,
                                 Actor::kInterfaceIdent, Actor::kStatBusy}) {
    // The status is the same as for an address outside the map, so the code alone does not tell a
    // caller which of the two it hit.
    EXPECT_EQ(PortWrite32(address, 1), KtrStatusAccessDenied) << std::hex << address;
  }

  // An offset at or past a register's length, as the register file would
  // pass it: nothing is read or stored; registers that must be written
  // whole refuse.
  llk::cRegistery::pDelegate* registers = Sup();
  // A known value that the out-of-range write to this register further down must leave in place.
  ASSERT_EQ(KtrFeatureIntSet(kSystem, "ActionDeviceKey", 0x55), KtrStatusOk);
  struct {
    uint64_t base;
    uint64_t offset;
    // Registers that take partial writes accept one with nothing in range and do nothing; those
    // that must be written whole report an error. The read is expected to succeed for both.
    int32_t write;
  } const cases[] = {
      {Actor::kDiscoveryCommand, 4, KtrStatusNullPointer},
      {Actor::kSelector, 4, KtrStatusNullPointer},
      {Actor::kConcurrencyMin, 4, KtrStatusNullPointer},
      {Actor::kStride, 9, KtrStatusNullPointer},
      {Actor::kDiscoveryDuration, 8, KtrStatusNullPointer},
      {Actor::kActionDeviceKey, 4, KtrStatusOk},
      {Actor::kForceMacA, 8, KtrStatusOk},
      {Actor::kCameraIdent, Actor::kIdentCapacity, KtrStatusOk},
  };
  for (const auto& c : cases) {
    // Serves as the source of the write and then as a marker: the read must leave it as it is.
    uint32_t bytes = 0x77777777;
    // Goes to the delegate directly because the port resolves plain addresses, where a base plus
    // such an offset would mean another register or none.
    EXPECT_EQ(ktr::AsSigned(registers->WriteRange(c.base, c.offset, &bytes, 4)), c.write)
        << std::hex << c.base;
    EXPECT_EQ(ktr::AsSigned(registers->ReadRange(c.base, c.offset, &bytes, 4)), 0)
        << std::hex << c.base;
    EXPECT_EQ(bytes, 0x77777777u) << std::hex << c.base;
  }
  EXPECT_EQ(Int("ActionDeviceKey"), 0x55);
  // The out-of-range writes to the discovery command and duration registers must not have sent a
  // request either.
  EXPECT_EQ(Fake()->CallCount(), 0u);
}

TEST_F(Supervisor, SubnetMasksMustBeContiguous) {
  ASSERT_NO_FATAL_FAILURE(Start({kGev}));
  struct {
    uint32_t mask;  // as an address value: first octet most significant
    // Accepted when the one bits, if there are any, run unbroken from the top. 0xFFFF7F00 fails
    // because bit 15 is zero while bits 8 to 14 below it are ones.
    bool accepted;
  } const masks[] = {
      {0xFFFFFF00, true},   // 255.255.255.0
      {0xFFFFFE00, true},   // 255.255.254.0
      {0x00000000, true},   // 0.0.0.0
      {0xFFFFFFFF, true},   // 255.255.255.255
      {0xFF000000, true},   // 255.0.0.0
      {0xFF00FF00, false},  // 255.0.255.0
      {0xFFFF7F00, false},  // 255.255.127.0
      {0x00FFFFFF, false},  // 0.255.255.255
  };
  // Two names for one stored mask, so the rule has to hold whichever of them is written.
  for (const char* feature : {"GevDeviceForceSubnetMask", "GeVForceIPAddressSubnetMask"}) {
    // This start value is not in the table, so already the first accepted mask shows as a change.
    ASSERT_EQ(KtrFeatureIntSet(kSystem, feature, 0xFFFF0000), KtrStatusOk);
    int64_t stored = 0xFFFF0000;
    for (const auto& m : masks) {
      EXPECT_EQ(KtrFeatureIntSet(kSystem, feature, m.mask),
                m.accepted ? KtrStatusOk : KtrStatusNullPointer)
          << feature << " " << std::hex << m.mask;
      // Follows what the register should hold. After 0xFF000000 is accepted, the three refused
      // masks must all leave that value readable.
      if (m.accepted) stored = m.mask;
      EXPECT_EQ(Int(feature), stored) << feature << " " << std::hex << m.mask;
    }
  }
}

TEST_F(Supervisor, ValueLimitsOfForceIpAndActionRegisters) {
  ASSERT_NO_FATAL_FAILURE(Start({kGev}));
  struct {
    const char* feature;
    uint64_t value;
    // Bytes taken from the 64-bit value above. With the least significant byte first, a length of
    // 4 passes its lower half.
    uint32_t length;
    // Rows mostly sit on either side of a limit. All ones is refused as the forced address and the
    // action destination but taken as a gateway or device key.
    int32_t expected;
  } const cases[] = {
      {"GevDeviceForceMACAddress", 0xFFFFFFFFFFFF0000, 8, KtrStatusOk},
      {"GevDeviceForceMACAddress", 0xFFFFFFFFFFFF0001, 8, KtrStatusNullPointer},
      {"GeVForceIPAddressMAC", 0xFFFFFFFFFFFFFFFF, 8, KtrStatusNullPointer},
      {"GevDeviceForceIPAddress", 0xFFFFFFFF, 4, KtrStatusNullPointer},
      {"GevDeviceForceIPAddress", 0xFFFFFFFE, 4, KtrStatusOk},
      {"GevDeviceForceGateway", 0xFFFFFFFF, 4, KtrStatusOk},
      {"ActionGroupMask", 0, 4, KtrStatusNullPointer},
      {"ActionGroupMask", 1, 4, KtrStatusOk},
      {"ActionScheduledTimeEnable", 0xFFFFFFFF, 4, KtrStatusNullPointer},
      {"ActionScheduledTime", 0xFFFFFFFFFFFFFFFF, 8, KtrStatusNullPointer},
      {"ActionScheduledTime", 0xFFFFFFFFFFFFFFFE, 8, KtrStatusOk},
      {"GevActionDestinationIPAddress", 0xFFFFFFFF, 4, KtrStatusNullPointer},
      {"ActionDeviceKey", 0xFFFFFFFF, 4, KtrStatusOk},
  };
  for (const auto& c : cases) {
    // The raw write hands over the bytes as they are, so values past a feature's limits can be
    // tried against the register.
    EXPECT_EQ(KtrFeatureRawSet(kSystem, c.feature, &c.value, c.length), c.expected)
        << c.feature << " " << std::hex << c.value;
  }
  // A refused value leaves the last one accepted.
  const uint64_t limit = 0xFFFFFFFFFFFF0000;
  uint64_t read = 0;
  uint32_t filled = 0;
  // The first row stored this value under the other feature name, and the two rows after it were
  // refused. Reading it here shows that they left the shared register alone.
  ASSERT_EQ(KtrFeatureRawGet(kSystem, "GeVForceIPAddressMAC", &read, 8, &filled), KtrStatusOk);
  EXPECT_EQ(filled, 8u);
  EXPECT_EQ(read, limit);
}

// ---- commands forwarded to the GigE Vision system module ----

TEST_F(Supervisor, ForceIpSendsTheSharedValuesInBothForms) {
  ASSERT_NO_FATAL_FAILURE(Start({kUsb, kGev}));
  // GigE Vision was started second, so forwarding has to find the module by its kind; taking the
  // first one would reach the Usb fake.
  cFakeSystemActor* gige = Fake(1);
  ASSERT_EQ(KtrFeatureIntSet(kSystem, "GevDeviceForceMACAddress", 0x00A0B0C0D0E0), KtrStatusOk);
  ASSERT_EQ(KtrFeatureIntSet(kSystem, "GevDeviceForceIPAddress", 0xC0A80A14), KtrStatusOk);
  ASSERT_EQ(KtrFeatureIntSet(kSystem, "GeVForceIPAddressSubnetMask", 0xFFFFFF00), KtrStatusOk);
  ASSERT_EQ(KtrFeatureIntSet(kSystem, "GeVForceIPAddressGateway", 0xC0A80A01), KtrStatusOk);
  // Each form reads what the other wrote.
  EXPECT_EQ(Int("GeVForceIPAddressMAC"), 0x00A0B0C0D0E0);
  EXPECT_EQ(Int("GeVForceIPAddressIP"), 0xC0A80A14);
  EXPECT_EQ(Int("GevDeviceForceSubnetMask"), 0xFFFFFF00);
  EXPECT_EQ(Int("GevDeviceForceGateway"), 0xC0A80A01);

  ASSERT_EQ(KtrFeatureCommandRun(kSystem, "GeVForceIPAddressSend"), KtrStatusOk);
  // The address changes between the two commands, so the second record proves that values are
  // gathered when a command runs.
  ASSERT_EQ(KtrFeatureIntSet(kSystem, "GevDeviceForceIPAddress", 0xC0A80A15), KtrStatusOk);
  ASSERT_EQ(KtrFeatureCommandRun(kSystem, "GevDeviceForceIP"), KtrStatusOk);
  const auto a = gige->Calls(ktr::kSystemForceIpA);
  const auto b = gige->Calls(ktr::kSystemForceIpB);
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(a[0].forceIp.mac, 0x00A0B0C0D0E0u);
  EXPECT_EQ(a[0].forceIp.ip, 0xC0A80A14u);
  EXPECT_EQ(a[0].forceIp.subnetMask, 0xFFFFFF00u);
  EXPECT_EQ(a[0].forceIp.gateway, 0xC0A80A01u);
  EXPECT_EQ(b[0].forceIp.mac, 0x00A0B0C0D0E0u);
  EXPECT_EQ(b[0].forceIp.ip, 0xC0A80A15u);
  // The Usb module must not see any of this.
  EXPECT_EQ(Fake(0)->CallCount(), 0u);

  // The second form is done once the producer no longer reports it pending.
  KtrBool done = 2;
  gige->SetPending(true);
  // Asking whether this form is done sends a pending query to the module and gives back the
  // opposite of its answer.
  ASSERT_EQ(KtrFeatureCommandIsDone(kSystem, "GevDeviceForceIP", &done), KtrStatusOk);
  EXPECT_EQ(done, KtrBoolFalse);
  gige->SetPending(false);
  ASSERT_EQ(KtrFeatureCommandIsDone(kSystem, "GevDeviceForceIP", &done), KtrStatusOk);
  EXPECT_EQ(done, KtrBoolTrue);
  ASSERT_EQ(KtrFeatureCommandIsDone(kSystem, "GeVForceIPAddressSend", &done), KtrStatusOk);
  EXPECT_EQ(done, KtrBoolTrue);
  // Three questions but two queries: the first form reports done without asking the module.
  EXPECT_EQ(gige->Calls(ktr::kSystemForceIpPending).size(), 2u);

  // A failure of the system module is the command's.
  gige->Answer(llk::kTimedOut);
  // The module's status passes through the request and the register write and comes out as the
  // matching public code.
  EXPECT_EQ(KtrFeatureCommandRun(kSystem, "GeVForceIPAddressSend"), KtrStatusTimedOut);
}

TEST_F(Supervisor, ActionCommandSendsItsValuesAndClearsThem) {
  // The second answer makes the command fail, to show that the values are cleared in that case as
  // well.
  const llk::Status answers[] = {llk::kOk, llk::kTimedOut};
  for (const llk::Status answer : answers) {
    SCOPED_TRACE(answer);
    ASSERT_NO_FATAL_FAILURE(Start({kGev}));
    Fake()->Answer(answer);
    ASSERT_EQ(KtrFeatureIntSet(kSystem, "ActionDeviceKey", 0x11223344), KtrStatusOk);
    ASSERT_EQ(KtrFeatureIntSet(kSystem, "ActionGroupKey", 0x55667788), KtrStatusOk);
    ASSERT_EQ(KtrFeatureIntSet(kSystem, "ActionGroupMask", 0x0F), KtrStatusOk);
    ASSERT_EQ(KtrFeatureBoolSet(kSystem, "ActionScheduledTimeEnable", KtrBoolTrue), KtrStatusOk);
    ASSERT_EQ(KtrFeatureIntSet(kSystem, "ActionScheduledTime", 0x123456789A), KtrStatusOk);
    ASSERT_EQ(KtrFeatureIntSet(kSystem, "GevActionDestinationIPAddress", 0xC0A80AFF), KtrStatusOk);
    EXPECT_EQ(KtrFeatureCommandRun(kSystem, "ActionCommand"),
              answer == llk::kOk ? KtrStatusOk : KtrStatusTimedOut);

    // The record holds the values as they were before clearing, so they were copied out first.
    const auto calls = Fake()->Calls(ktr::kSystemActionCommand);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].action.deviceKey, 0x11223344u);
    EXPECT_EQ(calls[0].action.groupKey, 0x55667788u);
    EXPECT_EQ(calls[0].action.groupMask, 0x0Fu);
    EXPECT_EQ(calls[0].action.scheduledTimeEnable, 1u);
    EXPECT_EQ(calls[0].action.scheduledTime, 0x123456789Au);
    EXPECT_EQ(calls[0].action.destinationIp, 0xC0A80AFFu);

    for (const char* name : {"ActionDeviceKey", "ActionGroupKey", "ActionGroupMask",
                             "ActionScheduledTime", "GevActionDestinationIPAddress"}) {
      // The group mask reads zero too, although a written zero is refused: clearing does not go
      // through the check on writes.
      EXPECT_EQ(Int(name), 0) << name;
    }
    EXPECT_FALSE(Flag("ActionScheduledTimeEnable"));
    KtrBool done = 2;
    ASSERT_EQ(KtrFeatureCommandIsDone(kSystem, "ActionCommand", &done), KtrStatusOk);
    EXPECT_EQ(done, KtrBoolTrue);
    // The next pass starts a fresh supervisor and a fake with an empty log, so one call is
    // expected each time.
    TearDown();
  }
}

TEST_F(Supervisor, DiscoveryModeIsSentOncePerChangeAndGivenItsTime) {
  ASSERT_NO_FATAL_FAILURE(Start({kGev}));
  System(0)->SetDiscoveryWait(40);
  const auto before = std::chrono::steady_clock::now();
  ASSERT_EQ(KtrFeatureCommandRun(kSystem, "GeVDiscoveryAllAuto"), KtrStatusOk);
  // The command does not return before the discovery wait is over, which gives the module its time
  // to find devices.
  EXPECT_GE(std::chrono::steady_clock::now() - before, 40ms);
  // Repeats the mode already in force. It succeeds, but the single logged call below shows that it
  // was not sent.
  ASSERT_EQ(KtrFeatureCommandRun(kSystem, "GeVDiscoveryAllAuto"), KtrStatusOk);
  EXPECT_EQ(Enum("GeVDiscoveryStatus"), "AllAuto");
  auto calls = Fake()->Calls(ktr::kSystemDiscoveryMode);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].value, 1u);

  ASSERT_EQ(KtrFeatureCommandRun(kSystem, "GeVDiscoveryAllOnce"), KtrStatusOk);
  ASSERT_EQ(KtrFeatureCommandRun(kSystem, "GeVDiscoveryAllOff"), KtrStatusOk);
  EXPECT_EQ(Enum("GeVDiscoveryStatus"), "AllOff");
  calls = Fake()->Calls(ktr::kSystemDiscoveryMode);
  ASSERT_EQ(calls.size(), 3u);
  // The log runs on from the first call: 1 for auto, then 2 for once and 0 for off.
  EXPECT_EQ(calls[1].value, 2u);
  EXPECT_EQ(calls[2].value, 0u);

  // A mode the system module refuses is not taken; one above 2 is not sent.
  Fake()->Answer(llk::kTimedOut);
  EXPECT_EQ(KtrFeatureCommandRun(kSystem, "GeVDiscoveryAllOnce"), KtrStatusTimedOut);
  EXPECT_EQ(Enum("GeVDiscoveryStatus"), "AllOff");
  EXPECT_EQ(PortWrite32(Actor::kDiscoveryCommand, 3), KtrStatusNullPointer);
  // Three accepted modes plus the refused one. The mode of 3 was turned down before anything was
  // sent.
  EXPECT_EQ(Fake()->Calls(ktr::kSystemDiscoveryMode).size(), 4u);
}

TEST_F(Supervisor, DiscoveryDurationBecomesTheDiscoveryWait) {
  ASSERT_NO_FATAL_FAILURE(Start({kGev}));
  ASSERT_EQ(KtrFeatureIntSet(kSystem, "GeVDiscoveryAllDuration", 900), KtrStatusOk);
  // An unchanged duration succeeds without a second request, as the single logged call shows.
  ASSERT_EQ(KtrFeatureIntSet(kSystem, "GeVDiscoveryAllDuration", 900), KtrStatusOk);
  EXPECT_EQ(Int("GeVDiscoveryAllDuration"), 900);
  // The accepted duration also becomes the wait of the system proxy, so it sets how long a later
  // change of mode takes.
  EXPECT_EQ(System(0)->DiscoveryWait(), 900u);
  const auto calls = Fake()->Calls(ktr::kSystemDiscoveryDuration);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].value, 900u);
  Fake()->Answer(llk::kTimedOut);
  EXPECT_EQ(KtrFeatureIntSet(kSystem, "GeVDiscoveryAllDuration", 20), KtrStatusTimedOut);
  // Both the register and the proxy's wait keep the old value, so they change only after the
  // module has agreed.
  EXPECT_EQ(Int("GeVDiscoveryAllDuration"), 900);
  EXPECT_EQ(System(0)->DiscoveryWait(), 900u);
}

TEST_F(Supervisor, WithoutGigEVisionDiscoveryFailsAndCommandsDoNothing) {
  ASSERT_NO_FATAL_FAILURE(Start({kUsb}));
  EXPECT_EQ(PortWrite32(Actor::kDiscoveryCommand, 0), KtrStatusOk);  // the mode it has
  // A changed mode has to be sent and there is no module to send it to, so it fails. The write
  // before it asks for no change and succeeds.
  EXPECT_EQ(PortWrite32(Actor::kDiscoveryCommand, 1), KtrStatusFault);
  // Held in 64 bits because the duration register has to be written whole.
  const uint64_t duration = 500;
  EXPECT_EQ(PortWrite(Actor::kDiscoveryDuration, &duration, 8), KtrStatusFault);
  EXPECT_EQ(PortRead32(Actor::kDiscoveryCommand), 0u);
  for (const uint64_t command : {Actor::kForceSendA, Actor::kForceSendB, Actor::kActionCommand}) {
    // Unlike the discovery registers, these commands report success when there is no module to
    // carry them out.
    EXPECT_EQ(PortWrite32(command, 1), KtrStatusOk) << std::hex << command;
  }
  EXPECT_EQ(PortRead32(Actor::kForceSendB), 0u);
  // The Usb module is present but must not be handed GigE Vision commands in place of the missing
  // one.
  EXPECT_EQ(Fake()->CallCount(), 0u);
}

// ---- discovery notifications ----

TEST_F(Supervisor, CameraEventsReadBack) {
  ASSERT_NO_FATAL_FAILURE(Start({kGev}));
  cJournal journal;
  // The journal lives on the stack and is passed as the context, so the callback is unregistered
  // before the test ends.
  ASSERT_EQ(KtrFeatureInvalidationRegister(kSystem, "DiscoveryCameraEvent", &cJournal::Record,
                                           &journal),
            KtrStatusOk);
  // A message without its keys changes nothing.
  PostCamera("ignored", 0, 0, false);
  struct {
    uint32_t what;
    uint32_t data;
    // What the event should read afterwards. The meaning of data depends on what: 2 means
    // Reachable under kind 2 but Missing under kind 3.
    const char* event;
  } const cases[] = {
      {2, 2, "Reachable"}, {2, 0, "Unreachable"}, {1, 1, "Detected"}, {3, 2, "Missing"},
      {3, 1, "Detected"},  {7, 0, "Detected"},  // other kinds of event leave it
  };
  // Counts the callbacks due so far and also numbers the idents, so the first row uses camera-0
  // and waits for one entry.
  size_t expected = 0;
  for (const auto& c : cases) {
    const std::string id = "camera-" + std::to_string(expected);
    PostCamera(id.c_str(), c.what, c.data);
    // Events are handled after posting, so each is awaited before the next is sent; otherwise the
    // reads could see a later one. The row of kind 7 keeps the event but still calls back and
    // replaces the ident.
    ASSERT_TRUE(journal.WaitFor(++expected));
    EXPECT_EQ(Enum("DiscoveryCameraEvent"), c.event) << c.what << "/" << c.data;
    EXPECT_EQ(Text("DiscoveryCameraIdent"), id);
  }
  // Exactly one callback per row, so the incomplete message posted first did not cause any.
  EXPECT_EQ(journal.Seen().size(), expected);
  // Idents are cut to what the register holds.
  const std::string longId(300, 'x');
  PostCamera(longId.c_str(), 2, 2);
  ASSERT_TRUE(journal.WaitFor(++expected));
  // One character less than the capacity, which leaves room for the terminator.
  EXPECT_EQ(Text("DiscoveryCameraIdent"), longId.substr(0, Actor::kIdentCapacity - 1));
  EXPECT_EQ(KtrFeatureInvalidationUnregister(kSystem, "DiscoveryCameraEvent", &cJournal::Record),
            KtrStatusOk);
}

TEST_F(Supervisor, InterfaceEventsReachCallbacksOneAtATime) {
  ASSERT_NO_FATAL_FAILURE(Start({kGev}));
  cJournal journal;
  // Set before the callback is registered. Entries will then hold the ident read inside the
  // callback in place of the feature name.
  journal.readInside = "DiscoveryInterfaceIdent";
  journal.holdFirst = true;
  ASSERT_EQ(KtrFeatureInvalidationRegister(kSystem, "DiscoveryInterfaceIdent", &cJournal::Record,
                                           &journal),
            KtrStatusOk);
  // The first callback reads only after the second event has been posted:
  // that event waits for it, so each callback reads the ident it was
  // called for.
  PostInterface("GEV-A", true);
  PostInterface("GEV-B", false);
  // Both events are posted by now, so the first callback reads its ident at a time when the second
  // event could already have replaced it.
  journal.Release();
  ASSERT_TRUE(journal.WaitFor(2));
  // Had the second event been applied while the first callback was held, both entries would read
  // GEV-B.
  EXPECT_EQ(journal.Seen(), (std::vector<std::string>{"GEV-A", "GEV-B"}));
  EXPECT_EQ(Enum("DiscoveryInterfaceEvent"), "Unavailable");
  // One more event after both were delivered shows that the hold has ended and the supervisor
  // takes new notifications.
  PostInterface("GEV-C", true);
  ASSERT_TRUE(journal.WaitFor(3));
  EXPECT_EQ(Enum("DiscoveryInterfaceEvent"), "Available");
  EXPECT_EQ(KtrFeatureInvalidationUnregister(kSystem, "DiscoveryInterfaceIdent",
                                             &cJournal::Record),
            KtrStatusOk);
}

}  // namespace
}  // namespace ktr_test
