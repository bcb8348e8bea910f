/*
 * Generates simulated camera frames into the consumer's buffers and hands them over through the
 * new-buffer event. A buffer goes from Announced to Queued when it enters the input ring, to
 * Filling when the acquisition thread takes it, to Output once its frame is delivered, and back to
 * Announced when the consumer takes the event entry or the output is flushed. mLock guards the
 * buffer list, the ring, the states and the counters, and is released while a frame is drawn or an
 * event is pushed. mControlLock serialises Start and Stop, so that Stop can join the thread, which
 * itself needs mLock to finish.
 */
#include "cSimStream.h"

#include <chrono>
#include <cmath>
#include <cstring>

#include "SimCameraRegisters.h"
#include "SimDescriptions.h"
#include "SimInfo.h"
#include "SimTestPattern.h"
#include "cSimModules.h"
#include "cSimWorld.h"

namespace sim {

namespace {

// Puts the most significant byte first whatever the host's byte order: 0x12345678 becomes 12 34 56
// 78. GetBE32 reads it back when GetChunkData walks the trailers.
void PutBE32(uint8_t *p, uint32_t v) {
  p[0] = uint8_t(v >> 24), p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v);
}
uint32_t GetBE32(const uint8_t *p) { return (uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }

// Size of the fixed array in GetChunkData. Fill writes two chunks per frame, well below it.
constexpr size_t kMaxChunks = 16;

} // namespace

// The camera is held strongly but the device only weakly, so an open stream does not keep its
// device alive and FireCameraEvent must check that it still exists.
cSimStream::cSimStream(std::shared_ptr<cSimCamera> camera, std::weak_ptr<cSimDevice> device, const std::string &id,
                       const std::string &tlType, const std::string &folder, uint32_t versionMinor)
    : cSimModule(eSimKind::Stream, cSimPortIdentity{id, "Tolvane", "KeltraSim", tlType, "TLDataStream", "StreamPort"}),
      mCamera(std::move(camera)), mDevice(std::move(device)), mVersionMinor(versionMinor) {
  const bool gigE = mCamera->Config().gigE;
  {
    std::lock_guard<std::mutex> lock(mModuleLock);
    SetStringLocked(module_regs::kId, 64, id);
    SetStringLocked(module_regs::kType, 16, tlType);
    SetValueLocked(module_regs::kValue2, 1500, 4);
    SetValueLocked(module_regs::kValue3, 576, 4);
    SetValueLocked(module_regs::kValue3 + 4, 9000, 4);
  }
  SetDescription(BuildStreamDescription(gigE), "KeltraSimStream_" + FileSafe(mCamera->Config().id),
                 eSimUrlForm::Local, folder);
  // The ring must never be empty, because its index arithmetic takes remainders by mInput.size().
  mInput.resize(8);
}

// The acquisition thread works on a plain this pointer, so it has to be joined before any member
// is destroyed; CloseStream does so through Stop.
cSimStream::~cSimStream() { CloseStream(); }

bool cSimStream::AcceptsEvent(EVENT_TYPE type) const {
  return type == EVENT_NEW_BUFFER || cSimModule::AcceptsEvent(type);
}

// Runs under the module lock and then takes mLock. The same order holds in EventUnregistered and
// RefreshLocked, so code holding mLock must not take the module lock.
void cSimStream::EventRegistered(EVENT_TYPE type, const std::shared_ptr<cSimEvent> &event) {
  if (type != EVENT_NEW_BUFFER)
    return;
  // The sink is passed as a weak reference because mNewBuffer holds the event strongly; a strong
  // one here could tie the two in a cycle.
  event->SetSink(weak_from_this());
  std::lock_guard<std::mutex> lock(mLock);
  mNewBuffer = event;
}

void cSimStream::EventUnregistered(EVENT_TYPE type) {
  if (type != EVENT_NEW_BUFFER)
    return;
  std::lock_guard<std::mutex> lock(mLock);
  // Run may still hold its own reference to this event, so one last push can land on it after the
  // reset.
  mNewBuffer.reset();
}

// Copies the live counters into register memory just before a read, so the registers need no
// update on every frame.
void cSimStream::RefreshLocked() {
  std::lock_guard<std::mutex> lock(mLock);
  SetValueLocked(module_regs::kValue0, mBuffers.size(), 8);
  SetValueLocked(module_regs::kValue1, mDelivered, 8);
}

// Appends at the tail of the ring and marks the buffer Queued. The caller holds mLock and passes a
// buffer that is not already in the ring.
void cSimStream::PushInput(cSimBuffer *buffer) {
  if (mInputCount == mInput.size()) {
    // A full ring is doubled and unrolled so that its oldest entry lands at index 0; copying the
    // slots as they lie would break the order wherever the ring had wrapped.
    std::vector<cSimBuffer *> grown(mInput.size() * 2);
    for (size_t i = 0; i < mInputCount; ++i)
      grown[i] = mInput[(mInputHead + i) % mInput.size()];
    mInput.swap(grown);
    mInputHead = 0;
  }
  mInput[(mInputHead + mInputCount) % mInput.size()] = buffer;
  ++mInputCount;
  buffer->state = cSimBuffer::eState::Queued;
}

// Used for a killed frame, so that its buffer is the next one taken again. With size 8, head 0 and
// two entries, PushInput writes slot 2, then the count is taken back, the head wraps to 7 and the
// buffer goes there; the leftover in slot 2 lies outside the three counted entries.
void cSimStream::PushInputFront(cSimBuffer *buffer) {
  PushInput(buffer); // make room first, then rotate it to the front
  --mInputCount;
  mInputHead = (mInputHead + mInput.size() - 1) % mInput.size();
  mInput[mInputHead] = buffer;
  ++mInputCount;
}

// Leaves the state at Queued; each caller must set the next state itself before releasing mLock.
cSimBuffer *cSimStream::PopInput() {
  if (mInputCount == 0)
    return nullptr;
  cSimBuffer *buffer = mInput[mInputHead];
  mInputHead = (mInputHead + 1) % mInput.size();
  --mInputCount;
  return buffer;
}

// Accepts only handles of buffers that belong to this stream, so a valid buffer of another stream
// is refused. It must be called before taking mLock, which keeps the handle table's lock from
// being nested inside it.
std::shared_ptr<cSimBuffer> cSimStream::FindBuffer(BUFFER_HANDLE handle) {
  auto buffer = cSimHandles::Instance().Find<cSimBuffer>(handle, eSimKind::Buffer);
  if (!buffer || buffer->stream != this)
    return nullptr;
  return buffer;
}

// Common end of both announce paths. The owner is set before the handle is published, because
// FindBuffer compares it.
GC_ERROR cSimStream::AddBuffer(std::shared_ptr<cSimBuffer> buffer, BUFFER_HANDLE *handle) {
  buffer->stream = this;
  {
    std::lock_guard<std::mutex> lock(mLock);
    mBuffers.push_back(buffer);
    // A buffer is in the ring at most once, so a ring as large as the list can hold them all. With
    // the initial 8 slots, the ninth buffer makes it 18.
    if (mInput.size() < mBuffers.size()) { // keep the ring large enough for every buffer
      std::vector<cSimBuffer *> grown(mBuffers.size() * 2);
      for (size_t i = 0; i < mInputCount; ++i)
        grown[i] = mInput[(mInputHead + i) % mInput.size()];
      mInput.swap(grown);
      mInputHead = 0;
    }
  }
  // Published last, so a handle that can be looked up already names a buffer in mBuffers.
  cSimHandles::Instance().Add(buffer);
  *handle = buffer.get();
  return GC_ERR_SUCCESS;
}

// The memory stays the caller's and must outlive the announcement. Only an equal base address
// counts as a duplicate; overlapping ranges are not compared.
GC_ERROR cSimStream::AnnounceBuffer(void *memory, size_t size, void *user, BUFFER_HANDLE *handle) {
  if (!memory || !handle || size == 0)
    return GC_ERR_INVALID_PARAMETER;
  {
    std::lock_guard<std::mutex> lock(mLock);
    for (const auto &b : mBuffers)
      if (b->base == memory)
        return GC_ERR_RESOURCE_IN_USE; // the same memory twice
  }
  auto buffer = std::make_shared<cSimBuffer>();
  buffer->base = static_cast<uint8_t *>(memory);
  buffer->size = size;
  buffer->user = user;
  return AddBuffer(std::move(buffer), handle);
}

GC_ERROR cSimStream::AllocAndAnnounceBuffer(size_t size, void *user, BUFFER_HANDLE *handle) {
  if (!handle || size == 0)
    return GC_ERR_INVALID_PARAMETER;
  auto buffer = std::make_shared<cSimBuffer>();
  // The nothrow form gives null instead of an exception, which becomes an error code for the
  // caller.
  buffer->owned.reset(new (std::nothrow) uint8_t[size]);
  if (!buffer->owned)
    return GC_ERR_OUT_OF_MEMORY;
  buffer->base = buffer->owned.get();
  buffer->size = size;
  buffer->user = user;
  return AddBuffer(std::move(buffer), handle);
}

GC_ERROR cSimStream::AnnounceAndQueueBuffer(void *memory, size_t size, void *user, BUFFER_HANDLE *handle) {
  BUFFER_HANDLE made = nullptr;
  GC_ERROR status = AnnounceBuffer(memory, size, user, &made);
  if (status != GC_ERR_SUCCESS)
    return status;
  status = QueueBuffer(made);
  if (status != GC_ERR_SUCCESS) {
    RevokeBuffer(made, nullptr, nullptr); // nothing stays announced
    return status;
  }
  *handle = made;
  return GC_ERR_SUCCESS;
}

// Only an Announced buffer may be queued, which is what keeps it from entering the ring twice.
GC_ERROR cSimStream::QueueBuffer(BUFFER_HANDLE handle) {
  auto buffer = FindBuffer(handle);
  if (!buffer)
    return GC_ERR_INVALID_HANDLE;
  std::lock_guard<std::mutex> lock(mLock);
  if (buffer->state != cSimBuffer::eState::Announced)
    return GC_ERR_RESOURCE_IN_USE; // already queued, filling or awaiting delivery
  // Clears the last frame's result, so the info queries stop reporting it as filled.
  buffer->filled = false;
  buffer->sizeFilled = 0;
  PushInput(buffer.get());
  // Wakes Run when it waits for input in free-running mode.
  mCond.notify_all();
  return GC_ERR_SUCCESS;
}

// Takes a buffer out of the list; the caller holds mLock and removes the handle after releasing
// it. On failure nothing changes and the outputs are not written.
GC_ERROR cSimStream::RevokeLocked(const std::shared_ptr<cSimBuffer> &buffer, void **memory, void **user) {
  // The error for a buffer still in use depends on the interface version the stream was opened
  // for.
  if (buffer->state != cSimBuffer::eState::Announced)
    return mVersionMinor >= 5 ? GC_ERR_BUSY : GC_ERR_RESOURCE_IN_USE;
  for (auto it = mBuffers.begin(); it != mBuffers.end(); ++it)
    if (*it == buffer) {
      mBuffers.erase(it);
      break;
    }
  // Memory the stream allocated is reported as null, since it is freed with the buffer and the
  // caller has nothing to release.
  if (memory)
    *memory = buffer->owned ? nullptr : buffer->base;
  if (user)
    *user = buffer->user;
  buffer->stream = nullptr;
  return GC_ERR_SUCCESS;
}

GC_ERROR cSimStream::RevokeBuffer(BUFFER_HANDLE handle, void **memory, void **user) {
  auto buffer = FindBuffer(handle);
  if (!buffer)
    return GC_ERR_INVALID_HANDLE;
  {
    std::lock_guard<std::mutex> lock(mLock);
    const GC_ERROR status = RevokeLocked(buffer, memory, user);
    if (status != GC_ERR_SUCCESS)
      return status;
  }
  // The local reference keeps the buffer alive until this call returns, even though the table
  // drops its own here.
  cSimHandles::Instance().Remove(handle);
  return GC_ERR_SUCCESS;
}

// Moves buffers between the pools under mLock and touches the event only afterwards. A buffer
// being filled is left alone by every operation, because Run still writes to it.
GC_ERROR cSimStream::FlushQueue(ACQ_QUEUE_TYPE operation) {
  using S = cSimBuffer::eState;
  std::vector<EVENT_NEW_BUFFER_DATA> entries;
  bool flushEvent = false;
  std::shared_ptr<cSimEvent> event;
  {
    std::lock_guard<std::mutex> lock(mLock);
    event = mNewBuffer;
    switch (operation) {
    case ACQ_QUEUE_INPUT_TO_OUTPUT:
      // These buffers are handed out without a new frame. With no event registered they still
      // become Output and stay so until a flush.
      while (cSimBuffer *b = PopInput()) {
        b->state = S::Output;
        ++mOutputCount;
        entries.push_back({b, b->user});
      }
      break;
    case ACQ_QUEUE_OUTPUT_DISCARD:
      for (auto &b : mBuffers)
        if (b->state == S::Output)
          b->state = S::Announced;
      mOutputCount = 0;
      flushEvent = true;
      break;
    case ACQ_QUEUE_ALL_TO_INPUT: // every buffer not being filled goes to the input pool
      // Buffers already Queued are skipped, which keeps them ahead of the newly added ones and
      // prevents double entries. Unlike QueueBuffer, this does not clear the filled flag.
      for (auto &b : mBuffers)
        if (b->state == S::Output || b->state == S::Announced)
          PushInput(b.get());
      mOutputCount = 0;
      flushEvent = true;
      mCond.notify_all();
      break;
    case ACQ_QUEUE_UNQUEUED_TO_INPUT:
      for (auto &b : mBuffers)
        if (b->state == S::Announced)
          PushInput(b.get());
      mCond.notify_all();
      break;
    case ACQ_QUEUE_ALL_DISCARD:
      // The ring is drained first, so no entry is left pointing to a buffer now marked Announced.
      while (cSimBuffer *b = PopInput())
        b->state = S::Announced;
      for (auto &b : mBuffers)
        if (b->state == S::Output)
          b->state = S::Announced;
      mOutputCount = 0;
      flushEvent = true;
      break;
    default:
      return GC_ERR_INVALID_PARAMETER;
    }
  }
  // Done without mLock because the sink callbacks OnEntryTaken and OnFlushed take it themselves,
  // and the mutex is not recursive.
  if (event) {
    if (flushEvent)
      event->Flush();
    for (const auto &entry : entries)
      event->Push(&entry, sizeof entry);
  }
  return GC_ERR_SUCCESS;
}

// Completes a delivery: taking the entry returns the buffer to the consumer, who may then queue or
// revoke it.
void cSimStream::OnEntryTaken(const uint8_t *data, size_t size) {
  if (size < sizeof(EVENT_NEW_BUFFER_DATA))
    return;
  EVENT_NEW_BUFFER_DATA entry;
  std::memcpy(&entry, data, sizeof entry);
  auto buffer = FindBuffer(entry.BufferHandle);
  if (!buffer)
    return;
  std::lock_guard<std::mutex> lock(mLock);
  // An entry can be stale if a flush moved the buffer on in the meantime. Checking the state keeps
  // mOutputCount equal to the number of Output buffers and stops it from dropping below zero.
  if (buffer->state == cSimBuffer::eState::Output) {
    buffer->state = cSimBuffer::eState::Announced; // delivered to the consumer
    --mOutputCount;
  }
}

// Discarded entries will never reach OnEntryTaken, so their buffers are released here; otherwise
// they would stay Output and could not be queued again.
void cSimStream::OnFlushed() {
  std::lock_guard<std::mutex> lock(mLock);
  for (auto &b : mBuffers)
    if (b->state == cSimBuffer::eState::Output)
      b->state = cSimBuffer::eState::Announced;
  mOutputCount = 0;
}

// Starts the thread for count frames, or without limit when count is 0. The counters and the next
// frame id are not reset, so they run on across restarts.
GC_ERROR cSimStream::Start(ACQ_START_FLAGS flags, uint64_t count) {
  if (flags != ACQ_START_FLAGS_DEFAULT)
    return GC_ERR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> control(mControlLock);
  if (mSession) // started and not yet stopped, even when it ended by itself after its count
    return GC_ERR_RESOURCE_IN_USE;
  if (mThread.joinable())
    mThread.join();
  // The run works on this copy, so later changes to the camera's settings take effect only at the
  // next start.
  const cSimCamera::cFrameSettings settings = mCamera->Settings();
  {
    std::lock_guard<std::mutex> lock(mLock);
    mSettings = settings;
    mGrabbing = true;
    mStopRequest = false;
    mKillRequest = false;
    mToAcquire = count == 0 ? GENTL_INFINITE : count;
    // Taken here, not when the thread gets going: a trigger right after the
    // start must not be taken for an old one.
    mTriggersAtStart = mCamera->softwareTriggers.load();
    mStartsAtStart = mCamera->acquisitionStarts.load();
  }
  mSession = true;
  // Must come before the thread is created: Run sets this to false when it ends, and a very short
  // run could otherwise be overtaken by a late true.
  mCamera->SetStreaming(true);
  mThread = std::thread([this] { Run(); });
  return GC_ERR_SUCCESS;
}

// Ends the session and waits for the thread. A default stop lets a frame in progress finish and be
// delivered, while a kill puts its buffer back into the input ring. It is also needed after a run
// that ended by its count, since only this clears mSession.
GC_ERROR cSimStream::Stop(ACQ_STOP_FLAGS flags) {
  if (flags != ACQ_STOP_FLAGS_DEFAULT && flags != ACQ_STOP_FLAGS_KILL)
    return GC_ERR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> control(mControlLock);
  if (!mSession)
    return GC_ERR_NOT_AVAILABLE; // stop without start
  {
    std::lock_guard<std::mutex> lock(mLock);
    mStopRequest = true;
    mKillRequest = flags == ACQ_STOP_FLAGS_KILL;
    mCond.notify_all();
  }
  // mLock must not be held here, as Run has to take it again before it can return.
  if (mThread.joinable())
    mThread.join();
  mSession = false;
  std::lock_guard<std::mutex> lock(mLock);
  mGrabbing = false;
  mCamera->SetStreaming(false);
  return GC_ERR_SUCCESS;
}

// Stops first, so that the thread no longer uses any buffer when the list is emptied. On a stream
// that is not started Stop merely returns an error, which is ignored.
void cSimStream::CloseStream() {
  {
    Stop(ACQ_STOP_FLAGS_KILL);
  }
  std::vector<std::shared_ptr<cSimBuffer>> buffers;
  {
    std::lock_guard<std::mutex> lock(mLock);
    buffers.swap(mBuffers);
    mInputCount = 0;
    mOutputCount = 0;
    // From here FindBuffer refuses these buffers, even before their handles leave the table.
    for (auto &b : buffers)
      b->stream = nullptr;
  }
  for (auto &b : buffers)
    cSimHandles::Instance().Remove(b.get());
  CloseEvents();
}

// Index 0 is ExposureEnd, 1 is FrameStart and 2 is FrameEnd, matching bits 1, 2 and 4 of the event
// mask. Only the low 16 bits of the frame id are sent, so frame 65537 is reported as 1. Nothing is
// sent once the device is gone.
void cSimStream::FireCameraEvent(uint32_t index, uint64_t frameId, uint64_t timestamp) {
  if (auto device = mDevice.lock())
    device->FireRemoteEvent(static_cast<uint16_t>(kEventIdBase + index), static_cast<uint16_t>(frameId), timestamp,
                            nullptr, 0);
}

// Draws one frame and records its result in the buffer. It runs without mLock: the buffer is in
// state Filling, which revoking and flushing leave alone, and mSettings changes only in Start,
// when no thread is running.
void cSimStream::Fill(cSimBuffer &b, uint64_t frameId) {
  const cSimCamera::cFrameSettings &s = mSettings;
  // The floor of 1 keeps the line size from becoming zero for a format without a known pixel size.
  const size_t bpp = std::max<uint32_t>(1, BytesPerPixel(s.pixelFormat));
  const size_t lineBytes = size_t(s.width) * bpp;
  size_t lines = s.height;
  bool incomplete = false;
  uint32_t pending = mCamera->incompleteFrames.load();
  // Takes one from the camera's counter without going below zero, even if others change it at the
  // same time. A failed exchange reloads pending, so afterwards it is nonzero only if this frame
  // took one.
  while (pending && !mCamera->incompleteFrames.compare_exchange_weak(pending, pending - 1)) {
  }
  if (pending) { // an injected incomplete frame: half the lines arrive
    lines = s.height / 2;
    incomplete = true;
  }
  const size_t imageSize = lineBytes * s.height;
  const size_t payload = cSimCamera::PayloadSize(s);
  size_t image = std::min(lines * lineBytes, b.size);
  b.tooLarge = payload > b.size;
  // Cuts the image to whole lines. With 100-byte lines, 100 lines and a 5050-byte buffer, 50 lines
  // or 5000 bytes are delivered. If the image fits and only the rest of the payload does not, the
  // image stays complete.
  if (b.tooLarge && lines * lineBytes > b.size) {
    incomplete = true;
    lines = b.size / lineBytes;
    image = lines * lineBytes;
  }
  cSimImageParams picture{};
  // An unknown pattern number falls back to the frame counter instead of being cast to an invalid
  // value.
  picture.pattern = s.testPattern < kTestPatternCount ? eTestPattern(s.testPattern) : eTestPattern::FrameCounter;
  picture.width = s.width;
  picture.pixelFormat = s.pixelFormat;
  picture.frameId = frameId;
  picture.exposureUs = s.exposureUs;
  picture.gainDb = s.gain;
  FillTestImage(picture, b.base, lines);
  size_t filled = image;
  b.chunkSize = 0;
  // Chunks are left out unless the whole image is there, because they start right after its full
  // size.
  if (s.chunk && !incomplete && b.size >= imageSize + kChunkOverhead) {
    // Each chunk is its data followed by an 8-byte trailer with id and length. The image's trailer
    // therefore follows the pixels, and the second chunk's data starts behind it.
    uint8_t *p = b.base + imageSize;
    PutBE32(p, kChunkIdImage);
    PutBE32(p + 4, static_cast<uint32_t>(imageSize));
    uint8_t *d = p + 8;
    PutBE32(d, static_cast<uint32_t>(frameId));
    // The low 24 bits of the frame id under a fixed top byte: frame 0x1234567 gives 0x5A234567.
    PutBE32(d + 4, 0x5A000000u | static_cast<uint32_t>(frameId & 0xFFFFFF));
    PutBE32(d + 8, static_cast<uint32_t>(std::lround(s.exposureUs)));
    PutBE32(d + 12, static_cast<uint32_t>(std::lround(s.gain)));
    // The two lowest bits of the frame id go above a constant low half: frame 6 gives 0x00020001.
    PutBE32(d + 16, (static_cast<uint32_t>(frameId & 0x3) << 16) | 0x0001);
    PutBE32(d + kChunkDataSize, kChunkIdData);
    PutBE32(d + kChunkDataSize + 4, kChunkDataSize);
    b.chunkSize = kChunkDataSize;
    filled = imageSize + kChunkOverhead;
  }
  b.filled = true;
  b.incomplete = incomplete;
  b.sizeFilled = filled;
  b.imageSize = image;
  b.dataSize = payload;
  b.deliveredHeight = lines;
  b.frameId = frameId;
  // Taken after drawing; the ExposureEnd event reuses this value, so a consumer can match the two.
  b.timestamp = SimTimestampNow();
  b.width = s.width;
  b.height = s.height;
  b.offsetX = s.offsetX;
  b.offsetY = s.offsetY;
  b.pixelFormat = s.pixelFormat;
}

// Body of the acquisition thread. It holds mLock except while waiting, drawing or sending events.
// With freeRun off, frames are due at the camera's rate; with it on, each follows as soon as a
// buffer is available.
void cSimStream::Run() {
  using Clock = std::chrono::steady_clock;
  std::unique_lock<std::mutex> lock(mLock);
  // A rate of 50 gives 20 ms. The lower bound avoids a division by zero and limits the period to
  // 1000 seconds.
  const auto period = std::chrono::nanoseconds(static_cast<int64_t>(1e9 / std::max(0.001, mSettings.frameRate)));
  auto next = Clock::now();
  uint64_t triggersSeen = mTriggersAtStart;
  uint64_t startsSeen = mStartsAtStart;
  bool singleDone = false;
  while (!mStopRequest) {
    const bool freeRun = mCamera->freeRun;
    if (!freeRun) {
      if (mCond.wait_until(lock, next, [this] { return mStopRequest; }))
        break;
      // Frames are due on a fixed grid, so a late wake-up does not delay
      // the ones after it and the rate is the camera's. A frame up to one
      // period late is caught up with; further behind (the machine was busy,
      // the camera paused), the grid starts again from now instead of
      // delivering the missed frames back to back, which no camera does.
      next += period;
      const auto now = Clock::now();
      // With a 20 ms period and a frame due at 100, waking at 130 leaves the next one due at 120,
      // so it follows at once; waking at 145 is past 140, so the next is due at 165.
      if (now > next + period)
        next = now + period;
    }
    if (mCamera->paused || !mCamera->plugged) {
      // Polled, since nothing here signals mCond when the camera resumes. In timed mode the wait
      // at the top of the loop already prevents spinning.
      if (freeRun)
        mCond.wait_for(lock, std::chrono::milliseconds(2), [this] { return mStopRequest; });
      continue;
    }
    if (mSettings.singleFrame) {
      // After one frame the loop idles until the camera's start counter changes. Several starts
      // between two checks count as one.
      const uint64_t starts = mCamera->acquisitionStarts.load();
      if (starts != startsSeen) {
        startsSeen = starts;
        singleDone = false;
      }
      if (singleDone) {
        if (freeRun)
          mCond.wait_for(lock, std::chrono::milliseconds(2), [this] { return mStopRequest; });
        continue;
      }
    }
    if (mSettings.softwareTrigger) {
      if (mCamera->softwareTriggers.load() == triggersSeen) {
        if (freeRun)
          mCond.wait_for(lock, std::chrono::milliseconds(1), [this] { return mStopRequest; });
        continue;
      }
      // Advances by one rather than to the current count, so three quick triggers are used up one
      // at a time.
      ++triggersSeen;
    }
    if (mInputCount == 0) {
      if (!freeRun) { // the frame is lost
        // The frame id advances too, so the consumer sees a gap: with no buffer for frame 6, frame
        // 7 follows 5.
        ++mUnderrun;
        ++mNextFrameId;
        continue;
      }
      // A free-running camera loses no frames; it waits until a buffer is queued or a stop is
      // requested.
      mCond.wait(lock, [this] { return mStopRequest || mInputCount > 0; });
      continue;
    }
    cSimBuffer *buffer = PopInput();
    buffer->state = cSimBuffer::eState::Filling;
    ++mStarted;
    const uint64_t frameId = mNextFrameId++;
    const uint32_t eventMask = mCamera->EventMask();
    // The buffer is already out of the ring and marked Filling, so other calls can go on while the
    // frame is drawn.
    lock.unlock();
    if (eventMask & 2) // FrameStart
      FireCameraEvent(1, frameId, SimTimestampNow());
    Fill(*buffer, frameId);
    if (eventMask & 1) // ExposureEnd
      FireCameraEvent(0, frameId, buffer->timestamp);
    lock.lock();
    // The frame counts as started but not as delivered, and its id is not used again.
    if (mKillRequest) { // the buffer being filled goes back to the input pool
      PushInputFront(buffer);
      buffer->filled = false;
      break;
    }
    // The state must be Output before the entry is pushed. Otherwise a fast consumer could take
    // the entry first, OnEntryTaken would ignore it, and the buffer would stay Output.
    buffer->state = cSimBuffer::eState::Output;
    ++mOutputCount;
    ++mDelivered;
    singleDone = true;
    const EVENT_NEW_BUFFER_DATA entry{buffer, buffer->user};
    cSimEvent *event = mNewBuffer.get(); // kept alive by the module until unregistered under mLock
    std::shared_ptr<cSimEvent> keep;
    // The copy keeps the event alive if it is unregistered while mLock is released for the push.
    if (event)
      keep = mNewBuffer;
    // With a count of 3 the value falls to 2, 1 and 0, so the third frame is the last. Lost or
    // killed frames do not count.
    const bool last = mToAcquire != GENTL_INFINITE && --mToAcquire == 0;
    lock.unlock();
    if (event)
      event->Push(&entry, sizeof entry);
    if (eventMask & 4) // FrameEnd
      FireCameraEvent(2, frameId, SimTimestampNow());
    keep.reset();
    lock.lock();
    if (last)
      break;
  }
  // Reached after a stop as well as after the last frame. mSession stays set, so a new Start still
  // needs a Stop first.
  mGrabbing = false;
  mCamera->SetStreaming(false);
}

GC_ERROR cSimStream::GetInfo(STREAM_INFO_CMD cmd, INFO_DATATYPE *type, void *out, size_t *size) {
  std::unique_lock<std::mutex> lock(mLock);
  switch (cmd) {
  case STREAM_INFO_ID:
    return InfoString(Identity().id, type, out, size);
  case STREAM_INFO_NUM_DELIVERED:
    return InfoU64(mDelivered, type, out, size);
  case STREAM_INFO_NUM_UNDERRUN:
    return InfoU64(mUnderrun, type, out, size);
  case STREAM_INFO_NUM_ANNOUNCED:
    return InfoSize(mBuffers.size(), type, out, size);
  case STREAM_INFO_NUM_QUEUED:
    return InfoSize(mInputCount, type, out, size);
  case STREAM_INFO_NUM_AWAIT_DELIVERY:
    return InfoSize(mOutputCount, type, out, size);
  case STREAM_INFO_NUM_STARTED:
    return InfoU64(mStarted, type, out, size);
  case STREAM_INFO_PAYLOAD_SIZE: {
    // Uses the camera's current settings, not the copy a running acquisition works with, so the
    // two can differ until the next start.
    lock.unlock();
    return InfoSize(cSimCamera::PayloadSize(mCamera->Settings()), type, out, size);
  }
  case STREAM_INFO_IS_GRABBING:
    return InfoBool(mGrabbing, type, out, size);
  case STREAM_INFO_DEFINES_PAYLOADSIZE:
    return InfoBool(false, type, out, size);
  case STREAM_INFO_TLTYPE:
    return InfoString(Identity().tlType, type, out, size);
  case STREAM_INFO_NUM_CHUNKS_MAX:
    // The image and the data chunk that Fill writes.
    return InfoSize(2, type, out, size);
  case STREAM_INFO_BUF_ANNOUNCE_MIN:
    return InfoSize(1, type, out, size);
  case STREAM_INFO_BUF_ALIGNMENT:
    return InfoSize(1, type, out, size);
  default:
    return GC_ERR_NOT_IMPLEMENTED;
  }
}

// The index is a position in the announce order; revoking a buffer shifts the later ones down by
// one.
GC_ERROR cSimStream::GetBufferID(uint32_t index, BUFFER_HANDLE *handle) {
  if (!handle)
    return GC_ERR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> lock(mLock);
  if (index >= mBuffers.size())
    return GC_ERR_INVALID_INDEX;
  *handle = mBuffers[index].get();
  return GC_ERR_SUCCESS;
}

// Collects in one record what GetBufferInfo gives field by field. The caller holds mLock.
void cSimStream::FillRecord(const cSimBuffer &b, KELTRA_BUFFER_RECORD &r) const {
  // The record is copied out as raw bytes, so fields that are not set, and any padding, must be
  // zero.
  std::memset(&r, 0, sizeof r);
  r.validMask = KELTRA_VALID_BASE | KELTRA_VALID_SIZE | KELTRA_VALID_USER_PTR;
  r.base = reinterpret_cast<uintptr_t>(b.base);
  r.size = b.size;
  r.userPointer = reinterpret_cast<uintptr_t>(b.user);
  // Without a frame only base, size and user pointer are marked valid; the frame fields stay zero.
  if (!b.filled) {
    r.status = -4;
    return;
  }
  r.validMask |= KELTRA_VALID_TIMESTAMP | KELTRA_VALID_FRAMEID | KELTRA_VALID_SIZE_FILLED | KELTRA_VALID_WIDTH |
                 KELTRA_VALID_HEIGHT | KELTRA_VALID_XOFFSET | KELTRA_VALID_YOFFSET | KELTRA_VALID_XPADDING |
                 KELTRA_VALID_YPADDING | KELTRA_VALID_IMAGEOFFSET | KELTRA_VALID_IMAGE_SIZE |
                 KELTRA_VALID_PAYLOADTYPE | KELTRA_VALID_PIXELFORMAT | KELTRA_VALID_PIXELFORMAT_NAMESPACE |
                 KELTRA_VALID_DELIVERED_IMAGEHEIGHT | KELTRA_VALID_DELIVERED_CHUNKPAYLOADSIZE |
                 KELTRA_VALID_CHUNKLAYOUTID;
  r.timestamp = b.timestamp;
  r.frameId = b.frameId;
  r.status = b.incomplete ? -1 : 0;
  r.sizeFilled = b.sizeFilled;
  r.width = b.width;
  r.height = b.height;
  r.xOffset = b.offsetX;
  r.yOffset = b.offsetY;
  r.imageOffset = 0;
  r.imageSize = b.imageSize;
  r.payloadType = PAYLOAD_TYPE_IMAGE;
  r.pixelFormat = b.pixelFormat;
  r.pixelFormatNamespace = PIXELFORMAT_NAMESPACE_PFNC_32BIT;
  r.deliveredImageHeight = b.deliveredHeight;
  r.deliveredChunkPayload = b.chunkSize;
  r.chunkLayoutId = b.chunkSize ? 1 : 0;
}

GC_ERROR cSimStream::GetBufferInfo(BUFFER_HANDLE handle, BUFFER_INFO_CMD cmd, INFO_DATATYPE *type, void *out,
                                   size_t *size) {
  auto buffer = FindBuffer(handle);
  if (!buffer)
    return GC_ERR_INVALID_HANDLE;
  std::lock_guard<std::mutex> lock(mLock);
  const cSimBuffer &b = *buffer;
  using S = cSimBuffer::eState;
  // Buffers awaiting delivery count as queued too, since the consumer does not have them back yet.
  const bool queued = b.state == S::Queued || b.state == S::Output;
  switch (cmd) {
  case BUFFER_INFO_BASE:
    return InfoPtr(b.base, type, out, size);
  case BUFFER_INFO_SIZE:
    return InfoSize(b.size, type, out, size);
  case BUFFER_INFO_USER_PTR:
    return InfoPtr(b.user, type, out, size);
  case BUFFER_INFO_TIMESTAMP:
    return InfoU64(b.timestamp, type, out, size);
  case BUFFER_INFO_TIMESTAMP_NS:
    return InfoU64(b.timestamp, type, out, size);
  case BUFFER_INFO_NEW_DATA:
    // A flush can requeue a buffer with its filled flag still set, so the state is checked as
    // well; old data must not be shown as new.
    return InfoBool(b.filled && b.state != S::Queued, type, out, size);
  case BUFFER_INFO_IS_QUEUED:
    return InfoBool(queued, type, out, size);
  case BUFFER_INFO_IS_ACQUIRING:
    return InfoBool(b.state == S::Filling, type, out, size);
  case BUFFER_INFO_IS_INCOMPLETE:
    return InfoBool(b.filled && b.incomplete, type, out, size);
  case BUFFER_INFO_TLTYPE:
    return InfoString(Identity().tlType, type, out, size);
  case BUFFER_INFO_SIZE_FILLED:
    // Unfilled buffers report 0 here, because the stored size may stem from an earlier frame.
    return InfoSize(b.filled ? b.sizeFilled : 0, type, out, size);
  case BUFFER_INFO_WIDTH:
    return InfoSize(b.width, type, out, size);
  case BUFFER_INFO_HEIGHT:
    return InfoSize(b.height, type, out, size);
  case BUFFER_INFO_XOFFSET:
    return InfoSize(b.offsetX, type, out, size);
  case BUFFER_INFO_YOFFSET:
    return InfoSize(b.offsetY, type, out, size);
  case BUFFER_INFO_XPADDING:
  case BUFFER_INFO_YPADDING:
  case BUFFER_INFO_IMAGEOFFSET:
    return InfoSize(0, type, out, size);
  case BUFFER_INFO_FRAMEID:
    return InfoU64(b.frameId, type, out, size);
  case BUFFER_INFO_IMAGEPRESENT:
    return InfoBool(b.filled && b.imageSize > 0, type, out, size);
  case BUFFER_INFO_PAYLOADTYPE:
    return InfoSize(PAYLOAD_TYPE_IMAGE, type, out, size);
  case BUFFER_INFO_PIXELFORMAT:
    return InfoU64(b.pixelFormat, type, out, size);
  case BUFFER_INFO_PIXELFORMAT_NAMESPACE:
    return InfoU64(PIXELFORMAT_NAMESPACE_PFNC_32BIT, type, out, size);
  case BUFFER_INFO_DELIVERED_IMAGEHEIGHT:
    return InfoSize(b.filled ? b.deliveredHeight : 0, type, out, size);
  case BUFFER_INFO_DELIVERED_CHUNKPAYLOADSIZE:
    return InfoSize(b.filled ? b.chunkSize : 0, type, out, size);
  case BUFFER_INFO_CHUNKLAYOUTID:
    return InfoU64(b.chunkSize ? 1 : 0, type, out, size);
  case BUFFER_INFO_PIXEL_ENDIANNESS:
    return InfoI32(PIXELENDIANNESS_LITTLE, type, out, size);
  case BUFFER_INFO_DATA_SIZE:
    return InfoSize(b.filled ? b.dataSize : 0, type, out, size);
  case BUFFER_INFO_DATA_LARGER_THAN_BUFFER:
    return InfoBool(b.filled && b.tooLarge, type, out, size);
  case BUFFER_INFO_CONTAINS_CHUNKDATA:
    return InfoBool(b.filled && b.chunkSize > 0, type, out, size);
  case KELTRA_BUFFER_INFO_IMAGE_SIZE:
    return InfoSize(b.filled ? b.imageSize : 0, type, out, size);
  case KELTRA_BUFFER_INFO_RECORD: {
    KELTRA_BUFFER_RECORD record;
    FillRecord(b, record);
    return WriteInfo(INFO_DATATYPE_BUFFER, &record, sizeof record, type, out, size);
  }
  case BUFFER_INFO_FILENAME:
    return GC_ERR_NOT_AVAILABLE;
  default:
    return GC_ERR_NOT_IMPLEMENTED;
  }
}

// Reads the record and revokes in one call. No size is passed, so record must have room for a
// whole KELTRA_BUFFER_RECORD.
GC_ERROR cSimStream::GetBufferInfoAndRevoke(BUFFER_HANDLE handle, void *record) {
  if (!record)
    return GC_ERR_INVALID_PARAMETER;
  auto buffer = FindBuffer(handle);
  if (!buffer)
    return GC_ERR_INVALID_HANDLE;
  {
    std::lock_guard<std::mutex> lock(mLock);
    // Checked before the record is written. As mLock is held throughout, RevokeLocked finds the
    // same state and cannot fail, so its result is not examined.
    if (buffer->state != cSimBuffer::eState::Announced)
      return mVersionMinor >= 5 ? GC_ERR_BUSY : GC_ERR_RESOURCE_IN_USE; // nothing changed
    KELTRA_BUFFER_RECORD r;
    FillRecord(*buffer, r);
    std::memcpy(record, &r, sizeof r);
    RevokeLocked(buffer, nullptr, nullptr);
  }
  cSimHandles::Instance().Remove(handle);
  return GC_ERR_SUCCESS;
}

// Lists the chunks with their offsets from the buffer's base. On entry count is the capacity of
// chunks, on return the number found; a null chunks asks only for the number.
GC_ERROR cSimStream::GetChunkData(BUFFER_HANDLE handle, SINGLE_CHUNK_DATA *chunks, size_t *count) {
  if (!count)
    return GC_ERR_INVALID_PARAMETER;
  auto buffer = FindBuffer(handle);
  if (!buffer)
    return GC_ERR_INVALID_HANDLE;
  std::lock_guard<std::mutex> lock(mLock);
  const cSimBuffer &b = *buffer;
  // A filled frame without chunks is a success with count 0, while a buffer without a frame gives
  // an error.
  if (!b.filled || b.chunkSize == 0) {
    *count = 0;
    return b.filled ? GC_ERR_SUCCESS : GC_ERR_NO_DATA;
  }
  // Walk the trailers back from the end of the data, as a consumer of the wire format would.
  SINGLE_CHUNK_DATA found[kMaxChunks];
  size_t n = 0;
  size_t end = b.sizeFilled;
  // With 1036 bytes filled and a last length of 20, that chunk starts at 1036 - 8 - 20 = 1008. The
  // next trailer, at 1000, gives length 1000 and start 0, which ends the walk.
  while (end > 0) {
    if (end < 8 || n == kMaxChunks)
      return GC_ERR_PARSING_CHUNK_DATA;
    const uint32_t id = GetBE32(b.base + end - 8);
    const uint32_t length = GetBE32(b.base + end - 4);
    // The check above ensures that end is at least 8, so the subtraction cannot wrap. A length
    // reaching before the start of the buffer is refused.
    if (length > end - 8)
      return GC_ERR_PARSING_CHUNK_DATA;
    const size_t start = end - 8 - length;
    found[n++] = SINGLE_CHUNK_DATA{id, static_cast<ptrdiff_t>(start), length};
    end = start;
  }
  const size_t capacity = *count;
  *count = n;
  if (!chunks)
    return GC_ERR_SUCCESS;
  // The needed number is already in count, so the caller can retry with a larger array.
  if (capacity < n)
    return GC_ERR_BUFFER_TOO_SMALL;
  for (size_t i = 0; i < n; ++i) // in buffer order
    chunks[i] = found[n - 1 - i];
  return GC_ERR_SUCCESS;
}

// A filled buffer has exactly one part, the image; chunks are not counted as parts.
GC_ERROR cSimStream::GetNumParts(BUFFER_HANDLE handle, uint32_t *count) {
  if (!count)
    return GC_ERR_INVALID_PARAMETER;
  auto buffer = FindBuffer(handle);
  if (!buffer)
    return GC_ERR_INVALID_HANDLE;
  std::lock_guard<std::mutex> lock(mLock);
  *count = buffer->filled ? 1 : 0;
  return GC_ERR_SUCCESS;
}

GC_ERROR cSimStream::GetPartInfo(BUFFER_HANDLE handle, uint32_t part, BUFFER_PART_INFO_CMD cmd, INFO_DATATYPE *type,
                                 void *out, size_t *size) {
  auto buffer = FindBuffer(handle);
  if (!buffer)
    return GC_ERR_INVALID_HANDLE;
  std::lock_guard<std::mutex> lock(mLock);
  const cSimBuffer &b = *buffer;
  if (!b.filled || part != 0)
    return GC_ERR_INVALID_INDEX;
  switch (cmd) {
  case BUFFER_PART_INFO_BASE:
    return InfoPtr(b.base, type, out, size);
  case BUFFER_PART_INFO_DATA_SIZE:
    // The image bytes alone, without the chunk data that the buffer's filled size includes.
    return InfoSize(b.imageSize, type, out, size);
  case BUFFER_PART_INFO_DATA_TYPE:
    return InfoSize(PART_DATATYPE_2D_IMAGE, type, out, size);
  case BUFFER_PART_INFO_DATA_FORMAT:
    return InfoU64(b.pixelFormat, type, out, size);
  case BUFFER_PART_INFO_DATA_FORMAT_NAMESPACE:
    return InfoU64(PIXELFORMAT_NAMESPACE_PFNC_32BIT, type, out, size);
  case BUFFER_PART_INFO_WIDTH:
    return InfoSize(b.width, type, out, size);
  case BUFFER_PART_INFO_HEIGHT:
    return InfoSize(b.height, type, out, size);
  case BUFFER_PART_INFO_XOFFSET:
    return InfoSize(b.offsetX, type, out, size);
  case BUFFER_PART_INFO_YOFFSET:
    return InfoSize(b.offsetY, type, out, size);
  case BUFFER_PART_INFO_XPADDING:
    return InfoSize(0, type, out, size);
  case BUFFER_PART_INFO_SOURCE_ID:
    return InfoU64(0, type, out, size);
  case BUFFER_PART_INFO_DELIVERED_IMAGEHEIGHT:
    return InfoSize(b.deliveredHeight, type, out, size);
  default:
    return GC_ERR_NOT_IMPLEMENTED;
  }
}

} // namespace sim
