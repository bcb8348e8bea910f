// Streaming: buffer handling, delivery order and content, buffer infos and
// the 176-byte record, chunk data, flushes, start and stop.
#include <thread>

#include "SimTest.h"
#include "sim/SimCameraRegisters.h"

namespace simtest {
namespace {

// Runs the data stream of a simulated GEV camera through the library calls in L and checks which
// buffers come back, in which order and with which contents. The fixture opens the camera and
// switches it to free running. A typical test sets camera registers, builds a cStreamRig on the
// stream, announces and queues buffers, starts, and takes filled buffers with Next. Registers that
// change the frame size have to be written before buffers are announced, because the rig sizes its
// buffers from the payload unless a test gives a size. The flush and bookkeeping tests move
// buffers between queues without starting.
class SimStream : public SimTest {
protected:
  void SetUp() override {
    SimTest::SetUp();
    // A fatal assertion inside the base SetUp only returns from that function, so the failure has
    // to be tested here before the camera is opened.
    if (HasFatalFailure())
      return;
    cam = OpenCamera(kGevInterface, kGevCamera1);
    ASSERT_NE(cam.ds, nullptr);
    // The two tests that depend on a frame rate switch free running off again before they set the
    // rate.
    ASSERT_EQ(L.KSimSetCameraFreeRunning(kGevCamera1, 1), GC_ERR_SUCCESS);
  }
  // Call this before announcing: at one byte per pixel, 64 x 32 gives a payload of 2048 bytes, and
  // buffers announced without a size get that length.
  void SetSize(uint32_t width, uint32_t height) {
    ASSERT_EQ(Write32(cam.remote, sim::kRegWidth, width, true), GC_ERR_SUCCESS);
    ASSERT_EQ(Write32(cam.remote, sim::kRegHeight, height, true), GC_ERR_SUCCESS);
  }
  // Bytes of the test pattern: the frame id in the first 8 bytes, then (i + id) mod 256.
  static testing::AssertionResult HasPattern(const uint8_t *data, size_t size, uint64_t frameId) {
    // The id is copied out in the machine's own byte order, without needing an aligned pointer. At
    // least 8 bytes must be readable at data, whatever size says.
    uint64_t id = 0;
    std::memcpy(&id, data, 8);
    if (id != frameId)
      return testing::AssertionFailure() << "frame id " << id << " in the pattern, " << frameId << " expected";
    // Starts behind the id. The cast wraps the sum: with frame id 250, byte 8 must be 258 mod 256
    // = 2.
    for (size_t i = 8; i < size; ++i)
      if (data[i] != uint8_t(i + frameId))
        return testing::AssertionFailure() << "byte " << i << " is " << int(data[i]);
    return testing::AssertionSuccess();
  }
  cCamera cam;
};

TEST_F(SimStream, FramesComeInQueueOrderWithTheirPattern) {
  SetSize(64, 32);
  cStreamRig rig(L, cam.ds);
  ASSERT_EQ(rig.PayloadSize(), 64u * 32u);
  rig.Announce(4);
  // Queue in reverse announce order: delivery follows the queue.
  for (auto it = rig.buffers.rbegin(); it != rig.buffers.rend(); ++it)
    ASSERT_EQ(L.DSQueueBuffer(cam.ds, *it), GC_ERR_SUCCESS);
  ASSERT_EQ(rig.Start(), GC_ERR_SUCCESS);
  uint64_t lastId = 0, lastStamp = 0;
  // Three rounds over four buffers take twelve frames, which is where the lower bound on the
  // delivered count after the stop comes from.
  for (int round = 0; round < 3; ++round) {
    for (size_t k = 0; k < rig.buffers.size(); ++k) {
      BUFFER_HANDLE b = rig.Next();
      ASSERT_NE(b, nullptr) << "round " << round;
      // Only the first round compares handles: k = 0 must give buffers[3] and k = 3 buffers[0],
      // the reverse of the announce order.
      if (round == 0) {
        EXPECT_EQ(b, rig.buffers[rig.buffers.size() - 1 - k]);
      }
      const uint64_t id = rig.InfoValue(b, BUFFER_INFO_FRAMEID);
      const uint64_t stamp = rig.InfoValue(b, BUFFER_INFO_TIMESTAMP);
      // With lastId starting at 0, this also requires the first frame after the start to have id
      // 1.
      EXPECT_EQ(id, lastId + 1) << "frame ids count up without gaps";
      // Equal stamps are accepted, since two quick frames may fall on the same tick.
      EXPECT_GE(stamp, lastStamp);
      lastId = id;
      lastStamp = stamp;
      const auto *base = reinterpret_cast<const uint8_t *>(rig.InfoValue(b, BUFFER_INFO_BASE));
      EXPECT_TRUE(HasPattern(base, 64 * 32, id));
      // Queue again only after the pattern check: from here on the stream may write the next frame
      // into this memory.
      ASSERT_EQ(L.DSQueueBuffer(cam.ds, b), GC_ERR_SUCCESS);
    }
  }
  ASSERT_EQ(rig.Stop(), GC_ERR_SUCCESS);
  // A lower bound, because the requeued buffers can be filled with further frames before the stop
  // takes effect.
  EXPECT_GE(rig.StreamValue(STREAM_INFO_NUM_DELIVERED), 12u);
  EXPECT_EQ(rig.StreamValue(STREAM_INFO_IS_GRABBING), 0u);
}

TEST_F(SimStream, BufferInfosDescribeTheFrame) {
  SetSize(64, 32);
  cStreamRig rig(L, cam.ds);
  rig.Announce(1);
  rig.QueueAll();
  EXPECT_EQ(rig.InfoValue(rig.buffers[0], BUFFER_INFO_IS_QUEUED), 1u);
  // One frame is enough, and the counted start keeps later frames from touching the buffer while
  // its infos are compared.
  ASSERT_EQ(rig.Start(1), GC_ERR_SUCCESS);
  BUFFER_HANDLE b = rig.Next();
  ASSERT_EQ(b, rig.buffers[0]);
  // One numeric info: the command, the data type it must report and the value expected for a
  // complete 64 x 32 frame.
  struct cRow {
    BUFFER_INFO_CMD cmd;
    INFO_DATATYPE type;
    uint64_t expected;
  };
  // The rig announces each buffer with its own memory address as user pointer, so this one value
  // serves for both the base and the user pointer row.
  const uint64_t base = reinterpret_cast<uintptr_t>(rig.memory[0].data());
  const cRow rows[] = {
      {BUFFER_INFO_BASE, INFO_DATATYPE_PTR, base},
      {BUFFER_INFO_SIZE, INFO_DATATYPE_SIZET, 64 * 32},
      {BUFFER_INFO_USER_PTR, INFO_DATATYPE_PTR, base},
      {BUFFER_INFO_IS_QUEUED, INFO_DATATYPE_BOOL8, 0},
      {BUFFER_INFO_IS_ACQUIRING, INFO_DATATYPE_BOOL8, 0},
      {BUFFER_INFO_IS_INCOMPLETE, INFO_DATATYPE_BOOL8, 0},
      {BUFFER_INFO_SIZE_FILLED, INFO_DATATYPE_SIZET, 64 * 32},
      {BUFFER_INFO_WIDTH, INFO_DATATYPE_SIZET, 64},
      {BUFFER_INFO_HEIGHT, INFO_DATATYPE_SIZET, 32},
      {BUFFER_INFO_XOFFSET, INFO_DATATYPE_SIZET, 0},
      {BUFFER_INFO_YOFFSET, INFO_DATATYPE_SIZET, 0},
      {BUFFER_INFO_XPADDING, INFO_DATATYPE_SIZET, 0},
      {BUFFER_INFO_YPADDING, INFO_DATATYPE_SIZET, 0},
      {BUFFER_INFO_FRAMEID, INFO_DATATYPE_UINT64, 1},
      {BUFFER_INFO_IMAGEPRESENT, INFO_DATATYPE_BOOL8, 1},
      {BUFFER_INFO_IMAGEOFFSET, INFO_DATATYPE_SIZET, 0},
      {BUFFER_INFO_PAYLOADTYPE, INFO_DATATYPE_SIZET, PAYLOAD_TYPE_IMAGE},
      {BUFFER_INFO_PIXELFORMAT, INFO_DATATYPE_UINT64, sim::kPixelMono8},
      {BUFFER_INFO_DELIVERED_IMAGEHEIGHT, INFO_DATATYPE_SIZET, 32},
      {BUFFER_INFO_DELIVERED_CHUNKPAYLOADSIZE, INFO_DATATYPE_SIZET, 0},
      {BUFFER_INFO_DATA_SIZE, INFO_DATATYPE_SIZET, 64 * 32},
      {BUFFER_INFO_DATA_LARGER_THAN_BUFFER, INFO_DATATYPE_BOOL8, 0},
      {BUFFER_INFO_CONTAINS_CHUNKDATA, INFO_DATATYPE_BOOL8, 0},
      {BUFFER_INFO_CMD(KELTRA_BUFFER_INFO_IMAGE_SIZE), INFO_DATATYPE_SIZET, 64 * 32},
  };
  for (const cRow &row : rows) {
    SCOPED_TRACE(row.cmd);
    // Each row is read by two routes: CheckInfoContract checks the call and its reported type,
    // then InfoValue fetches the number to compare.
    const cInfo info = CheckInfoContract(
        [&](INFO_DATATYPE *t, void *o, size_t *s) { return L.DSGetBufferInfo(cam.ds, b, row.cmd, t, o, s); }, row.type);
    EXPECT_EQ(rig.InfoValue(b, row.cmd), row.expected);
  }
  // The transport type is a string, so it can't go into the table of numbers.
  EXPECT_EQ(CheckInfoContract([&](INFO_DATATYPE *t, void *o,
                                  size_t *s) { return L.DSGetBufferInfo(cam.ds, b, BUFFER_INFO_TLTYPE, t, o, s); },
                              INFO_DATATYPE_STRING)
                .Text(),
            "GEV");
  // The stamp differs from run to run, so only its type is checked here; its value is tied to the
  // nanosecond stamp further down.
  CheckInfoContract([&](INFO_DATATYPE *t, void *o,
                        size_t *s) { return L.DSGetBufferInfo(cam.ds, b, BUFFER_INFO_TIMESTAMP, t, o, s); },
                    INFO_DATATYPE_UINT64);
  CheckInfoContract([&](INFO_DATATYPE *t, void *o,
                        size_t *s) { return L.DSGetBufferInfo(cam.ds, b, BUFFER_INFO_PIXELFORMAT_NAMESPACE, t, o, s); },
                    INFO_DATATYPE_UINT64);
  // Time stamps count in ticks of the device's frequency.
  const uint64_t frequency = QueryInfo([&](INFO_DATATYPE *t, void *o, size_t *s) {
                               return L.DevGetInfo(cam.dev, DEVICE_INFO_TIMESTAMP_FREQUENCY, t, o, s);
                             }).As<uint64_t>();
  ASSERT_GT(frequency, 0u);
  const double ticks = double(rig.InfoValue(b, BUFFER_INFO_TIMESTAMP));
  const double ns = double(rig.InfoValue(b, BUFFER_INFO_TIMESTAMP_NS));
  // Computed in double because ticks * 1e9 overflows 64 bits once ticks pass about 1.8e10. At 125
  // MHz, for example, 125,000,000 ticks make 1e9 ns. The tolerance of 1000 ns leaves room for
  // rounding.
  EXPECT_NEAR(ticks * 1e9 / double(frequency), ns, 1e3);
  // One part: the image.
  uint32_t parts = 0;
  ASSERT_EQ(L.DSGetNumBufferParts(cam.ds, b, &parts), GC_ERR_SUCCESS);
  ASSERT_EQ(parts, 1u);
  const cInfo partSize = QueryInfo([&](INFO_DATATYPE *t, void *o, size_t *s) {
    return L.DSGetBufferPartInfo(cam.ds, b, 0, BUFFER_PART_INFO_DATA_SIZE, t, o, s);
  });
  EXPECT_EQ(partSize.As<size_t>(), 64u * 32u);
  INFO_DATATYPE type = 0;
  size_t size = 8;
  uint64_t value = 0;
  // Part indexes count from 0, so with a single part index 1 is the first one out of range. The
  // output arguments are valid, which leaves the index as the only reason to refuse.
  EXPECT_EQ(L.DSGetBufferPartInfo(cam.ds, b, 1, BUFFER_PART_INFO_DATA_SIZE, &type, &value, &size),
            GC_ERR_INVALID_INDEX);
  // Queued again, the buffer holds no fill.
  ASSERT_EQ(L.DSQueueBuffer(cam.ds, b), GC_ERR_SUCCESS);
  EXPECT_EQ(rig.InfoValue(b, BUFFER_INFO_IS_QUEUED), 1u);
  // The counted start has already delivered its one frame, so nothing can fill the buffer again
  // and the zero is stable.
  EXPECT_EQ(rig.InfoValue(b, BUFFER_INFO_SIZE_FILLED), 0u);
}

TEST_F(SimStream, RecordMatchesTheSingleInfos) {
  SetSize(64, 32);
  cStreamRig rig(L, cam.ds);
  rig.Announce(2);
  rig.QueueAll();
  // Injected before the start so that the very first frame is the incomplete one; the loop below
  // relies on that order.
  ASSERT_EQ(L.KSimInjectIncompleteFrames(kGevCamera1, 1), GC_ERR_SUCCESS);
  ASSERT_EQ(rig.Start(2), GC_ERR_SUCCESS);
  for (int32_t expectedStatus : {-1, 0}) { // the injected incomplete frame, then a complete one
    SCOPED_TRACE(expectedStatus);
    BUFFER_HANDLE b = rig.Next();
    ASSERT_NE(b, nullptr);
    const cInfo raw =
        CheckInfoContract([&](INFO_DATATYPE *t, void *o,
                              size_t *s) { return L.DSGetBufferInfo(cam.ds, b, KELTRA_BUFFER_INFO_RECORD, t, o, s); },
                          INFO_DATATYPE_BUFFER);
    // The length must match before As reads the bytes as a record.
    ASSERT_EQ(raw.bytes.size(), size_t(KELTRA_BUFFER_INFO_RECORD_SIZE));
    const auto r = raw.As<KELTRA_BUFFER_RECORD>();
    // 0x7E0 covers bits 5 to 10 of the mask.
    EXPECT_EQ(r.validMask & 0x7E0ULL, 0u) << "reserved bits stay clear";
    EXPECT_EQ(r.unused, 0u);
    EXPECT_EQ(r.status, expectedStatus);
    // Pairs a valid bit and the value found in the record with the single info command that must
    // return the same number.
    struct cField {
      uint64_t bit;
      uint64_t value;
      BUFFER_INFO_CMD cmd;
    };
    const cField fields[] = {
        {KELTRA_VALID_BASE, r.base, BUFFER_INFO_BASE},
        {KELTRA_VALID_SIZE, r.size, BUFFER_INFO_SIZE},
        {KELTRA_VALID_USER_PTR, r.userPointer, BUFFER_INFO_USER_PTR},
        {KELTRA_VALID_TIMESTAMP, r.timestamp, BUFFER_INFO_TIMESTAMP},
        {KELTRA_VALID_FRAMEID, r.frameId, BUFFER_INFO_FRAMEID},
        {KELTRA_VALID_SIZE_FILLED, r.sizeFilled, BUFFER_INFO_SIZE_FILLED},
        {KELTRA_VALID_WIDTH, r.width, BUFFER_INFO_WIDTH},
        {KELTRA_VALID_HEIGHT, r.height, BUFFER_INFO_HEIGHT},
        {KELTRA_VALID_XOFFSET, r.xOffset, BUFFER_INFO_XOFFSET},
        {KELTRA_VALID_YOFFSET, r.yOffset, BUFFER_INFO_YOFFSET},
        {KELTRA_VALID_XPADDING, r.xPadding, BUFFER_INFO_XPADDING},
        {KELTRA_VALID_YPADDING, r.yPadding, BUFFER_INFO_YPADDING},
        {KELTRA_VALID_IMAGEOFFSET, r.imageOffset, BUFFER_INFO_IMAGEOFFSET},
        {KELTRA_VALID_IMAGE_SIZE, r.imageSize, BUFFER_INFO_CMD(KELTRA_BUFFER_INFO_IMAGE_SIZE)},
        {KELTRA_VALID_PAYLOADTYPE, r.payloadType, BUFFER_INFO_PAYLOADTYPE},
        {KELTRA_VALID_PIXELFORMAT, r.pixelFormat, BUFFER_INFO_PIXELFORMAT},
        {KELTRA_VALID_PIXELFORMAT_NAMESPACE, r.pixelFormatNamespace, BUFFER_INFO_PIXELFORMAT_NAMESPACE},
        {KELTRA_VALID_DELIVERED_IMAGEHEIGHT, r.deliveredImageHeight, BUFFER_INFO_DELIVERED_IMAGEHEIGHT},
        {KELTRA_VALID_DELIVERED_CHUNKPAYLOADSIZE, r.deliveredChunkPayload, BUFFER_INFO_DELIVERED_CHUNKPAYLOADSIZE},
        {KELTRA_VALID_CHUNKLAYOUTID, r.chunkLayoutId, BUFFER_INFO_CHUNKLAYOUTID},
    };
    for (const cField &f : fields) {
      SCOPED_TRACE(f.cmd);
      // A fatal check, so a value the record doesn't mark as valid is not compared at all.
      ASSERT_NE(r.validMask & f.bit, 0u);
      EXPECT_EQ(f.value, rig.InfoValue(b, f.cmd));
    }
    EXPECT_EQ(rig.InfoValue(b, BUFFER_INFO_IS_INCOMPLETE), expectedStatus ? 1u : 0u);
    // The height field still has to equal BUFFER_INFO_HEIGHT; the lines that really arrived are
    // counted here, 32 / 2 = 16 for the incomplete frame.
    EXPECT_EQ(r.deliveredImageHeight, expectedStatus ? 16u : 32u) << "an incomplete frame has half its lines";
  }
}

TEST_F(SimStream, InfoAndRevokeInOneStep) {
  SetSize(64, 32);
  cStreamRig rig(L, cam.ds);
  rig.Announce(2);
  ASSERT_EQ(L.DSQueueBuffer(cam.ds, rig.buffers[0]), GC_ERR_SUCCESS);
  ASSERT_EQ(L.DSQueueBuffer(cam.ds, rig.buffers[1]), GC_ERR_SUCCESS);
  KELTRA_BUFFER_RECORD record{};
  // Refusing must also leave the stream as it was, hence the announced count of 2 right after.
  EXPECT_EQ(L.DSGetBufferInfoAndRevoke(cam.ds, rig.buffers[1], &record), GC_ERR_BUSY) << "a queued buffer stays";
  EXPECT_EQ(rig.StreamValue(STREAM_INFO_NUM_ANNOUNCED), 2u);
  // A single frame takes buffers[0], the first in the queue, and leaves buffers[1] queued for the
  // last check of this test.
  ASSERT_EQ(rig.Start(1), GC_ERR_SUCCESS);
  BUFFER_HANDLE b = rig.Next();
  ASSERT_EQ(b, rig.buffers[0]);
  KELTRA_BUFFER_RECORD viaInfo{};
  size_t size = sizeof viaInfo;
  INFO_DATATYPE type = 0;
  // The reference copy has to be taken first, because the handle is dead once the buffer is
  // revoked.
  ASSERT_EQ(L.DSGetBufferInfo(cam.ds, b, KELTRA_BUFFER_INFO_RECORD, &type, &viaInfo, &size), GC_ERR_SUCCESS);
  ASSERT_EQ(L.DSGetBufferInfoAndRevoke(cam.ds, b, &record), GC_ERR_SUCCESS);
  // Compares the whole record byte for byte, so fields outside the valid mask must agree too.
  EXPECT_EQ(std::memcmp(&record, &viaInfo, sizeof record), 0);
  EXPECT_EQ(record.base, reinterpret_cast<uintptr_t>(rig.memory[0].data()));
  EXPECT_EQ(rig.StreamValue(STREAM_INFO_NUM_ANNOUNCED), 1u);
  EXPECT_EQ(L.DSQueueBuffer(cam.ds, b), GC_ERR_INVALID_HANDLE) << "revoked";
  // Keeps the rig's handle list in step with the stream. From here buffers[0] is the second
  // announced buffer, while memory keeps its old indexes.
  rig.buffers.erase(rig.buffers.begin());
  EXPECT_EQ(L.DSGetBufferInfoAndRevoke(cam.ds, b, &record), GC_ERR_INVALID_HANDLE);
  // This buffer is announced and still queued, so the missing record must be reported ahead of the
  // busy state.
  EXPECT_EQ(L.DSGetBufferInfoAndRevoke(cam.ds, rig.buffers[0], nullptr), GC_ERR_INVALID_PARAMETER);
}

TEST_F(SimStream, ChunkDataBehindTheImage) {
  SetSize(64, 32);
  // Chunk mode enlarges the payload, so it must be on before the rig sizes its buffer.
  ASSERT_EQ(Write32(cam.remote, sim::kRegChunkModeActive, 1, true), GC_ERR_SUCCESS);
  cStreamRig rig(L, cam.ds);
  const size_t image = 64 * 32;
  ASSERT_EQ(rig.PayloadSize(), image + sim::kChunkOverhead);
  rig.Announce(1);
  rig.QueueAll();
  ASSERT_EQ(rig.Start(1), GC_ERR_SUCCESS);
  BUFFER_HANDLE b = rig.Next();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(rig.InfoValue(b, BUFFER_INFO_CONTAINS_CHUNKDATA), 1u);
  EXPECT_EQ(rig.InfoValue(b, BUFFER_INFO_PAYLOADTYPE), uint64_t(PAYLOAD_TYPE_IMAGE));
  // The fill counts image, chunk data and trailers together, while the image size info stays at
  // the bare 2048 bytes.
  EXPECT_EQ(rig.InfoValue(b, BUFFER_INFO_SIZE_FILLED), image + sim::kChunkOverhead);
  EXPECT_EQ(rig.InfoValue(b, KELTRA_BUFFER_INFO_IMAGE_SIZE), image);
  const uint64_t chunkBytes = rig.InfoValue(b, BUFFER_INFO_DELIVERED_CHUNKPAYLOADSIZE);
  EXPECT_EQ(chunkBytes, sim::kChunkDataSize);
  EXPECT_NE(rig.InfoValue(b, BUFFER_INFO_CHUNKLAYOUTID), 0u);

  size_t n = 0;
  // A null array asks only for the number of chunks: one for the image and one for the data.
  ASSERT_EQ(L.DSGetBufferChunkData(cam.ds, b, nullptr, &n), GC_ERR_SUCCESS);
  ASSERT_EQ(n, 2u);
  SINGLE_CHUNK_DATA chunks[2] = {};
  // One entry less than needed: the call must report the short array instead of returning part of
  // the list.
  n = 1;
  EXPECT_EQ(L.DSGetBufferChunkData(cam.ds, b, chunks, &n), GC_ERR_BUFFER_TOO_SMALL);
  n = 2;
  ASSERT_EQ(L.DSGetBufferChunkData(cam.ds, b, chunks, &n), GC_ERR_SUCCESS);
  EXPECT_EQ(chunks[0].ChunkID, sim::kChunkIdImage);
  EXPECT_EQ(chunks[0].ChunkOffset, 0);
  EXPECT_EQ(chunks[0].ChunkLength, image);
  EXPECT_EQ(chunks[1].ChunkID, sim::kChunkIdData);
  // With an image of 2048 bytes, its trailer fills bytes 2048 to 2055 and the chunk data starts at
  // 2056.
  EXPECT_EQ(chunks[1].ChunkOffset, ptrdiff_t(image + 8)) << "the consumer reads chunk data at image size + 8";
  EXPECT_EQ(chunks[1].ChunkLength, chunkBytes);

  // The chunk registers, big-endian: frame count, user value, exposure, gain, line levels.
  const uint8_t *d = rig.memory[0].data() + image + 8;
  // Each byte is widened before the shift: as a promoted int, a byte of 0x80 or more shifted by 24
  // would not fit. The bytes 00 00 03 E8 give 1000.
  auto be32 = [](const uint8_t *p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; };
  EXPECT_EQ(be32(d), uint32_t(rig.InfoValue(b, BUFFER_INFO_FRAMEID)));
  // Registers are 4 bytes each, so the third one, the exposure, lies at offset 8.
  EXPECT_EQ(be32(d + 8), 1000u) << "exposure time in microseconds";
  // Each chunk is closed by a trailer: id, then length.
  EXPECT_EQ(be32(d - 8), sim::kChunkIdImage);
  // The trailer follows its chunk, so the image's id and length are read backwards from the start
  // of the chunk data.
  EXPECT_EQ(be32(d - 4), image);
  EXPECT_EQ(be32(d + chunkBytes), sim::kChunkIdData);
  EXPECT_EQ(be32(d + chunkBytes + 4), chunkBytes);
}

TEST_F(SimStream, CountedStartStopsByItself) {
  SetSize(64, 32);
  cStreamRig rig(L, cam.ds);
  // Two buffers more than frames, so a missing fourth frame can't be put down to an empty queue.
  rig.Announce(5);
  rig.QueueAll();
  ASSERT_EQ(rig.Start(3), GC_ERR_SUCCESS);
  for (int i = 0; i < 3; ++i)
    ASSERT_NE(rig.Next(), nullptr) << i;
  EXPECT_EQ(rig.Next(300), nullptr) << "no fourth frame";
  // 5 queued - 3 filled = 2; the stream's own stop does not take the rest out of the input queue.
  EXPECT_EQ(rig.StreamValue(STREAM_INFO_NUM_QUEUED), 2u);
  EXPECT_EQ(rig.StreamValue(STREAM_INFO_NUM_DELIVERED), 3u);
}

TEST_F(SimStream, StartAndStopRules) {
  SetSize(64, 32);
  cStreamRig rig(L, cam.ds);
  EXPECT_NE(rig.Stop(), GC_ERR_SUCCESS) << "stop without start";
  rig.Announce(2);
  rig.QueueAll();
  ASSERT_EQ(rig.Start(), GC_ERR_SUCCESS);
  EXPECT_EQ(rig.Start(), GC_ERR_RESOURCE_IN_USE);
  EXPECT_EQ(rig.StreamValue(STREAM_INFO_IS_GRABBING), 1u);
  // Each pass begins with a running stream and ends by starting it again, which gives the next
  // pass, and the kill after the loop, something to stop.
  for (ACQ_STOP_FLAGS flags : {ACQ_STOP_FLAGS_DEFAULT, ACQ_STOP_FLAGS_KILL}) {
    SCOPED_TRACE(flags);
    ASSERT_EQ(rig.Stop(flags), GC_ERR_SUCCESS);
    EXPECT_EQ(rig.StreamValue(STREAM_INFO_IS_GRABBING), 0u);
    EXPECT_NE(rig.Stop(flags), GC_ERR_SUCCESS);
    // After a kill the buffer being filled is back in the pool: a restart delivers again.
    L.DSFlushQueue(cam.ds, ACQ_QUEUE_ALL_TO_INPUT);
    // Frames may have filled both buffers by the time of the stop, so without the flush to the
    // input queue the restart could find nothing to fill.
    ASSERT_EQ(rig.Start(), GC_ERR_SUCCESS);
    EXPECT_NE(rig.Next(), nullptr);
  }
  ASSERT_EQ(rig.Stop(ACQ_STOP_FLAGS_KILL), GC_ERR_SUCCESS);
  // The stream is already stopped here, so an unknown flag must be rejected even when there is
  // nothing to stop.
  EXPECT_EQ(L.DSStopAcquisition(cam.ds, ACQ_STOP_FLAGS(9)), GC_ERR_INVALID_PARAMETER);
}

TEST_F(SimStream, FlushEveryQueueType) {
  // One flush case: how the four buffers are spread before the flush, and the queue and event
  // counts expected after it.
  struct cRow {
    ACQ_QUEUE_TYPE op;
    size_t queuedFirst; // then moved to the output queue when toOutput
    bool toOutput;
    size_t queuedAfter;
    size_t input, output, entries;
  };
  // For ACQ_QUEUE_ALL_TO_INPUT, buffers 0 and 1 wait in the output queue, 2 in the input queue and
  // 3 in neither; the flush brings all 4 to the input. With ACQ_QUEUE_OUTPUT_DISCARD the same
  // start leaves only buffer 2 queued. For ACQ_QUEUE_UNQUEUED_TO_INPUT, buffers 1 to 3 join buffer
  // 0.
  const cRow rows[] = {
      {ACQ_QUEUE_INPUT_TO_OUTPUT, 2, false, 0, 0, 2, 2},   {ACQ_QUEUE_OUTPUT_DISCARD, 2, true, 1, 1, 0, 0},
      {ACQ_QUEUE_ALL_TO_INPUT, 2, true, 1, 4, 0, 0}, // every announced buffer

      {ACQ_QUEUE_UNQUEUED_TO_INPUT, 1, false, 0, 4, 0, 0}, {ACQ_QUEUE_ALL_DISCARD, 2, true, 1, 0, 0, 0},
  };
  for (const cRow &row : rows) {
    SCOPED_TRACE(row.op);
    // A new rig for each row on the same stream: the announced count of 4 holds only if the
    // previous rig's buffers are gone.
    cStreamRig rig(L, cam.ds);
    rig.Announce(4, 4096);
    for (size_t i = 0; i < row.queuedFirst; ++i)
      ASSERT_EQ(L.DSQueueBuffer(cam.ds, rig.buffers[i]), GC_ERR_SUCCESS);
    if (row.toOutput) {
      ASSERT_EQ(L.DSFlushQueue(cam.ds, ACQ_QUEUE_INPUT_TO_OUTPUT), GC_ERR_SUCCESS);
    }
    // Continues behind the first group, whose buffers already sit in the output queue.
    for (size_t i = 0; i < row.queuedAfter; ++i)
      ASSERT_EQ(L.DSQueueBuffer(cam.ds, rig.buffers[row.queuedFirst + i]), GC_ERR_SUCCESS);
    ASSERT_EQ(L.DSFlushQueue(cam.ds, row.op), GC_ERR_SUCCESS);
    EXPECT_EQ(rig.StreamValue(STREAM_INFO_NUM_QUEUED), row.input);
    EXPECT_EQ(rig.StreamValue(STREAM_INFO_NUM_AWAIT_DELIVERY), row.output);
    EXPECT_EQ(rig.StreamValue(STREAM_INFO_NUM_ANNOUNCED), 4u) << "flushes never revoke";
    size_t entries = 0, size = sizeof entries;
    INFO_DATATYPE type = 0;
    // The event's own queue must agree with the stream's output queue, so a discard has to remove
    // the waiting event entries as well.
    ASSERT_EQ(L.EventGetInfo(rig.newBuffer, EVENT_NUM_IN_QUEUE, &type, &entries, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(entries, row.entries);
    // Buffers moved to the output queue are delivered with their user pointer and no new data.
    for (size_t i = 0; i < row.entries; ++i) {
      EVENT_NEW_BUFFER_DATA data{};
      size = sizeof data;
      // No acquisition runs and the timeout is 0, so the entries must already be there, in the
      // order the buffers were queued.
      ASSERT_EQ(L.EventGetData(rig.newBuffer, &data, &size, 0), GC_ERR_SUCCESS);
      EXPECT_EQ(data.BufferHandle, rig.buffers[i]);
      EXPECT_EQ(data.pUserPointer, rig.memory[i].data());
    }
  }
  EXPECT_EQ(L.DSFlushQueue(cam.ds, ACQ_QUEUE_TYPE(99)), GC_ERR_INVALID_PARAMETER);
}

TEST_F(SimStream, BufferBookkeeping) {
  cStreamRig rig(L, cam.ds);
  rig.Announce(2, 4096);
  BUFFER_HANDLE own = nullptr;
  int tag = 0;
  // Here the library provides the memory; the address of tag serves only as a recognisable user
  // pointer.
  ASSERT_EQ(L.DSAllocAndAnnounceBuffer(cam.ds, 4096, &tag, &own), GC_ERR_SUCCESS);
  EXPECT_NE(rig.InfoValue(own, BUFFER_INFO_BASE), 0u);
  EXPECT_EQ(rig.InfoValue(own, BUFFER_INFO_USER_PTR), reinterpret_cast<uintptr_t>(&tag));
  // DSGetBufferID walks the buffers in announce order.
  std::vector<BUFFER_HANDLE> listed;
  for (uint32_t i = 0; i < 3; ++i) {
    BUFFER_HANDLE b = nullptr;
    ASSERT_EQ(L.DSGetBufferID(cam.ds, i, &b), GC_ERR_SUCCESS);
    listed.push_back(b);
  }
  EXPECT_EQ(listed, (std::vector<BUFFER_HANDLE>{rig.buffers[0], rig.buffers[1], own}));
  BUFFER_HANDLE none = nullptr;
  // Three buffers use the indexes 0 to 2, so 3 is the first invalid one.
  EXPECT_EQ(L.DSGetBufferID(cam.ds, 3, &none), GC_ERR_INVALID_INDEX);
  // The same memory cannot be announced twice.
  BUFFER_HANDLE twice = nullptr;
  EXPECT_NE(L.DSAnnounceBuffer(cam.ds, rig.memory[0].data(), 4096, nullptr, &twice), GC_ERR_SUCCESS);
  // Queued buffers cannot be revoked; revoking returns the pointers.
  ASSERT_EQ(L.DSQueueBuffer(cam.ds, rig.buffers[0]), GC_ERR_SUCCESS);
  EXPECT_EQ(L.DSQueueBuffer(cam.ds, rig.buffers[0]), GC_ERR_RESOURCE_IN_USE);
  EXPECT_EQ(L.DSRevokeBuffer(cam.ds, rig.buffers[0], nullptr, nullptr), GC_ERR_BUSY);
  void *memory = nullptr, *user = nullptr;
  ASSERT_EQ(L.DSRevokeBuffer(cam.ds, rig.buffers[1], &memory, &user), GC_ERR_SUCCESS);
  EXPECT_EQ(memory, rig.memory[1].data());
  EXPECT_EQ(user, rig.memory[1].data());
  EXPECT_EQ(L.DSRevokeBuffer(cam.ds, rig.buffers[1], nullptr, nullptr), GC_ERR_INVALID_HANDLE);
  ASSERT_EQ(L.DSRevokeBuffer(cam.ds, own, &memory, &user), GC_ERR_SUCCESS);
  EXPECT_EQ(user, &tag);
  // Three announced less two revoked leaves buffers[0], which is still queued.
  EXPECT_EQ(rig.StreamValue(STREAM_INFO_NUM_ANNOUNCED), 1u);
  // Drops the revoked handle from the rig's list, leaving the one buffer that is still announced.
  rig.buffers.resize(1);
  // Announce and queue in one step; a failure leaves nothing announced.
  std::vector<uint8_t> extra(4096);
  BUFFER_HANDLE both = nullptr;
  ASSERT_EQ(L.DSAnnounceAndQueueBuffer(cam.ds, extra.data(), extra.size(), nullptr, &both), GC_ERR_SUCCESS);
  EXPECT_EQ(rig.InfoValue(both, BUFFER_INFO_IS_QUEUED), 1u);
  // Counts buffers[0], queued earlier, and the new one.
  EXPECT_EQ(rig.StreamValue(STREAM_INFO_NUM_QUEUED), 2u);
  BUFFER_HANDLE bad = nullptr;
  EXPECT_NE(L.DSAnnounceAndQueueBuffer(cam.ds, nullptr, 4096, nullptr, &bad), GC_ERR_SUCCESS);
  // Still buffers[0] and the new buffer: the refused null memory must not have added an entry.
  EXPECT_EQ(rig.StreamValue(STREAM_INFO_NUM_ANNOUNCED), 2u);
  L.DSFlushQueue(cam.ds, ACQ_QUEUE_ALL_DISCARD);
  // The rig doesn't know this handle, and extra, declared after the rig, is destroyed before it,
  // so the buffer must be revoked here. The discard comes first because a queued buffer can't be
  // revoked.
  EXPECT_EQ(L.DSRevokeBuffer(cam.ds, both, nullptr, nullptr), GC_ERR_SUCCESS);
}

TEST_F(SimStream, TooSmallBufferIsDeliveredIncomplete) {
  SetSize(64, 32);
  cStreamRig rig(L, cam.ds);
  // 640 bytes hold 10 of the 32 lines.
  rig.Announce(1, 64 * 10);
  rig.QueueAll();
  ASSERT_EQ(rig.Start(1), GC_ERR_SUCCESS);
  BUFFER_HANDLE b = rig.Next();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(rig.InfoValue(b, BUFFER_INFO_IS_INCOMPLETE), 1u);
  EXPECT_EQ(rig.InfoValue(b, BUFFER_INFO_DATA_LARGER_THAN_BUFFER), 1u);
  EXPECT_LE(rig.InfoValue(b, BUFFER_INFO_SIZE_FILLED), 64u * 10u);
  // Reports the full 2048 bytes of the frame, not the part that fitted, so a consumer can tell how
  // large the buffer should have been.
  EXPECT_EQ(rig.InfoValue(b, BUFFER_INFO_DATA_SIZE), 64u * 32u);
}

TEST_F(SimStream, NewBufferEventEntries) {
  SetSize(64, 32);
  cStreamRig rig(L, cam.ds);
  rig.Announce(1);
  rig.QueueAll();
  ASSERT_EQ(rig.Start(1), GC_ERR_SUCCESS);
  EVENT_NEW_BUFFER_DATA data{};
  size_t size = sizeof data;
  // Fetched directly instead of through Next, because the raw event entry is needed for the
  // EventGetDataInfo calls below.
  ASSERT_EQ(L.EventGetData(rig.newBuffer, &data, &size, kWait), GC_ERR_SUCCESS);
  const cInfo id = CheckInfoContract(
      [&](INFO_DATATYPE *t, void *o, size_t *s) {
        return L.EventGetDataInfo(rig.newBuffer, &data, sizeof data, EVENT_DATA_ID, t, o, s);
      },
      INFO_DATATYPE_PTR);
  EXPECT_EQ(id.As<BUFFER_HANDLE>(), rig.buffers[0]);
  const cInfo value = CheckInfoContract(
      [&](INFO_DATATYPE *t, void *o, size_t *s) {
        return L.EventGetDataInfo(rig.newBuffer, &data, sizeof data, EVENT_DATA_VALUE, t, o, s);
      },
      INFO_DATATYPE_PTR);
  // The value of the entry is the user pointer, which the rig set to the start of the buffer's
  // memory.
  EXPECT_EQ(value.As<void *>(), rig.memory[0].data());
  EXPECT_EQ(CheckInfoContract([&](INFO_DATATYPE *t, void *o,
                                  size_t *s) { return L.EventGetInfo(rig.newBuffer, EVENT_EVENT_TYPE, t, o, s); },
                              INFO_DATATYPE_INT32)
                .As<int32_t>(),
            EVENT_NEW_BUFFER);
  // The entry has already been fetched, so this counts events fired so far and not those still
  // waiting.
  EXPECT_EQ(CheckInfoContract([&](INFO_DATATYPE *t, void *o,
                                  size_t *s) { return L.EventGetInfo(rig.newBuffer, EVENT_NUM_FIRED, t, o, s); },
                              INFO_DATATYPE_UINT64)
                .As<uint64_t>(),
            1u);
  EXPECT_GE(CheckInfoContract([&](INFO_DATATYPE *t, void *o,
                                  size_t *s) { return L.EventGetInfo(rig.newBuffer, EVENT_SIZE_MAX, t, o, s); },
                              INFO_DATATYPE_SIZET)
                .As<size_t>(),
            sizeof data);
}

TEST_F(SimStream, FramesComeNoFasterThanTheFrameRate) {
  SetSize(64, 32);
  ASSERT_EQ(L.KSimSetCameraFreeRunning(kGevCamera1, 0), GC_ERR_SUCCESS);
  ASSERT_EQ(Write32(cam.remote, sim::kRegFrameRateMilliHz, 200000, true), GC_ERR_SUCCESS); // 200 Hz
  cStreamRig rig(L, cam.ds);
  // One buffer more than the five frames, so the pacing isn't disturbed by a lack of buffers.
  rig.Announce(6);
  rig.QueueAll();
  ASSERT_EQ(rig.Start(5), GC_ERR_SUCCESS);
  std::vector<uint64_t> stamps;
  for (int i = 0; i < 5; ++i) {
    BUFFER_HANDLE b = rig.Next();
    ASSERT_NE(b, nullptr);
    // Uses the stamp stored with the frame and not the moment Next returns, so delays in this
    // thread don't affect the measured spacing.
    stamps.push_back(rig.InfoValue(b, BUFFER_INFO_TIMESTAMP_NS));
  }
  // A slow machine only spreads the frames further; 4 periods of 5 ms, with some slack for the clock.
  EXPECT_GE(stamps.back() - stamps.front(), 18'000'000u);
}

TEST_F(SimStream, SoftwareTriggerReleasesOneFrameEach) {
  SetSize(64, 32);
  // The selector is written first because mode and source apply to the trigger it selects.
  ASSERT_EQ(Write32(cam.remote, sim::kRegTriggerSelector, 0, true), GC_ERR_SUCCESS); // FrameStart
  ASSERT_EQ(Write32(cam.remote, sim::kRegTriggerMode, 1, true), GC_ERR_SUCCESS);
  ASSERT_EQ(Write32(cam.remote, sim::kRegTriggerSource, 0, true), GC_ERR_SUCCESS); // Software
  cStreamRig rig(L, cam.ds);
  rig.Announce(3);
  rig.QueueAll();
  ASSERT_EQ(rig.Start(), GC_ERR_SUCCESS);
  // The stream is running with three queued buffers, so only the missing trigger can hold the
  // frame back.
  EXPECT_EQ(rig.Next(200), nullptr) << "no frame without a trigger";
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(Write32(cam.remote, sim::kRegTriggerSoftware, 1, true), GC_ERR_SUCCESS);
    EXPECT_NE(rig.Next(), nullptr) << "trigger " << i;
  }
  // The third buffer is still queued, so a trigger that released more than one frame would show up
  // here.
  EXPECT_EQ(rig.Next(200), nullptr);
}

TEST_F(SimStream, EventNotificationSendsCameraEventsPerFrame) {
  SetSize(64, 32);
  EVENT_HANDLE events = nullptr;
  // Registered before the start so that the event of the first frame is not missed.
  ASSERT_EQ(L.GCRegisterEvent(cam.dev, EVENT_REMOTE_DEVICE, &events), GC_ERR_SUCCESS);
  ASSERT_EQ(Write32(cam.remote, sim::kRegEventSelector, 40001, true), GC_ERR_SUCCESS); // FrameStart
  ASSERT_EQ(Write32(cam.remote, sim::kRegEventNotification + 4, 1, true), GC_ERR_SUCCESS);
  uint32_t notification = 0;
  // Read back with the selector unchanged, to see that the setting was kept for the selected
  // event.
  ASSERT_EQ(Read32(cam.remote, sim::kRegEventNotification + 4, notification, true), GC_ERR_SUCCESS);
  EXPECT_EQ(notification, 1u);
  cStreamRig rig(L, cam.ds);
  rig.Announce(2);
  rig.QueueAll();
  ASSERT_EQ(rig.Start(2), GC_ERR_SUCCESS);
  for (int i = 0; i < 2; ++i) {
    BUFFER_HANDLE b = rig.Next();
    ASSERT_NE(b, nullptr);
    uint8_t entry[512];
    // The size goes in as capacity and comes back as the length of the entry, so it is set again
    // for each event.
    size_t size = sizeof entry;
    ASSERT_EQ(L.EventGetData(events, entry, &size, kWait), GC_ERR_SUCCESS);
    // Makes sure the bytes read below belong to the entry.
    ASSERT_GE(size, 16u);
    // Little-endian: 40001 is 0x9C41, so entry[2] is 0x41 and entry[3] is 0x9C.
    EXPECT_EQ(entry[2] | entry[3] << 8, 40001);
    // Only 16 bits of the block id are read, so the frame id is cut to match: 65537 would appear
    // as 1.
    EXPECT_EQ(entry[6] | entry[7] << 8, int(rig.InfoValue(b, BUFFER_INFO_FRAMEID) & 0xFFFF)) << "block id = frame id";
  }
  EXPECT_EQ(L.GCUnregisterEvent(cam.dev, EVENT_REMOTE_DEVICE), GC_ERR_SUCCESS);
}

TEST_F(SimStream, FramesWithoutABufferAreCountedAsUnderruns) {
  SetSize(64, 32);
  ASSERT_EQ(L.KSimSetCameraFreeRunning(kGevCamera1, 0), GC_ERR_SUCCESS);
  ASSERT_EQ(Write32(cam.remote, sim::kRegFrameRateMilliHz, 500000, true), GC_ERR_SUCCESS); // 500 Hz
  cStreamRig rig(L, cam.ds);
  // With a single buffer, the frames that follow find none as long as the test holds on to it.
  rig.Announce(1);
  rig.QueueAll();
  ASSERT_EQ(rig.Start(), GC_ERR_SUCCESS);
  BUFFER_HANDLE b = rig.Next();
  ASSERT_NE(b, nullptr);
  const uint64_t first = rig.InfoValue(b, BUFFER_INFO_FRAMEID);
  // Wait, on the counter itself, for frames that found no buffer.
  for (int i = 0; i < 500 && rig.StreamValue(STREAM_INFO_NUM_UNDERRUN) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The wait gives up after about 500 x 10 ms = 5 s; this check turns a counter still at zero into
  // a failure.
  ASSERT_GT(rig.StreamValue(STREAM_INFO_NUM_UNDERRUN), 0u);
  ASSERT_EQ(L.DSQueueBuffer(cam.ds, b), GC_ERR_SUCCESS);
  b = rig.Next();
  ASSERT_NE(b, nullptr);
  // An id of first + 1 would mean nothing was lost. If first is 1 and frame 2 found no buffer, the
  // next id is at least 3.
  EXPECT_GT(rig.InfoValue(b, BUFFER_INFO_FRAMEID), first + 1) << "lost frames leave gaps in the ids";
}

} // namespace
} // namespace simtest
