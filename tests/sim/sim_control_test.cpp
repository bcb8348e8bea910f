// The simulator's control interface, initialisation rules and handle checks.
#include <thread>

#include "SimTest.h"
#include "sim/SimCameraRegisters.h"

namespace simtest {
namespace {

// Drives the producer through its control calls and checks how the GenTL calls answer afterwards,
// errors included. SimControl tests start with the library initialised and the system open in tl,
// while SimUninitialised tests call GCInitLib and GCCloseLib themselves. Both work on the one
// library from cSimLibrary::Default, so a test that initialises it must close it again before the
// next one runs. Larger sets of refusals are tables of named lambdas, run in a loop that adds the
// name to the failure message.
class SimControl : public SimTest {};

// No SetUp: the library is not initialised.
class SimUninitialised : public ::testing::Test {
protected:
  // Getting the library loads it at most once and initialises nothing; that is left to each test.
  cSimLibrary &L = cSimLibrary::Default();
};

TEST_F(SimUninitialised, EverythingWaitsForInitialisation) {
  ASSERT_TRUE(L.Loaded()) << L.Error();
  TL_HANDLE tl = nullptr;
  uint32_t n = 0;
  uint64_t count = 0;
  uint8_t buffer[8];
  size_t size = sizeof buffer;
  // The handle tl is still null here. On an initialised library a null handle gives
  // GC_ERR_INVALID_HANDLE, so expecting GC_ERR_NOT_INITIALIZED also proves that the initialisation
  // check comes before the handle check.
  const std::pair<const char *, std::function<GC_ERROR()>> calls[] = {
      {"TLOpen", [&] { return L.TLOpen(&tl); }},
      {"TLGetNumInterfaces", [&] { return L.TLGetNumInterfaces(tl, &n); }},
      {"GCReadPort", [&] { return L.GCReadPort(tl, 0, buffer, &size); }},
      {"EventCreate",
       [&] {
         EVENT_HANDLE e = nullptr;
         return L.EventCreate(EVENT_MODULE, &e);
       }},
      {"UnionCreate",
       [&] {
         UNION_HANDLE u = nullptr;
         return L.UnionCreate(&u);
       }},
      {"GCCloseLib", [&] { return L.GCCloseLib(); }},
      {"KSimPlugCamera", [&] { return L.KSimPlugCamera(kGevCamera1); }},
      {"KSimGetCallCount", [&] { return L.KSimGetCallCount("TLOpen", &count); }},
      {"KSimFailNextCalls", [&] { return L.KSimFailNextCalls("TLOpen", 1, GC_ERR_IO); }},
      {"KSimSetReportedCount", [&] { return L.KSimSetReportedCount("TLGetNumInterfaces", 1, 7); }},
      {"KSimGetPortRegister", [&] { return L.KSimGetPortRegister(KSIM_MODULE_SYSTEM, "", 0xF0000154, buffer, 4); }},
  };
  for (const auto &[name, call] : calls)
    EXPECT_EQ(call(), GC_ERR_NOT_INITIALIZED) << name;
  // The refused TLOpen must not have written to its output.
  EXPECT_EQ(tl, nullptr);
}

TEST_F(SimUninitialised, InitialiseOnceAtATime) {
  ASSERT_TRUE(L.Loaded()) << L.Error();
  // The refusal must also leave the library uninitialised, or the first round below would get
  // GC_ERR_RESOURCE_IN_USE.
  EXPECT_EQ(L.GCInitLibEx(7), GC_ERR_INVALID_PARAMETER) << "unknown extension level";
  // Round 0 initialises with level 0 and round 1 with level 1. The second round also shows that
  // GCCloseLib makes a new initialisation possible.
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(L.GCInitLibEx(round), GC_ERR_SUCCESS);
    EXPECT_EQ(L.GCInitLib(), GC_ERR_RESOURCE_IN_USE);
    EXPECT_EQ(L.GCInitLibEx(1), GC_ERR_RESOURCE_IN_USE);
    TL_HANDLE tl = nullptr, again = nullptr;
    ASSERT_EQ(L.TLOpen(&tl), GC_ERR_SUCCESS);
    // Only one system handle can be open at a time; the first one stays valid and is closed next.
    EXPECT_EQ(L.TLOpen(&again), GC_ERR_RESOURCE_IN_USE);
    EXPECT_EQ(L.TLClose(tl), GC_ERR_SUCCESS);
    // The handle ends with the first close, so a repeated close is an error and not a silent
    // success.
    EXPECT_EQ(L.TLClose(tl), GC_ERR_INVALID_HANDLE);
    EXPECT_EQ(L.GCCloseLib(), GC_ERR_SUCCESS);
  }
}

TEST_F(SimUninitialised, ClosingTheLibraryInvalidatesEveryHandle) {
  ASSERT_EQ(L.GCInitLib(), GC_ERR_SUCCESS);
  TL_HANDLE tl = nullptr;
  IF_HANDLE iface = nullptr;
  DEV_HANDLE dev = nullptr;
  ASSERT_EQ(L.TLOpen(&tl), GC_ERR_SUCCESS);
  // The list is updated before an id from it is opened, as GenTL expects; the device list below
  // follows the same order.
  ASSERT_EQ(L.TLUpdateInterfaceList(tl, nullptr, 0), GC_ERR_SUCCESS);
  ASSERT_EQ(L.TLOpenInterface(tl, kGevInterface, &iface), GC_ERR_SUCCESS);
  ASSERT_EQ(L.IFUpdateDeviceList(iface, nullptr, 0), GC_ERR_SUCCESS);
  ASSERT_EQ(L.IFOpenDevice(iface, kGevCamera1, DEVICE_ACCESS_CONTROL, &dev), GC_ERR_SUCCESS);
  // Closed without closing the children first.
  ASSERT_EQ(L.GCCloseLib(), GC_ERR_SUCCESS);
  // Without this second initialisation the calls below would stop at GC_ERR_NOT_INITIALIZED and
  // say nothing about the old handles. The new session must not accept handles from the one
  // before.
  ASSERT_EQ(L.GCInitLib(), GC_ERR_SUCCESS);
  uint32_t n = 0;
  EXPECT_EQ(L.IFGetNumDevices(iface, &n), GC_ERR_INVALID_HANDLE);
  EXPECT_EQ(L.DevGetNumDataStreams(dev, &n), GC_ERR_INVALID_HANDLE);
  EXPECT_EQ(L.TLGetNumInterfaces(tl, &n), GC_ERR_INVALID_HANDLE);
  EXPECT_EQ(L.GCCloseLib(), GC_ERR_SUCCESS);
}

TEST_F(SimControl, FailNextCallsAndCallCounts) {
  // SetUp has already made calls on this library, so the counters start from zero here to make the
  // totals below exact.
  ASSERT_EQ(L.KSimResetCallCounts(), GC_ERR_SUCCESS);
  uint32_t n = 0;
  // Arms two failures: the next two calls return GC_ERR_IO and the third reaches the real
  // function.
  ASSERT_EQ(L.KSimFailNextCalls("TLGetNumInterfaces", 2, GC_ERR_IO), GC_ERR_SUCCESS);
  EXPECT_EQ(L.TLGetNumInterfaces(tl, &n), GC_ERR_IO);
  EXPECT_EQ(L.TLGetNumInterfaces(tl, &n), GC_ERR_IO);
  EXPECT_EQ(L.TLGetNumInterfaces(tl, &n), GC_ERR_SUCCESS);
  ASSERT_EQ(L.KSimFailNextCalls("TLGetNumInterfaces", 5, GC_ERR_TIMEOUT), GC_ERR_SUCCESS);
  // Arming again replaces what was armed before, so count 0 cancels all five pending failures.
  ASSERT_EQ(L.KSimFailNextCalls("TLGetNumInterfaces", 0, GC_ERR_TIMEOUT), GC_ERR_SUCCESS);
  EXPECT_EQ(L.TLGetNumInterfaces(tl, &n), GC_ERR_SUCCESS) << "count 0 disarms";
  uint64_t count = 0;
  ASSERT_EQ(L.KSimGetCallCount("TLGetNumInterfaces", &count), GC_ERR_SUCCESS);
  // Two calls failed with GC_ERR_IO, one succeeded after them and one succeeded after disarming: 2
  // + 1 + 1 = 4.
  EXPECT_EQ(count, 4u) << "failed calls count too";
  ASSERT_EQ(L.KSimGetCallCount("IFOpenDevice", &count), GC_ERR_SUCCESS);
  // A known function that was not called since the reset reports 0; an unknown name, tried further
  // down, is an error instead.
  EXPECT_EQ(count, 0u);
  ASSERT_EQ(L.KSimResetCallCounts(), GC_ERR_SUCCESS);
  ASSERT_EQ(L.KSimGetCallCount("TLGetNumInterfaces", &count), GC_ERR_SUCCESS);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(L.KSimGetCallCount("NoSuchFunction", &count), GC_ERR_INVALID_ID);
  EXPECT_EQ(L.KSimGetCallCount("TLOpen", nullptr), GC_ERR_INVALID_PARAMETER);
  EXPECT_EQ(L.KSimFailNextCalls("NoSuchFunction", 1, GC_ERR_IO), GC_ERR_INVALID_ID);
  EXPECT_EQ(L.KSimFailNextCalls(nullptr, 1, GC_ERR_IO), GC_ERR_INVALID_PARAMETER);
}

TEST_F(SimControl, ReportedCountsReplaceTheRealOnes) {
  // The second argument switches the replacement on (1) or off (0), and the third is the count to
  // report. It holds for the function by name, so it can be set before the interface below is even
  // opened.
  ASSERT_EQ(L.KSimSetReportedCount("TLGetNumInterfaces", 1, 0xFFFFFFFF), GC_ERR_SUCCESS);
  ASSERT_EQ(L.KSimSetReportedCount("IFGetNumDevices", 1, 0), GC_ERR_SUCCESS);
  uint32_t n = 0;
  EXPECT_EQ(L.TLGetNumInterfaces(tl, &n), GC_ERR_SUCCESS);
  EXPECT_EQ(n, 0xFFFFFFFFu);
  char id[64];
  size_t size = sizeof id;
  // The set-up has two interfaces, with indexes 0 and 1. Index 2 is thus the first one past the
  // end, although the reported count would allow it.
  EXPECT_EQ(L.TLGetInterfaceID(tl, 2, id, &size), GC_ERR_INVALID_INDEX) << "no ids behind the real ones";
  IF_HANDLE iface = OpenInterface(kGevInterface);
  EXPECT_EQ(L.IFGetNumDevices(iface, &n), GC_ERR_SUCCESS);
  EXPECT_EQ(n, 0u);
  // Switching off brings the real counts back; the 0 passed as count is not reported.
  ASSERT_EQ(L.KSimSetReportedCount("TLGetNumInterfaces", 0, 0), GC_ERR_SUCCESS);
  ASSERT_EQ(L.KSimSetReportedCount("IFGetNumDevices", 0, 0), GC_ERR_SUCCESS);
  EXPECT_EQ(L.TLGetNumInterfaces(tl, &n), GC_ERR_SUCCESS);
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(L.IFGetNumDevices(iface, &n), GC_ERR_SUCCESS);
  EXPECT_EQ(n, 2u);
  // TLOpen is a known function but reports no count, so it is refused just like an unknown name.
  EXPECT_EQ(L.KSimSetReportedCount("TLOpen", 1, 3), GC_ERR_INVALID_ID);
  EXPECT_EQ(L.KSimSetReportedCount("NoSuchFunction", 1, 3), GC_ERR_INVALID_ID);
  EXPECT_EQ(L.KSimSetReportedCount(nullptr, 1, 3), GC_ERR_INVALID_PARAMETER);
}

TEST_F(SimControl, UnknownIdsAndNullPointers) {
  // The id is a proper string that matches nothing, which must give GC_ERR_INVALID_ID. The table
  // after this one covers null arguments, which give GC_ERR_INVALID_PARAMETER.
  const std::pair<const char *, std::function<GC_ERROR()>> unknown[] = {
      {"KSimPlugCamera", [&] { return L.KSimPlugCamera("nope"); }},
      {"KSimUnplugCamera", [&] { return L.KSimUnplugCamera("nope"); }},
      {"KSimAddCamera", [&] { return L.KSimAddCamera("nope", "c", "m", "s"); }},
      {"KSimPlugInterface", [&] { return L.KSimPlugInterface("nope"); }},
      {"KSimUnplugInterface", [&] { return L.KSimUnplugInterface("nope"); }},
      {"KSimFireCameraEvent", [&] { return L.KSimFireCameraEvent("nope", 40000, 0, 0, nullptr, 0); }},
      {"KSimFireFeatureInvalidate", [&] { return L.KSimFireFeatureInvalidate("nope", 0, "Width"); }},
      {"KSimFireDiscovery", [&] { return L.KSimFireDiscovery("nope", 1, 1, "x"); }},
      {"KSimSetCameraTimeout", [&] { return L.KSimSetCameraTimeout("nope", 1); }},
      {"KSimSetCameraAccessStatus", [&] { return L.KSimSetCameraAccessStatus("nope", 1); }},
      {"KSimSetCameraFreeRunning", [&] { return L.KSimSetCameraFreeRunning("nope", 1); }},
      {"KSimInjectIncompleteFrames", [&] { return L.KSimInjectIncompleteFrames("nope", 1); }},
  };
  for (const auto &[name, call] : unknown)
    EXPECT_EQ(call(), GC_ERR_INVALID_ID) << name;
  uint8_t buffer[4];
  const std::pair<const char *, std::function<GC_ERROR()>> nulls[] = {
      {"KSimPlugCamera", [&] { return L.KSimPlugCamera(nullptr); }},
      {"KSimAddInterface", [&] { return L.KSimAddInterface(nullptr, "GEV"); }},
      {"KSimFireFeatureInvalidate", [&] { return L.KSimFireFeatureInvalidate(kGevCamera1, 0, nullptr); }},
      {"KSimGetPortRegister", [&] { return L.KSimGetPortRegister(KSIM_MODULE_CAMERA, kGevCamera1, 0, nullptr, 4); }},
      {"KSimGetPortRegister id", [&] { return L.KSimGetPortRegister(KSIM_MODULE_CAMERA, nullptr, 0, buffer, 4); }},
  };
  for (const auto &[name, call] : nulls)
    EXPECT_EQ(call(), GC_ERR_INVALID_PARAMETER) << name;
  EXPECT_EQ(L.KSimAddInterface(kGevInterface, "GEV"), GC_ERR_RESOURCE_IN_USE) << "ids stay unique";
}

TEST_F(SimControl, TimedOutAndUnpluggedCameras) {
  // Opened without a stream, since only the registers behind the remote port are used.
  cCamera cam = OpenCamera(kGevInterface, kGevCamera1, DEVICE_ACCESS_CONTROL, false);
  uint32_t value = 0;
  // While this is on, reads and writes time out but the device stays open: after switching it off,
  // the same port handle works again.
  ASSERT_EQ(L.KSimSetCameraTimeout(kGevCamera1, 1), GC_ERR_SUCCESS);
  EXPECT_EQ(Read32(cam.remote, sim::kRegWidth, value, true), GC_ERR_TIMEOUT);
  EXPECT_EQ(Write32(cam.remote, sim::kRegWidth, 320, true), GC_ERR_TIMEOUT);
  ASSERT_EQ(L.KSimSetCameraTimeout(kGevCamera1, 0), GC_ERR_SUCCESS);
  EXPECT_EQ(Read32(cam.remote, sim::kRegWidth, value, true), GC_ERR_SUCCESS);
  ASSERT_EQ(L.KSimUnplugCamera(kGevCamera1), GC_ERR_SUCCESS);
  // An unplugged camera answers with GC_ERR_IO. The port handle itself stays valid, so the error
  // is neither a time-out nor GC_ERR_INVALID_HANDLE.
  EXPECT_EQ(Read32(cam.remote, sim::kRegWidth, value, true), GC_ERR_IO);
  EXPECT_EQ(DeviceIds(cam.iface).size(), 2u) << "the list holds until the next update";
  ASSERT_EQ(L.IFUpdateDeviceList(cam.iface, nullptr, 0), GC_ERR_SUCCESS);
  EXPECT_EQ(DeviceIds(cam.iface), std::vector<std::string>{kGevCamera2});
  ASSERT_EQ(L.KSimPlugCamera(kGevCamera1), GC_ERR_SUCCESS);
  ASSERT_EQ(L.IFUpdateDeviceList(cam.iface, nullptr, 0), GC_ERR_SUCCESS);
  EXPECT_EQ(DeviceIds(cam.iface).size(), 2u);
}

TEST_F(SimControl, AccessStatusDecidesWhoMayOpen) {
  IF_HANDLE iface = OpenInterface(kGevInterface);
  // One case: the status given to the camera, the access asked for, and whether the open must
  // succeed.
  struct cRow {
    int32_t status;
    DEVICE_ACCESS_FLAGS flags;
    bool opens;
  };
  // Read-only status appears twice because the outcome depends on the pair: asking for control is
  // denied, asking for read-only access opens.
  const cRow rows[] = {
      {DEVICE_ACCESS_STATUS_BUSY, DEVICE_ACCESS_CONTROL, false},
      {DEVICE_ACCESS_STATUS_NOACCESS, DEVICE_ACCESS_READONLY, false},
      {DEVICE_ACCESS_STATUS_READONLY, DEVICE_ACCESS_CONTROL, false},
      {DEVICE_ACCESS_STATUS_READONLY, DEVICE_ACCESS_READONLY, true},
      {DEVICE_ACCESS_STATUS_READWRITE, DEVICE_ACCESS_EXCLUSIVE, true},
  };
  for (const cRow &row : rows) {
    SCOPED_TRACE(testing::Message() << row.status << " " << row.flags);
    ASSERT_EQ(L.KSimSetCameraAccessStatus(kGevCamera2, row.status), GC_ERR_SUCCESS);
    // No list update comes between setting the status and this query, so the new status must show
    // at once.
    EXPECT_EQ(QueryInfo([&](INFO_DATATYPE *t, void *b, size_t *s) {
                return L.IFGetDeviceInfo(iface, kGevCamera2, DEVICE_INFO_ACCESS_STATUS, t, b, s);
              }).As<int32_t>(),
              row.status);
    DEV_HANDLE dev = nullptr;
    const GC_ERROR status = L.IFOpenDevice(iface, kGevCamera2, row.flags, &dev);
    if (row.opens) {
      EXPECT_EQ(status, GC_ERR_SUCCESS);
      // The camera has to be closed again, because the next row opens the same one with another
      // status.
      EXPECT_EQ(L.DevClose(dev), GC_ERR_SUCCESS);
    } else {
      EXPECT_EQ(status, GC_ERR_ACCESS_DENIED);
    }
  }
}

// Unknown, null and closed handles on every kind of call.
TEST_F(SimControl, HandlesAreValidated) {
  cCamera cam = OpenCamera(kGevInterface, kGevCamera1);
  // A non-null value that no call handed out, so the refusal has to come from looking the handle
  // up; a mere null check would let it through.
  void *bogus = reinterpret_cast<void *>(0xDEAD0000);
  uint32_t n = 0;
  uint8_t buffer[64];
  size_t size = sizeof buffer;
  INFO_DATATYPE type = 0;
  BUFFER_HANDLE b = nullptr;
  // Each lambda takes the handle under test and passes usable values for the rest, so the handle
  // is the only reason to refuse. The results go to locals captured by reference, shared by all
  // rows.
  const std::pair<const char *, std::function<GC_ERROR(void *)>> calls[] = {
      {"TLGetNumInterfaces", [&](void *h) { return L.TLGetNumInterfaces(h, &n); }},
      {"TLGetInfo", [&](void *h) { return L.TLGetInfo(h, TL_INFO_ID, &type, buffer, &size); }},
      {"TLOpenInterface",
       [&](void *h) {
         IF_HANDLE i = nullptr;
         return L.TLOpenInterface(h, kGevInterface, &i);
       }},
      {"IFGetNumDevices", [&](void *h) { return L.IFGetNumDevices(h, &n); }},
      {"IFGetInfo", [&](void *h) { return L.IFGetInfo(h, INTERFACE_INFO_ID, &type, buffer, &size); }},
      {"IFOpenDevice",
       [&](void *h) {
         DEV_HANDLE d = nullptr;
         return L.IFOpenDevice(h, kGevCamera2, DEVICE_ACCESS_CONTROL, &d);
       }},
      {"DevGetNumDataStreams", [&](void *h) { return L.DevGetNumDataStreams(h, &n); }},
      {"DevGetPort",
       [&](void *h) {
         PORT_HANDLE p = nullptr;
         return L.DevGetPort(h, &p);
       }},
      {"DSGetInfo", [&](void *h) { return L.DSGetInfo(h, STREAM_INFO_ID, &type, buffer, &size); }},
      {"DSAnnounceBuffer", [&](void *h) { return L.DSAnnounceBuffer(h, buffer, sizeof buffer, nullptr, &b); }},
      {"DSStartAcquisition", [&](void *h) { return L.DSStartAcquisition(h, 0, GENTL_INFINITE); }},
      {"DSStopAcquisition", [&](void *h) { return L.DSStopAcquisition(h, 0); }},
      {"DSFlushQueue", [&](void *h) { return L.DSFlushQueue(h, ACQ_QUEUE_ALL_DISCARD); }},
      {"GCGetPortInfo", [&](void *h) { return L.GCGetPortInfo(h, PORT_INFO_ID, &type, buffer, &size); }},
      {"GCGetNumPortURLs", [&](void *h) { return L.GCGetNumPortURLs(h, &n); }},
      {"GCRegisterEvent",
       [&](void *h) {
         EVENT_HANDLE e = nullptr;
         return L.GCRegisterEvent(h, EVENT_ERROR, &e);
       }},
      {"EventGetData", [&](void *h) { return L.EventGetData(h, buffer, &size, 0); }},
      {"EventKill", [&](void *h) { return L.EventKill(h); }},
      {"UnionWait",
       [&](void *h) {
         EVENT_HANDLE e = nullptr;
         return L.UnionWait(h, &e, 0);
       }},
  };
  for (const auto &[name, call] : calls) {
    // Calls receive size by pointer and may change it, so it is restored before each one;
    // otherwise a row could depend on the row before it.
    size = sizeof buffer;
    EXPECT_EQ(call(bogus), GC_ERR_INVALID_HANDLE) << name << " with an unknown handle";
    size = sizeof buffer;
    EXPECT_EQ(call(nullptr), GC_ERR_INVALID_HANDLE) << name << " with a null handle";
  }
  // Handles of one kind are refused where another kind is needed.
  EXPECT_EQ(L.IFGetNumDevices(cam.dev, &n), GC_ERR_INVALID_HANDLE);
  // The handles here are real and open but of the wrong kind. The calls above show that handles
  // pass as plain void pointers, so the compiler does not catch such a mix-up and the producer
  // must.
  EXPECT_EQ(L.DevGetNumDataStreams(cam.ds, &n), GC_ERR_INVALID_HANDLE);
  EXPECT_EQ(L.DSStartAcquisition(cam.dev, 0, GENTL_INFINITE), GC_ERR_INVALID_HANDLE);
  // Here the stream is right and the device stands in the place of the buffer, so the second
  // handle is checked as well.
  EXPECT_EQ(L.DSQueueBuffer(cam.ds, cam.dev), GC_ERR_INVALID_HANDLE);
  // A closed device's handles are gone.
  DS_HANDLE ds = cam.ds;
  // CloseCamera gets the struct by reference and may change it, so both handles are copied first;
  // the old values are what must be refused afterwards.
  DEV_HANDLE dev = cam.dev;
  CloseCamera(cam);
  EXPECT_EQ(L.DSGetInfo(ds, STREAM_INFO_ID, &type, buffer, &size), GC_ERR_INVALID_HANDLE);
  EXPECT_EQ(L.DevGetNumDataStreams(dev, &n), GC_ERR_INVALID_HANDLE);
}

TEST_F(SimControl, NullPointersAndBadIndexes) {
  cCamera cam = OpenCamera(kGevInterface, kGevCamera1);
  IF_HANDLE iface = cam.iface;
  char id[8];
  size_t size = sizeof id;
  INFO_DATATYPE type = 0;
  // The rows that open something name the second camera and the U3V interface, because the first
  // camera and its interface are already open and could be refused for that reason instead.
  const std::pair<const char *, std::function<GC_ERROR()>> nulls[] = {
      {"TLOpen", [&] { return L.TLOpen(nullptr); }},
      {"TLGetNumInterfaces", [&] { return L.TLGetNumInterfaces(tl, nullptr); }},
      {"TLGetInterfaceID size", [&] { return L.TLGetInterfaceID(tl, 0, id, nullptr); }},
      {"TLOpenInterface id",
       [&] {
         IF_HANDLE i = nullptr;
         return L.TLOpenInterface(tl, nullptr, &i);
       }},
      {"TLOpenInterface out", [&] { return L.TLOpenInterface(tl, kU3vInterface, nullptr); }},
      {"TLGetInfo size", [&] { return L.TLGetInfo(tl, TL_INFO_ID, &type, id, nullptr); }},
      {"IFGetDeviceInfo id", [&] { return L.IFGetDeviceInfo(iface, nullptr, DEVICE_INFO_ID, &type, id, &size); }},
      {"IFOpenDevice out", [&] { return L.IFOpenDevice(iface, kGevCamera2, DEVICE_ACCESS_CONTROL, nullptr); }},
      {"DevGetPort", [&] { return L.DevGetPort(cam.dev, nullptr); }},
      {"DSAnnounceBuffer memory",
       [&] {
         BUFFER_HANDLE b = nullptr;
         return L.DSAnnounceBuffer(cam.ds, nullptr, 16, nullptr, &b);
       }},
      {"DSAnnounceBuffer out", [&] { return L.DSAnnounceBuffer(cam.ds, id, sizeof id, nullptr, nullptr); }},
      {"DSAllocAndAnnounceBuffer size 0",
       [&] {
         BUFFER_HANDLE b = nullptr;
         return L.DSAllocAndAnnounceBuffer(cam.ds, 0, nullptr, &b);
       }},
      {"DSGetBufferChunkData count", [&] { return L.DSGetBufferChunkData(cam.ds, nullptr, nullptr, nullptr); }},
      {"GCGetPortURL size", [&] { return L.GCGetPortURL(cam.remote, id, nullptr); }},
      {"EventGetDataInfo size",
       [&] { return L.EventGetDataInfo(nullptr, id, sizeof id, EVENT_DATA_ID, &type, id, nullptr); }},
  };
  for (const auto &[name, call] : nulls) {
    const GC_ERROR status = call();
    // Both errors count as a refusal, since a row may break two rules at once: the
    // EventGetDataInfo row has a null event handle as well as a null size, and the order of the
    // checks is left open.
    EXPECT_TRUE(status == GC_ERR_INVALID_PARAMETER || status == GC_ERR_INVALID_HANDLE) << name << ": " << status;
  }
  // The size is set anew before each call, so that a buffer size left by an earlier call cannot
  // cause a different error.
  size = sizeof id;
  // Index 99 lies far beyond the two interfaces, and equally beyond the two cameras in the next
  // check.
  EXPECT_EQ(L.TLGetInterfaceID(tl, 99, id, &size), GC_ERR_INVALID_INDEX);
  size = sizeof id;
  EXPECT_EQ(L.IFGetDeviceID(iface, 99, id, &size), GC_ERR_INVALID_INDEX);
  size = sizeof id;
  EXPECT_EQ(L.TLGetInterfaceInfo(tl, "nope", INTERFACE_INFO_ID, &type, id, &size), GC_ERR_INVALID_ID);
  size = sizeof id;
  EXPECT_EQ(L.IFGetDeviceInfo(iface, "nope", DEVICE_INFO_ID, &type, id, &size), GC_ERR_INVALID_ID);
  DEV_HANDLE dev = nullptr;
  EXPECT_EQ(L.IFOpenDevice(iface, "nope", DEVICE_ACCESS_CONTROL, &dev), GC_ERR_INVALID_ID);
  IF_HANDLE other = nullptr;
  EXPECT_EQ(L.TLOpenInterface(tl, "nope", &other), GC_ERR_INVALID_ID);
  size = sizeof id;
  // The handle and the buffers are fine and only the command is unknown, which has its own error,
  // GC_ERR_NOT_IMPLEMENTED.
  EXPECT_EQ(L.TLGetInfo(tl, TL_INFO_CMD(4242), &type, id, &size), GC_ERR_NOT_IMPLEMENTED);
}

} // namespace
} // namespace simtest
