// Chunk data through the public API against the simulator: the features of
// delivered frames, the copy outliving the frame, short and missing chunk
// data, records that point outside their buffer, frame keys, what the
// handle accepts and refuses, and closing while another thread reads.
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "LibraryTest.h"

namespace ktr_it {
namespace {

constexpr const char* kCamera = "SimCam-GEV-1";
constexpr int64_t kWidth = 64;
constexpr int64_t kHeight = 48;
constexpr double kExposure = 1234;
constexpr double kGain = 7;

// What the simulator puts into the chunk data of a frame.
struct cExpected {
  int64_t frameCount, userValue, syncIn, syncOut;
};
cExpected ExpectedFor(uint64_t frameId) {
  return {static_cast<int64_t>(frameId & 0xffffffff),
          static_cast<int64_t>(0x5A000000u | (frameId & 0xffffff)),
          static_cast<int64_t>(frameId & 0x3), 1};
}

int64_t Int(KtrHandle handle, const char* name, KtrStatus expected = KtrStatusOk) {
  int64_t value = -1;
  EXPECT_EQ(KtrFeatureIntGet(handle, name, &value), expected) << name;
  return value;
}

double Float(KtrHandle handle, const char* name, KtrStatus expected = KtrStatusOk) {
  double value = -1;
  EXPECT_EQ(KtrFeatureFloatGet(handle, name, &value), expected) << name;
  return value;
}

void ExpectChunkOf(KtrHandle data, uint64_t frameId) {
  const cExpected expected = ExpectedFor(frameId);
  EXPECT_EQ(Int(data, "ChunkAcquisitionFrameCount"), expected.frameCount);
  EXPECT_EQ(Int(data, "ChunkUserValue"), expected.userValue);
  EXPECT_EQ(Float(data, "ChunkExposureTime"), kExposure);
  EXPECT_EQ(Float(data, "ChunkExposureTimeAbs"), kExposure);
  EXPECT_EQ(Float(data, "ChunkGain"), kGain);
  EXPECT_EQ(Int(data, "ChunkSyncInLevels"), expected.syncIn);
  EXPECT_EQ(Int(data, "ChunkSyncOutLevels"), expected.syncOut);
}

// A triggered camera in chunk mode with small frames.
class ChunkDataTest : public cLibraryTest {
 protected:
  void SetUp() override {
    StartOrFail();
    ASSERT_EQ(KtrCameraOpen(kCamera, KtrAccessControl, &camera_), KtrStatusOk);
    ASSERT_EQ(KtrFeatureIntSet(camera_, "Width", kWidth), KtrStatusOk);
    ASSERT_EQ(KtrFeatureIntSet(camera_, "Height", kHeight), KtrStatusOk);
    ASSERT_EQ(KtrFeatureBoolSet(camera_, "ChunkModeActive", 1), KtrStatusOk);
    ASSERT_EQ(KtrFeatureFloatSet(camera_, "ExposureTime", kExposure), KtrStatusOk);
    ASSERT_EQ(KtrFeatureFloatSet(camera_, "Gain", kGain), KtrStatusOk);
    ASSERT_EQ(KtrFeatureEnumSet(camera_, "TriggerMode", "On"), KtrStatusOk);
    int64_t payload = 0;
    ASSERT_EQ(KtrFeatureIntGet(camera_, "PayloadSize", &payload), KtrStatusOk);
    ASSERT_GT(payload, kWidth * kHeight);
    for (auto& buffer : buffers_) buffer.assign(static_cast<size_t>(payload), 0);
    for (size_t i = 0; i < 2; ++i) {
      frames_[i].buffer = buffers_[i].data();
      frames_[i].bufferSize = static_cast<uint32_t>(payload);
    }
    ASSERT_EQ(KtrCaptureStart(camera_), KtrStatusOk);
  }
  void TearDown() override {
    if (camera_) KtrCameraClose(camera_);
    cLibraryTest::TearDown();
  }
  // Queues the frame, triggers and waits for its delivery.
  void Deliver(KtrFrame* frame) {
    ASSERT_EQ(KtrCaptureFrameQueue(camera_, frame, nullptr), KtrStatusOk);
    ASSERT_EQ(KtrFeatureCommandRun(camera_, "TriggerSoftware"), KtrStatusOk);
    ASSERT_EQ(KtrCaptureFrameWait(camera_, frame, 5000), KtrStatusOk);
    ASSERT_EQ(frame->status, KtrFrameStatusComplete);
    ASSERT_EQ(frame->imageSize, kWidth * kHeight);
    ASSERT_EQ(frame->chunkDataSize, 20u);
  }

