/*
 * Keeps queued entries in a growable ring per event and hands them to consumers, either from one
 * event or through a union that waits on several. Push stores an entry, wakes waiters on the event
 * and puts the event on its union's ready list; the take that empties the ring removes it from
 * that list again. Methods ending in Locked expect the shared mutex to be held, so that queue,
 * ready list and links change as one step. Sinks hear of taken or flushed entries after the mutex
 * is released. Close is final: it unlinks, wakes waiters and makes later pushes and waits fail.
 */
#include "cSimEvent.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "SimInfo.h"

namespace sim {

namespace {

using Clock = std::chrono::steady_clock;

// Waits on the condition until done() or the time-out; returns false on time-out.
template <typename Done>
bool WaitFor(std::condition_variable &cond, std::unique_lock<std::mutex> &lock, uint64_t timeoutMs, Done done) {
  // Testing first lets a zero time-out work as a poll: it succeeds when the state is already there
  // and never blocks.
  if (done())
    return true;
  if (timeoutMs == 0)
    return false;
  // 2^40 ms is about 35 years. Larger values, up to all ones, could overflow when converted to the
  // clock's ticks and added to now, giving a deadline in the past, so they wait without a
  // deadline.
  if (timeoutMs >= (1ULL << 40)) { // practically infinite, and GENTL_INFINITE
    cond.wait(lock, done);
    return true;
  }
  // The deadline is fixed once, so spurious wake-ups do not extend the wait. The result is done()
  // at the end, so an entry arriving right at the deadline still counts.
  return cond.wait_until(lock, Clock::now() + std::chrono::milliseconds(timeoutMs), done);
}

} // namespace

// A function-local static is built on first use and thread-safely, so events made during static
// initialisation elsewhere can lock it too. The mutex is not recursive: code that holds it must
// call only the Locked variants.
std::mutex &cSimEvent::Lock() {
  static std::mutex lock;
  return lock;
}

// The ring must never have zero slots, because its size is the divisor in the index arithmetic.
cSimEvent::cSimEvent(EVENT_TYPE type, bool moduleOwned) : cSimObject(eSimKind::Event), mType(type), mModuleOwned(moduleOwned) { mRing.resize(16); }

// The union holds plain pointers to its events, so an event has to leave it before its memory
// goes.
cSimEvent::~cSimEvent() { Close(); }

// Only a weak reference is kept, so an event does not prolong the life of its sink. The flag lets
// takers skip the extra copy of the entry when no sink was set.
void cSimEvent::SetSink(std::weak_ptr<cSimEventSink> sink) {
  std::lock_guard<std::mutex> lock(Lock());
  mSink = std::move(sink);
  mHasSink = !mSink.expired();
}

GC_ERROR cSimEvent::Push(const void *data, size_t size) {
  if (size > kSizeMax || (size && !data))
    return GC_ERR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> lock(Lock());
  if (mClosed)
    return GC_ERR_INVALID_HANDLE;
  // Full ring: double it up to kQueueMax. From 16 slots, twelve doublings reach exactly 65536,
  // after which new entries are refused and the queued ones stay.
  if (mCount == mRing.size()) {
    if (mRing.size() >= kQueueMax)
      return GC_ERR_RESOURCE_EXHAUSTED;
    // Grow and unwrap; this only happens while the queue deepens, never per entry.
    std::vector<cSlot> grown(mRing.size() * 2);
    // Copy in queue order, so the oldest entry lands in slot 0. With 16 slots and mHead 5, entry 0
    // comes from slot 5 and entry 11 from slot 0. The old wrap point would be wrong for the
    // doubled modulus.
    for (size_t i = 0; i < mCount; ++i)
      grown[i] = mRing[(mHead + i) % mRing.size()];
    mRing.swap(grown);
    mHead = 0;
  }
  // The write position is derived from head and count. With 16 slots, mHead 14 and mCount 3, the
  // entries sit in 14, 15 and 0, and the new one goes to 1.
  cSlot &slot = mRing[(mHead + mCount) % mRing.size()];
  slot.size = static_cast<uint32_t>(size);
  if (size)
    std::memcpy(slot.data, data, size);
  ++mCount;
  // Counts accepted entries over the event's life; neither taking nor flushing lowers it.
  ++mFired;
  // Skipping the notify is possible because mWaiters changes only under the same lock: a thread
  // not yet counted will see mCount before it sleeps. Union waiters sleep on the union's own
  // condition and are woken through SignalLocked.
  if (mWaiters)
    mCond.notify_all();
  if (mUnion)
    mUnion->SignalLocked(this);
  return GC_ERR_SUCCESS;
}

GC_ERROR cSimEvent::WaitLocked(std::unique_lock<std::mutex> &lock, uint64_t timeoutMs) {
  ++mWaiters;
  const bool done = WaitFor(mCond, lock, timeoutMs, [this] { return mCount > 0 || mKill || mClosed; });
  --mWaiters;
  // Closing outranks everything else, so entries still queued at that point can no longer be
  // fetched.
  if (mClosed)
    return GC_ERR_ABORT;
  // A kill wins over queued entries, which stay for the next call. The thread that sees the flag
  // clears it, so one Kill aborts one wait; other woken threads find it false and sleep on.
  if (mKill) {
    mKill = false;
    return GC_ERR_ABORT;
  }
  return done ? GC_ERR_SUCCESS : GC_ERR_TIMEOUT;
}

// Needs mCount > 0, which a successful WaitLocked or the caller's own check provides. On success
// *size becomes the entry's length, and copy, when given, receives the same bytes for the sink.
GC_ERROR cSimEvent::TakeLocked(void *buffer, size_t *size, uint8_t *copy, size_t *copySize) {
  const cSlot &slot = mRing[mHead];
  // The entry stays at the front and *size reports the need, so the caller can retry with a larger
  // buffer and lose nothing. For a 24-byte entry and *size 16, the call fails with *size set to
  // 24.
  if (*size < slot.size) {
    *size = slot.size;
    return GC_ERR_BUFFER_TOO_SMALL;
  }
  std::memcpy(buffer, slot.data, slot.size);
  *size = slot.size;
  if (copy) {
    std::memcpy(copy, slot.data, slot.size);
    *copySize = slot.size;
  }
  mHead = (mHead + 1) % mRing.size();
  --mCount;
  // A union lists an event as ready only while it has entries; leaving an empty one there would
  // let a union wait succeed with nothing to take.
  if (mCount == 0 && mUnion)
    mUnion->DropLocked(this);
  return GC_ERR_SUCCESS;
}

// Call without the shared lock: a sink that used an event or union while it was held would
// deadlock.
void cSimEvent::AfterTake(const uint8_t *copy, size_t copySize) {
  if (auto sink = mSink.lock())
    sink->OnEntryTaken(copy, copySize);
}

GC_ERROR cSimEvent::GetData(void *buffer, size_t *size, uint64_t timeoutMs) {
  if (!buffer || !size)
    return GC_ERR_INVALID_PARAMETER;
  uint8_t copy[kSizeMax];
  size_t copySize = 0;
  // Read once, so that the decision to copy and the decision to call the sink agree even if
  // SetSink runs during the wait.
  const bool sink = mHasSink;
  {
    std::unique_lock<std::mutex> lock(Lock());
    GC_ERROR status = WaitLocked(lock, timeoutMs);
    if (status != GC_ERR_SUCCESS)
      return status;
    status = TakeLocked(buffer, size, sink ? copy : nullptr, &copySize);
    if (status != GC_ERR_SUCCESS)
      return status;
  }
  if (sink)
    AfterTake(copy, copySize);
  return GC_ERR_SUCCESS;
}

// Blocks only for the first entry, then drains what is queued up to the capacity in *count. On
// return *count is the number of entries filled in, and 0 when the wait failed.
GC_ERROR cSimEvent::GetDataStacked(EVENT_DATA_STACKED *entries, size_t *count, uint64_t timeoutMs) {
  if (!entries || !count || *count == 0)
    return GC_ERR_INVALID_PARAMETER;
  const size_t capacity = *count;
  size_t done = 0;
  std::vector<std::vector<uint8_t>> taken;
  {
    std::unique_lock<std::mutex> lock(Lock());
    GC_ERROR status = WaitLocked(lock, timeoutMs);
    if (status != GC_ERR_SUCCESS) {
      *count = 0;
      return status;
    }
    while (done < capacity && mCount > 0) {
      EVENT_DATA_STACKED &e = entries[done];
      e.hEvent = this;
      e.iReserved = 0;
      uint8_t copy[kSizeMax];
      size_t copySize = 0;
      // A failed element ends the loop but is counted, and the call still returns success, so
      // callers must look at each iResult. If the second of three buffers is too small, *count is
      // 2 and that queue entry remains.
      e.iResult = e.pBuffer ? TakeLocked(e.pBuffer, &e.iSize, copy, &copySize) : GC_ERR_INVALID_PARAMETER;
      ++done;
      if (e.iResult != GC_ERR_SUCCESS)
        break;
      if (mHasSink)
        taken.emplace_back(copy, copy + copySize);
    }
  }
  *count = done;
  for (const auto &t : taken)
    AfterTake(t.data(), t.size());
  return GC_ERR_SUCCESS;
}

// Consumes nothing: the entry that ended the wait is still there for GetData.
GC_ERROR cSimEvent::Wait(uint64_t timeoutMs) {
  std::unique_lock<std::mutex> lock(Lock());
  return WaitLocked(lock, timeoutMs);
}

GC_ERROR cSimEvent::Flush() {
  {
    std::lock_guard<std::mutex> lock(Lock());
    mHead = 0;
    mCount = 0;
    // With the queue empty the event must leave the ready list as well. A latched kill is left
    // alone.
    if (mUnion)
      mUnion->DropLocked(this);
  }
  if (auto sink = mSink.lock())
    sink->OnFlushed();
  return GC_ERR_SUCCESS;
}

GC_ERROR cSimEvent::Kill() {
  std::lock_guard<std::mutex> lock(Lock());
  // Latched when nobody waits, so a kill just before a wait is not lost.
  mKill = true;
  // All waiters are woken because the notification cannot choose one; the first to regain the lock
  // takes the abort.
  mCond.notify_all();
  return GC_ERR_SUCCESS;
}

void cSimEvent::Close() {
  std::lock_guard<std::mutex> lock(Lock());
  if (mClosed)
    return;
  mClosed = true;
  // Clear both directions of the link under the one lock, so that no thread can see an event
  // pointing to a union that has forgotten it, or the reverse.
  if (mUnion) {
    auto &linked = mUnion->mLinked;
    linked.erase(std::remove(linked.begin(), linked.end(), this), linked.end());
    mUnion->DropLocked(this);
    mUnion = nullptr;
  }
  mCond.notify_all();
}

GC_ERROR cSimEvent::GetInfo(EVENT_INFO_CMD cmd, INFO_DATATYPE *type, void *buffer, size_t *size) {
  switch (cmd) {
  // The type is const, so it needs no lock, unlike the two counters below.
  case EVENT_EVENT_TYPE:
    return InfoI32(mType, type, buffer, size);
  case EVENT_NUM_IN_QUEUE: {
    std::lock_guard<std::mutex> lock(Lock());
    return InfoSize(mCount, type, buffer, size);
  }
  case EVENT_NUM_FIRED: {
    std::lock_guard<std::mutex> lock(Lock());
    return InfoU64(mFired, type, buffer, size);
  }
  case EVENT_SIZE_MAX:
  case EVENT_INFO_DATA_SIZE_MAX:
    return InfoSize(kSizeMax, type, buffer, size);
  default:
    return GC_ERR_NOT_IMPLEMENTED;
  }
}

namespace {

uint16_t Get16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// The top byte is widened before the shift, since a value of 0x80 or more shifted by 24 would
// overflow a signed int. Bytes 78 56 34 12 give 0x12345678 on a host of either byte order.
uint32_t Get32(const uint8_t *p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

// The text of a data block: up to its first NUL or its end.
std::string TextOf(const uint8_t *data, size_t size) {
  size_t n = 0;
  while (n < size && data[n])
    ++n;
  return std::string(reinterpret_cast<const char *>(data), n);
}

} // namespace

// Interprets a block the caller already fetched, by this event's type; it reads only the const
// type, so it takes no lock and works on a closed event. Minimum lengths are checked before fixed
// offsets are read.
GC_ERROR cSimEvent::GetDataInfo(const void *data, size_t dataSize, EVENT_DATA_INFO_CMD cmd, INFO_DATATYPE *type,
                                void *out, size_t *outSize) const {
  if (!outSize || (!data && dataSize))
    return GC_ERR_INVALID_PARAMETER;
  const auto *d = static_cast<const uint8_t *>(data);
  switch (mType) {
  case EVENT_NEW_BUFFER: {
    if (dataSize < sizeof(EVENT_NEW_BUFFER_DATA))
      return GC_ERR_INVALID_PARAMETER;
    EVENT_NEW_BUFFER_DATA nb;
    // Copied out because the caller's bytes need not be aligned for the struct.
    std::memcpy(&nb, d, sizeof nb);
    if (cmd == EVENT_DATA_ID)
      return InfoPtr(nb.BufferHandle, type, out, outSize);
    if (cmd == EVENT_DATA_VALUE)
      return InfoPtr(nb.pUserPointer, type, out, outSize);
    return GC_ERR_NOT_IMPLEMENTED;
  }
  case EVENT_ERROR: {
    if (dataSize < 4)
      return GC_ERR_INVALID_PARAMETER;
    if (cmd == EVENT_DATA_ID)
      return InfoI32(static_cast<int32_t>(Get32(d)), type, out, outSize);
    // A block of exactly 4 bytes holds only the code and yields an empty text.
    if (cmd == EVENT_DATA_VALUE)
      return InfoString(TextOf(d + 4, dataSize - 4), type, out, outSize);
    return GC_ERR_NOT_IMPLEMENTED;
  }
  case EVENT_FEATURE_INVALIDATE:
  case EVENT_FEATURE_CHANGE: {
    const std::string name = TextOf(d, dataSize);
    if (cmd == EVENT_DATA_ID)
      return InfoString(name, type, out, outSize);
    if (cmd == EVENT_DATA_VALUE && mType == EVENT_FEATURE_CHANGE) {
      // The value follows the name's NUL. For "Gain", NUL, "5" the name has 4 characters and the
      // value starts at 5. Without a NUL the name fills the block, and the minimum keeps the
      // offset at its end, giving an empty value.
      const size_t at = std::min(dataSize, name.size() + 1);
      return InfoString(TextOf(d + at, dataSize - at), type, out, outSize);
    }
    return GC_ERR_NOT_IMPLEMENTED;
  }
  case EVENT_REMOTE_DEVICE:
  case EVENT_MODULE: {
    // Event packet: bytes 2-3 event id, 6-7 block id, 8-15 timestamp (high, low), then data.
    // Shorter data (EventSetData on a free-standing event) has no id, only its bytes.
    if (dataSize < 16) {
      if (cmd == EVENT_DATA_VALUE)
        return WriteInfo(INFO_DATATYPE_BUFFER, d, dataSize, type, out, outSize);
      return GC_ERR_INVALID_PARAMETER;
    }
    // The same number is offered in two forms: id 0x2A reads as the text "2A" through
    // EVENT_DATA_ID and as 42 through EVENT_DATA_NUMID.
    const uint16_t id = Get16(d + 2);
    if (cmd == EVENT_DATA_ID) {
      char text[16];
      std::snprintf(text, sizeof text, "%X", id);
      return InfoString(text, type, out, outSize);
    }
    // The value is the whole packet, header included.
    if (cmd == EVENT_DATA_VALUE)
      return WriteInfo(INFO_DATATYPE_BUFFER, d, dataSize, type, out, outSize);
    if (cmd == EVENT_DATA_NUMID)
      return InfoU64(id, type, out, outSize);
    return GC_ERR_NOT_IMPLEMENTED;
  }
  case KELTRA_EVENT_INTERFACE_LIST_CHANGED: {
    if (cmd == EVENT_DATA_ID)
      return InfoString(TextOf(d, dataSize), type, out, outSize);
    return GC_ERR_NOT_IMPLEMENTED;
  }
  case KELTRA_EVENT_DEVICE_DISCOVERY: {
    // Entry: UInt32 what, UInt32 data, then the device id.
    if (dataSize < 8)
      return GC_ERR_INVALID_PARAMETER;
    if (cmd == EVENT_DATA_ID || cmd == KELTRA_EVENT_DATA_DEVICE_ID)
      return InfoString(TextOf(d + 8, dataSize - 8), type, out, outSize);
    if (cmd == KELTRA_EVENT_DATA_WHAT)
      return InfoU32(Get32(d), type, out, outSize);
    if (cmd == KELTRA_EVENT_DATA_DATA)
      return InfoU32(Get32(d + 4), type, out, outSize);
    return GC_ERR_NOT_IMPLEMENTED;
  }
  default:
    if (cmd == EVENT_DATA_ID || cmd == EVENT_DATA_VALUE)
      return WriteInfo(INFO_DATATYPE_BUFFER, d, dataSize, type, out, outSize);
    return GC_ERR_NOT_IMPLEMENTED;
  }
}

// ---- cSimUnion ----

cSimUnion::~cSimUnion() { Close(); }

void cSimUnion::Close() {
  std::lock_guard<std::mutex> lock(cSimEvent::Lock());
  if (mClosed)
    return;
  mClosed = true;
  // Drop the back pointers, so that events outliving the union do not signal it afterwards.
  for (cSimEvent *event : mLinked)
    event->mUnion = nullptr;
  mLinked.clear();
  mReady.clear();
  mCond.notify_all();
}

GC_ERROR cSimUnion::Linkup(cSimEvent *event) {
  std::lock_guard<std::mutex> lock(cSimEvent::Lock());
  if (event->mClosed)
    return GC_ERR_INVALID_HANDLE;
  // An event has a single union pointer, so it must be unlinked before it can join another one.
  if (event->mUnion)
    return GC_ERR_RESOURCE_IN_USE;
  event->mUnion = this;
  mLinked.push_back(event);
  // Entries queued before the link never signalled this union, so catch up here; otherwise a wait
  // could sleep although data is available.
  if (event->mCount > 0)
    SignalLocked(event);
  return GC_ERR_SUCCESS;
}

GC_ERROR cSimUnion::Unlink(cSimEvent *event) {
  std::lock_guard<std::mutex> lock(cSimEvent::Lock());
  if (event->mUnion != this)
    return GC_ERR_INVALID_HANDLE;
  event->mUnion = nullptr;
  mLinked.erase(std::remove(mLinked.begin(), mLinked.end(), event), mLinked.end());
  // Without this the ready list would keep a pointer to an event that may soon be destroyed.
  DropLocked(event);
  return GC_ERR_SUCCESS;
}

bool cSimUnion::IsLinked(const cSimEvent *event) {
  std::lock_guard<std::mutex> lock(cSimEvent::Lock());
  return event->mUnion == this;
}

void cSimUnion::SignalLocked(cSimEvent *event) {
  // Listed at most once, however many entries it has, and a further push does not change its place
  // in the order.
  if (std::find(mReady.begin(), mReady.end(), event) == mReady.end())
    mReady.push_back(event);
  mCond.notify_all();
}

void cSimUnion::DropLocked(cSimEvent *event) {
  mReady.erase(std::remove(mReady.begin(), mReady.end(), event), mReady.end());
}

GC_ERROR cSimUnion::WaitLocked(std::unique_lock<std::mutex> &lock, uint64_t timeoutMs, cSimEvent **out,
                               bool rotate) {
  const bool done = WaitFor(mCond, lock, timeoutMs, [this] { return !mReady.empty() || mKill || mClosed; });
  if (mClosed)
    return GC_ERR_ABORT;
  if (mKill) {
    mKill = false;
    return GC_ERR_ABORT;
  }
  if (!done)
    return GC_ERR_TIMEOUT;
  // Report the longest-waiting event and move it to the back, so a busy event cannot starve the others.
  cSimEvent *event = mReady.front();
  // With A and B ready, one Wait reports A and leaves B, A, so the next reports B. Callers that
  // take an entry pass false and reorder after the take.
  if (rotate) {
    mReady.erase(mReady.begin());
    mReady.push_back(event);
  }
  *out = event;
  return GC_ERR_SUCCESS;
}

GC_ERROR cSimUnion::Wait(EVENT_HANDLE *signalled, uint64_t timeoutMs) {
  if (!signalled)
    return GC_ERR_INVALID_PARAMETER;
  std::unique_lock<std::mutex> lock(cSimEvent::Lock());
  cSimEvent *event = nullptr;
  const GC_ERROR status = WaitLocked(lock, timeoutMs, &event, true);
  if (status == GC_ERR_SUCCESS)
    *signalled = event;
  return status;
}

GC_ERROR cSimUnion::Kill() {
  std::lock_guard<std::mutex> lock(cSimEvent::Lock());
  mKill = true; // latched for the next wait when none is pending
  mCond.notify_all();
  return GC_ERR_SUCCESS;
}

GC_ERROR cSimUnion::GetData(EVENT_HANDLE *from, void *buffer, size_t *size, uint64_t timeoutMs) {
  if (!from || !buffer || !size)
    return GC_ERR_INVALID_PARAMETER;
  uint8_t copy[cSimEvent::kSizeMax];
  size_t copySize = 0;
  cSimEvent *event = nullptr;
  bool sink = false;
  {
    std::unique_lock<std::mutex> lock(cSimEvent::Lock());
    // No rotation yet: if the buffer proves too small, the event stays in front and a retry meets
    // the same entry. *from is set in that case too.
    GC_ERROR status = WaitLocked(lock, timeoutMs, &event, false);
    if (status != GC_ERR_SUCCESS)
      return status;
    sink = event->mHasSink;
    status = event->TakeLocked(buffer, size, sink ? copy : nullptr, &copySize);
    *from = event;
    if (status != GC_ERR_SUCCESS)
      return status;
    // When the take emptied the queue, TakeLocked has already removed the event from the ready
    // list.
    if (event->mCount > 0) { // still signalled: behind the others, so none starves
      DropLocked(event);
      mReady.push_back(event);
    }
    if (sink) {
      // Keep the event alive past the lock through its sink's owner; the sink call copes with a closed event.
      auto owner = event->mSink.lock();
      lock.unlock();
      if (owner)
        owner->OnEntryTaken(copy, copySize);
      return GC_ERR_SUCCESS;
    }
  }
  return GC_ERR_SUCCESS;
}

GC_ERROR cSimUnion::GetDataStacked(EVENT_DATA_STACKED *entries, size_t *count, uint64_t timeoutMs) {
  if (!entries || !count || *count == 0)
    return GC_ERR_INVALID_PARAMETER;
  const size_t capacity = *count;
  size_t done = 0;
  // Holds strong references to the sinks, because once the lock is released the events may be
  // gone.
  std::vector<std::pair<std::shared_ptr<cSimEventSink>, std::vector<uint8_t>>> taken;
  {
    std::unique_lock<std::mutex> lock(cSimEvent::Lock());
    cSimEvent *event = nullptr;
    GC_ERROR status = WaitLocked(lock, timeoutMs, &event, false);
    if (status != GC_ERR_SUCCESS) {
      *count = 0;
      return status;
    }
    // Take in signalling order across the linked events, without waiting again.
    while (done < capacity && !mReady.empty()) {
      // One entry per turn. If A holds two entries and B one, the order is A, B, A: A goes behind
      // B after its first entry, and B drops out when emptied.
      cSimEvent *e = mReady.front();
      EVENT_DATA_STACKED &entry = entries[done];
      entry.hEvent = e;
      entry.iReserved = 0;
      uint8_t copy[cSimEvent::kSizeMax];
      size_t copySize = 0;
      entry.iResult = entry.pBuffer ? e->TakeLocked(entry.pBuffer, &entry.iSize, copy, &copySize)
                                    : GC_ERR_INVALID_PARAMETER;
      ++done;
      if (entry.iResult != GC_ERR_SUCCESS)
        break;
      if (e->mHasSink)
        taken.emplace_back(e->mSink.lock(), std::vector<uint8_t>(copy, copy + copySize));
      if (e->mCount > 0) { // rotate for fairness
        DropLocked(e);
        mReady.push_back(e);
      }
    }
  }
  *count = done;
  for (auto &t : taken)
    if (t.first)
      t.first->OnEntryTaken(t.second.data(), t.second.size());
  return GC_ERR_SUCCESS;
}

GC_ERROR cSimUnion::Flush() {
  std::vector<std::shared_ptr<cSimEventSink>> sinks;
  {
    std::lock_guard<std::mutex> lock(cSimEvent::Lock());
    // Sinks are gathered under the lock and called after it. A sink shared by two linked events is
    // listed, and told, twice.
    for (cSimEvent *event : mLinked) {
      event->mHead = 0;
      event->mCount = 0;
      if (auto s = event->mSink.lock())
        sinks.push_back(s);
    }
    mReady.clear();
  }
  for (auto &s : sinks)
    s->OnFlushed();
  return GC_ERR_SUCCESS;
}

} // namespace sim
