// Raw memory and register access through the public API against the
// simulator: what the camera's memory holds compared with the simulator's
// own view, writes read back, the byte order of each transport, the upper
// halves of the caller's slots, read-only cameras, the time-out latch, and
// the argument and handle checks, and features that raw writes refresh.
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "LibraryTest.h"

namespace ktr_it {
namespace {

constexpr const char* kGigE = "SimCam-GEV-1";
constexpr const char* kUsb = "SimCam-U3V-1";
constexpr uint64_t kCurrentIp = 0x24;
constexpr uint64_t kPersistentIp = 0x64C;
constexpr uint64_t kUserName = 0xE8;  // 16 bytes
constexpr uint64_t kWidth = 0x20000;
constexpr uint64_t kHeight = 0x20004;
constexpr uint64_t kBlackLevel = 0x20068;
constexpr uint64_t kUserSetSelector = 0x200AC;
constexpr uint64_t kTriggerSelector = 0x20038;
constexpr uint64_t kTriggerMode = 0x2003C;  // one register per selector value, stride 4
// Fills the upper half of a 64-bit slot and leaves the lower half zero, so a register value can be
// ORed in: kUpper | 320 is 0xA5A5A5A500000140.
constexpr uint64_t kUpper = 0xA5A5A5A500000000ull;

// The count is a running total that setup also adds to, so tests take it before and after a step
// and compare the two. If the query fails, the test is marked failed but goes on with 0.
uint64_t CallCount(cSimLibrary& sim, const char* function) {
  uint64_t count = 0;
  EXPECT_EQ(sim.KSimGetCallCount(function, &count), GC_ERR_SUCCESS) << function;
  return count;
}

// The camera's register as the simulator holds it, in the byte order of its
// transport.
uint32_t SimRegister(cSimLibrary& sim, const char* camera, uint64_t address, bool bigEndian) {
  uint8_t bytes[4] = {};
  EXPECT_EQ(sim.KSimGetPortRegister(KSIM_MODULE_CAMERA, camera, address, bytes, sizeof bytes),
            GC_ERR_SUCCESS);
  // Each byte is widened before its shift, because a plain uint8_t would become a signed int and a
  // top byte of 0x80 or more would reach the sign bit. The bytes 00 00 01 40 give 320 when read as
  // big-endian, but 0x40010000 when read as little-endian.
  return bigEndian ? (uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 |
                      uint32_t{bytes[2]} << 8 | bytes[3])
                   : (uint32_t{bytes[3]} << 24 | uint32_t{bytes[2]} << 16 |
                      uint32_t{bytes[1]} << 8 | bytes[0]);
}

// The invalidation callbacks seen, per feature, with the value each read.
struct cCalls {
  std::mutex lock;
  std::map<std::string, std::vector<int64_t>> values;

