#include "cStreamer.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "NumberText.h"
#include "StatusText.h"
#include "cJsonWriter.h"
#include "cToolError.h"

namespace ktrtool {

namespace {

using Clock = std::chrono::steady_clock;

// A signal handler may only store into a lock-free atomic. The request stays
// set: once the user asked to stop, every later stream of the run ends too.
static_assert(std::atomic<bool>::is_always_lock_free, "RequestStop must be async-signal-safe");
std::atomic<bool> gStopRequested{false};

constexpr auto kProgressInterval = std::chrono::milliseconds(250);
// How soon the main thread notices RequestStop and the time limit.
constexpr auto kPollInterval = std::chrono::milliseconds(50);
constexpr uint32_t kWaitTimeoutMs = 100;
// How long the end waits for callbacks still to run, and how often it looks.
constexpr auto kDrainLimit = std::chrono::seconds(10);
constexpr auto kDrainPoll = std::chrono::milliseconds(2);
constexpr double kMaxSeconds = 1e9;

// Counters with one writer (the thread receiving frames; callbacks run one
// at a time) and one reader (the progress line): plain relaxed loads and
// stores, no read-modify-write per frame.
void Bump(std::atomic<uint64_t>& counter, uint64_t by) {
  counter.store(counter.load(std::memory_order_relaxed) + by, std::memory_order_relaxed);
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

int64_t Nanoseconds(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

// The length of one time stamp tick in nanoseconds: from the camera's tick
// frequency when it has one, else 1 (GenTL's usual unit).
double TickNanoseconds(KtrHandle camera) {
  for (const char* name : {"DeviceTimestampFrequency", "GevTimestampTickFrequency"}) {
    int64_t hertz = 0;
    if (KtrFeatureIntGet(camera, name, &hertz) == KtrStatusOk && hertz > 0) return 1e9 / double(hertz);
  }
  return 1;
}

// The first failure of a run: an exception, or a call's status and what it
// did (a literal, so that a callback records it without allocating).
struct cFailure {
  std::exception_ptr exception;
  KtrStatus status = KtrStatusOk;
  const char* what = "";
  void Throw() const {
    if (exception) std::rethrow_exception(exception);
    Check(status, what);
  }
};

// The state of one Run. Callbacks find it through userData[0] of their frame.
class cRun {
 public:
  cRun(KtrHandle camera, const cStreamOptions& options, const cStreamer::FrameHook& hook)
      : camera_(camera), options_(options), hook_(hook ? &hook : nullptr) {}

  // Throws cToolError when the memory cannot be had; nothing is announced yet.
  void Allocate(uint32_t payload) {
    const uint32_t count = std::max<uint32_t>(1, options_.buffers);
    try {
      offsets_.reserve(cLatencySpread::kMaxSamples);
      memory_.reserve(count);
      for (uint32_t i = 0; i < count; ++i) memory_.push_back(std::make_unique_for_overwrite<uint8_t[]>(payload));
      frames_.assign(count, KtrFrame{});
    } catch (const std::bad_alloc&) {
      memory_.clear();
      throw cToolError("no memory for " + std::to_string(count) + " buffers of " + std::to_string(payload) +
                       " bytes");
    }
    for (uint32_t i = 0; i < count; ++i) {
      frames_[i].buffer = memory_[i].get();
      frames_[i].bufferSize = payload;
      frames_[i].userData[0] = this;
    }
  }

  void Stream() {
    for (KtrFrame& frame : frames_) {
      if (!Succeeds(KtrFrameAnnounce(camera_, &frame, sizeof frame), "announcing a frame")) return;
      ++announced_;
    }
    const KtrFrameCallback callback = options_.useCallback ? &OnFrame : nullptr;
    tickNs_ = TickNanoseconds(camera_);
    for (KtrFrame& frame : frames_) {
      if (!Succeeds(KtrCaptureFrameQueue(camera_, &frame, callback), "queueing a frame")) return;
      queued_.store(queued_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }
    start_ = Clock::now();
    stopAt_ = start_;
    nextProgress_ = start_ + kProgressInterval;
    const double seconds = std::min(options_.seconds, kMaxSeconds);
    if (seconds > 0)
      deadline_ = start_ + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    if (!Succeeds(KtrCaptureStart(camera_), "starting the acquisition")) return;
    started_ = true;
    // The library starts the stream; the camera itself starts sending on its
    // AcquisitionStart command (when it has one).
    if (HasCommand("AcquisitionStart")) {
      if (!Succeeds(KtrFeatureCommandRun(camera_, "AcquisitionStart"), "running AcquisitionStart")) return;
      cameraStarted_ = true;
    }
    if (options_.useCallback)
      WatchCallbacks();
    else
      WaitForFrames();
    stopAt_ = Clock::now();
  }

  // Ends the acquisition and takes every frame back. True when the memory
  // may be freed: the library revokes a frame only once its callback has
  // returned, so no callback reads the run after that.
  bool Finish() {
    stopping_.store(true);
    if (cameraStarted_) Succeeds(KtrFeatureCommandRun(camera_, "AcquisitionStop"), "running AcquisitionStop");
    if (started_) Succeeds(KtrCaptureEnd(camera_), "ending the acquisition");
    if (announced_ == 0) return true;
    Succeeds(KtrCaptureQueueFlush(camera_), "flushing the queue");
    // Frames whose callbacks are still owed or running stay announced; those
    // callbacks return at once now. One that queued its frame before it saw
    // the stop is flushed again.
    const auto until = Clock::now() + kDrainLimit;
    KtrStatus revoked = KtrFrameRevokeAll(camera_);
    while (revoked == KtrStatusFailed && Clock::now() < until) {
      std::this_thread::sleep_for(kDrainPoll);
      KtrCaptureQueueFlush(camera_);
      revoked = KtrFrameRevokeAll(camera_);
    }
    Succeeds(revoked, "revoking the frames");
    return revoked == KtrStatusOk;
  }

  void FinishProgress() {
    if (!options_.progress) return;
    ShowProgress(stopAt_, true);
    std::fputc('\n', options_.progress);
    std::fflush(options_.progress);
  }

  // released: no callback runs any more, so the latency samples may be read.
  cStreamStats Stats(bool released) const {
    cStreamStats s;
    s.frames = delivered_.load(std::memory_order_relaxed);
    s.complete = complete_.load(std::memory_order_relaxed);
    s.incomplete = incomplete_.load(std::memory_order_relaxed);
    s.lost = lost_.load(std::memory_order_relaxed);
    s.bytes = bytes_.load(std::memory_order_relaxed);
    s.underruns = underruns_.load(std::memory_order_relaxed);
    s.seconds = Seconds(stopAt_ - start_);
    s.span = double(lastAt_.load(std::memory_order_relaxed) - firstAt_.load(std::memory_order_relaxed)) / 1e9;
    s.spanBytes = spanBytes_.load(std::memory_order_relaxed);
    if (released && !offsets_.empty()) {
      std::vector<double> sorted(offsets_);
      std::sort(sorted.begin(), sorted.end());
      const size_t n = sorted.size();
      s.latency.frames = stamped_;
      s.latency.median = (sorted[n / 2] - lowestOffset_) / 1e9;
      s.latency.p99 = (sorted[std::min(n - 1, (n * 99 + 99) / 100 - 1)] - lowestOffset_) / 1e9;
      s.latency.max = (highestOffset_ - lowestOffset_) / 1e9;
    }
    return s;
  }

  // What went wrong first, if anything did.
  cFailure Failure() {
    std::lock_guard<std::mutex> hold(lock_);
    return failure_;
  }

  void Fail(std::exception_ptr exception) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!failure_.exception && failure_.status == KtrStatusOk) failure_.exception = std::move(exception);
  }

  void Fail(KtrStatus status, const char* what) {
    std::lock_guard<std::mutex> hold(lock_);
    if (failure_.exception || failure_.status != KtrStatusOk) return;
    failure_.status = status;
    failure_.what = what;
  }

 private:
  static void KTR_CALL OnFrame(KtrHandle camera, KtrFrame* frame) {
    auto* self = static_cast<cRun*>(frame->userData[0]);
    // After the stop a callback still owed neither counts nor queues.
    if (self->stopping_.load()) return;
    bool more = false;
    try {
      more = self->Take(*frame);
    } catch (...) {
      self->Fail(std::current_exception());
    }
    if (more) {
      const KtrStatus status = KtrCaptureFrameQueue(camera, frame, &OnFrame);
      if (status != KtrStatusOk) {
        self->Fail(status, "queueing a frame again");
        self->End();
      } else {
        self->Requeued();
      }
    } else {
      self->End();
    }
  }

  // Counts a delivered frame and shows it to the hook; false when the
  // stream ends with it. The hook may throw.
  bool Take(const KtrFrame& frame) {
    const Clock::time_point now = Clock::now();
    const int64_t nowNs = Nanoseconds(now);
    const uint32_t queued = queued_.load(std::memory_order_relaxed);
    queued_.store(queued > 0 ? queued - 1 : 0, std::memory_order_relaxed);
    if (queued <= 1) Bump(underruns_, 1);
    if (delivered_.load(std::memory_order_relaxed) == 0)
      firstAt_.store(nowNs, std::memory_order_relaxed);
    else
      Bump(spanBytes_, frame.imageSize);
    lastAt_.store(nowNs, std::memory_order_relaxed);
    if (frame.validFields & KtrFrameValidTimestamp) Sample(double(nowNs) - double(frame.timestamp) * tickNs_);
    if (frame.status == KtrFrameStatusComplete)
      Bump(complete_, 1);
    else
      Bump(incomplete_, 1);
    Bump(bytes_, frame.imageSize);
    if (frame.validFields & KtrFrameValidFrameId) {
      // Ids grow by one per frame the camera made; one that goes back (a
      // restarted counter) starts the count anew.
      if (haveFrameId_ && frame.frameId > lastFrameId_ + 1) Bump(lost_, frame.frameId - lastFrameId_ - 1);
      lastFrameId_ = frame.frameId;
      haveFrameId_ = true;
    }
    const uint64_t count = delivered_.load(std::memory_order_relaxed) + 1;
    delivered_.store(count, std::memory_order_relaxed);
    const bool more = hook_ ? (*hook_)(frame) : true;
    return more && (options_.frames == 0 || count < options_.frames);
  }

  void Requeued() { queued_.store(queued_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed); }

  // One frame's offset between its time stamp and its delivery: the lowest
  // and highest exactly, the rest into a uniform sample of the run
  // (reservoir sampling; the memory was reserved before the stream).
  void Sample(double offset) {
    if (stamped_ == 0 || offset < lowestOffset_) lowestOffset_ = offset;
    if (stamped_ == 0 || offset > highestOffset_) highestOffset_ = offset;
    ++stamped_;
    if (offsets_.size() < cLatencySpread::kMaxSamples) {
      offsets_.push_back(offset);
      return;
    }
    random_ ^= random_ << 13;
    random_ ^= random_ >> 7;
    random_ ^= random_ << 17;
    const uint64_t slot = random_ % stamped_;
    if (slot < offsets_.size()) offsets_[size_t(slot)] = offset;
  }

  // On the callback thread: the stream ends; tells the main thread.
  void End() {
    stopping_.store(true);
    std::lock_guard<std::mutex> hold(lock_);
    ended_ = true;
    changed_.notify_all();
  }

  bool HasCommand(const char* name) const {
    KtrFeatureInfo info{};
    return KtrFeatureInfoQuery(camera_, name, &info, sizeof info) == KtrStatusOk && info.dataType == KtrTypeCommand;
  }

  bool Succeeds(KtrStatus status, const char* what) {
    if (status == KtrStatusOk) return true;
    Fail(status, what);
    return false;
  }

  bool StopDue(Clock::time_point now) const {
    return gStopRequested.load(std::memory_order_relaxed) || now >= deadline_;
  }

  void MaybeShowProgress(Clock::time_point now) {
    if (!options_.progress || now < nextProgress_) return;
    ShowProgress(now, false);
    nextProgress_ = now + kProgressInterval;
  }

  // The main thread sleeps on the condition; callbacks wake it only when the
  // stream ends, so frames cost it nothing.
  void WatchCallbacks() {
    std::unique_lock<std::mutex> hold(lock_);
    while (!ended_) {
      const auto now = Clock::now();
      if (StopDue(now)) break;
      hold.unlock();
      MaybeShowProgress(now);
      hold.lock();
      auto wake = std::min(now + kPollInterval, deadline_);
      if (options_.progress) wake = std::min(wake, nextProgress_);
      changed_.wait_until(hold, wake, [this] { return ended_; });
    }
  }

  // Frames taken in the order they were queued, each queued again at once.
  void WaitForFrames() {
    const size_t count = frames_.size();
    size_t next = 0;
    try {
      for (auto now = Clock::now(); !StopDue(now); now = Clock::now()) {
        MaybeShowProgress(now);
        uint32_t timeout = kWaitTimeoutMs;
        if (deadline_ != Clock::time_point::max()) {
          const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - now).count();
          timeout = static_cast<uint32_t>(std::clamp<int64_t>(left, 1, kWaitTimeoutMs));
        }
        KtrFrame& frame = frames_[next];
        const KtrStatus waited = KtrCaptureFrameWait(camera_, &frame, timeout);
        if (waited == KtrStatusTimedOut) continue;
        if (!Succeeds(waited, "waiting for a frame")) return;
        if (!Take(frame)) return;
        if (!Succeeds(KtrCaptureFrameQueue(camera_, &frame, nullptr), "queueing a frame again")) return;
        Requeued();
        next = next + 1 == count ? 0 : next + 1;
      }
    } catch (...) {
      Fail(std::current_exception());
    }
  }

  // The last line shows the whole run's rates, as the summary does.
  void ShowProgress(Clock::time_point now, bool last) {
    const uint64_t frames = delivered_.load(std::memory_order_relaxed);
    const uint64_t bytes = bytes_.load(std::memory_order_relaxed);
    // Rates over about the last second: steadier than one interval, quicker
    // than the whole run.
    cSample base{start_, 0, 0};
    if (samples_ > 0 && !last) base = ring_[samples_ < ring_.size() ? 0 : samples_ % ring_.size()];
    ring_[samples_ % ring_.size()] = {now, frames, bytes};
    ++samples_;
    const double span = Seconds(now - base.at);
    const double fps = span > 0 ? double(frames - base.frames) / span : 0;
    const double mbps = span > 0 ? double(bytes - base.bytes) / span / 1e6 : 0;
    char line[160];
    int n = std::snprintf(line, sizeof line, "\r%8llu frames  %s fps  %s MB/s  %llu incomplete  %llu lost",
                          static_cast<unsigned long long>(frames), FixedText(fps, 1).c_str(),
                          FixedText(mbps, 2).c_str(),
                          static_cast<unsigned long long>(incomplete_.load(std::memory_order_relaxed)),
                          static_cast<unsigned long long>(lost_.load(std::memory_order_relaxed)));
    n = std::clamp(n, 0, int(sizeof line) - 1);
    std::fwrite(line, 1, size_t(n), options_.progress);
    // Blank out what a longer line before left behind.
    for (int i = n; i < lastLineLength_; ++i) std::fputc(' ', options_.progress);
    lastLineLength_ = n;
    std::fflush(options_.progress);
  }

  struct cSample {
    Clock::time_point at;
    uint64_t frames = 0;
    uint64_t bytes = 0;
  };

  const KtrHandle camera_;
  const cStreamOptions options_;
  const cStreamer::FrameHook* const hook_;
  std::vector<std::unique_ptr<uint8_t[]>> memory_;
  std::vector<KtrFrame> frames_;  // never resized once announced
  uint32_t announced_ = 0;
  bool started_ = false;
  bool cameraStarted_ = false;  // AcquisitionStart ran: AcquisitionStop ends it

  // Written by the thread receiving frames.
  std::atomic<uint64_t> delivered_{0}, complete_{0}, incomplete_{0}, lost_{0}, bytes_{0};
  std::atomic<uint64_t> underruns_{0}, spanBytes_{0};
  std::atomic<int64_t> firstAt_{0}, lastAt_{0};  // deliveries, steady clock in ns
  std::atomic<uint32_t> queued_{0};  // the tool's buffers queued, as the tool sees them
  uint64_t lastFrameId_ = 0;
  bool haveFrameId_ = false;
  double tickNs_ = 1;  // written before the acquisition starts
  std::vector<double> offsets_;  // nanoseconds; read only once no callback runs
  double lowestOffset_ = 0, highestOffset_ = 0;
  uint64_t stamped_ = 0;
  uint64_t random_ = 0x9e3779b97f4a7c15ull;

  std::atomic<bool> stopping_{false};  // no frame is taken or queued again

  std::mutex lock_;
  std::condition_variable changed_;
  bool ended_ = false;  // the callbacks ended the stream
  cFailure failure_;

  // Main thread only.
  Clock::time_point start_{}, stopAt_{};
  Clock::time_point deadline_ = Clock::time_point::max();
  Clock::time_point nextProgress_{};
  std::array<cSample, 4> ring_{};
  size_t samples_ = 0;
  int lastLineLength_ = 0;
};

// A run whose frames could not be revoked keeps its memory until the
// process ends: the producer or a late callback may still write into it.
void Abandon(std::unique_ptr<cRun> run) {
  static std::mutex lock;
  static std::vector<std::unique_ptr<cRun>> abandoned;
  std::lock_guard<std::mutex> hold(lock);
  abandoned.push_back(std::move(run));
}

}  // namespace

std::string cStreamStats::Summary() const {
  return std::to_string(frames) + " frames in " + FixedText(seconds, 2) + " s: " + FixedText(FramesPerSecond(), 1) +
         " fps, " + FixedText(MegabytesPerSecond(), 2) + " MB/s, " + std::to_string(incomplete) + " incomplete, " +
         std::to_string(lost) + " lost";
}

void JsonStreamStats(cJsonWriter& json, const cStreamStats& stats) {
  json.Key("frames"), json.Unsigned(stats.frames);
  json.Key("complete"), json.Unsigned(stats.complete);
  json.Key("incomplete"), json.Unsigned(stats.incomplete);
  json.Key("lost"), json.Unsigned(stats.lost);
  json.Key("underruns"), json.Unsigned(stats.underruns);
  json.Key("bytes"), json.Unsigned(stats.bytes);
  json.Key("seconds"), json.Float(stats.seconds);
  json.Key("firstToLastSeconds"), json.Float(stats.span);
  json.Key("fps"), json.Float(stats.FramesPerSecond());
  json.Key("megabytesPerSecond"), json.Float(stats.MegabytesPerSecond());
  json.Key("latencySpread");
  if (stats.latency.frames == 0) return json.Null();
  json.BeginObject();
  json.Key("frames"), json.Unsigned(stats.latency.frames);
  json.Key("medianMs"), json.Float(stats.latency.median * 1e3);
  json.Key("p99Ms"), json.Float(stats.latency.p99 * 1e3);
  json.Key("maxMs"), json.Float(stats.latency.max * 1e3);
  json.EndObject();
}

std::string cLatencySpread::Text() const {
  if (frames == 0) return "unknown (no time stamps)";
  return "median " + FixedText(median * 1e3, 2) + " ms, p99 " + FixedText(p99 * 1e3, 2) + " ms, max " +
         FixedText(max * 1e3, 2) + " ms";
}

cStreamer::cStreamer(KtrHandle camera, cStreamOptions options) : camera_(camera), options_(options) {}

void cStreamer::RequestStop() { gStopRequested.store(true, std::memory_order_relaxed); }

bool cStreamer::StopRequested() { return gStopRequested.load(std::memory_order_relaxed); }

cStreamStats cStreamer::Run(const FrameHook& hook) {
  int64_t payload = 0;
  const KtrStatus read = KtrFeatureIntGet(camera_, "PayloadSize", &payload);
  if (read != KtrStatusOk)
    throw cToolError("reading PayloadSize: " + FeatureStatusText(read, false) + " (" + StatusName(read) +
                     ")");
  if (payload <= 0 || payload > int64_t(std::numeric_limits<uint32_t>::max()))
    throw cToolError("the camera's PayloadSize " + std::to_string(payload) + " is no usable buffer size");
  auto run = std::make_unique<cRun>(camera_, options_, hook);
  run->Allocate(static_cast<uint32_t>(payload));
  try {
    run->Stream();
  } catch (...) {
    run->Fail(std::current_exception());  // e.g. writing the progress line ran out of memory
  }
  const bool released = run->Finish();
  run->FinishProgress();
  const cStreamStats stats = run->Stats(released);
  const cFailure failure = run->Failure();
  if (!released) Abandon(std::move(run));
  failure.Throw();
  return stats;
}

}  // namespace ktrtool
