// The data stream of a simulated camera and its buffers: announce, queue,
// flush, start and stop, and the acquisition thread that fills queued buffers
// with a test pattern (and chunk data) at the camera's frame rate, or as fast
// as buffers come when the camera runs free.
#pragma once
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cSimCamera.h"
#include "cSimModule.h"

namespace sim {

class cSimDevice;
class cSimStream;

class cSimBuffer : public cSimObject {
public:
  enum class eState { Announced, Queued, Filling, Output };
  cSimBuffer() : cSimObject(eSimKind::Buffer) {}

  // Read without the stream's lock (to find a buffer by its handle), cleared under it when the stream closes.
  std::atomic<cSimStream *> stream{nullptr};
  uint8_t *base = nullptr;
  size_t size = 0;
  void *user = nullptr;
  std::unique_ptr<uint8_t[]> owned;
  eState state = eState::Announced;
  // The last fill; valid when filled is set.
  bool filled = false;
  bool incomplete = false;
  bool tooLarge = false;
  size_t sizeFilled = 0;
  size_t imageSize = 0;
  size_t chunkSize = 0;
  size_t dataSize = 0;
  size_t deliveredHeight = 0;
  uint64_t frameId = 0;
  uint64_t timestamp = 0;
  uint32_t width = 0, height = 0, offsetX = 0, offsetY = 0, pixelFormat = 0;
};

class cSimStream : public cSimModule, public cSimEventSink, public std::enable_shared_from_this<cSimStream> {
public:
  cSimStream(std::shared_ptr<cSimCamera> camera, std::weak_ptr<cSimDevice> device, const std::string &id,
             const std::string &tlType, const std::string &folder, uint32_t versionMinor);
  ~cSimStream() override;

  GC_ERROR AnnounceBuffer(void *memory, size_t size, void *user, BUFFER_HANDLE *buffer);
  GC_ERROR AllocAndAnnounceBuffer(size_t size, void *user, BUFFER_HANDLE *buffer);
  GC_ERROR AnnounceAndQueueBuffer(void *memory, size_t size, void *user, BUFFER_HANDLE *buffer);
  GC_ERROR QueueBuffer(BUFFER_HANDLE buffer);
  GC_ERROR RevokeBuffer(BUFFER_HANDLE buffer, void **memory, void **user);
  GC_ERROR FlushQueue(ACQ_QUEUE_TYPE operation);
  GC_ERROR Start(ACQ_START_FLAGS flags, uint64_t count);
  GC_ERROR Stop(ACQ_STOP_FLAGS flags);
  GC_ERROR GetInfo(STREAM_INFO_CMD cmd, INFO_DATATYPE *type, void *out, size_t *size);
  GC_ERROR GetBufferID(uint32_t index, BUFFER_HANDLE *buffer);
  GC_ERROR GetBufferInfo(BUFFER_HANDLE buffer, BUFFER_INFO_CMD cmd, INFO_DATATYPE *type, void *out, size_t *size);
  GC_ERROR GetBufferInfoAndRevoke(BUFFER_HANDLE buffer, void *record);
  GC_ERROR GetChunkData(BUFFER_HANDLE buffer, SINGLE_CHUNK_DATA *chunks, size_t *count);
  GC_ERROR GetNumParts(BUFFER_HANDLE buffer, uint32_t *count);
  GC_ERROR GetPartInfo(BUFFER_HANDLE buffer, uint32_t part, BUFFER_PART_INFO_CMD cmd, INFO_DATATYPE *type,
                       void *out, size_t *size);
  // Stops the acquisition and revokes every buffer.
  void CloseStream();

  std::weak_ptr<cSimDevice> Device() const { return mDevice; }
  bool AcceptsEvent(EVENT_TYPE type) const override;
  void EventRegistered(EVENT_TYPE type, const std::shared_ptr<cSimEvent> &event) override;
  void EventUnregistered(EVENT_TYPE type) override;

  void OnEntryTaken(const uint8_t *data, size_t size) override;
  void OnFlushed() override;

protected:
  void RefreshLocked() override;

private:
  std::shared_ptr<cSimBuffer> FindBuffer(BUFFER_HANDLE handle);
  GC_ERROR AddBuffer(std::shared_ptr<cSimBuffer> buffer, BUFFER_HANDLE *handle);
  void FillRecord(const cSimBuffer &buffer, KELTRA_BUFFER_RECORD &record) const;
  GC_ERROR RevokeLocked(const std::shared_ptr<cSimBuffer> &buffer, void **memory, void **user);
  void Run();
  void Fill(cSimBuffer &buffer, uint64_t frameId);
  void FireCameraEvent(uint32_t index, uint64_t frameId, uint64_t timestamp);
  // Input pool as a ring: no allocation per frame.
  void PushInput(cSimBuffer *buffer);
  void PushInputFront(cSimBuffer *buffer);
  cSimBuffer *PopInput();

  std::shared_ptr<cSimCamera> mCamera;
  std::weak_ptr<cSimDevice> mDevice;
  const uint32_t mVersionMinor;
  std::mutex mControlLock; // serialises start, stop and close
  std::mutex mLock;        // buffers, queues, counters
  std::condition_variable mCond;
  std::vector<std::shared_ptr<cSimBuffer>> mBuffers; // announced, in announce order
  std::vector<cSimBuffer *> mInput;
  size_t mInputHead = 0;
  size_t mInputCount = 0;
  size_t mOutputCount = 0;
  std::shared_ptr<cSimEvent> mNewBuffer;
  std::thread mThread;
  bool mSession = false; // under mControlLock
  bool mGrabbing = false;
  bool mStopRequest = false;
  bool mKillRequest = false;
  uint64_t mToAcquire = 0;
  uint64_t mTriggersAtStart = 0;
  uint64_t mStartsAtStart = 0;
  uint64_t mDelivered = 0;
  uint64_t mUnderrun = 0;
  uint64_t mStarted = 0;
  uint64_t mNextFrameId = 1;
  cSimCamera::cFrameSettings mSettings;
};

} // namespace sim