  KtrHandle camera_ = nullptr;
  std::vector<uint8_t> buffers_[2];
  KtrFrame frames_[2] = {};
};

TEST_F(ChunkDataTest, FeaturesOfDeliveredFramesOutliveTheFrame) {
  KtrFrame* frame = &frames_[0];
  ASSERT_NO_FATAL_FAILURE(Deliver(frame));
  const uint64_t first = frame->frameId;
  KtrHandle data = nullptr;
  ASSERT_EQ(KtrAncillaryDataOpen(frame, &data), KtrStatusOk);
  ASSERT_NE(data, nullptr);
  ExpectChunkOf(data, first);
  // The same frame cannot be opened twice.
  KtrHandle again = nullptr;
  EXPECT_EQ(KtrAncillaryDataOpen(frame, &again), KtrStatusCallNotAllowed);
  EXPECT_EQ(again, nullptr);

  // Filled again: the open handle keeps the first frame's copy.
  ASSERT_NO_FATAL_FAILURE(Deliver(frame));
  ASSERT_NE(frame->frameId, first);
  ExpectChunkOf(data, first);
  EXPECT_EQ(KtrAncillaryDataOpen(frame, &again), KtrStatusCallNotAllowed);
  // Another frame's buffer is another key.
  ASSERT_NO_FATAL_FAILURE(Deliver(&frames_[1]));
  KtrHandle other = nullptr;
  ASSERT_EQ(KtrAncillaryDataOpen(&frames_[1], &other), KtrStatusOk);
  ExpectChunkOf(other, frames_[1].frameId);
  EXPECT_EQ(KtrAncillaryDataClose(other), KtrStatusOk);

  // Closed, the key is free again and the new fill reads.
  EXPECT_EQ(KtrAncillaryDataClose(data), KtrStatusOk);
  EXPECT_EQ(KtrAncillaryDataClose(data), KtrStatusInvalidHandle);
  Int(data, "ChunkAcquisitionFrameCount", KtrStatusInvalidHandle);
  ASSERT_EQ(KtrAncillaryDataOpen(frame, &data), KtrStatusOk);
  ExpectChunkOf(data, frame->frameId);
  // Revoked and its buffer overwritten, the copy still reads.
  const uint64_t last = frame->frameId;
  ASSERT_EQ(KtrCaptureEnd(camera_), KtrStatusOk);
  ASSERT_EQ(KtrCaptureQueueFlush(camera_), KtrStatusOk);
  std::memset(buffers_[0].data(), 0xEE, buffers_[0].size());
  ExpectChunkOf(data, last);
  EXPECT_EQ(KtrAncillaryDataClose(data), KtrStatusOk);
}

TEST_F(ChunkDataTest, ShortMissingAndMisplacedChunkData) {
  ASSERT_NO_FATAL_FAILURE(Deliver(&frames_[0]));
  const KtrFrame delivered = frames_[0];
  const cExpected expected = ExpectedFor(delivered.frameId);

  // 8 bytes: the first two words read, the rest lies beyond the copy.
  KtrFrame shortFrame = delivered;
  shortFrame.chunkDataSize = 8;
  KtrHandle data = nullptr;
  ASSERT_EQ(KtrAncillaryDataOpen(&shortFrame, &data), KtrStatusOk);
  EXPECT_EQ(Int(data, "ChunkAcquisitionFrameCount"), expected.frameCount);
  EXPECT_EQ(Int(data, "ChunkUserValue"), expected.userValue);
  Float(data, "ChunkGain", KtrStatusValueRejected);
  Float(data, "ChunkExposureTime", KtrStatusValueRejected);
  Int(data, "ChunkSyncInLevels", KtrStatusValueRejected);
  EXPECT_EQ(KtrAncillaryDataClose(data), KtrStatusOk);

  // Records whose chunk data is missing or does not lie inside the buffer:
  // nothing is read and no handle is made.
  struct cCase {
    const char* what;
    uint32_t imageSize, chunkDataSize, bufferSize;
  };
  const uint32_t size = delivered.bufferSize;
  const cCase cases[] = {
      {"no chunk data", delivered.imageSize, 0, size},
      {"one byte past the end", delivered.imageSize, size - delivered.imageSize - 7, size},
      {"chunk size beyond the buffer", delivered.imageSize, 0xFFFFFFFFu, size},
      {"image size beyond the buffer", 0xFFFFFFF8u, 20, size},
      {"buffer shorter than the image", delivered.imageSize, 20, delivered.imageSize},
  };
  for (const cCase& c : cases) {
    KtrFrame frame = delivered;
    frame.imageSize = c.imageSize;
    frame.chunkDataSize = c.chunkDataSize;
    frame.bufferSize = c.bufferSize;
    KtrHandle handle = nullptr;
    EXPECT_EQ(KtrAncillaryDataOpen(&frame, &handle), KtrStatusInvalidHandle) << c.what;
    EXPECT_EQ(handle, nullptr) << c.what;
  }
  // The last byte of the buffer is still inside.
  KtrFrame tight = delivered;
  tight.chunkDataSize = size - delivered.imageSize - 8;
  ASSERT_EQ(KtrAncillaryDataOpen(&tight, &data), KtrStatusOk);
  EXPECT_EQ(KtrAncillaryDataClose(data), KtrStatusOk);
}

TEST_F(ChunkDataTest, WhatTheHandleAcceptsAndRefuses) {
  ASSERT_NO_FATAL_FAILURE(Deliver(&frames_[0]));
  KtrHandle data = nullptr;
  EXPECT_EQ(KtrAncillaryDataOpen(nullptr, &data), KtrStatusNullPointer);
  EXPECT_EQ(KtrAncillaryDataOpen(&frames_[0], nullptr), KtrStatusNullPointer);
  ASSERT_EQ(KtrAncillaryDataOpen(&frames_[0], &data), KtrStatusOk);

  // Every visible feature is listed (the former exposure name is invisible).
  uint32_t count = 0;
  ASSERT_EQ(KtrFeaturesList(data, nullptr, 0, &count, sizeof(KtrFeatureInfo)), KtrStatusOk);
  std::vector<KtrFeatureInfo> list(count + 4);
  uint32_t found = 0;
  ASSERT_EQ(KtrFeaturesList(data, list.data(), count + 4, &found, sizeof(KtrFeatureInfo)),
            KtrStatusOk);
  EXPECT_EQ(found, count);
  std::vector<std::string> names;
  for (uint32_t i = 0; i < found; ++i) names.push_back(list[i].name);
  for (const char* name : {"ChunkAcquisitionFrameCount", "ChunkUserValue", "ChunkExposureTime",
                           "ChunkGain", "ChunkSyncInLevels", "ChunkSyncOutLevels"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  }
  EXPECT_EQ(std::find(names.begin(), names.end(), "ChunkExposureTimeAbs"), names.end());
  // A short list: what fits, the full count, and -9; the count only when asked.
  KtrFeatureInfo two[2] = {};
  found = 0;
  EXPECT_EQ(KtrFeaturesList(data, two, 2, &found, sizeof(KtrFeatureInfo)), KtrStatusTruncated);
  EXPECT_EQ(found, count);
  EXPECT_STREQ(two[1].name, list[1].name);
  EXPECT_EQ(KtrFeaturesList(data, two, 2, nullptr, sizeof(KtrFeatureInfo)), KtrStatusTruncated);

  // Types the object does not serve, and calls that need an actor.
  KtrBool flag = 0;
  const char* symbol = nullptr;
  EXPECT_EQ(KtrFeatureEnumGet(data, "ChunkGain", &symbol), KtrStatusUnimplemented);
  uint8_t raw[4];
  uint32_t filled = 0;
  EXPECT_EQ(KtrFeatureRawGet(data, "ChunkGain", raw, sizeof raw, &filled), KtrStatusUnimplemented);
  EXPECT_EQ(KtrFeatureCommandIsDone(data, "ChunkGain", &flag), KtrStatusUnimplemented);
  Int(data, "ChunkGain", KtrStatusTypeMismatch);
  Int(data, "NoSuchChunk", KtrStatusUnknownId);
  EXPECT_EQ(KtrFeatureBoolGet(data, "ChunkGain", &flag), KtrStatusTypeMismatch);
  EXPECT_EQ(KtrFeatureIntSet(data, "ChunkUserValue", 1), KtrStatusFailed);
  KtrBool readable = 0, writable = 0;
  EXPECT_EQ(KtrFeatureAccessQuery(data, "ChunkGain", &readable, &writable), KtrStatusFailed);
  uint8_t memory[4];
  uint32_t done = 0;
  EXPECT_EQ(KtrMemoryRead(data, 0, sizeof memory, memory, &done), KtrStatusAccessDenied);

  // Closing takes chunk-data handles only; the others keep working.
  EXPECT_EQ(KtrAncillaryDataClose(camera_), KtrStatusInvalidHandle);
  EXPECT_EQ(KtrAncillaryDataClose(KtrSystemHandle), KtrStatusInvalidHandle);
  EXPECT_EQ(KtrAncillaryDataClose(nullptr), KtrStatusInvalidHandle);
  int64_t width = 0;
  EXPECT_EQ(KtrFeatureIntGet(camera_, "Width", &width), KtrStatusOk);
  EXPECT_EQ(width, kWidth);
  EXPECT_EQ(KtrAncillaryDataClose(data), KtrStatusOk);

  // Shut down: refused after the argument checks; a handle left open goes
  // with the shutdown.
  ASSERT_EQ(KtrAncillaryDataOpen(&frames_[0], &data), KtrStatusOk);
  KtrCameraClose(camera_);
  camera_ = nullptr;
  KtrShutdown();
  EXPECT_EQ(KtrAncillaryDataOpen(nullptr, &data), KtrStatusNullPointer);
  EXPECT_EQ(KtrAncillaryDataOpen(&frames_[0], &data), KtrStatusNotStarted);
  EXPECT_EQ(KtrAncillaryDataClose(data), KtrStatusNotStarted);
}

// Opened, read and closed inside the frame's callback, the common use.
struct cCallbackResult {
  std::atomic<int> done{0};
  KtrStatus open = KtrStatusFailed;
  KtrStatus close = KtrStatusFailed;
  int64_t frameCount = -1;
  uint64_t frameId = 0;
};

void KTR_CALL ReadChunkInCallback(KtrHandle, KtrFrame* frame) {
  auto* result = static_cast<cCallbackResult*>(frame->userData[0]);
  KtrHandle data = nullptr;
  result->open = KtrAncillaryDataOpen(frame, &data);
  if (result->open == KtrStatusOk) {
    KtrFeatureIntGet(data, "ChunkAcquisitionFrameCount", &result->frameCount);
    result->close = KtrAncillaryDataClose(data);
  }
  result->frameId = frame->frameId;
  result->done = 1;
}

TEST_F(ChunkDataTest, ReadInsideTheFrameCallback) {
  cCallbackResult result;
  frames_[0].userData[0] = &result;
  ASSERT_EQ(KtrCaptureFrameQueue(camera_, &frames_[0], &ReadChunkInCallback), KtrStatusOk);
  ASSERT_EQ(KtrFeatureCommandRun(camera_, "TriggerSoftware"), KtrStatusOk);
  ASSERT_TRUE(WaitUntil([&] { return result.done.load() == 1; }));
  EXPECT_EQ(result.open, KtrStatusOk);
  EXPECT_EQ(result.close, KtrStatusOk);
  EXPECT_EQ(result.frameCount, ExpectedFor(result.frameId).frameCount);
  // The callback has run: the camera may go while the frame is ours.
  KtrCameraClose(camera_);
  camera_ = nullptr;
}

TEST_F(ChunkDataTest, ClosingWhileAnotherThreadReads) {
  ASSERT_NO_FATAL_FAILURE(Deliver(&frames_[0]));
  KtrHandle data = nullptr;
  ASSERT_EQ(KtrAncillaryDataOpen(&frames_[0], &data), KtrStatusOk);
  const int64_t expected = ExpectedFor(frames_[0].frameId).frameCount;
  std::atomic<int> reads{0};
  std::atomic<bool> wrong{false};
  std::thread reader([&] {
    for (;;) {
      int64_t value = -1;
      const KtrStatus status = KtrFeatureIntGet(data, "ChunkAcquisitionFrameCount", &value);
      if (status == KtrStatusInvalidHandle) return;
      if (status != KtrStatusOk || value != expected) wrong = true;
      ++reads;
    }
  });
  ASSERT_TRUE(WaitUntil([&] { return reads.load() >= 100; }));
  EXPECT_EQ(KtrAncillaryDataClose(data), KtrStatusOk);
  reader.join();
  EXPECT_FALSE(wrong.load());
}

// Buffers 4 GiB apart share the lowest 32 bits of their address, and so the
// key: while one is open the other is refused.
TEST_F(ChunkDataTest, BuffersSharingTheLowAddressBitsShareTheKey) {
  ASSERT_NO_FATAL_FAILURE(Deliver(&frames_[0]));
  const KtrFrame delivered = frames_[0];
  constexpr size_t kPage = 4096;
  constexpr size_t kApart = size_t{1} << 32;
  const size_t span = kApart + kPage;
  void* reserved = mmap(nullptr, span, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (reserved == MAP_FAILED) GTEST_SKIP() << "no room for two buffers 4 GiB apart";
  auto* low = static_cast<uint8_t*>(reserved);
  uint8_t* high = low + kApart;
  ASSERT_EQ(mprotect(low, kPage, PROT_READ | PROT_WRITE), 0);
  ASSERT_EQ(mprotect(high, kPage, PROT_READ | PROT_WRITE), 0);
  // The delivered chunk words at the start of each page.
  const uint8_t* chunk = static_cast<const uint8_t*>(delivered.buffer) + delivered.imageSize + 8;
  KtrFrame frames[2] = {};
  uint8_t* pages[2] = {low, high};
  for (int i = 0; i < 2; ++i) {
    std::memcpy(pages[i] + 8, chunk, delivered.chunkDataSize);
    frames[i].buffer = pages[i];
    frames[i].bufferSize = kPage;
    frames[i].imageSize = 0;
    frames[i].chunkDataSize = delivered.chunkDataSize;
  }
  KtrHandle first = nullptr, second = nullptr;
  ASSERT_EQ(KtrAncillaryDataOpen(&frames[0], &first), KtrStatusOk);
  EXPECT_EQ(KtrAncillaryDataOpen(&frames[1], &second), KtrStatusCallNotAllowed);
  EXPECT_EQ(KtrAncillaryDataClose(first), KtrStatusOk);
  ASSERT_EQ(KtrAncillaryDataOpen(&frames[1], &second), KtrStatusOk);
  EXPECT_EQ(Int(second, "ChunkAcquisitionFrameCount"), ExpectedFor(delivered.frameId).frameCount);
  EXPECT_EQ(KtrAncillaryDataClose(second), KtrStatusOk);
  munmap(reserved, span);
}

}  // namespace
}  // namespace ktr_it