  size_t Count(const std::string& name) {
    std::lock_guard<std::mutex> hold(lock);
    return values[name].size();
  }
  int64_t Last(const std::string& name) {
    std::lock_guard<std::mutex> hold(lock);
    return values[name].empty() ? -1 : values[name].back();
  }
};

void KTR_CALL ReadOnCallback(KtrHandle camera, const char* name, void* context) {
  int64_t value = -1;
  KtrFeatureIntGet(camera, name, &value);
  auto* calls = static_cast<cCalls*>(context);
  std::lock_guard<std::mutex> hold(calls->lock);
  calls->values[name].push_back(value);
}

// Starts the library for each test and closes whatever camera_ still holds at the end. A test that
// closes the camera itself must set camera_ back to null, or TearDown closes it a second time.
class RawAccessTest : public cLibraryTest {
 protected:
  void SetUp() override { StartOrFail(); }
  void TearDown() override {
    if (camera_) KtrCameraClose(camera_);
    // A test that stops early may leave the simulated time-out on, so it is cleared here for the
    // next one. The result is not checked, because ArgumentsHandlesAndModules gets here with the
    // library already shut down.
    Sim().KSimSetCameraTimeout(kGigE, 0);
    cLibraryTest::TearDown();
  }
  // A failed ASSERT only returns from this helper, not from the test. Callers therefore wrap it in
  // ASSERT_NO_FATAL_FAILURE, so they don't go on with a null camera_.
  void Open(const char* id, KtrAccessMode mode = KtrAccessControl) {
    ASSERT_EQ(KtrCameraOpen(id, mode, &camera_), KtrStatusOk);
  }
  KtrHandle camera_ = nullptr;
};

TEST_F(RawAccessTest, MemoryMatchesTheCameraAndWritesReadBack) {
  ASSERT_NO_FATAL_FAILURE(Open(kGigE));
  // The GigE Vision bootstrap registers, byte for byte.
  uint8_t bootstrap[0x100] = {};
  uint32_t done = 0;
  ASSERT_EQ(KtrMemoryRead(camera_, 0, sizeof bootstrap, bootstrap, &done), KtrStatusOk);
  EXPECT_EQ(done, sizeof bootstrap);
  uint8_t expected[0x100] = {};
  ASSERT_EQ(Sim().KSimGetPortRegister(KSIM_MODULE_CAMERA, kGigE, 0, expected, sizeof expected),
            GC_ERR_SUCCESS);
  EXPECT_EQ(std::memcmp(bootstrap, expected, sizeof bootstrap), 0);
  // Two buffers of zeros would also compare equal, so one register that must hold a value is
  // checked as well.
  EXPECT_NE(SimRegister(Sim(), kGigE, kCurrentIp, true), 0u);

  // Written and read back, through the library and through the simulator.
  const char name[16] = "raw-written";
  // The text has 11 characters and the array 16, so the rest is zero bytes. These are written too,
  // and they end the strings compared below.
  ASSERT_EQ(KtrMemoryWrite(camera_, kUserName, sizeof name, name, &done), KtrStatusOk);
  EXPECT_EQ(done, sizeof name);
  char back[16] = {};
  ASSERT_EQ(KtrMemoryRead(camera_, kUserName, sizeof back, back, &done), KtrStatusOk);
  EXPECT_STREQ(back, name);
  char seen[16] = {};
  ASSERT_EQ(Sim().KSimGetPortRegister(KSIM_MODULE_CAMERA, kGigE, kUserName, seen, sizeof seen),
            GC_ERR_SUCCESS);
  EXPECT_STREQ(seen, name);

  // The producer's refusal passes through; outputs stay as they were.
  done = 77;
  EXPECT_EQ(KtrMemoryWrite(camera_, kCurrentIp, 4, name, &done), KtrStatusAccessDenied);
  // 77 is neither 0 nor the 4 bytes asked for, so any count stored by the refused call would show.
  EXPECT_EQ(done, 77u);
  // A size of 0 goes to the producer as it is.
  const uint64_t reads = CallCount(Sim(), "GCReadPort");
  done = 77;
  EXPECT_EQ(KtrMemoryRead(camera_, 0, 0, bootstrap, &done), KtrStatusOk);
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(CallCount(Sim(), "GCReadPort"), reads + 1);
}

TEST_F(RawAccessTest, RegistersFillLowerHalvesAndLeaveTheCallersArrays) {
  ASSERT_NO_FATAL_FAILURE(Open(kGigE));
  ASSERT_EQ(KtrFeatureIntSet(camera_, "Width", 320), KtrStatusOk);
  ASSERT_EQ(KtrFeatureIntSet(camera_, "Height", 200), KtrStatusOk);
  const uint64_t addresses[2] = {kWidth, kHeight};
  // The lower halves start with values that differ from the expected ones. The first slot must go
  // from 0xA5A5A5A500001111 to 0xA5A5A5A500000140, which shows that only its lower 32 bits were
  // replaced.
  uint64_t data[2] = {kUpper | 0x1111, kUpper | 0x2222};
  uint32_t done = 0;
  ASSERT_EQ(KtrRegistersRead(camera_, 2, addresses, data, &done), KtrStatusOk);
  EXPECT_EQ(done, 2u);
  EXPECT_EQ(data[0], kUpper | 320);
  EXPECT_EQ(data[1], kUpper | 200);

  // Written in network order; the caller's slots are not changed.
  const uint64_t targets[2] = {kBlackLevel, kUserSetSelector};
  const uint64_t values[2] = {kUpper | 0x00000123, kUpper | 0x00000002};
  // Byte swapping done in the caller's own array would pass the register checks below, so the
  // slots are compared with a copy taken before the call.
  uint64_t copy[2];
  std::memcpy(copy, values, sizeof copy);
  ASSERT_EQ(KtrRegistersWrite(camera_, 2, targets, values, &done), KtrStatusOk);
  EXPECT_EQ(done, 2u);
  EXPECT_EQ(std::memcmp(copy, values, sizeof copy), 0);
  EXPECT_EQ(SimRegister(Sim(), kGigE, kBlackLevel, true), 0x123u);
  EXPECT_EQ(SimRegister(Sim(), kGigE, kUserSetSelector, true), 2u);
  // These slots start at zero, so with the upper halves left alone the whole 64-bit value equals
  // the register.
  uint64_t read[2] = {};
  ASSERT_EQ(KtrRegistersRead(camera_, 2, targets, read, &done), KtrStatusOk);
  EXPECT_EQ(read[0], 0x123u);
  EXPECT_EQ(read[1], 2u);

  // A batch the producer stops in passes its status on; outputs stay.
  const uint64_t partly[2] = {kWidth, 0xFFFFFFF0ull};
  done = 77;
  EXPECT_NE(KtrRegistersRead(camera_, 2, partly, data, &done), KtrStatusOk);
  EXPECT_EQ(done, 77u);

  // Nothing to do: no producer call.
  const uint64_t stacked = CallCount(Sim(), "GCReadPortStacked");
  done = 77;
  EXPECT_EQ(KtrRegistersRead(camera_, 0, addresses, data, &done), KtrStatusOk);
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(KtrRegistersWrite(camera_, 0, addresses, data, &done), KtrStatusOk);
  EXPECT_EQ(CallCount(Sim(), "GCReadPortStacked"), stacked);
}

// What a raw write changes, the features read afresh: the registers it
// overlaps (also in part, also at an address computed from a selector) and
// what depends on them, with their callbacks as after a feature write.
TEST_F(RawAccessTest, WritesRefreshTheFeaturesTheyOverlap) {
  ASSERT_NO_FATAL_FAILURE(Open(kGigE));
  cCalls calls;
  for (const char* name : {"Width", "PayloadSize", "Height"}) {
    ASSERT_EQ(KtrFeatureInvalidationRegister(camera_, name, &ReadOnCallback, &calls), KtrStatusOk);
  }
  ASSERT_EQ(KtrFeatureIntSet(camera_, "Width", 640), KtrStatusOk);
  ASSERT_EQ(KtrFeatureIntSet(camera_, "Height", 480), KtrStatusOk);
  ASSERT_TRUE(WaitUntil([&] { return calls.Count("Height") >= 1; }));
  int64_t width = 0, height = 0, payload = 0, perPixel = 0;
  ASSERT_EQ(KtrFeatureIntGet(camera_, "Width", &width), KtrStatusOk);
  ASSERT_EQ(KtrFeatureIntGet(camera_, "PayloadSize", &payload), KtrStatusOk);
  ASSERT_EQ(width, 640);
  perPixel = payload / (640 * 480);
  ASSERT_GT(perPixel, 0);
  const size_t widthCalls = calls.Count("Width");
  const size_t payloadCalls = calls.Count("PayloadSize");

  // A batch of registers.
  const uint64_t address = kWidth;
  const uint64_t value = 320;
  uint32_t done = 0;
  ASSERT_EQ(KtrRegistersWrite(camera_, 1, &address, &value, &done), KtrStatusOk);
  ASSERT_EQ(KtrFeatureIntGet(camera_, "Width", &width), KtrStatusOk);
  EXPECT_EQ(width, 320);
  ASSERT_EQ(KtrFeatureIntGet(camera_, "PayloadSize", &payload), KtrStatusOk);
  EXPECT_EQ(payload, 320 * 480 * perPixel);
  ASSERT_TRUE(WaitUntil([&] {
    return calls.Count("Width") > widthCalls && calls.Count("PayloadSize") > payloadCalls;
  }));
  EXPECT_EQ(calls.Last("Width"), 320);
  EXPECT_EQ(calls.Last("PayloadSize"), 320 * 480 * perPixel);

  // A block covering only the lower half of the (big-endian) register.
  const uint8_t lower[2] = {0x01, 0x90};
  ASSERT_EQ(KtrMemoryWrite(camera_, kWidth + 2, sizeof lower, lower, &done), KtrStatusOk);
  ASSERT_EQ(KtrFeatureIntGet(camera_, "Width", &width), KtrStatusOk);
  EXPECT_EQ(width, 400);
  ASSERT_EQ(KtrFeatureIntGet(camera_, "PayloadSize", &payload), KtrStatusOk);
  EXPECT_EQ(payload, 400 * 480 * perPixel);
  ASSERT_EQ(KtrFeatureIntGet(camera_, "Height", &height), KtrStatusOk);
  EXPECT_EQ(height, 480);

  // A register whose address follows a selector: the one selected now.
  ASSERT_EQ(KtrFeatureEnumSet(camera_, "TriggerSelector", "AcquisitionStart"), KtrStatusOk);
  ASSERT_EQ(KtrFeatureEnumSet(camera_, "TriggerMode", "Off"), KtrStatusOk);
  const uint64_t modeAddress = kTriggerMode + 4;
  const uint64_t on = 1;
  ASSERT_EQ(KtrRegistersWrite(camera_, 1, &modeAddress, &on, &done), KtrStatusOk);
  const char* mode = nullptr;
  ASSERT_EQ(KtrFeatureEnumGet(camera_, "TriggerMode", &mode), KtrStatusOk);
  EXPECT_STREQ(mode, "On");
  // And the selector itself, written around its feature.
  const uint64_t selector = kTriggerSelector;
  const uint64_t frameStart = 0;
  ASSERT_EQ(KtrRegistersWrite(camera_, 1, &selector, &frameStart, &done), KtrStatusOk);
  ASSERT_EQ(KtrFeatureEnumGet(camera_, "TriggerSelector", &mode), KtrStatusOk);
  EXPECT_STREQ(mode, "FrameStart");

  // The library's own IP configuration features show bootstrap registers.
  int64_t persistent = 0;
  ASSERT_EQ(KtrFeatureIntGet(camera_, "GevPersistentIPAddress", &persistent), KtrStatusOk);
  const uint64_t persistentAddress = kPersistentIp;
  const uint64_t ip = static_cast<uint64_t>(persistent) == 0xC0A80A0Bu ? 0xC0A80A0Cu : 0xC0A80A0Bu;
  ASSERT_EQ(KtrRegistersWrite(camera_, 1, &persistentAddress, &ip, &done), KtrStatusOk);
  ASSERT_EQ(KtrFeatureIntGet(camera_, "GevPersistentIPAddress", &persistent), KtrStatusOk);
  EXPECT_EQ(static_cast<uint64_t>(persistent), ip);
}

// Raw writes may be made from an invalidation callback: the callbacks such a
// write causes are queued behind the running one, nothing waits for them.
void KTR_CALL WriteHeightOnCallback(KtrHandle camera, const char*, void* context) {
  auto* status = static_cast<std::atomic<int>*>(context);
  if (status->load() != 1) return;
  const uint64_t address = kHeight;
  const uint64_t value = 200;
  uint32_t done = 0;
  status->store(KtrRegistersWrite(camera, 1, &address, &value, &done) == KtrStatusOk ? 2 : 3);
}

TEST_F(RawAccessTest, WritesFromACallbackRefreshToo) {
  ASSERT_NO_FATAL_FAILURE(Open(kGigE));
  ASSERT_EQ(KtrFeatureIntSet(camera_, "Height", 480), KtrStatusOk);
  int64_t height = 0;
  ASSERT_EQ(KtrFeatureIntGet(camera_, "Height", &height), KtrStatusOk);
  std::atomic<int> status{1};
  cCalls calls;
  ASSERT_EQ(KtrFeatureInvalidationRegister(camera_, "Width", &WriteHeightOnCallback, &status),
            KtrStatusOk);
  ASSERT_EQ(KtrFeatureInvalidationRegister(camera_, "Height", &ReadOnCallback, &calls),
            KtrStatusOk);
  ASSERT_EQ(KtrFeatureIntSet(camera_, "Width", 320), KtrStatusOk);
  ASSERT_TRUE(WaitUntil([&] { return status.load() != 1 && calls.Count("Height") > 0; }));
  EXPECT_EQ(status.load(), 2);
  EXPECT_EQ(calls.Last("Height"), 200);
  ASSERT_EQ(KtrFeatureIntGet(camera_, "Height", &height), KtrStatusOk);
  EXPECT_EQ(height, 200);
  // Unregistered before the status goes.
  EXPECT_EQ(KtrFeatureInvalidationUnregister(camera_, "Width", &WriteHeightOnCallback),
            KtrStatusOk);
  EXPECT_EQ(KtrFeatureInvalidationUnregister(camera_, "Height", &ReadOnCallback), KtrStatusOk);
}

TEST_F(RawAccessTest, UsbRegistersAreLittleEndian) {
  ASSERT_NO_FATAL_FAILURE(Open(kUsb));
  ASSERT_EQ(KtrFeatureIntSet(camera_, "Width", 320), KtrStatusOk);
  const uint64_t address = kWidth;
  uint64_t value = kUpper;
  uint32_t done = 0;
  ASSERT_EQ(KtrRegistersRead(camera_, 1, &address, &value, &done), KtrStatusOk);
  EXPECT_EQ(value, kUpper | 320);
  const uint64_t black = kBlackLevel;
  // Four different bytes make a wrong order visible: the camera must hold 04 03 02 01, and a
  // swapped write would read back as 0x04030201.
  const uint64_t written = 0x01020304;
  ASSERT_EQ(KtrRegistersWrite(camera_, 1, &black, &written, &done), KtrStatusOk);
  EXPECT_EQ(SimRegister(Sim(), kUsb, kBlackLevel, false), 0x01020304u);
}

TEST_F(RawAccessTest, ReadOnlyCamerasReadButNeverWrite) {
  ASSERT_NO_FATAL_FAILURE(Open(kGigE, KtrAccessReadOnly));
  uint8_t bytes[4] = {};
  uint32_t done = 0;
  EXPECT_EQ(KtrMemoryRead(camera_, kCurrentIp, sizeof bytes, bytes, &done), KtrStatusOk);
  // The status alone would not tell who refused, since the producer can deny access too. Unchanged
  // counts for both the plain and the stacked write show that the library refuses before it calls
  // the producer.
  const uint64_t writes = CallCount(Sim(), "GCWritePort");
  const uint64_t stacked = CallCount(Sim(), "GCWritePortStacked");
  EXPECT_EQ(KtrMemoryWrite(camera_, kUserName, sizeof bytes, bytes, &done), KtrStatusAccessDenied);
  const uint64_t address = kBlackLevel;
  const uint64_t value = 1;
  EXPECT_EQ(KtrRegistersWrite(camera_, 1, &address, &value, &done), KtrStatusAccessDenied);
  EXPECT_EQ(CallCount(Sim(), "GCWritePort"), writes);
  EXPECT_EQ(CallCount(Sim(), "GCWritePortStacked"), stacked);
}

TEST_F(RawAccessTest, ATimedOutCameraIsNotAskedAgain) {
  ASSERT_NO_FATAL_FAILURE(Open(kGigE));
  ASSERT_EQ(Sim().KSimSetCameraTimeout(kGigE, 1), GC_ERR_SUCCESS);
  const uint64_t address = kWidth;
  uint64_t value = 0;
  uint32_t done = 77;
  const uint64_t before = CallCount(Sim(), "GCReadPortStacked");
  EXPECT_EQ(KtrRegistersRead(camera_, 1, &address, &value, &done), KtrStatusTimedOut);
  // The first read does reach the producer, so the time-out comes from the camera and not from a
  // check made beforehand.
  EXPECT_EQ(CallCount(Sim(), "GCReadPortStacked"), before + 1);
  // Latched: the camera answers again, the library does not ask it.
  ASSERT_EQ(Sim().KSimSetCameraTimeout(kGigE, 0), GC_ERR_SUCCESS);
  // These counts are taken once the camera answers again. From here a time-out can only come from
  // the library's latch, and it must hold for reads, writes and plain memory access alike.
  const uint64_t reads = CallCount(Sim(), "GCReadPort");
  const uint64_t writes = CallCount(Sim(), "GCWritePortStacked");
  EXPECT_EQ(KtrRegistersRead(camera_, 1, &address, &value, &done), KtrStatusTimedOut);
  EXPECT_EQ(KtrRegistersWrite(camera_, 1, &address, &value, &done), KtrStatusTimedOut);
  uint8_t bytes[4];
  EXPECT_EQ(KtrMemoryRead(camera_, kWidth, sizeof bytes, bytes, &done), KtrStatusTimedOut);
  EXPECT_EQ(done, 77u);
  EXPECT_EQ(CallCount(Sim(), "GCReadPortStacked"), before + 1);
  EXPECT_EQ(CallCount(Sim(), "GCWritePortStacked"), writes);
  EXPECT_EQ(CallCount(Sim(), "GCReadPort"), reads);
}

TEST_F(RawAccessTest, ArgumentsHandlesAndModules) {
  ASSERT_NO_FATAL_FAILURE(Open(kGigE));
  uint8_t bytes[4] = {};
  uint64_t address = kWidth;
  uint64_t value = 0;
  uint32_t done = 0;
  const uint64_t before = CallCount(Sim(), "GCReadPortStacked");
  // Null pointers, before anything else.
  EXPECT_EQ(KtrMemoryRead(camera_, 0, 4, nullptr, &done), KtrStatusNullPointer);
  EXPECT_EQ(KtrMemoryRead(camera_, 0, 4, bytes, nullptr), KtrStatusNullPointer);
  EXPECT_EQ(KtrMemoryWrite(camera_, 0, 4, nullptr, &done), KtrStatusNullPointer);
  EXPECT_EQ(KtrMemoryWrite(camera_, 0, 4, bytes, nullptr), KtrStatusNullPointer);
  EXPECT_EQ(KtrRegistersRead(camera_, 1, nullptr, &value, &done), KtrStatusNullPointer);
  EXPECT_EQ(KtrRegistersRead(camera_, 1, &address, nullptr, &done), KtrStatusNullPointer);
  EXPECT_EQ(KtrRegistersRead(camera_, 1, &address, &value, nullptr), KtrStatusNullPointer);
  EXPECT_EQ(KtrRegistersWrite(camera_, 1, nullptr, &value, &done), KtrStatusNullPointer);
  EXPECT_EQ(KtrRegistersWrite(camera_, 1, &address, nullptr, &done), KtrStatusNullPointer);
  EXPECT_EQ(KtrRegistersWrite(camera_, 1, &address, &value, nullptr), KtrStatusNullPointer);
  EXPECT_EQ(CallCount(Sim(), "GCReadPortStacked"), before);

  // Handles naming nothing, and modules other than cameras.
  EXPECT_EQ(KtrMemoryRead(nullptr, 0, 4, bytes, &done), KtrStatusNotCamera);
  // An invented handle value gets the same answer as a null one. A real handle of another kind, as
  // with the interface below, gets KtrStatusAccessDenied instead.
  EXPECT_EQ(KtrRegistersRead(reinterpret_cast<KtrHandle>(9999), 1, &address, &value, &done),
            KtrStatusNotCamera);
  KtrHandle interface = nullptr;
  ASSERT_EQ(KtrInterfaceOpen("GEV-0", &interface), KtrStatusOk);
  EXPECT_EQ(KtrMemoryRead(interface, 0, 4, bytes, &done), KtrStatusAccessDenied);
  EXPECT_EQ(KtrMemoryWrite(KtrSystemHandle, 0, 4, bytes, &done), KtrStatusAccessDenied);
  EXPECT_EQ(KtrRegistersRead(interface, 1, &address, &value, &done), KtrStatusAccessDenied);
  EXPECT_EQ(KtrRegistersWrite(interface, 1, &address, &value, &done), KtrStatusAccessDenied);
  EXPECT_EQ(KtrInterfaceClose(interface), KtrStatusOk);

  // Closed camera; then the library shut down.
  ASSERT_EQ(KtrCameraClose(camera_), KtrStatusOk);
  EXPECT_EQ(KtrMemoryRead(camera_, 0, 4, bytes, &done), KtrStatusNotCamera);
  // The handle is already closed, so TearDown must not see it.
  camera_ = nullptr;
  KtrShutdown();
  // The interface handle is stale by now, which shows the order of the checks: a null pointer is
  // reported even after shutdown, and the missing start is reported before the handle is looked
  // at.
  EXPECT_EQ(KtrRegistersRead(interface, 1, &address, &value, nullptr), KtrStatusNullPointer);
  EXPECT_EQ(KtrRegistersRead(interface, 1, &address, &value, &done), KtrStatusNotStarted);
}

}  // namespace
}  // namespace ktr_it
