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

struct cStreamStats {
  uint64_t frames = 0;      // deliveries seen
  uint64_t complete = 0;
  uint64_t incomplete = 0;  // status not complete
  uint64_t lost = 0;        // gaps in the frame ids
  uint64_t bytes = 0;       // image bytes delivered
  double seconds = 0;       // from the start of the acquisition to its end
  double FramesPerSecond() const { return seconds > 0 ? frames / seconds : 0; }
  double MegabytesPerSecond() const { return seconds > 0 ? bytes / seconds / 1e6 : 0; }
  // "100 frames in 3.34 s: 29.9 fps, 9.20 MB/s, 0 incomplete, 0 lost"
  std::string Summary() const;
};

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
