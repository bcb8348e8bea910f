/*
 * list_and_stream: lists the cameras, opens one and streams a few frames.
 *
 *   list_and_stream [camera-id [frame-count]]
 *
 * Opens the camera given, or the first one listed, and exits 0 once
 * frame-count (default 10) complete frames have arrived.
 *
 * Frames arrive on the library's callback thread; the callback counts them,
 * hands each frame straight back to the stream, and wakes the main thread,
 * which waits on a condition variable (C11 threads).
 */
#include <stdio.h>
#include <stdlib.h>
#include <threads.h>
#include <time.h>

#include <KeltraC.h>

/* Buffers kept in the stream: while the program reads one, the camera fills
 * the others. */
#define FRAME_COUNT 3

/* Prints the call's name and status when it failed; returns whether it
 * succeeded. */
static int check(const char* call, KtrStatus status) {
  if (status != KtrStatusOk) fprintf(stderr, "%s failed: %s\n", call, KtrStatusText(status));
  return status == KtrStatusOk;
}

/* Shared between the callback thread and the main thread; guarded by lock. */
static mtx_t lock;
static cnd_t arrived;
static unsigned completeFrames;
static unsigned wantedFrames = 10;
static int stopping; /* set before the acquisition ends: frames are no longer re-queued */

static void KTR_CALL onFrame(KtrHandle camera, KtrFrame* frame) {
  mtx_lock(&lock);
  if (frame->status == KtrFrameStatusComplete) {
    ++completeFrames;
    /* validFields tells which of the producer's details the record holds. */
    if (completeFrames <= wantedFrames) {
      printf("  frame %u: %u bytes", completeFrames, frame->imageSize);
      if (frame->validFields & KtrFrameValidDimensions) printf(", %ux%u", frame->width, frame->height);
      if (frame->validFields & KtrFrameValidFrameId) printf(", id %llu", (unsigned long long)frame->frameId);
      printf("\n");
    }
    cnd_signal(&arrived);
  }
  /* Re-queued under the lock, so that the main thread's flush, which comes
   * after it has set stopping, takes this frame back too. */
  if (!stopping) check("KtrCaptureFrameQueue (callback)", KtrCaptureFrameQueue(camera, frame, onFrame));
  mtx_unlock(&lock);
}

/* Waits until the wanted number of frames arrived; gives up when no frame
 * came for 5 seconds. Returns whether they all arrived. */
static int waitForFrames(void) {
  int ok = 1;
  mtx_lock(&lock);
  while (ok && completeFrames < wantedFrames) {
    unsigned before = completeFrames;
    struct timespec deadline;
    timespec_get(&deadline, TIME_UTC);
    deadline.tv_sec += 5;
    while (completeFrames == before) {
      if (cnd_timedwait(&arrived, &lock, &deadline) == thrd_timedout) {
        fprintf(stderr, "no frame for 5 s after %u of %u\n", completeFrames, wantedFrames);
        ok = 0;
        break;
      }
    }
  }
  mtx_unlock(&lock);
  return ok;
}

