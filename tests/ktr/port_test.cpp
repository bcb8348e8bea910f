// Ports on the simulator's modules: register access, the time-out latch,
// stacked access in each camera's byte order, descriptions behind every URL
// form the simulator offers, and the ports served by the library's own
// objects.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "SimSession.h"
#include "ktr/ProductStatus.h"
#include "ktr/devices/cDelegatingPorts.h"
#include "ktr/devices/cDirectPort.h"
#include "sim/SimCameraRegisters.h"

namespace ktr_test {
namespace {

// A port on one camera's remote device.
struct cCameraPort {
  // Members are initialised in the order they are declared, not the order listed here: the camera
  // is opened through the session, and the port needs both. The final false asks for a port that
  // can be written.
  cCameraPort(const char* interfaceId, const char* cameraId)
      : camera(session.OpenCamera(interfaceId, cameraId)),
        port(ktr::cDirectPort::Create(session.Producer(), camera.remote, false)) {}
  // Must stay the first member. It is then built before the camera and port that use it, and
  // destroyed after them.
  cSimSession session;
  cSimSession::cCamera camera;
  llk::Ref<ktr::cDirectPort> port;
};

// Reads the simulator's running count of calls to one producer function, which lets a test prove
// that a request never got that far. If the query fails, the test is marked failed but goes on
// with 0.
uint64_t Calls(cSimSession& session, const char* function) {
  uint64_t count = 0;
  EXPECT_EQ(session.Control().KSimGetCallCount(function, &count), GC_ERR_SUCCESS);
  return count;
}

TEST(DirectPort, ReadsAndWritesTheCameraRegisters) {
  cCameraPort rig(kGevInterface, kGevCamera1);
  cSimSession& session = rig.session;
  // Borrowed: the rig holds the reference, so this pointer is good for as long as the rig lives.
  ktr::cDirectPort* port = rig.port;
  ASSERT_TRUE(port);
  EXPECT_TRUE(port->IsWritable());
  // 0x0320 is 3 * 256 + 32 = 800. Plain Write and Read carry raw bytes, so the test has to lay
  // them out in this camera's order itself.
  const uint8_t width[4] = {0, 0, 0x03, 0x20};  // 800, big-endian
  uint64_t done = 0;
  ASSERT_EQ(port->Write(sim::kRegWidth, 4, width, &done), 0u);
  EXPECT_EQ(done, 4u);
  uint8_t back[4] = {};
  ASSERT_EQ(port->Read(sim::kRegWidth, 4, back, &done), 0u);
  EXPECT_EQ(done, 4u);
  EXPECT_EQ(std::memcmp(back, width, 4), 0);
  // The producer's own status comes back unchanged.
  EXPECT_EQ(port->Read(0xFFFFFF00, 4, back, nullptr), ktr::FromSigned(GC_ERR_INVALID_ADDRESS));
  // Only a time-out may set the latch. The invalid address just above is an ordinary error and
  // must leave the port usable.
  EXPECT_FALSE(port->TimedOut());
  // A second port on the same remote handle. Being read-only belongs to the port object, so the
  // first port can still write.
  llk::Ref<ktr::cDirectPort> readOnly = ktr::cDirectPort::Create(session.Producer(), rig.camera.remote, true);
  EXPECT_FALSE(readOnly->IsWritable());
  // Its writes stop before the producer.
  const uint64_t writes = Calls(session, "GCWritePort");
  // Both counts are taken as a baseline, because this test has already written through the first
  // port and a comparison with zero would not hold.
  const uint64_t stacked = Calls(session, "GCWritePortStacked");
  EXPECT_EQ(readOnly->Write(sim::kRegWidth, 4, width, &done), ktr::FromSigned(GC_ERR_ACCESS_DENIED));
  const uint64_t address = sim::kRegWidth;
  const uint64_t value = 800;
  // Starts at 9 so that the 0 expected below proves the refused call stored a count and did not
  // merely leave the variable alone.
  uint32_t completed = 9;
  EXPECT_EQ(readOnly->WriteStacked(&address, &value, 1, &completed),
            ktr::FromSigned(GC_ERR_ACCESS_DENIED));
  EXPECT_EQ(completed, 0u);
  EXPECT_EQ(Calls(session, "GCWritePort"), writes);
  EXPECT_EQ(Calls(session, "GCWritePortStacked"), stacked);
  // Refusing writes must not affect reads, which still reach the camera through this port.
  EXPECT_EQ(readOnly->Read(sim::kRegWidth, 4, back, &done), 0u);
}

TEST(DirectPort, OnceTimedOutItAnswersTimeOutWithoutAskingTheProducer) {
  cCameraPort rig(kGevInterface, kGevCamera1);
  cSimSession& session = rig.session;
  ktr::cDirectPort* port = rig.port;
  uint8_t bytes[4] = {};
  // From here the camera stops answering. The first Read has to go to the producer to find that
  // out, and its time-out sets the latch.
  ASSERT_EQ(session.Control().KSimSetCameraTimeout(kGevCamera1, 1), GC_ERR_SUCCESS);
  EXPECT_EQ(port->Read(sim::kRegWidth, 4, bytes, nullptr), ktr::kGenTLTimeout);
  EXPECT_TRUE(port->TimedOut());
  // The camera answers again, but the port stays latched.
  ASSERT_EQ(session.Control().KSimSetCameraTimeout(kGevCamera1, 0), GC_ERR_SUCCESS);
  // Reset after the Read that timed out, so the zero counts below cover just the calls made while
  // the port is latched.
  ASSERT_EQ(session.Control().KSimResetCallCounts(), GC_ERR_SUCCESS);
  EXPECT_EQ(port->Write(sim::kRegWidth, 4, bytes, nullptr), ktr::kGenTLTimeout);
  EXPECT_EQ(port->Read(sim::kRegWidth, 4, bytes, nullptr), ktr::kGenTLTimeout);
  const uint64_t address = sim::kRegWidth;
  uint64_t value = 0;
  // A nonzero start again: a latched stacked read must report 0 completed entries itself, since no
  // producer call fills the count in.
  uint32_t completed = 9;
  EXPECT_EQ(port->ReadStacked(&address, &value, 1, &completed), ktr::kGenTLTimeout);
  EXPECT_EQ(completed, 0u);
  EXPECT_EQ(Calls(session, "GCReadPort"), 0u);
  EXPECT_EQ(Calls(session, "GCWritePort"), 0u);
  EXPECT_EQ(Calls(session, "GCReadPortStacked"), 0u);
  // A fresh port on the same camera reaches it again.
  llk::Ref<ktr::cDirectPort> fresh = ktr::cDirectPort::Create(session.Producer(), rig.camera.remote, false);
  // Success here shows the latch is kept in each port object, not per camera or session.
  // Recovering from a time-out therefore means creating a new port.
  EXPECT_EQ(fresh->Read(sim::kRegWidth, 4, bytes, nullptr), 0u);
}

// Stacked and plain access share one latch: a stacked write sets it, and a plain read then meets
// it even though the camera answers again.
TEST(DirectPort, AStackedTimeOutLatchesToo) {
  cCameraPort rig(kU3vInterface, kU3vCamera);
  cSimSession& session = rig.session;
  ktr::cDirectPort* port = rig.port;
  ASSERT_EQ(session.Control().KSimSetCameraTimeout(kU3vCamera, 1), GC_ERR_SUCCESS);
  const uint64_t address = sim::kRegWidth;
  const uint64_t value = 640;
  EXPECT_EQ(port->WriteStacked(&address, &value, 1, nullptr), ktr::kGenTLTimeout);
  ASSERT_EQ(session.Control().KSimSetCameraTimeout(kU3vCamera, 0), GC_ERR_SUCCESS);
  uint8_t bytes[4];
  EXPECT_EQ(port->Read(sim::kRegWidth, 4, bytes, nullptr), ktr::kGenTLTimeout);
}

// The registers' byte order on the wire is the camera's: big-endian on the
// GigE Vision camera, little-endian on the USB3 Vision one.
struct cOrderCase {
  const char* interfaceId;
  const char* cameraId;
  // Selects the raw bytes expected after a stacked write, and also names the test case.
  bool bigEndian;
};

class StackedAccess : public ::testing::TestWithParam<cOrderCase> {};

// Stacked access takes and returns numbers in 64-bit slots, while the registers are 4 bytes wide.
// The port has to convert between the two for each camera's byte order, using just the low half of
// a slot.
TEST_P(StackedAccess, FollowsThePortsByteOrderAndLeavesTheCallersSlotsAlone) {
  const cOrderCase& c = GetParam();
  cCameraPort rig(c.interfaceId, c.cameraId);
  ktr::cDirectPort* port = rig.port;

  const uint64_t addresses[2] = {sim::kRegWidth, sim::kRegHeight};
  // The high halves hold junk on purpose. Only 0x320 (800) and 0x258 (600) may reach the
  // registers; a port that took the wrong half or swapped all 8 bytes would write part of the
  // junk.
  const uint64_t values[2] = {0xAAAAAAAA00000320ull, 0xBBBBBBBB00000258ull};  // 800 x 600
  uint32_t completed = 0;
  ASSERT_EQ(port->WriteStacked(addresses, values, 2, &completed), 0u);
  EXPECT_EQ(completed, 2u);
  // Written from a private copy: the caller's array is as it was.
  EXPECT_EQ(values[0], 0xAAAAAAAA00000320ull);
  // Plain Read does no conversion, so it shows the bytes as the camera stores them: 00 00 03 20 or
  // 20 03 00 00 for the same 800.
  uint8_t raw[4] = {};
  ASSERT_EQ(port->Read(sim::kRegWidth, 4, raw, nullptr), 0u);
  const uint8_t big[4] = {0, 0, 0x03, 0x20}, little[4] = {0x20, 0x03, 0, 0};
  EXPECT_EQ(std::memcmp(raw, c.bigEndian ? big : little, 4), 0);

  // Each slot starts with a known pattern so both halves can be checked. The low 32 bits are
  // replaced by the register's value and the high 32 bits stay, turning 0x1111111122222222 into
  // 0x1111111100000320.
  uint64_t read[2] = {0x1111111122222222ull, 0x3333333344444444ull};
  ASSERT_EQ(port->ReadStacked(addresses, read, 2, &completed), 0u);
  EXPECT_EQ(completed, 2u);
  EXPECT_EQ(read[0], 0x1111111100000320ull);
  EXPECT_EQ(read[1], 0x3333333300000258ull);
}

TEST_P(StackedAccess, ReportsTheEntriesTheProducerCompleted) {
  const cOrderCase& c = GetParam();
  cCameraPort rig(c.interfaceId, c.cameraId);
  ktr::cDirectPort* port = rig.port;
  // More entries than fit the port's stack room; the 21st has no register.
  uint64_t addresses[24], values[24];
  for (uint32_t i = 0; i < 24; ++i) {
    addresses[i] = sim::kRegWidth;
    // 7 differs from the width that is read, so a slot still holding 7 was not filled.
    values[i] = 7;
  }
  addresses[20] = 0xFFFFFF00;
  uint32_t completed = 0;
  EXPECT_EQ(port->ReadStacked(addresses, values, 24, &completed),
            ktr::FromSigned(GC_ERR_INVALID_ADDRESS));
  // Entries 0 to 19 come before the bad one at index 20, hence 20. The count must be right even
  // though the call as a whole returns an error.
  EXPECT_EQ(completed, 20u);
  // 640 is the width either camera reports in a new session, as nothing has written to it here.
  // The last good entry must be delivered despite the failure after it.
  EXPECT_EQ(values[19], 640u);
  EXPECT_EQ(values[20], 7u);  // not completed: untouched
  EXPECT_EQ(values[23], 7u);
}

// The case name comes from the byte order alone. Names must be unique within a suite, so a second
// camera with the same order would need a different naming scheme.
INSTANTIATE_TEST_SUITE_P(Cameras, StackedAccess,
                         ::testing::Values(cOrderCase{kGevInterface, kGevCamera1, true},
                                           cOrderCase{kU3vInterface, kU3vCamera, false}),
                         [](const auto& info) { return info.param.bigEndian ? "GigEVision" : "USB3Vision"; });

// Every URL form the simulator offers, read the way the bridge reads it:
// size and kind first, then the bytes into a buffer of that size.
struct cDescriptionCase {
  // Becomes the test name's suffix, so it must be unique and made of characters GoogleTest accepts
  // in names.
  const char* what;
  const char* interfaceId;  // null: the system module
  const char* cameraId;     // null: the interface
  bool remote;              // the camera's own description, else its device module's
  bool zipped;
};

class PortDescription : public ::testing::TestWithParam<cDescriptionCase> {};

TEST_P(PortDescription, ReportsSizeAndKindThenReadsAtMostTheCapacity) {
  const cDescriptionCase& c = GetParam();
  cSimSession session;
  // The system module is the default, replaced below when the case names an interface or a camera.
  // A camera case must name its interface as well.
  PORT_HANDLE handle = session.Producer()->SystemHandle();
  if (c.interfaceId && !c.cameraId) handle = session.OpenInterface(c.interfaceId);
  if (c.cameraId) {
    // This local ends with the block while the handle taken from it is used until the end of the
    // test.
    const auto camera = session.OpenCamera(c.interfaceId, c.cameraId);
    handle = c.remote ? camera.remote : camera.device;
  }
  ASSERT_NE(handle, nullptr);
  llk::ScopedPool pool;
  llk::Ref<ktr::cDirectPort> port = ktr::cDirectPort::Create(session.Producer(), handle, false);
  uint64_t size = 0;
  // Starts as the opposite of the expected answer, so the check passes only if the call really
  // sets it.
  bool zipped = !c.zipped;
  ASSERT_EQ(port->ReadDescription(nullptr, &size, &zipped), 0u);
  EXPECT_EQ(zipped, c.zipped);
  ASSERT_GT(size, 100u);
  // The 8 extra bytes are a guard zone: a write past the stated capacity would replace the '#' at
  // index size.
  std::vector<char> buffer(size + 8, '#');
  // Goes in as the buffer's capacity and comes back as the number of bytes read, which may be
  // smaller than the size first reported.
  uint64_t read = size;
  ASSERT_EQ(port->ReadDescription(buffer.data(), &read, &zipped), 0u);
  ASSERT_GT(read, 0u);
  EXPECT_LE(read, size);
  EXPECT_EQ(buffer[size], '#');  // nothing beyond the capacity given
  if (c.zipped) {
    // These four bytes open a ZIP archive's first entry, so the data arrives still packed and the
    // caller has to unpack it.
    EXPECT_EQ(std::memcmp(buffer.data(), "PK\x03\x04", 4), 0);
  } else {
    // The string is built with an explicit length because nothing promises a terminating zero
    // after the text.
    EXPECT_NE(std::string(buffer.data(), read).find("<RegisterDescription"), std::string::npos);
  }
  // A smaller capacity reads no more than it.
  read = 16;
  // The first read left text here, so the marks are laid again; otherwise index 16 could not show
  // whether the short read went too far.
  std::fill(buffer.begin(), buffer.end(), '#');
  ASSERT_EQ(port->ReadDescription(buffer.data(), &read, &zipped), 0u);
  EXPECT_EQ(read, 16u);
  EXPECT_EQ(buffer[16], '#');
}

INSTANTIATE_TEST_SUITE_P(
    SimulatorModules, PortDescription,
    ::testing::Values(cDescriptionCase{"SystemLocalPlain", nullptr, nullptr, false, false},
                      cDescriptionCase{"InterfaceLocalZip", kGevInterface, nullptr, false, true},
                      cDescriptionCase{"InterfaceLocalPlain", kU3vInterface, nullptr, false, false},
                      cDescriptionCase{"DeviceFile", kGevInterface, kGevCamera1, false, false},
                      cDescriptionCase{"CameraLocalZip", kGevInterface, kGevCamera1, true, true},
                      cDescriptionCase{"CameraLocalPlain", kGevInterface, kGevCamera2, true, false},
                      cDescriptionCase{"CameraFile", kU3vInterface, kU3vCamera, true, false}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(PortDescription, AURLThatCannotBeFetchedIsRefused) {
  cSimSession session;
  llk::ScopedPool pool;
  llk::Ref<ktr::cDirectPort> port =
      ktr::cDirectPort::Create(session.Producer(), session.Producer()->SystemHandle(), false);
  ASSERT_EQ(session.Control().KSimFailNextCalls("GCGetPortURL", 1, GC_ERR_NOT_AVAILABLE), GC_ERR_SUCCESS);
  // Starts nonzero to show that a refusal clears the size, so a caller cannot allocate from a
  // stale value.
  uint64_t size = 5;
  bool zipped = false;
  EXPECT_EQ(port->ReadDescription(nullptr, &size, &zipped), llk::kRejected);
  EXPECT_EQ(size, 0u);
  // The size answers, the URL itself does not: nothing to read.
  ASSERT_EQ(session.Control().KSimFailNextCalls("GCGetPortURL", 0, 0), GC_ERR_SUCCESS);
  // With no failure armed, the same port gives a size again: unlike a time-out, a refused
  // description does not latch.
  uint64_t first = 0;
  ASSERT_EQ(port->ReadDescription(nullptr, &first, &zipped), 0u);
  ASSERT_GT(first, 0u);
}

// ---- ports served by the library's objects ----

class cRegisters final : public ktr::pPortDelegate {
 public:
  llk::Status Read(uint32_t portId, uint64_t address, uint64_t length, void* buffer,
                   uint64_t* done) override {
    // Stored before the range check, so even a refused read shows which port asked.
    lastId = portId;
    // 9 is an arbitrary status the test can recognise. Reading 2 bytes at address 7 would end at
    // 9, past the 8 available, and is refused with the buffer and count untouched.
    if (address + length > sizeof bytes) return 9;
    std::memcpy(buffer, bytes + address, length);
    if (done) *done = length;
    return 0;
  }
  // 99 matches neither id used below, so a delegate that was never called is noticed.
  uint32_t lastId = 99;
  // Each byte is its address plus one, so a result tells where it was read from: address 2 gives
  // 3.
  uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
};

TEST(DelegatingPorts, ForwardWithTheirIdAndAnswerEightForWhatIsNotServed) {
  llk::ScopedPool pool;
  cRegisters registers;
  // The delegate is passed as a plain pointer to a local. It is declared before both ports, so it
  // outlives them.
  llk::Ref<ktr::cPseudoPort> pseudo = ktr::cPseudoPort::Create(0, &registers);
  llk::Ref<ktr::cChunkPort> chunk = ktr::cChunkPort::Create(3, &registers);
  ASSERT_TRUE(pseudo && chunk);
  EXPECT_STREQ(pseudo->ClassName(), "cPseudoPort");
  EXPECT_STREQ(chunk->ClassName(), "cChunkPort");
  uint8_t out[2] = {};
  uint64_t done = 0;
  ASSERT_EQ(chunk->Read(2, 2, out, &done), 0u);
  EXPECT_EQ(registers.lastId, 3u);
  EXPECT_EQ(out[0], 3);
  EXPECT_EQ(done, 2u);
  // The delegate's own status must pass through unchanged, and a null count pointer is allowed.
  EXPECT_EQ(pseudo->Read(7, 2, out, nullptr), 9u);
  EXPECT_EQ(registers.lastId, 0u);
  // The delegate here implements nothing but Read, so writes and descriptions get the
  // not-supported status.
  EXPECT_EQ(pseudo->Write(0, 2, out, nullptr), llk::kNotSupported);
  uint64_t size = 0;
  bool zipped = false;
  EXPECT_EQ(chunk->ReadDescription(nullptr, &size, &zipped), llk::kNotSupported);
  // A port without a delegate could serve nothing, so creation yields null and callers must check
  // for it.
  EXPECT_EQ(ktr::cPseudoPort::Create(0, nullptr), nullptr);
}

}  // namespace
}  // namespace ktr_test
