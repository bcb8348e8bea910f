// Event queues and unions of the simulated producer.
//
// All events and unions share one lock, so that an event can signal its union
// without lock-order questions; waits use one condition variable per object.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "cSimObject.h"
#include "gentl/GenTL.h"

namespace sim {

class cSimUnion;

// Told when a consumer takes or flushes entries (the stream tracks its output queue so).
class cSimEventSink {
public:
  virtual ~cSimEventSink() = default;
  virtual void OnEntryTaken(const uint8_t *data, size_t size) = 0;
  virtual void OnFlushed() = 0;
};

class cSimEvent : public cSimObject {
public:
  static constexpr size_t kSizeMax = 512;
  static constexpr size_t kQueueMax = 1 << 16;

  // moduleOwned: registered on a module (EventSetData answers ACCESS_DENIED), else free-standing.
  cSimEvent(EVENT_TYPE type, bool moduleOwned);
  ~cSimEvent() override;

  EVENT_TYPE Type() const { return mType; }
  bool ModuleOwned() const { return mModuleOwned; }
  void SetSink(std::weak_ptr<cSimEventSink> sink);

  // Queues one entry and signals; RESOURCE_EXHAUSTED when full, INVALID_PARAMETER when too large.
  GC_ERROR Push(const void *data, size_t size);
  GC_ERROR GetData(void *buffer, size_t *size, uint64_t timeoutMs);
  GC_ERROR GetDataStacked(EVENT_DATA_STACKED *entries, size_t *count, uint64_t timeoutMs);
  GC_ERROR Wait(uint64_t timeoutMs);
  GC_ERROR Flush();
  GC_ERROR Kill();
  GC_ERROR GetInfo(EVENT_INFO_CMD cmd, INFO_DATATYPE *type, void *buffer, size_t *size);
  GC_ERROR GetDataInfo(const void *data, size_t dataSize, EVENT_DATA_INFO_CMD cmd, INFO_DATATYPE *type, void *out,
                       size_t *outSize) const;
  // Ends the event: pending waits return ABORT and it leaves its union.
  void Close();

  static std::mutex &Lock();

private:
  friend class cSimUnion;
  struct cSlot {
    uint32_t size;
    uint8_t data[kSizeMax];
  };
  // Caller holds Lock(). Waits for an entry; returns SUCCESS, TIMEOUT or ABORT.
  GC_ERROR WaitLocked(std::unique_lock<std::mutex> &lock, uint64_t timeoutMs);
  // Caller holds Lock(). Removes the front entry into the buffer.
  GC_ERROR TakeLocked(void *buffer, size_t *size, uint8_t *copy, size_t *copySize);
  void AfterTake(const uint8_t *copy, size_t copySize);

  const EVENT_TYPE mType;
  const bool mModuleOwned;
  std::vector<cSlot> mRing;
  size_t mHead = 0;
  size_t mCount = 0;
  uint64_t mFired = 0;
  bool mKill = false;
  bool mClosed = false;
  int mWaiters = 0;
  cSimUnion *mUnion = nullptr;
  std::condition_variable mCond;
  std::weak_ptr<cSimEventSink> mSink;
  std::atomic<bool> mHasSink{false};
};

class cSimUnion : public cSimObject {
public:
  cSimUnion() : cSimObject(eSimKind::Union) {}
  ~cSimUnion() override;

  GC_ERROR Linkup(cSimEvent *event);
  GC_ERROR Unlink(cSimEvent *event);
  GC_ERROR Wait(EVENT_HANDLE *signalled, uint64_t timeoutMs);
  GC_ERROR Kill();
  GC_ERROR GetData(EVENT_HANDLE *from, void *buffer, size_t *size, uint64_t timeoutMs);
  GC_ERROR GetDataStacked(EVENT_DATA_STACKED *entries, size_t *count, uint64_t timeoutMs);
  GC_ERROR Flush();
  bool IsLinked(const cSimEvent *event);
  void Close();

private:
  friend class cSimEvent;
  // Caller holds the lock.
  void SignalLocked(cSimEvent *event);
  void DropLocked(cSimEvent *event);
  // rotate: move the reported event behind the others (when it is not taken from).
  GC_ERROR WaitLocked(std::unique_lock<std::mutex> &lock, uint64_t timeoutMs, cSimEvent **out, bool rotate);

  std::vector<cSimEvent *> mLinked;
  std::vector<cSimEvent *> mReady; // signalled events in the order they were signalled
  bool mKill = false;
  bool mClosed = false;
  std::condition_variable mCond;
};

} // namespace sim
