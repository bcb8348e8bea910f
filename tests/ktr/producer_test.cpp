// Loading, binding and unloading GenTL producers, over the simulator's build
// variants, and buffer information with and without the producer's
// info-and-revoke extension.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <ostream>
#include <string>

#include "SimSession.h"
#include "ktr/actors/cProducer.h"

namespace ktr_test {
namespace {

// One row of the loading table: a producer file and what Create must make of it. The fields after
// status are read only when status is kOk, because the test returns early for the other rows;
// those carry zeros there.
struct cLoadCase {
  const char* file;
  llk::Status status;
  // Only the minor version varies: the test expects major version 1 of each file that loads.
  uint32_t minor;
  bool parents;
  bool parts;
  bool initLibEx;
  bool chunkData;
  bool unions;
};
// GoogleTest finds this by argument-dependent lookup and prints the file name of a failing row
// instead of the bytes of the struct.
void PrintTo(const cLoadCase& c, std::ostream* os) { *os << c.file; }

class ProducerLoading : public ::testing::TestWithParam<cLoadCase> {};

// Runs once for each row. Create reports through two channels that have to agree: the status, and
// a reference that is empty unless the status is kOk.
TEST_P(ProducerLoading, BindsWhatTheFileExports) {
  const cLoadCase& c = GetParam();
  llk::ScopedPool pool;
  // No row expects 12345, so the comparison below holds only if Create writes the status, on
  // success as well.
  llk::Status status = 12345;
  llk::Ref<ktr::cProducer> producer =
      ktr::cProducer::Create(cSimLibrary::PathOf(c.file).c_str(), &status);
  ASSERT_EQ(status, c.status);
  // Without a producer there is nothing more to ask, and the calls below would go through an empty
  // reference.
  if (c.status != llk::kOk) {
    EXPECT_FALSE(producer);
    return;
  }
  ASSERT_TRUE(producer);
  EXPECT_STREQ(producer->ClassName(), "cProducer");
  EXPECT_EQ(producer->KindCode(), 0x20000001u);
  EXPECT_NE(producer->SystemHandle(), nullptr);
  EXPECT_EQ(producer->VersionMajor(), 1u);
  EXPECT_EQ(producer->VersionMinor(), c.minor);
  EXPECT_EQ(producer->ParentsAvailable(), c.parents);
  EXPECT_EQ(producer->PartsAvailable(), c.parts);
  EXPECT_EQ(producer->HasInitLibEx(), c.initLibEx);
  // An optional function that the file does not export leaves its pointer null, and loading still
  // succeeds. Callers have to test such a pointer before using it.
  EXPECT_EQ(producer->Fn().DSGetBufferChunkData != nullptr, c.chunkData);
  EXPECT_EQ(producer->Fn().UnionCreate != nullptr, c.unions);
  EXPECT_EQ(producer->Fn().UnionWait != nullptr, c.unions);
  EXPECT_NE(producer->Fn().GCReadPort, nullptr);
  EXPECT_NE(producer->Fn().EventCreate, nullptr);
  // The standard name of the part-count function is the one bound.
  EXPECT_EQ(producer->Fn().DSGetNumBufferParts != nullptr, c.parts);
}

// Most rows differ from the plain simulator in one feature. V13 offers neither parents nor parts,
// V14 parents but no parts. A library without DSGetInfo loads as a file but answers kNotFound,
// while a file that does not exist answers kRefused.
INSTANTIATE_TEST_SUITE_P(
    Variants, ProducerLoading,
    ::testing::Values(
        cLoadCase{"KeltraSim.cti", 0, 5, true, true, true, true, true},
        cLoadCase{"KeltraSim_NoChunkData.cti", 0, 5, true, true, true, false, true},
        cLoadCase{"KeltraSim_NoDSGetInfo.cti", llk::kNotFound, 0, false, false, false, false, false},
        cLoadCase{"KeltraSim_V13.cti", 0, 3, false, false, true, true, true},
        cLoadCase{"KeltraSim_V14.cti", 0, 4, true, false, true, true, true},
        cLoadCase{"KeltraSim_NoParents.cti", 0, 5, false, true, true, true, true},
        cLoadCase{"KeltraSim_NoInitLibEx.cti", 0, 5, true, true, false, true, true},
        cLoadCase{"KeltraSim_NoUnion.cti", 0, 5, true, true, true, true, false},
        cLoadCase{"NoSuchProducer.cti", llk::kRefused, 0, false, false, false, false, false}),
    [](const ::testing::TestParamInfo<cLoadCase>& info) {
      // GoogleTest allows only letters, digits and underscores in these names, so the extension is
      // cut: "KeltraSim_V13.cti" becomes "KeltraSim_V13".
      std::string name = info.param.file;
      name = name.substr(0, name.find('.'));
      return name;
    });

// A file with the right extension but other content is refused with a status, as is a null path.
// The status starts at 0, so the refusal has to be written by Create.
TEST(ProducerLoading, AFileThatIsNoLibraryIsRefused) {
  const std::string path = ::testing::TempDir() + "/NotALibrary.cti";
  std::ofstream(path) << "not a shared library";
  llk::ScopedPool pool;
  llk::Status status = 0;
  EXPECT_EQ(ktr::cProducer::Create(path.c_str(), &status), nullptr);
  EXPECT_EQ(status, llk::kRefused);
  EXPECT_EQ(ktr::cProducer::Create(nullptr, &status), nullptr);
  EXPECT_EQ(status, llk::kRefused);
}

// The simulator answers its control functions only while initialised, so an
// answer of GC_ERR_NOT_INITIALIZED shows that GCCloseLib ran.
TEST(ProducerUnloading, ClosesSystemAndLibrary) {
  const std::string path = cSimLibrary::PathOf("KeltraSim_V14.cti");
  cSimLibrary control(path);  // keeps the file loaded to look at it afterwards
  {
    // The inner block sets the order: the producer goes first, then the pool with what it still
    // holds, and only then is the control handle asked what happened.
    llk::ScopedPool pool;
    llk::Ref<ktr::cProducer> producer = ktr::cProducer::Create(path.c_str());
    ASSERT_TRUE(producer);
    uint64_t opened = 0;
    // The control handle and the producer share one loaded library, so its call counters include
    // the calls made by Create.
    ASSERT_EQ(control.KSimGetCallCount("TLOpen", &opened), GC_ERR_SUCCESS);
    EXPECT_EQ(opened, 1u);
  }
  uint64_t count = 0;
  EXPECT_EQ(control.KSimGetCallCount("TLClose", &count), GC_ERR_NOT_INITIALIZED);
}

// A library that does not export GCCloseLib can still be loaded, but releasing its producer makes
// no closing calls at all: TLClose is left out too, so its count stays 0.
TEST(ProducerUnloading, WithoutGCCloseLibNothingIsClosed) {
  const std::string path = cSimLibrary::PathOf("KeltraSim_NoCloseLib.cti");
  cSimLibrary control(path);
  {
    llk::ScopedPool pool;
    llk::Ref<ktr::cProducer> producer = ktr::cProducer::Create(path.c_str());
    ASSERT_TRUE(producer);
  }
  // Starts at a value the test does not expect, so the 0 below must come from the library.
  uint64_t count = 99;
  ASSERT_EQ(control.KSimGetCallCount("TLClose", &count), GC_ERR_SUCCESS);
  EXPECT_EQ(count, 0u);
  // The simulator is still initialised with its system open: unloading the
  // file (the control handle is the last one) resets it for later tests.
}

// Create cannot initialise a library that is in use and passes on the library's own error. On that
// failure path it must not close anything: the system handle and the initialisation belong to the
// other consumer.
TEST(ProducerUnloading, AProducerAnotherConsumerInitialisedIsLeftToIt) {
  const std::string path = cSimLibrary::PathOf("KeltraSim_V13.cti");
  cSimLibrary other(path);
  ASSERT_EQ(other.GCInitLib(), GC_ERR_SUCCESS);
  TL_HANDLE system = nullptr;
  ASSERT_EQ(other.TLOpen(&system), GC_ERR_SUCCESS);
  {
    llk::ScopedPool pool;
    llk::Status status = 0;
    EXPECT_EQ(ktr::cProducer::Create(path.c_str(), &status), nullptr);
    // GenTL error codes are negative, so the status is compared as a signed 32-bit number.
    EXPECT_EQ(static_cast<int32_t>(status), GC_ERR_RESOURCE_IN_USE);
  }
  uint64_t closes = 99, tlCloses = 99;
  ASSERT_EQ(other.KSimGetCallCount("GCCloseLib", &closes), GC_ERR_SUCCESS);
  ASSERT_EQ(other.KSimGetCallCount("TLClose", &tlCloses), GC_ERR_SUCCESS);
  EXPECT_EQ(closes, 0u);
  EXPECT_EQ(tlCloses, 0u);
  uint32_t interfaces = 0;
  // The other consumer's system still answers after the failed Create: its interface list can be
  // updated and counted.
  EXPECT_EQ(other.TLUpdateInterfaceList(system, nullptr, 100), GC_ERR_SUCCESS);
  EXPECT_EQ(other.TLGetNumInterfaces(system, &interfaces), GC_ERR_SUCCESS);
  EXPECT_GT(interfaces, 0u);
  // System before library, the reverse of opening. This ends the initialisation made by the test
  // itself.
  EXPECT_EQ(other.TLClose(system), GC_ERR_SUCCESS);
  EXPECT_EQ(other.GCCloseLib(), GC_ERR_SUCCESS);
}

// This variant has no extended initialiser, so Create goes through GCInitLib, the very call that
// is armed to fail.
TEST(ProducerUnloading, AFailingInitialiserIsReportedAsIs) {
  const std::string path = cSimLibrary::PathOf("KeltraSim_NoInitLibEx.cti");
  cSimLibrary control(path);
  // Arm the failure while initialised; the arming survives the close.
  ASSERT_EQ(control.GCInitLib(), GC_ERR_SUCCESS);
  // Armed for one call only: the first Create uses it up and the second one gets through.
  ASSERT_EQ(control.KSimFailNextCalls("GCInitLib", 1, GC_ERR_IO), GC_ERR_SUCCESS);
  ASSERT_EQ(control.GCCloseLib(), GC_ERR_SUCCESS);
  llk::ScopedPool pool;
  llk::Status status = 0;
  EXPECT_EQ(ktr::cProducer::Create(path.c_str(), &status), nullptr);
  EXPECT_EQ(static_cast<int32_t>(status), GC_ERR_IO);
  // The next attempt initialises normally.
  EXPECT_TRUE(ktr::cProducer::Create(path.c_str(), &status));
  // Success overwrites the GC_ERR_IO that the first attempt left in status.
  EXPECT_EQ(status, 0u);
}

// ---- buffer information ----

class BufferInfo : public ::testing::TestWithParam<const char*> {
 protected:
  // Announces one buffer, acquires one frame into it and waits for it.
  BUFFER_HANDLE Acquire(cSimSession& session, DS_HANDLE stream) {
    // An ASSERT would not compile here because the function returns a value, so the null stream is
    // reported with EXPECT and left by hand.
    EXPECT_NE(stream, nullptr);
    if (!stream) return nullptr;
    const ktr::cGenTLFunctions& fn = session.Fn();
    // The size goes in as the room available and is passed by pointer so that the call can change
    // it. That is why it is set again before EventGetData.
    size_t payload = 0, size = sizeof payload;
    INFO_DATATYPE type = 0;
    EXPECT_EQ(fn.DSGetInfo(stream, STREAM_INFO_PAYLOAD_SIZE, &type, &payload, &size), GC_ERR_SUCCESS);
    // The producer writes into this memory from the announcement until the buffer is revoked. It
    // must not be resized or freed in between, so it is a member and not a local.
    memory_.assign(payload, 0);
    BUFFER_HANDLE buffer = nullptr;
    // The fixture's address goes along as the user pointer; the record has to return it later as
    // record.userPointer.
    EXPECT_EQ(fn.DSAnnounceBuffer(stream, memory_.data(), memory_.size(), this, &buffer),
              GC_ERR_SUCCESS);
    EXPECT_EQ(fn.DSQueueBuffer(stream, buffer), GC_ERR_SUCCESS);
    // Registered before the acquisition starts, so that the event of the single frame cannot be
    // missed.
    EXPECT_EQ(fn.GCRegisterEvent(stream, EVENT_NEW_BUFFER, &event_), GC_ERR_SUCCESS);
    EXPECT_EQ(fn.DSStartAcquisition(stream, ACQ_START_FLAGS_DEFAULT, 1), GC_ERR_SUCCESS);
    EVENT_NEW_BUFFER_DATA data{};
    size = sizeof data;
    // Waits at most 5000 ms, so a frame that does not come fails the test instead of hanging it.
    EXPECT_EQ(fn.EventGetData(event_, &data, &size, 5000), GC_ERR_SUCCESS);
    EXPECT_EQ(data.BufferHandle, buffer);
    // Stopping and unregistering leave the buffer announced. Only in that state can a test show
    // that GetBufferInfoAndRevoke takes it away.
    fn.DSStopAcquisition(stream, ACQ_STOP_FLAGS_KILL);
    fn.GCUnregisterEvent(stream, EVENT_NEW_BUFFER);
    return buffer;
  }
  // The number of buffers the stream still knows. After a revoke of the single buffer it has to be
  // 0; it starts at 99 so that a failed query does not look like that.
  size_t Announced(cSimSession& session, DS_HANDLE stream) {
    size_t count = 99, size = sizeof count;
    INFO_DATATYPE type = 0;
    EXPECT_EQ(session.Fn().DSGetInfo(stream, STREAM_INFO_NUM_ANNOUNCED, &type, &count, &size),
              GC_ERR_SUCCESS);
    return count;
  }

