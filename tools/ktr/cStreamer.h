// Streams frames from an open camera into buffers of its payload size and
// counts what arrives; the stream, snapshot, chunk, events and demo commands
// all run on it.
#pragma once
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "KeltraC.h"

namespace ktrtool {

struct cStreamOptions {
  uint64_t frames = 0;     // stop after this many deliveries; 0 = no limit
  double seconds = 0;      // stop after this long; 0 = no limit (both 0: until stopped)
  uint32_t buffers = 8;    // frames queued at a time, at least 1
  bool useCallback = true; // frame callbacks; false: queue and KtrCaptureFrameWait
  // Live progress line ("\r" rewritten, at most 4 times a second) on this
  // stream, or none when null.
  std::FILE* progress = nullptr;
};

// The spread of the delivery latency: for each frame, the time from its
// time stamp to its delivery in the tool, less the lowest such time of the
// run. The camera's clock and the host's have no common origin, so only the
// spread is measurable, not the latency itself; the time stamps are read as
// ticks of DeviceTimestampFrequency or GevTimestampTickFrequency when the
// camera has one, else as nanoseconds. Percentiles come from a sample of at
// most kMaxSamples frames spread over the run; the maximum is exact.
struct cLatencySpread {
  static constexpr size_t kMaxSamples = 65536;
  uint64_t frames = 0;  // frames with a time stamp; 0: no spread known
  double median = 0;    // seconds above the lowest
  double p99 = 0;
  double max = 0;
  // "median 0.04 ms, p99 0.31 ms, max 1.20 ms", or "unknown (no time stamps)".
  std::string Text() const;
};

struct cStreamStats {
  uint64_t frames = 0;      // deliveries seen
  uint64_t complete = 0;
  uint64_t incomplete = 0;  // status not complete
  uint64_t lost = 0;        // gaps in the frame ids
  uint64_t bytes = 0;       // image bytes delivered
  // Deliveries that left the stream without a queued buffer: every buffer
  // was with the tool at once, so the camera had nowhere to put a frame. A
  // lower bound: a buffer the library has filled but not yet handed over
  // still counts as queued.
  uint64_t underruns = 0;
  double seconds = 0;       // from the start of the acquisition to its end
  // From the first delivery to the last, and the image bytes of the frames
  // after the first: the rates count the intervals between frames, so that a
  // short stream reports the camera's rate (2 frames at 30 Hz: 30 fps).
  double span = 0;
  uint64_t spanBytes = 0;
  cLatencySpread latency;
  double FramesPerSecond() const { return frames > 1 && span > 0 ? double(frames - 1) / span : 0; }
  double MegabytesPerSecond() const { return frames > 1 && span > 0 ? double(spanBytes) / span / 1e6 : 0; }
  // "100 frames in 3.34 s: 29.9 fps, 9.20 MB/s, 0 incomplete, 0 lost"
  std::string Summary() const;
};

class cJsonWriter;
// The stats as the members of a JSON object (see 'ktr stream --json').
void JsonStreamStats(cJsonWriter& json, const cStreamStats& stats);

class cStreamer {
 public:
  // Sees each delivered frame on the thread that received it (the camera's
  // callback thread or the caller's); the buffer is readable during the call.
  // Return false to stop the stream.
  using FrameHook = std::function<bool(const KtrFrame&)>;

  cStreamer(KtrHandle camera, cStreamOptions options);

  // Allocates and announces the buffers, starts the acquisition, runs until
  // a limit, the hook or RequestStop ends it, then ends the acquisition,
  // flushes, revokes and frees everything. Throws cToolError when a call
  // fails (the camera is left idle).
  cStreamStats Run(const FrameHook& hook = {});

  // Safe from a signal handler: ends every running stream soon.
  static void RequestStop();
  static bool StopRequested();

 private:
  KtrHandle camera_;
  cStreamOptions options_;
};

}  // namespace ktrtool