/* Opens the camera, streams, and takes the acquisition down again. */
static int stream(const char* cameraId) {
  KtrHandle camera = NULL;
  printf("Opening %s\n", cameraId);
  if (!check("KtrCameraOpen", KtrCameraOpen(cameraId, KtrAccessControl, &camera))) return 0;

  /* The size of one frame's buffer: image data (and chunk data, if any). */
  int64_t payloadSize = 0;
  int ok = check("KtrFeatureIntGet(PayloadSize)", KtrFeatureIntGet(camera, "PayloadSize", &payloadSize));
  if (ok && (payloadSize <= 0 || payloadSize > UINT32_MAX)) {
    fprintf(stderr, "unusable PayloadSize %lld\n", (long long)payloadSize);
    ok = 0;
  }
  if (ok) printf("PayloadSize: %lld bytes\n", (long long)payloadSize);

  /* The frames and their buffers are ours; they must stay untouched while
   * the library has them, and are freed only after the camera is closed. */
  KtrFrame frames[FRAME_COUNT] = {0};
  for (int i = 0; ok && i < FRAME_COUNT; ++i) {
    frames[i].buffer = malloc((size_t)payloadSize);
    frames[i].bufferSize = (uint32_t)payloadSize;
    if (!frames[i].buffer) {
      fprintf(stderr, "out of memory\n");
      ok = 0;
    }
  }
  /* Queueing a frame without KtrFrameAnnounce lends its buffer to the
   * stream for one fill; the callback lends it again. Frames lent this way
   * need no revoking, even one whose callback is still due when the
   * acquisition ends. */
  for (int i = 0; ok && i < FRAME_COUNT; ++i)
    ok = check("KtrCaptureFrameQueue", KtrCaptureFrameQueue(camera, &frames[i], onFrame));

  if (ok) ok = check("KtrCaptureStart", KtrCaptureStart(camera));
  /* KtrCaptureStart starts the stream; the camera starts sending on its
   * AcquisitionStart command. A camera without one streams anyway. */
  if (ok) {
    const KtrStatus started = KtrFeatureCommandRun(camera, "AcquisitionStart");
    if (started != KtrStatusUnknownId) ok = check("KtrFeatureCommandRun(AcquisitionStart)", started);
  }
  if (ok) {
    printf("Streaming %u frames\n", wantedFrames);
    ok = waitForFrames();

    mtx_lock(&lock);
    stopping = 1;
    mtx_unlock(&lock);
    const KtrStatus stopped = KtrFeatureCommandRun(camera, "AcquisitionStop");
    if (stopped != KtrStatusUnknownId) ok &= check("KtrFeatureCommandRun(AcquisitionStop)", stopped);
    ok &= check("KtrCaptureEnd", KtrCaptureEnd(camera));
  }
  /* The flush takes back the frames still queued. KtrFrameRevokeAll lets go
   * of frames announced with KtrFrameAnnounce: none here, but it belongs to
   * this teardown once they are. */
  ok &= check("KtrCaptureQueueFlush", KtrCaptureQueueFlush(camera));
  ok &= check("KtrFrameRevokeAll", KtrFrameRevokeAll(camera));
  /* Closing waits for a callback that still runs, so the buffers are free
   * to go afterwards. */
  ok &= check("KtrCameraClose", KtrCameraClose(camera));
  for (int i = 0; i < FRAME_COUNT; ++i) free(frames[i].buffer);
  return ok;
}

int main(int argc, char** argv) {
  if (argc > 2) {
    wantedFrames = (unsigned)strtoul(argv[2], NULL, 10);
    if (wantedFrames == 0) {
      fprintf(stderr, "usage: %s [camera-id [frame-count]]\n", argv[0]);
      return 2;
    }
  }
  if (mtx_init(&lock, mtx_plain) != thrd_success || cnd_init(&arrived) != thrd_success) {
    fprintf(stderr, "cannot set up the lock\n");
    return 1;
  }

  /* KtrStartup loads the GenTL producers (.cti files in the current folder
   * and in GENICAM_GENTL64_PATH) and finds their interfaces. */
  KtrStatus started = KtrStartup();
  if (started == KtrStatusNoProducer) fprintf(stderr, "no GenTL producer found: set GENICAM_GENTL64_PATH\n");
  if (!check("KtrStartup", started)) return 1;

  /* Count first, then fetch the records. A camera that appeared in between
   * makes the second call answer KtrStatusTruncated: the records that fit
   * are written, which is enough here. */
  int ok = 0;
  uint32_t count = 0;
  KtrCameraInfo* cameras = NULL;
  if (check("KtrCamerasList (count)", KtrCamerasList(NULL, 0, &count, sizeof(KtrCameraInfo)))) {
    uint32_t length = count;
    cameras = calloc(length ? length : 1, sizeof *cameras);
    KtrStatus status = cameras ? KtrCamerasList(cameras, length, &count, sizeof *cameras) : KtrStatusNoResources;
    if (status == KtrStatusTruncated) status = KtrStatusOk;
    if (check("KtrCamerasList", status)) {
      if (count > length) count = length;
      printf("%u camera(s)\n", count);
      for (uint32_t i = 0; i < count; ++i)
        printf("  %s  model %s, serial %s, interface %s\n", cameras[i].id, cameras[i].model,
               cameras[i].serialNumber, cameras[i].interfaceId);
      /* The records' texts stay valid until KtrShutdown. */
      const char* id = argc > 1 ? argv[1] : count > 0 ? cameras[0].id : NULL;
      if (id)
        ok = stream(id);
      else
        fprintf(stderr, "no camera found\n");
    }
  }
  free(cameras);

  KtrShutdown();
  cnd_destroy(&arrived);
  mtx_destroy(&lock);
  printf(ok ? "Done: %u frames\n" : "Failed after %u frames\n", completeFrames);
  return ok ? 0 : 1;
}