  std::vector<uint8_t> memory_;
  EVENT_HANDLE event_ = nullptr;
};

// The same expectations hold with and without the extension, so a caller cannot tell which way the
// record was filled.
TEST_P(BufferInfo, FillsTheRecordAndRevokes) {
  // The session is a local and memory_ a member, so the session ends before the memory the
  // producer wrote to is freed.
  cSimSession session(GetParam());
  const auto camera = session.OpenCamera(kGevInterface, kGevCamera1, true);
  BUFFER_HANDLE buffer = Acquire(session, camera.stream);
  KELTRA_BUFFER_RECORD record{};
  ASSERT_TRUE(session.Producer()->GetBufferInfoAndRevoke(camera.stream, buffer, &record));
  EXPECT_EQ(record.status, 0);
  EXPECT_EQ(record.base, reinterpret_cast<uint64_t>(memory_.data()));
  EXPECT_EQ(record.userPointer, reinterpret_cast<uint64_t>(this));
  EXPECT_EQ(record.width, 640u);
  EXPECT_EQ(record.height, 480u);
  // One byte for each pixel: 640 * 480 = 307200 bytes.
  EXPECT_EQ(record.imageSize, 640u * 480u);
  const uint64_t needed = KELTRA_VALID_BASE | KELTRA_VALID_USER_PTR | KELTRA_VALID_WIDTH |
                          KELTRA_VALID_HEIGHT | KELTRA_VALID_FRAMEID | KELTRA_VALID_IMAGE_SIZE;
  // Only the needed bits are compared; the producer may mark further fields as valid.
  EXPECT_EQ(record.validMask & needed, needed);
  EXPECT_EQ(Announced(session, camera.stream), 0u);
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutExtension, BufferInfo,
                         ::testing::Values("KeltraSim.cti", "KeltraSim_NoInfoAndRevoke.cti"));

TEST_F(BufferInfo, WithoutTheRecordTheStandardInfosAreAssembledAndTheBufferStillRevoked) {
  // This is a TEST_F on a fixture with parameters, so the file is named here: GetParam has no
  // value in such a test.
  cSimSession session("KeltraSim_NoInfoAndRevoke.cti");
  const auto camera = session.OpenCamera(kGevInterface, kGevCamera2, true);
  BUFFER_HANDLE buffer = Acquire(session, camera.stream);
  // The first DSGetBufferInfo is the request for the whole record.
  ASSERT_EQ(session.Control().KSimFailNextCalls("DSGetBufferInfo", 1, GC_ERR_NOT_IMPLEMENTED),
            GC_ERR_SUCCESS);
  // Cleared first, so the values below can only come from the fields assembled one after another.
  KELTRA_BUFFER_RECORD record{};
  ASSERT_TRUE(session.Producer()->GetBufferInfoAndRevoke(camera.stream, buffer, &record));
  EXPECT_EQ(record.status, 0);
  EXPECT_EQ(record.width, 640u);
  EXPECT_EQ(record.height, 480u);
  EXPECT_EQ(record.base, reinterpret_cast<uint64_t>(memory_.data()));
  EXPECT_NE(record.validMask & KELTRA_VALID_WIDTH, 0u);
  EXPECT_EQ(Announced(session, camera.stream), 0u);
}

// When each single query fails there is nothing to deliver: the call answers false, with an empty
// mask and status -4. The revoke does not depend on the queries and still happens.
TEST_F(BufferInfo, AnAssembledRecordWithoutAnyFieldHasNoImage) {
  cSimSession session("KeltraSim_NoInfoAndRevoke.cti");
  const auto camera = session.OpenCamera(kGevInterface, kGevCamera2, true);
  BUFFER_HANDLE buffer = Acquire(session, camera.stream);
  // 1000 is far more than one record asks for, so no query gets through.
  ASSERT_EQ(session.Control().KSimFailNextCalls("DSGetBufferInfo", 1000, GC_ERR_NOT_AVAILABLE),
            GC_ERR_SUCCESS);
  KELTRA_BUFFER_RECORD record{};
  EXPECT_FALSE(session.Producer()->GetBufferInfoAndRevoke(camera.stream, buffer, &record));
  EXPECT_EQ(record.validMask, 0u);
  EXPECT_EQ(record.status, -4);
  // A count of 0 disarms the failures that are left over. Arming survives closing the library, so
  // they could otherwise reach a later session.
  ASSERT_EQ(session.Control().KSimFailNextCalls("DSGetBufferInfo", 0, 0), GC_ERR_SUCCESS);
  // Revoked all the same: the caller's memory is no longer the producer's.
  EXPECT_EQ(Announced(session, camera.stream), 0u);
}

}  // namespace
}  // namespace ktr_test
