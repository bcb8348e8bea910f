/*
 * KeltraC: discover, configure and stream from industrial cameras through
 * GenTL transport-layer producers.
 *
 * ---- Getting started ----------------------------------------------------
 *
 * The library loads the GenTL producers (".cti" files) it finds, lists the
 * interfaces and cameras they report, and gives access to each camera's
 * features, its memory and its image stream through one plain C interface.
 *
 * Life cycle:
 *   KtrStartup              load the producers, find their interfaces
 *   KtrCamerasList          the cameras (KtrInterfacesList: the interfaces)
 *   KtrCameraOpen           a camera handle for the calls below
 *   KtrFeature...           read and write its features by name
 *   KtrFrameAnnounce, KtrCaptureFrameQueue, KtrCaptureStart ... KtrCaptureEnd
 *                           stream frames into buffers the caller owns
 *   KtrCameraClose          close the camera
 *   KtrShutdown             take everything down; every handle goes
 * Producers are searched in the current folder, then in each folder of the
 * environment variable GENICAM_GENTL64_PATH (see "Starting and stopping").
 *
 * Example (C11: cc -std=c11 example.c -lKeltraC): opens the first camera,
 * reads and writes a feature, streams for a second with a frame callback.
 *
 *   #include <stdio.h>
 *   #include <stdlib.h>
 *   #include <threads.h>
 *   #include "KeltraC.h"
 *
 *   static void KTR_CALL OnFrame(KtrHandle camera, KtrFrame* frame) {
 *     if (frame->status == KtrFrameStatusComplete)
 *       printf("frame %llu: %u x %u\n", (unsigned long long)frame->frameId,
 *              frame->width, frame->height);
 *     KtrCaptureFrameQueue(camera, frame, OnFrame);       // fill it again
 *   }
 *
 *   int main(void) {
 *     KtrCameraInfo info[8];
 *     KtrFrame frames[3] = {{0}};
 *     KtrHandle camera = 0;
 *     uint32_t found = 0, i;
 *     int64_t width = 0, payload = 0;
 *     if (KtrStartup() != KtrStatusOk) return 1;
 *     KtrStatus status = KtrCamerasList(info, 8, &found, sizeof info[0]);
 *     if ((status == KtrStatusOk || status == KtrStatusTruncated) && found > 0 &&
 *         KtrCameraOpen(info[0].id, KtrAccessControl, &camera) == KtrStatusOk) {
 *       KtrFeatureIntGet(camera, "Width", &width);
 *       status = KtrFeatureFloatSet(camera, "ExposureTime", 10000.0);  // in us
 *       printf("%s: width %lld, ExposureTime set: %d\n", info[0].id,
 *              (long long)width, (int)status);
 *       KtrFeatureIntGet(camera, "PayloadSize", &payload);  // bytes per frame
 *       for (i = 0; i < 3; ++i) {
 *         frames[i].buffer = malloc((size_t)payload);
 *         frames[i].bufferSize = (uint32_t)payload;
 *         KtrFrameAnnounce(camera, &frames[i], sizeof frames[i]);
 *         KtrCaptureFrameQueue(camera, &frames[i], OnFrame);
 *       }
 *       KtrCaptureStart(camera);                            // the stream
 *       KtrFeatureCommandRun(camera, "AcquisitionStart");   // the camera
 *       thrd_sleep(&(struct timespec){.tv_sec = 1}, NULL);  // frames arrive
 *       KtrFeatureCommandRun(camera, "AcquisitionStop");
 *       KtrCaptureEnd(camera);
 *       KtrCameraClose(camera);  // waits for the callbacks, revokes the frames
 *       for (i = 0; i < 3; ++i) free(frames[i].buffer);
 *     }
 *     KtrShutdown();
 *     return 0;
 *   }
 *
 * ---- Conventions --------------------------------------------------------
 *
 * Statuses. Every export returns a KtrStatus (0 success, negative failure)
 * unless stated otherwise. Each export lists its own statuses under
 * "Returns:" and names the groups of common statuses, described in its
 * section's preamble, that it returns as well (among them always
 * KtrStatusNotStarted -2, and KtrStatusCallNotAllowed -15 while KtrShutdown
 * runs). Argument checks (null pointers, record sizes) come before the check
 * of the library state, so they answer even when the library is not started.
 * No C++ exception ever leaves an export: a call that memory ran out for
 * part-way answers KtrStatusNoResources (-14), one that met an internal fault
 * KtrStatusFault (-1), each with a line in the debug trace (standard error);
 * what the call had done before stays done. This holds whatever section's
 * list of statuses says. KtrStatusText (see "Extensions" at the end) gives
 * each status's name and meaning as text, with the table of all statuses.
 *
 * Records carry their size: each export that takes a record also takes its
 * size and answers KtrStatusSizeMismatch unless it is exactly the size below.
 *
 * Threads and callbacks. Any thread may call. The library calls back on its
 * own threads: frame callbacks on the camera's callback thread, invalidation
 * callbacks on an offloader thread. What may be called from inside a
 * callback is told by the "Callbacks:" line of each export.
 *
 * Ownership. Strings handed out by the library are never freed by the
 * caller: strings in interface and camera records stay valid while the
 * library is loaded (also after KtrShutdown); strings in feature records,
 * enumeration entries and symbols stay valid while the module that answered
 * is open. Strings, arrays and records passed in are only used during the
 * call, except frames (see "Acquisition") and the context of an
 * invalidation callback. Each section says who owns its handles and how long
 * they stay valid.
 */
#ifndef KELTRAC_H
#define KELTRAC_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#if defined(KTR_BUILDING_LIBRARY)
#define KTR_API __declspec(dllexport)
#else
#define KTR_API __declspec(dllimport)
#endif
#define KTR_CALL __stdcall
#else
#define KTR_API __attribute__((visibility("default")))
#define KTR_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Scalars ---------------------------------------------------------- */

typedef int32_t KtrStatus;
typedef void* KtrHandle;
typedef uint8_t KtrBool;

#define KtrBoolFalse ((KtrBool)0)
#define KtrBoolTrue ((KtrBool)1)

/* The system module; valid from a successful KtrStartup to KtrShutdown.
 * Every other handle is a small integer in 100 ... 10000. */
#define KtrSystemHandle ((KtrHandle)(uintptr_t)1)

/* ---- Result codes ----------------------------------------------------- */

enum {
  KtrStatusOk = 0,
  KtrStatusFault = -1,             /* internal fault */
  KtrStatusNotStarted = -2,        /* KtrStartup has not succeeded, or KtrShutdown ran */
  KtrStatusUnknownId = -3,         /* an id string or a name is not known */
  KtrStatusInvalidHandle = -4,     /* the handle does not resolve to a module */
  KtrStatusNotCamera = -5,         /* a camera-only call got another handle */
  KtrStatusAccessDenied = -6,      /* not readable/writable, locked, in use, unavailable */
  KtrStatusNullPointer = -7,       /* a required pointer argument is null */
  KtrStatusSizeMismatch = -8,      /* a record-size argument is not the record's size */
  KtrStatusTruncated = -9,         /* more exists than fits; what fits was written */
  KtrStatusTypeMismatch = -10,     /* the feature's data type does not fit the call */
  KtrStatusValueRejected = -11,    /* a value or index was not accepted */
  KtrStatusTimedOut = -12,         /* a wait expired */
  KtrStatusFailed = -13,           /* any other failure */
  KtrStatusNoResources = -14,      /* memory or system resources exhausted */
  KtrStatusCallNotAllowed = -15,   /* forbidden from this callback, or during shutdown */
  KtrStatusNoProducer = -16,       /* KtrStartup found no usable producer */
  KtrStatusUnimplemented = -17,    /* not supported by the feature or mode */
  KtrStatusIncomplete = -19,       /* not handled, aborted, or done only in part */
  KtrStatusIoFailure = -20         /* input/output error reported by the producer */
};

/* ---- Access modes ------------------------------------------------------ */

typedef uint32_t KtrAccessMode;
enum {
  KtrAccessNone = 0,
  KtrAccessControl = 1,       /* control, falling back to exclusive access */
  KtrAccessReadOnly = 2,
  KtrAccessConfigOnly = 4,    /* configuration access, GigE Vision interfaces only */
  KtrAccessBasicControl = 8   /* control with a reduced camera set-up */
};

/* ---- Features ---------------------------------------------------------- */

typedef uint32_t KtrFeatureDataType;
enum {
  KtrTypeUnknown = 0,
  KtrTypeInteger = 1,
  KtrTypeFloat = 2,
  KtrTypeEnumeration = 3,
  KtrTypeString = 4,
  KtrTypeBoolean = 5,
  KtrTypeCommand = 6,
  KtrTypeRaw = 7
};

/* Bits of KtrFeatureInfo.flags. */
enum {
  KtrFeatureFlagReadable = 1,
  KtrFeatureFlagWritable = 2,
  KtrFeatureFlagConstant = 4,     /* not writable, cached, nothing invalidates it */
  KtrFeatureFlagVolatile = 8,     /* not cached */
  KtrFeatureFlagWriteAround = 16  /* re-read after a write */
};

typedef uint32_t KtrFeatureVisibility;
enum {
  KtrVisibilityNone = 0,
  KtrVisibilityBeginner = 1,
  KtrVisibilityExpert = 2,
  KtrVisibilityGuru = 3,
  KtrVisibilityInvisible = 4
};

/* Transport kinds of KtrInterfaceInfo.transportKind. */
enum {
  KtrTransportUnknown = 0,
  KtrTransportIIDC = 1,
  KtrTransportGigEVision = 2,
  KtrTransportUSB3Vision = 3,
  KtrTransportCameraLink = 4,
  KtrTransportCSI2 = 5
};

/* ---- Records ----------------------------------------------------------- */

typedef struct KtrVersionInfo {
  uint32_t major;
  uint32_t minor;
  uint32_t patch;
} KtrVersionInfo;

typedef struct KtrInterfaceInfo {
  const char* id;            /* the interface id reported by its producer, unique
                                among all producers (see KtrInterfacesList) */
  uint32_t transportKind;    /* KtrTransport...: the interface's own kind (its
                                GenTL interface type), else its producer's;
                                a "Mixed" producer's interface of a type the
                                library does not know is KtrTransportUnknown.
                                Its cameras are of the same kind. */
  const char* displayText;   /* display name, or null */
  const char* customText;    /* the producer's first custom interface info, or null */
  KtrAccessMode accessModes; /* always KtrAccessControl */
} KtrInterfaceInfo;

typedef struct KtrCameraInfo {
  const char* id;
  const char* displayText;
  const char* model;
  const char* serialNumber;  /* "N/A" when the producer cannot tell */
  KtrAccessMode accessModes; /* the access modes the camera allows now */
  const char* interfaceId;   /* the interface through which it was found, its id
                                as KtrInterfacesList gives it */
} KtrCameraInfo;

typedef struct KtrFeatureInfo {
  const char* name;
  KtrFeatureDataType dataType;
  uint32_t flags;            /* KtrFeatureFlag... */
  const char* categoryPath;
  const char* displayName;   /* display name, else the name */
  uint32_t pollingTime;      /* milliseconds; 0 = not polled */
  const char* unit;          /* or null */
  const char* representation;/* or null */
  KtrFeatureVisibility visibility;
  const char* toolTip;       /* or null */
  const char* description;   /* or null */
  const char* nameSpace;     /* or null */
  KtrBool streamable;
  KtrBool hasAffected;       /* the feature's affected list is not empty */
  KtrBool hasSelected;       /* the feature's selected list is not empty */
} KtrFeatureInfo;

typedef struct KtrFeatureEnumEntry {
  const char* name;
  const char* displayName;   /* display name, else the name */
  KtrFeatureVisibility visibility;
  const char* toolTip;       /* or null */
  const char* description;   /* or null */
  const char* nameSpace;     /* or null */
  int64_t value;
} KtrFeatureEnumEntry;

/* A frame: the caller's image buffer and what the library learnt about its
 * last fill. The caller owns the record and the buffer; see "Acquisition". */
typedef struct KtrFrame {
  void* buffer;              /* caller: the memory the producer fills */
  uint32_t bufferSize;       /* caller: its size in bytes */
  void* userData[4];         /* caller's; the library neither reads nor writes them */
  int32_t status;            /* KtrFrameStatus... of the last delivery */
  uint32_t validFields;      /* KtrFrameValid...: which fields below hold values */
  uint32_t imageSize;        /* bytes of image data in the buffer */
  uint32_t chunkDataSize;    /* bytes of chunk data delivered behind the image */
  uint32_t pixelFormat;      /* GenICam pixel format code */
  uint32_t width;
  uint32_t height;
  uint32_t offsetX;
  uint32_t offsetY;
  uint32_t reserved;
  uint64_t frameId;          /* the producer's frame id */
  uint64_t timestamp;        /* the producer's buffer time stamp */
} KtrFrame;

/* KtrFrame.status */
#define KtrFrameStatusComplete 0
#define KtrFrameStatusIncomplete (-1)     /* the producer reports the buffer incomplete */
#define KtrFrameStatusProducerError (-2)  /* the producer's record reports its error status */
#define KtrFrameStatusNoInformation (-4)  /* nothing could be read about the buffer */

/* KtrFrame.validFields */
#define KtrFrameValidDimensions 0x1u      /* width and height */
#define KtrFrameValidOffsets 0x2u         /* offsetX and offsetY */
#define KtrFrameValidFrameId 0x4u
#define KtrFrameValidTimestamp 0x8u

/* Which features a settings file holds (KtrCameraSettingsRecord.persistType). */
typedef uint32_t KtrPersistType;
enum {
  KtrPersistAll = 0,         /* every writable setting */
  KtrPersistStreamable = 1,  /* only features marked streamable */
  KtrPersistNoLUT = 2        /* all except features whose name contains "LUT" */
};

/* How KtrCameraSettingsSave and KtrCameraSettingsLoad work; see "Camera
 * settings". Out-of-range values are corrected, not refused. */
typedef struct KtrCameraSettingsRecord {
  uint32_t persistType;    /* KtrPersist...; 3 or more is used as KtrPersistNoLUT */
  uint32_t maxIterations;  /* passes of a load, 1 to 9; 0 or 10 and more is used as 5 */
  uint32_t loggingLevel;   /* detail of the settings log, 1 to 4; 0 or 5 and more is used as 4 */
} KtrCameraSettingsRecord;

/* The layouts are part of the contract (little-endian, 64-bit, natural
 * alignment); these checks run in C11 and C++ alike. */
#ifdef __cplusplus
#define KTR_STATIC_ASSERT(c, m) static_assert(c, m)
#else
#define KTR_STATIC_ASSERT(c, m) _Static_assert(c, m)
#endif
KTR_STATIC_ASSERT(sizeof(void*) == 8, "KeltraC needs a 64-bit target");
KTR_STATIC_ASSERT(sizeof(KtrBool) == 1, "KtrBool is one byte");
KTR_STATIC_ASSERT(sizeof(KtrVersionInfo) == 12, "KtrVersionInfo size");
KTR_STATIC_ASSERT(sizeof(KtrInterfaceInfo) == 40, "KtrInterfaceInfo size");
KTR_STATIC_ASSERT(offsetof(KtrInterfaceInfo, transportKind) == 8, "KtrInterfaceInfo.transportKind");
KTR_STATIC_ASSERT(offsetof(KtrInterfaceInfo, displayText) == 16, "KtrInterfaceInfo.displayText");
KTR_STATIC_ASSERT(offsetof(KtrInterfaceInfo, customText) == 24, "KtrInterfaceInfo.customText");
KTR_STATIC_ASSERT(offsetof(KtrInterfaceInfo, accessModes) == 32, "KtrInterfaceInfo.accessModes");
KTR_STATIC_ASSERT(sizeof(KtrCameraInfo) == 48, "KtrCameraInfo size");
KTR_STATIC_ASSERT(offsetof(KtrCameraInfo, displayText) == 8, "KtrCameraInfo.displayText");
KTR_STATIC_ASSERT(offsetof(KtrCameraInfo, model) == 16, "KtrCameraInfo.model");
KTR_STATIC_ASSERT(offsetof(KtrCameraInfo, serialNumber) == 24, "KtrCameraInfo.serialNumber");
KTR_STATIC_ASSERT(offsetof(KtrCameraInfo, accessModes) == 32, "KtrCameraInfo.accessModes");
KTR_STATIC_ASSERT(offsetof(KtrCameraInfo, interfaceId) == 40, "KtrCameraInfo.interfaceId");
KTR_STATIC_ASSERT(sizeof(KtrFeatureInfo) == 96, "KtrFeatureInfo size");
KTR_STATIC_ASSERT(offsetof(KtrFeatureInfo, dataType) == 8, "KtrFeatureInfo.dataType");
KTR_STATIC_ASSERT(offsetof(KtrFeatureInfo, flags) == 12, "KtrFeatureInfo.flags");
KTR_STATIC_ASSERT(offsetof(KtrFeatureInfo, categoryPath) == 16, "KtrFeatureInfo.categoryPath");
KTR_STATIC_ASSERT(offsetof(KtrFeatureInfo, displayName) == 24, "KtrFeatureInfo.displayName");
KTR_STATIC_ASSERT(offsetof(KtrFeatureInfo, pollingTime) == 32, "KtrFeatureInfo.pollingTime");
KTR_STATIC_ASSERT(offsetof(KtrFeatureInfo, unit) == 40, "KtrFeatureInfo.unit");
KTR_STATIC_ASSERT(offsetof(KtrFeatureInfo, representation) == 48, "KtrFeatureInfo.representation");
KTR_STATIC_ASSERT(offsetof(KtrFeatureInfo, visibility) == 56, "KtrFeatureInfo.visibility");
KTR_STATIC_ASSERT(offsetof(KtrFeatureInfo, toolTip) == 64, "KtrFeatureInfo.toolTip");
KTR_STATIC_ASSERT(offsetof(KtrFeatureInfo, description) == 72, "KtrFeatureInfo.description");
KTR_STATIC_ASSERT(offsetof(KtrFeatureInfo, nameSpace) == 80, "KtrFeatureInfo.nameSpace");
KTR_STATIC_ASSERT(offsetof(KtrFeatureInfo, streamable) == 88, "KtrFeatureInfo.streamable");
KTR_STATIC_ASSERT(offsetof(KtrFeatureInfo, hasAffected) == 89, "KtrFeatureInfo.hasAffected");
KTR_STATIC_ASSERT(offsetof(KtrFeatureInfo, hasSelected) == 90, "KtrFeatureInfo.hasSelected");
KTR_STATIC_ASSERT(sizeof(KtrFeatureEnumEntry) == 56, "KtrFeatureEnumEntry size");
KTR_STATIC_ASSERT(offsetof(KtrFeatureEnumEntry, displayName) == 8, "KtrFeatureEnumEntry.displayName");
KTR_STATIC_ASSERT(offsetof(KtrFeatureEnumEntry, visibility) == 16, "KtrFeatureEnumEntry.visibility");
KTR_STATIC_ASSERT(offsetof(KtrFeatureEnumEntry, toolTip) == 24, "KtrFeatureEnumEntry.toolTip");
KTR_STATIC_ASSERT(offsetof(KtrFeatureEnumEntry, description) == 32, "KtrFeatureEnumEntry.description");
KTR_STATIC_ASSERT(offsetof(KtrFeatureEnumEntry, nameSpace) == 40, "KtrFeatureEnumEntry.nameSpace");
KTR_STATIC_ASSERT(offsetof(KtrFeatureEnumEntry, value) == 48, "KtrFeatureEnumEntry.value");

KTR_STATIC_ASSERT(sizeof(KtrFrame) == 104, "KtrFrame size");
KTR_STATIC_ASSERT(sizeof(KtrCameraSettingsRecord) == 12, "KtrCameraSettingsRecord size");
KTR_STATIC_ASSERT(offsetof(KtrFrame, bufferSize) == 8, "KtrFrame.bufferSize");
KTR_STATIC_ASSERT(offsetof(KtrFrame, userData) == 16, "KtrFrame.userData");
KTR_STATIC_ASSERT(offsetof(KtrFrame, status) == 48, "KtrFrame.status");
KTR_STATIC_ASSERT(offsetof(KtrFrame, validFields) == 52, "KtrFrame.validFields");
KTR_STATIC_ASSERT(offsetof(KtrFrame, imageSize) == 56, "KtrFrame.imageSize");
KTR_STATIC_ASSERT(offsetof(KtrFrame, chunkDataSize) == 60, "KtrFrame.chunkDataSize");
KTR_STATIC_ASSERT(offsetof(KtrFrame, pixelFormat) == 64, "KtrFrame.pixelFormat");
KTR_STATIC_ASSERT(offsetof(KtrFrame, width) == 68, "KtrFrame.width");
KTR_STATIC_ASSERT(offsetof(KtrFrame, height) == 72, "KtrFrame.height");
KTR_STATIC_ASSERT(offsetof(KtrFrame, offsetX) == 76, "KtrFrame.offsetX");
KTR_STATIC_ASSERT(offsetof(KtrFrame, offsetY) == 80, "KtrFrame.offsetY");
KTR_STATIC_ASSERT(offsetof(KtrFrame, frameId) == 88, "KtrFrame.frameId");
KTR_STATIC_ASSERT(offsetof(KtrFrame, timestamp) == 96, "KtrFrame.timestamp");

/* ---- Exports ----------------------------------------------------------- */

/*
 * KtrVersionQuery: the library's version, 1.8.3.
 *   pVersionInfo       receives major, minor and patch.
 *   sizeofVersionInfo  sizeof(KtrVersionInfo), 12.
 * Returns:
 *   KtrStatusOk            *pVersionInfo was written.
 *   KtrStatusSizeMismatch  sizeofVersionInfo is not 12 (checked first).
 *   KtrStatusNullPointer   pVersionInfo is null.
 * No other status: the call needs no start.
 * Threads: any thread at any time, also before KtrStartup and after
 * KtrShutdown.
 * Callbacks: may be called from invalidation and frame callbacks.
 */
KTR_API KtrStatus KTR_CALL KtrVersionQuery(KtrVersionInfo* pVersionInfo, uint32_t sizeofVersionInfo);

/* ---- Starting and stopping --------------------------------------------
 *
 * The library is loaded in the "loaded" state. KtrStartup finds the GenTL
 * producers (".cti" files in the current folder, then in each folder of
 * GENICAM_GENTL64_PATH, split at ';' and ':'; empty entries are skipped; a
 * file name found twice is loaded from its first folder only), loads them,
 * brings up the system module (KtrSystemHandle) and one system module per
 * producer, and waits until every producer has enumerated its interfaces
 * once, one producer after another in the order they were found (at most
 * 10 s per producer for its whole enumeration: a producer that takes longer
 * is not waited for, its interfaces appear as it finds them, and the next
 * producer's enumeration starts). A producer's interface list ends at the
 * first interface whose id it cannot give, and at most 4096 interfaces per
 * producer are looked at (a larger count is cut, with a trace line). KtrShutdown takes all
 * of it down again and returns the library to the loaded state; a later
 * KtrStartup searches the folders anew.
 *
 * Configuration. An optional XML file beside the library (its path with
 * ".so" or ".so.N..." replaced by ".xml", else "./KeltraC.xml") is read at
 * load time and when producers are loaded; root element "Settings":
 *   LogFileName, AppendLog          call log (older form; wins when present)
 *   Log/Enable, Log/Append, Log/FileName   call log (newer form)
 *   Scheduler/Concurrency/Min, Max  runner threads per producer (defaults 1
 *                                   and 6; each at least 1, at most 32,
 *                                   swapped when Min > Max; a producer gets
 *                                   at least 2)
 *   Scheduler/Stride                5 ... 32, default 5
 *   Scheduler/Timeout               idle runner time-out, 10 ... 200 ms,
 *                                   default 150
 *   Producer/Union                  "false": wait on each event handle with
 *                                   its own thread instead of one thread per
 *                                   producer (default true; one thread only
 *                                   when the producer offers it)
 *   Camera/EventQueueLength         camera events and feature notices each
 *                                   open camera keeps while they wait to be
 *                                   handled (see "Cameras"); 16 ... 65536,
 *                                   default 1024; read when a camera opens
 * Booleans are "true"/"True"/"false"/"False"; anything else keeps the
 * default. Numbers are decimal, or hexadecimal after "0x", and are read the
 * same whatever the process's locale (LC_NUMERIC).
 */

/*
 * KtrStartup: starts the library: searches and loads the producers, brings
 * up the system modules and waits for the first enumeration (see above).
 * Returns:
 *   KtrStatusOk              started; also when it was started already (a
 *                            second start loads nothing again).
 *   KtrStatusNoProducer      no producer could be loaded; nothing stays
 *                            loaded, and a later call searches again.
 *   KtrStatusCallNotAllowed  called from inside an invalidation or frame
 *                            callback, or while KtrShutdown runs.
 *   KtrStatusNoResources     the library could not be built at load time,
 *                            or memory ran out.
 *   other statuses           a producer failed while being started; what
 *                            was started is taken down again.
 * Threads: any thread; concurrent calls are served one after another. The
 * call blocks while the producers are loaded and enumerated.
 * Callbacks: not from invalidation or frame callbacks
 * (KtrStatusCallNotAllowed).
 */
KTR_API KtrStatus KTR_CALL KtrStartup(void);

/*
 * KtrShutdown: stops the library. New calls are refused with
 * KtrStatusCallNotAllowed (-15) at once; calls already running are waited
 * for. Then every handle becomes invalid (ancillary data and cameras first,
 * then interfaces, then the system modules), every callback still running is
 * waited for, and the producers are unloaded. Callbacks may call exports
 * meanwhile: they get -15. Afterwards every call but KtrVersionQuery and
 * KtrStartup returns KtrStatusNotStarted (-2).
 * Returns nothing. Without a start it does nothing. A second call while a
 * shutdown runs returns when that shutdown has finished.
 * The wait for running calls has no limit: a KtrCaptureFrameWait without a
 * time-out whose frame is never filled holds the shutdown up for ever, so
 * give waits a limit when another thread may shut down.
 * Threads: any thread but a callback thread of the library.
 * Callbacks: from inside an invalidation or frame callback it returns at
 * once and does nothing.
 */
KTR_API void KTR_CALL KtrShutdown(void);

/* ---- Interfaces ----------------------------------------------------------
 *
 * The producers report their interfaces (network cards, USB host
 * controllers, frame grabbers); each has a handle from the moment it is
 * reported until it vanishes or KtrShutdown. Interfaces appearing and
 * vanishing while the library runs are announced through the system
 * features DiscoveryInterfaceEvent and DiscoveryInterfaceIdent (register an
 * invalidation callback on DiscoveryInterfaceIdent: it is called once per
 * event, and the pair reads that event's values). Opening an interface loads
 * its features and hands out its handle; closing it keeps the handle.
 *
 * Interface ids. An interface is known by the id its producer reports. When
 * an interface of another producer has that id already, it is known by the
 * id followed by "@" and its producer's file name ("GEV-0@Other.cti"), so
 * every id callers see names one interface. At KtrStartup the producers
 * enumerate in the order they were found, so the first of them keeps the
 * plain id; an interface that appears later takes the plain id when no
 * other interface has it then. The camera records' interfaceId uses the
 * same ids.
 *
 * Threads. Any thread may call; calls on different interfaces run in
 * parallel. Callbacks. All calls of this section may be called from
 * invalidation and frame callbacks.
 *
 * Ownership. The caller owns the record arrays it passes; the library writes
 * only into the records it reports. Texts in the records belong to the
 * library and stay valid while it is loaded. Interface handles belong to the
 * library; KtrInterfaceClose does not end them.
 *
 * Common statuses of this section: besides their own statuses the calls
 * return the library-state statuses KtrStatusNotStarted (-2) and
 * KtrStatusCallNotAllowed (-15, while KtrShutdown runs) and
 * KtrStatusNoResources (-14). The argument checks come first.
 */

/*
 * KtrInterfacesList: the interfaces the producers report now.
 *   pInterfaceInfo       array of listLength records, or null to count only.
 *   listLength           number of records the array holds.
 *   pNumFound            receives the number of records written (with an
 *                        array) or the number of interfaces (without one).
 *   sizeofInterfaceInfo  sizeof(KtrInterfaceInfo), checked only with an
 *                        array.
 * Returns:
 *   KtrStatusOk            all interfaces listed.
 *   KtrStatusTruncated     there are more interfaces than listLength: what
 *                          fits was written and *pNumFound tells how many.
 *   KtrStatusNullPointer   pNumFound is null (checked first).
 *   KtrStatusSizeMismatch  an array is given and sizeofInterfaceInfo is not
 *                          40.
 *   the common statuses.
 * An interface that fails to describe itself is left out. Producers that do
 * not announce new interfaces are asked for their list again by each call.
 * Threads: any thread. Callbacks: may be called from invalidation and frame
 * callbacks.
 * Strings: the records' texts belong to the library and stay valid while it
 * is loaded.
 */
KTR_API KtrStatus KTR_CALL KtrInterfacesList(KtrInterfaceInfo* pInterfaceInfo, uint32_t listLength, uint32_t* pNumFound, uint32_t sizeofInterfaceInfo);

/*
 * KtrInterfaceOpen: opens an interface: loads its features (the first time)
 * and gives its handle. Opening an open interface again succeeds.
 *   idString          the interface's id as KtrInterfacesList gives it.
 *   pInterfaceHandle  receives the handle.
 * Returns:
 *   KtrStatusOk            open.
 *   KtrStatusNullPointer   idString or pInterfaceHandle is null.
 *   KtrStatusUnknownId     no interface has that id.
 *   the device statuses of the feature section, and KtrStatusFailed, when
 *   the interface's description cannot be read or loaded; the interface
 *   stays listed and a later open tries again.
 *   the common statuses.
 * *pInterfaceHandle is written only on success. The handle stays valid
 * until the producer no longer reports the interface or KtrShutdown, whether
 * or not the interface is closed meanwhile.
 * Threads: any thread. Callbacks: may be called from invalidation and frame
 * callbacks.
 */
KTR_API KtrStatus KTR_CALL KtrInterfaceOpen(const char* idString, KtrHandle* pInterfaceHandle);

/*
 * KtrInterfaceClose: closes an interface opened with KtrInterfaceOpen. Its
 * handle stays valid (and its features readable) while the producer reports
 * it.
 *   interfaceHandle  the handle KtrInterfaceOpen gave.
 * Returns:
 *   KtrStatusOk             closed.
 *   KtrStatusInvalidHandle  the handle is no interface (also KtrSystemHandle
 *                           and camera handles).
 *   KtrStatusFailed         the interface is not open.
 *   the common statuses.
 * Threads: any thread. Callbacks: may be called from invalidation and frame
 * callbacks.
 */
KTR_API KtrStatus KTR_CALL KtrInterfaceClose(KtrHandle interfaceHandle);

/* ---- Cameras -------------------------------------------------------------
 *
 * Every interface reports the cameras it reaches. The camera list is
 * gathered anew by KtrCamerasList, KtrCameraInfoQuery and KtrCameraOpen: a
 * camera reached through several interfaces is listed once, with the record
 * of an interface through which it can be opened for control or reading
 * when there is one.
 *
 * Ownership. The caller owns the record arrays it passes; the texts in the
 * records belong to the library and stay valid while it is loaded. A camera
 * handle belongs to the caller from KtrCameraOpen until KtrCameraClose;
 * KtrShutdown closes the cameras still open.
 *
 * An open camera's features come from the producer's description of the
 * device, the camera's own description, the producer's description of its
 * data stream and, on GigE Vision, the library's documents: the IP
 * configuration (GevCurrentIPAddress, GevPersistentIPAddress, ...,
 * GevIPConfigurationMode), the packet size GevSCPSPacketSize bounded by the
 * camera's limits, and per camera event the features Event<Name>Timestamp
 * and Event<Name>FrameID (EventOverflow... and EventError... for the
 * overflow and error events). A camera event invalidates its features: an
 * invalidation callback registered on one of them is called once per
 * event and reads that event's values. Producer notices that a feature
 * changed call the callbacks of that feature and of every feature it
 * affects, once per notice.
 *
 * Events and notices are handled one at a time in the order they arrive;
 * one that arrives while callbacks of a write or of an earlier event run
 * is handled after them, so those callbacks read what their write or event
 * left. Meanwhile it waits in the camera's event queue, which keeps 1024
 * events and notices (Camera/EventQueueLength in the configuration). When
 * more arrive than the queue keeps, the oldest waiting one is dropped and
 * no callback is called for it. The read-only feature EventsLost (beside
 * the event features of a GigE Vision camera) counts the drops since the
 * camera was opened, and the library's trace lines on standard error say
 * when drops begin and how many there were once the queue is empty again.
 * Keep callbacks of event features short to lose nothing.
 *
 * Threads and callbacks. Any thread may call; calls on different cameras run
 * in parallel. KtrCameraOpen and KtrCameraClose refuse to run inside a frame
 * callback (KtrStatusCallNotAllowed, -15); every call of this section may be
 * called from an invalidation callback.
 *
 * Common statuses of this section: besides their own statuses these calls
 * return the library-state statuses KtrStatusNotStarted (-2) and
 * KtrStatusCallNotAllowed (-15, while KtrShutdown runs) and
 * KtrStatusNoResources (-14). The argument checks come first.
 */

/*
 * KtrCamerasList: the cameras the interfaces report now.
 *   pCameraInfo       array of listLength records, or null to count only.
 *   listLength        number of records the array holds.
 *   pNumFound         receives the number of cameras (always the total).
 *   sizeofCameraInfo  sizeof(KtrCameraInfo), checked only with an array.
 * Returns:
 *   KtrStatusOk            all cameras listed.
 *   KtrStatusTruncated     more cameras than listLength: the first
 *                          listLength records were written.
 *   KtrStatusNullPointer   pNumFound is null (checked first).
 *   KtrStatusSizeMismatch  an array is given and sizeofCameraInfo is not 48.
 *   the common statuses.
 * An interface's device list ends at the first device its producer cannot
 * describe, and at most 65536 devices per interface are looked at (a larger
 * count is cut, with a trace line).
 * Record fields: accessModes tells how the camera may be opened now
 * (KtrAccessControl | KtrAccessReadOnly | KtrAccessBasicControl, plus
 * KtrAccessConfigOnly on a GigE Vision interface, when free; KtrAccessReadOnly when
 * another application controls it; KtrAccessConfigOnly when only its IP
 * configuration can be reached; 0 when it cannot be opened).
 * Threads: any thread. Callbacks: may be called from invalidation and frame
 * callbacks.
 * Strings: the records' texts belong to the library and stay valid while it
 * is loaded.
 */
KTR_API KtrStatus KTR_CALL KtrCamerasList(KtrCameraInfo* pCameraInfo, uint32_t listLength, uint32_t* pNumFound, uint32_t sizeofCameraInfo);

/*
 * KtrCameraInfoQuery: the record of one camera.
 *   idString          the camera's id as KtrCamerasList gives it, or any
 *                     other form its producer accepts.
 *   pInfo             receives the record; may be null to test the id.
 *   sizeofCameraInfo  sizeof(KtrCameraInfo), always checked.
 * Returns:
 *   KtrStatusOk            known.
 *   KtrStatusNullPointer   idString is null (checked first).
 *   KtrStatusSizeMismatch  sizeofCameraInfo is not 48.
 *   KtrStatusUnknownId     no interface knows the id.
 *   the common statuses.
 * Threads: any thread. Callbacks: may be called from invalidation and frame
 * callbacks.
 * Strings: the record's texts belong to the library and stay valid while it
 * is loaded.
 */
KTR_API KtrStatus KTR_CALL KtrCameraInfoQuery(const char* idString, KtrCameraInfo* pInfo, uint32_t sizeofCameraInfo);

/*
 * KtrCameraOpen: opens a camera and gives its handle. When it returns the
 * camera's features are loaded (a camera whose descriptions cannot be
 * loaded opens without features: feature calls then answer
 * KtrStatusIncomplete).
 *   idString       the camera's id, or any form its producer accepts; on
 *                  GigE Vision an id no interface lists is tried on each
 *                  GigE Vision interface. A listed camera opens through
 *                  the interface its record names (its interfaceId).
 *   accessMode     KtrAccessControl: full control (exclusive where the
 *                  producer offers no shared control);
 *                  KtrAccessReadOnly: the camera's features readable, not
 *                  writable (the data stream's features keep their own
 *                  access);
 *                  KtrAccessConfigOnly: the IP configuration features only
 *                  (GigE Vision only, also for a camera in another subnet);
 *                  KtrAccessBasicControl: no features, register and memory
 *                  access and capture only.
 *   pCameraHandle  receives the handle, or 0 when the open fails (not
 *                  written when an argument check or the library state
 *                  refuses the call).
 * Returns:
 *   KtrStatusOk              open.
 *   KtrStatusCallNotAllowed  called inside a frame callback (checked first).
 *   KtrStatusNullPointer     idString or pCameraHandle is null.
 *   KtrStatusUnknownId       no interface knows the id.
 *   KtrStatusUnimplemented   the access mode is unknown, or
 *                            KtrAccessConfigOnly on another transport.
 *   KtrStatusAccessDenied    the camera is in use or refuses the access.
 *   KtrStatusValueRejected   no handle is left.
 *   the common statuses, and the producer's failure otherwise; nothing of
 *   the open is left behind.
 * The camera stays open until KtrCameraClose or KtrShutdown. A camera
 * unplugged while open keeps its handle: calls on it fail with the
 * producer's statuses, and KtrCameraClose still closes it.
 * Threads: any thread. Callbacks: not from a frame callback
 * (KtrStatusCallNotAllowed); may be called from an invalidation callback.
 * Ownership: the handle is the caller's until KtrCameraClose or KtrShutdown.
 */
KTR_API KtrStatus KTR_CALL KtrCameraOpen(const char* idString, KtrAccessMode accessMode, KtrHandle* pCameraHandle);

/*
 * KtrCameraClose: closes a camera. When it returns the camera's device and
 * stream are closed, its callbacks have ended (a frame callback that is
 * running is waited for; invalidation callbacks of the camera still queued
 * are dropped) and the camera can be opened again. Calls of
 * KtrCaptureFrameWait on the camera return first, with KtrStatusIncomplete,
 * also one inside a frame callback. The handle is invalid from the call on,
 * whatever the result. Frames still announced or queued are revoked: their
 * buffers are the caller's again.
 *   cameraHandle  the handle KtrCameraOpen gave.
 * Returns:
 *   KtrStatusOk              closed.
 *   KtrStatusCallNotAllowed  called inside a frame callback (checked first).
 *   KtrStatusNotCamera       the handle is no open camera (also a second
 *                            close).
 *   KtrStatusUnknownId       a concurrent close took the handle first.
 *   the common statuses, and the producer's failure to close the camera's
 *   stream or device (KtrStatusIoFailure ...): the handle is gone and the
 *   callbacks have ended all the same. A device the producer kept open is
 *   closed again by the next KtrCameraOpen of the camera through the same
 *   interface, before it opens the camera.
 * Threads: any thread. Callbacks: not from a frame callback
 * (KtrStatusCallNotAllowed); may be called from an invalidation callback,
 * also one of the camera being closed.
 */
KTR_API KtrStatus KTR_CALL KtrCameraClose(KtrHandle cameraHandle);

/* ---- Acquisition -------------------------------------------------------
 *
 * Frames flow from the camera's stream into buffers the caller owns. The
 * caller describes each buffer with a KtrFrame (buffer and bufferSize set,
 * the rest the library's), announces it (KtrFrameAnnounce, or lets
 * KtrCaptureFrameQueue announce it), queues it with or without a callback,
 * starts the acquisition and either waits for the frame
 * (KtrCaptureFrameWait) or is called back when it was filled. The image
 * data is the producer's, written into the caller's buffer: the library
 * copies none of it. KtrCaptureStart starts the stream only: the camera
 * itself starts and stops sending with its own command features (usually
 * "AcquisitionStart" and "AcquisitionStop"), which the library does not run.
 * The feature "PayloadSize" of most cameras tells the buffer size a frame
 * needs.
 *
 * Ownership. The KtrFrame record and its buffer must stay valid, and must
 * not be changed by the caller, from the announcement (or the queueing that
 * announced it) until the frame is revoked: by KtrFrameRevoke or
 * KtrFrameRevokeAll, by KtrCaptureQueueFlush for a frame queueing announced
 * (when the producer revoked it: see there), by the delivery of a frame
 * queueing announced (once its callback returned, or at once without a
 * callback), or by KtrCameraClose or KtrShutdown.
 * While a frame is queued the producer writes into its buffer; once it was
 * delivered (its callback runs, or its wait returned KtrStatusOk) the buffer
 * is the caller's to read until it is queued again.
 *
 * Life of a frame: unknown -> announced -> queued -> delivered -> queued
 * again ... -> revoked. A frame queued without an announcement is announced
 * for that one fill: after its delivery it is unknown again for
 * KtrFrameRevoke (KtrStatusUnknownId), and queueing it again announces it
 * anew. The camera remembers the last 256 such fills whose callbacks have
 * returned, for KtrCaptureFrameWait after the fill; beyond them the oldest
 * frame is forgotten (unknown). Frames may be announced and queued before
 * the acquisition starts; they are filled only while it runs.
 *
 * Callbacks. A frame callback runs on the camera's callback thread, one at
 * a time and in delivery order, with the camera's handle and the frame.
 * Inside it KtrCaptureFrameQueue, KtrCaptureFrameWait,
 * KtrCaptureQueueFlush, the feature, chunk data and raw access calls and the
 * listing calls may be used; KtrFrameAnnounce, KtrFrameRevoke,
 * KtrFrameRevokeAll, KtrCaptureStart, KtrCaptureEnd, KtrCameraOpen,
 * KtrCameraClose and KtrStartup answer KtrStatusCallNotAllowed (-15), and
 * KtrShutdown returns without doing anything. A callback pending when the
 * acquisition ends still runs; KtrCameraClose drops callbacks that have not
 * started and waits for one that runs, so none runs after it returned.
 * Every call of this section may be called from an invalidation callback.
 *
 * Threads. Any thread may call. Each call but the wait is one request to the
 * camera, served one at a time with its feature and raw access requests;
 * KtrCaptureFrameWait blocks only its caller. Calls on different cameras
 * run in parallel.
 *
 * Frame status after a delivery: KtrFrameStatusComplete, ...Incomplete (the
 * producer reports missing data), ...ProducerError, or ...NoInformation
 * (nothing could be read about the fill: validFields, imageSize and
 * chunkDataSize are then 0). validFields says which of width/height,
 * offsetX/offsetY, frameId and timestamp the producer told.
 *
 * Common statuses of this section:
 *   KtrStatusNotStarted (-2), KtrStatusCallNotAllowed (-15) while KtrShutdown
 *   runs, KtrStatusNotCamera (-5) when the handle is no open camera (also 0
 *   where a call does not check it first), KtrStatusUnimplemented (-17) when
 *   the camera has no data stream (for example one opened with
 *   KtrAccessConfigOnly), KtrStatusIncomplete (-19) when the camera is being
 *   closed, KtrStatusNoResources (-14), and the producer's failures
 *   (KtrStatusAccessDenied, KtrStatusIoFailure, KtrStatusFailed ...).
 * The argument checks each call lists come before them.
 */

/* KtrFrameCallback: a frame was filled (or its fill failed: see its status).
 * Called on the camera's callback thread with the camera's handle and the
 * caller's record; what it may call is told under "Callbacks" above. Keep it
 * short: the callbacks behind it wait. */
typedef void (KTR_CALL *KtrFrameCallback)(KtrHandle cameraHandle, KtrFrame* pFrame);

/*
 * KtrFrameAnnounce: makes the frame's buffer known to the camera's stream.
 *   cameraHandle  an open camera.
 *   pFrame        the record; buffer and bufferSize set.
 *   sizeofFrame   sizeof(KtrFrame), 104.
 * Returns:
 *   KtrStatusOk              announced.
 *   KtrStatusCallNotAllowed  called inside a frame callback (checked first).
 *   KtrStatusInvalidHandle   cameraHandle is null.
 *   KtrStatusNullPointer     pFrame is null or sizeofFrame 0; after the size
 *                            check: its buffer is null or bufferSize 0.
 *   KtrStatusSizeMismatch    sizeofFrame is not 104.
 *   KtrStatusFailed          the frame is announced or queued already, or
 *                            the callback of its last fill has not run yet.
 *   the common statuses.
 * Threads: any thread. Callbacks: not from a frame callback
 * (KtrStatusCallNotAllowed); may be called from an invalidation callback.
 * Ownership: the record and its buffer are lent to the library until the
 * frame is revoked (see "Ownership" above).
 */
KTR_API KtrStatus KTR_CALL KtrFrameAnnounce(KtrHandle cameraHandle, KtrFrame* pFrame, uint32_t sizeofFrame);

/*
 * KtrFrameRevoke: the stream lets go of an announced frame; afterwards the
 * caller may free it.
 *   cameraHandle  an open camera.
 *   pFrame        the record as it was announced.
 * Returns:
 *   KtrStatusOk              revoked.
 *   KtrStatusCallNotAllowed  called inside a frame callback (checked first).
 *   KtrStatusInvalidHandle   cameraHandle is null.
 *   KtrStatusNullPointer     pFrame is null.
 *   KtrStatusUnknownId       the frame was not announced with
 *                            KtrFrameAnnounce (also one queueing announced).
 *   KtrStatusFailed          the frame is queued, or its callback has not
 *                            returned yet.
 *   the common statuses.
 * Threads: any thread. Callbacks: not from a frame callback
 * (KtrStatusCallNotAllowed); may be called from an invalidation callback.
 * Ownership: on KtrStatusOk the record and its buffer are the caller's
 * again.
 */
KTR_API KtrStatus KTR_CALL KtrFrameRevoke(KtrHandle cameraHandle, KtrFrame* pFrame);

/*
 * KtrFrameRevokeAll: revokes every announced frame that is not queued, also
 * a frame queueing announced that a KtrCaptureQueueFlush left announced.
 * Frames that are queued, or whose callback has not returned yet, stay
 * announced, and the call then answers KtrStatusFailed: revoke them after
 * KtrCaptureQueueFlush or KtrCaptureEnd and the flush, once their callbacks
 * have returned (call again until it answers KtrStatusOk).
 *   cameraHandle  an open camera.
 * Returns:
 *   KtrStatusOk              no frame stayed announced.
 *   KtrStatusCallNotAllowed  called inside a frame callback (checked first).
 *   KtrStatusInvalidHandle   cameraHandle is null.
 *   KtrStatusFailed          a frame stayed announced.
 *   the common statuses (a producer failure ends the walk).
 * Threads: any thread. Callbacks: not from a frame callback
 * (KtrStatusCallNotAllowed); may be called from an invalidation callback.
 * Ownership: the records and buffers of the revoked frames are the caller's
 * again.
 */
KTR_API KtrStatus KTR_CALL KtrFrameRevokeAll(KtrHandle cameraHandle);

/*
 * KtrCaptureStart: starts the acquisition; queued frames are filled from
 * now on. The camera's transport-layer parameters are locked while it runs
 * ("TLParamsLocked"; a camera without features, opened with
 * KtrAccessBasicControl, captures without that lock). The camera itself is
 * started with its own command feature (see above).
 *   cameraHandle  an open camera.
 * Returns:
 *   KtrStatusOk              started.
 *   KtrStatusCallNotAllowed  called inside a frame callback (checked first).
 *   KtrStatusFailed          the acquisition runs already.
 *   the common statuses; a failed start leaves the camera idle.
 * Threads: any thread. Callbacks: not from a frame callback
 * (KtrStatusCallNotAllowed); may be called from an invalidation callback.
 */
KTR_API KtrStatus KTR_CALL KtrCaptureStart(KtrHandle cameraHandle);

/*
 * KtrCaptureEnd: ends the acquisition at once; a frame being filled goes
 * back to the input queue. Queued frames stay queued; callbacks pending
 * still run. A KtrCaptureFrameWait in progress is not woken: it ends with
 * its time-out, KtrCaptureQueueFlush or KtrCameraClose.
 *   cameraHandle  an open camera.
 * Returns:
 *   KtrStatusOk              ended.
 *   KtrStatusCallNotAllowed  called inside a frame callback (checked first).
 *   KtrStatusFailed          the acquisition does not run.
 *   the common statuses; when the producer cannot stop, the acquisition
 *   still runs.
 * Threads: any thread. Callbacks: not from a frame callback
 * (KtrStatusCallNotAllowed); may be called from an invalidation callback.
 */
KTR_API KtrStatus KTR_CALL KtrCaptureEnd(KtrHandle cameraHandle);

/*
 * KtrCaptureFrameQueue: hands the frame to the stream to be filled. A frame
 * not announced is announced for this one fill.
 *   cameraHandle  an open camera.
 *   pFrame        the record (buffer and bufferSize set).
 *   callback      called once the frame is filled, or null (then wait for
 *                 it; a frame with a callback may be waited for too).
 * Returns:
 *   KtrStatusOk              queued.
 *   KtrStatusNullPointer     pFrame is null (checked first), or an
 *                            unannounced frame has no buffer or size 0.
 *   KtrStatusFailed          the frame is queued already (or its callback
 *                            has not run yet).
 *   the common statuses; a frame the producer refuses is not queued (and,
 *   when this call announced it, revoked again).
 * Threads: any thread. Callbacks: may be called from frame callbacks, also
 * for the frame being called back, and from invalidation callbacks.
 * Ownership: the record and its buffer are lent to the library until the
 * frame is revoked (see "Ownership" above).
 */
KTR_API KtrStatus KTR_CALL KtrCaptureFrameQueue(KtrHandle cameraHandle, KtrFrame* pFrame, KtrFrameCallback callback);

/*
 * KtrCaptureFrameWait: waits until the queued frame is filled.
 *   cameraHandle  an open camera.
 *   pFrame        the record as it was queued.
 *   timeout       milliseconds; 0 only looks, 0xFFFFFFFF waits without limit.
 * Returns:
 *   KtrStatusOk              the frame was filled (also: it had been filled
 *                            and not queued again before the call; for a
 *                            frame queueing announced, while it is one of
 *                            the camera's last 256 such fills).
 *   KtrStatusNullPointer     pFrame is null (checked first).
 *   KtrStatusIncomplete      the acquisition does not run (checked before
 *                            the frame), the frame is not queued and was
 *                            not filled (never queued, or flushed), or it
 *                            was flushed or the camera closed during the
 *                            wait (also a wait inside a frame callback: it
 *                            returns as KtrCameraClose begins).
 *   KtrStatusUnknownId       the frame is not known to the camera (also a
 *                            frame queueing announced, after a flush or
 *                            once 256 later such fills were delivered).
 *   KtrStatusTimedOut        not filled in time; the frame stays queued.
 *   KtrStatusFailed          another thread waits for the frame already.
 *   the common statuses.
 * The call writes nothing itself: the delivery fills the record.
 * Threads: any thread; only the caller blocks. A wait without limit holds
 * up KtrShutdown until it returns.
 * Callbacks: may be called from frame callbacks (a callback that waits holds
 * up the callbacks behind it) and from invalidation callbacks.
 */
KTR_API KtrStatus KTR_CALL KtrCaptureFrameWait(KtrHandle cameraHandle, KtrFrame* pFrame, uint32_t timeout);

/*
 * KtrCaptureQueueFlush: takes every queued frame back from the stream
 * unfilled, also the one the producer is filling: while the acquisition
 * runs, the stream's acquisition is stopped for the flush (the frame being
 * filled goes back unfilled) and started again, so frames the camera sends
 * meanwhile are lost. Waiters wake with KtrStatusIncomplete; frames queueing
 * announced are revoked (frames announced with KtrFrameAnnounce stay
 * announced, not queued). Callbacks of fills delivered before still run.
 * Once it answered KtrStatusOk the producer writes into none of the frames
 * any more.
 *   cameraHandle  an open camera.
 * Returns:
 *   KtrStatusOk              flushed.
 *   the common statuses, and the producer's failures:
 *   - to stop the acquisition: nothing was flushed, frames stay queued;
 *   - to flush: nothing was flushed;
 *   - to revoke a frame queueing announced: everything was flushed, but
 *     that frame stays announced (not queued) and lent to the library;
 *     queueing it again uses its announcement, KtrFrameRevokeAll or
 *     KtrCameraClose revoke it;
 *   - to start the acquisition again: everything was flushed, but the
 *     acquisition has ended, as after KtrCaptureEnd.
 * Threads: any thread. Callbacks: may be called from frame and invalidation
 * callbacks.
 * Ownership: after KtrStatusOk, frames queueing announced are the caller's
 * again once a pending callback of theirs has returned; frames announced
 * with KtrFrameAnnounce stay lent until they are revoked, which succeeds at
 * once.
 */
KTR_API KtrStatus KTR_CALL KtrCaptureQueueFlush(KtrHandle cameraHandle);

/* ---- Chunk data ----------------------------------------------------------
 *
 * A camera in chunk mode (feature "ChunkModeActive") delivers data about
 * each frame behind its image. KtrAncillaryDataOpen copies the chunk data of
 * a delivered frame (chunkDataSize bytes, starting 8 bytes after the image
 * data) and returns a handle on which the feature getters read it:
 *   ChunkAcquisitionFrameCount  integer, the 32-bit word at offset 0
 *   ChunkUserValue              integer, the word at 4
 *   ChunkExposureTime           float, the word at 8 (microseconds)
 *   ChunkGain                   float, the word at 12
 *   ChunkSyncInLevels           integer, the upper 16 bits of the word at 16
 *   ChunkSyncOutLevels          integer, the lower 16 bits of the word at 16
 * (ChunkExposureTimeAbs, invisible, reads the same as ChunkExposureTime.)
 * The words are big-endian and unsigned; every feature is read-only. A
 * feature whose word lies beyond the chunk data the frame carried answers
 * KtrStatusValueRejected (-11).
 *
 * On the handle, KtrFeaturesList and the getters of integers, floats,
 * strings and booleans work; KtrFeatureEnumGet, KtrFeatureCommandIsDone and
 * KtrFeatureRawGet answer KtrStatusUnimplemented (-17); every other feature
 * call answers KtrStatusFailed (-13), the raw memory calls
 * KtrStatusAccessDenied (-6). Names and texts handed out stay valid while the
 * handle is open.
 *
 * Ownership. The copy belongs to the handle: the frame may be queued again,
 * revoked or freed while the handle stays readable. Frames are told apart by
 * the lowest 32 bits of their buffer address; one handle per frame can be
 * open at a time. Close each handle with KtrAncillaryDataClose; KtrShutdown
 * closes those left open.
 *
 * Threads. Both calls and the reads run on the caller's thread. One handle
 * must not be used by two threads at once; closing it while another thread
 * reads is safe. Callbacks. Both calls and the reads may be called from
 * frame and invalidation callbacks.
 *
 * Common statuses of this section: KtrStatusNotStarted (-2),
 * KtrStatusCallNotAllowed (-15) while KtrShutdown runs, and
 * KtrStatusNoResources (-14) when the library could not be built; the
 * argument checks come first.
 */

/*
 * KtrAncillaryDataOpen: makes the chunk data of a delivered frame readable.
 *   pFrame   the frame's record as its delivery left it (buffer, bufferSize,
 *            imageSize and chunkDataSize are used); only read.
 *   pHandle  receives the handle.
 * Returns:
 *   KtrStatusOk              opened; *pHandle was written.
 *   KtrStatusNullPointer     pFrame or pHandle is null.
 *   KtrStatusCallNotAllowed  the frame's chunk data is open already (another
 *                            handle for the same buffer), or KtrShutdown runs.
 *   KtrStatusInvalidHandle   the frame carries no chunk data (chunkDataSize
 *                            0), the chunk data the record describes does
 *                            not lie inside the buffer (nothing is read then),
 *                            or the copy or its features cannot be made.
 *   KtrStatusFault           no handle is left.
 *   the common statuses.
 * Threads: the caller's thread. Callbacks: may be called from frame and
 * invalidation callbacks.
 * Ownership: the handle is the caller's until KtrAncillaryDataClose or
 * KtrShutdown; the frame is only read during the call.
 */
KTR_API KtrStatus KTR_CALL KtrAncillaryDataOpen(const KtrFrame* pFrame, KtrHandle* pHandle);

/*
 * KtrAncillaryDataClose: closes a handle of KtrAncillaryDataOpen and frees
 * its copy (once a read still running on it has ended).
 *   handle  the handle KtrAncillaryDataOpen gave.
 * Returns:
 *   KtrStatusOk              closed.
 *   KtrStatusInvalidHandle   the handle names no open chunk data (any other
 *                            module's handle is left as it is).
 *   the common statuses.
 * Threads: the caller's thread. Callbacks: may be called from frame and
 * invalidation callbacks.
 */
KTR_API KtrStatus KTR_CALL KtrAncillaryDataClose(KtrHandle handle);

/* ---- Raw memory and register access --------------------------------------
 *
 * A camera's memory can be read and written directly through its remote
 * device port: a block of bytes (KtrMemoryRead, KtrMemoryWrite) or a batch
 * of 32-bit registers in one producer call (KtrRegistersRead,
 * KtrRegistersWrite).
 *
 * Raw writes and features. A raw write that reached the producer makes the
 * camera's features forget what they cached of the bytes written: every
 * feature whose register overlaps them (in part too; a register whose
 * address follows a selector counts at the address it has now and at the one
 * its cached value came from), every feature that depends on one of those
 * (PayloadSize on Width, for example), and the library's own GigE Vision IP
 * configuration features that show the bootstrap registers written. Their
 * next read asks the camera, and their invalidation callbacks are called as
 * after a feature write. This also holds after a write the producer failed,
 * which may have changed some of the bytes, but not after one refused
 * before the producer is asked (a camera opened with KtrAccessReadOnly, a
 * camera that timed out).
 *
 * Registers. Each register travels in the lower 4 bytes of its 64-bit slot
 * of pDataArray, in host byte order; the library turns it into the port's
 * order and back (network order unless the producer reports the port
 * little-endian, as USB3 Vision producers do; a port that does not say is
 * taken as network order, the GigE Vision convention). A read fills the
 * lower 4 bytes of the slots of the registers completed and leaves the upper
 * 4 bytes as they were; a write only reads the slots.
 *
 * A camera that once did not answer in time (KtrStatusTimedOut) answers
 * KtrStatusTimedOut to every later raw access at once, without asking the
 * producer again.
 *
 * Every open camera offers raw access, whatever its access mode (also one
 * opened with KtrAccessBasicControl or KtrAccessConfigOnly).
 *
 * Threads. Any thread may call. Each call is one request to the camera,
 * served one at a time between its feature and acquisition requests; the
 * caller waits for it. Callbacks. The calls may be called from frame and
 * invalidation callbacks.
 *
 * Ownership. The buffers and arrays are the caller's and used only during
 * the call; the library keeps nothing of them.
 *
 * Common statuses of this section:
 *   KtrStatusNotStarted (-2), KtrStatusCallNotAllowed (-15) while KtrShutdown
 *   runs, KtrStatusNotCamera (-5) when the handle names no open module,
 *   KtrStatusAccessDenied (-6) when it names a module other than a camera,
 *   KtrStatusIncomplete (-19) when the camera is being closed,
 *   KtrStatusNoResources (-14), and the producer's failures
 *   (KtrStatusTimedOut, KtrStatusIoFailure, KtrStatusAccessDenied,
 *   KtrStatusFailed ...). The null-pointer checks come first.
 * The counts (*pSizeComplete, *pNumComplete...) are written only on success.
 * The producer writes into dataBuffer and pDataArray directly, so after a
 * failed read they may hold some of the data.
 */

/*
 * KtrMemoryRead: reads bufferSize bytes of the camera's memory at address.
 *   handle         an open camera.
 *   address        the first byte, in the camera's address space.
 *   bufferSize     bytes to read; 0 is passed to the producer as it is.
 *   dataBuffer     receives them.
 *   pSizeComplete  receives the number of bytes read.
 * Returns:
 *   KtrStatusOk           read.
 *   KtrStatusNullPointer  dataBuffer or pSizeComplete is null.
 *   the common statuses.
 * Threads: any thread. Callbacks: may be called from frame and invalidation
 * callbacks.
 */
KTR_API KtrStatus KTR_CALL KtrMemoryRead(KtrHandle handle, uint64_t address, uint32_t bufferSize, void* dataBuffer, uint32_t* pSizeComplete);

/*
 * KtrMemoryWrite: writes bufferSize bytes of dataBuffer into the camera's
 * memory at address.
 *   handle         an open camera.
 *   address        the first byte, in the camera's address space.
 *   bufferSize     bytes to write; 0 is passed to the producer as it is.
 *   dataBuffer     the bytes; only read.
 *   pSizeComplete  receives the number of bytes written.
 * The features showing the bytes are refreshed (see "Raw writes and
 * features").
 * Returns:
 *   KtrStatusOk            written.
 *   KtrStatusNullPointer   dataBuffer or pSizeComplete is null.
 *   KtrStatusAccessDenied  also: the camera was opened with KtrAccessReadOnly
 *                          (the producer is not asked).
 *   the common statuses.
 * Threads: any thread. Callbacks: may be called from frame and invalidation
 * callbacks.
 */
KTR_API KtrStatus KTR_CALL KtrMemoryWrite(KtrHandle handle, uint64_t address, uint32_t bufferSize, const void* dataBuffer, uint32_t* pSizeComplete);

/*
 * KtrRegistersRead: reads readCount 32-bit registers in one producer call.
 *   handle             an open camera.
 *   readCount          number of registers; 0 reads nothing.
 *   pAddressArray      readCount addresses; only read.
 *   pDataArray         readCount 64-bit slots; see "Registers" above.
 *   pNumCompleteReads  receives the number of registers the producer
 *                      completed.
 * Returns:
 *   KtrStatusOk           every register was read.
 *   KtrStatusIncomplete   fewer were read (*pNumCompleteReads says how many).
 *   KtrStatusNullPointer  pAddressArray, pDataArray or pNumCompleteReads is
 *                         null.
 *   the common statuses.
 * Threads: any thread. Callbacks: may be called from frame and invalidation
 * callbacks.
 */
KTR_API KtrStatus KTR_CALL KtrRegistersRead(KtrHandle handle, uint32_t readCount, const uint64_t* pAddressArray, uint64_t* pDataArray, uint32_t* pNumCompleteReads);

/*
 * KtrRegistersWrite: writes writeCount 32-bit registers in one producer
 * call.
 *   handle              an open camera.
 *   writeCount          number of registers; 0 writes nothing.
 *   pAddressArray       writeCount addresses; only read.
 *   pDataArray          writeCount 64-bit slots (see "Registers" above);
 *                       only read.
 *   pNumCompleteWrites  receives the number of registers the producer
 *                       completed.
 * The features showing the registers are refreshed (see "Raw writes and
 * features").
 * Returns:
 *   KtrStatusOk            every register was written.
 *   KtrStatusIncomplete    fewer were written (*pNumCompleteWrites says how
 *                          many).
 *   KtrStatusNullPointer   pAddressArray, pDataArray or pNumCompleteWrites is
 *                          null.
 *   KtrStatusAccessDenied  also: the camera was opened with KtrAccessReadOnly
 *                          (the producer is not asked).
 *   the common statuses.
 * Threads: any thread. Callbacks: may be called from frame and invalidation
 * callbacks.
 */
KTR_API KtrStatus KTR_CALL KtrRegistersWrite(KtrHandle handle, uint32_t writeCount, const uint64_t* pAddressArray, const uint64_t* pDataArray, uint32_t* pNumCompleteWrites);

/* ---- Feature access ----------------------------------------------------
 *
 * Every module has a set of named features: the system (KtrSystemHandle),
 * each open interface, each open camera and the ancillary data of a frame.
 * The calls below read and change them, list and describe them, and report
 * their changes through invalidation callbacks. What they have in common:
 *
 * Handles. Any registered module handle and KtrSystemHandle are accepted.
 * A handle that names no open module gives KtrStatusInvalidHandle (-4)
 * (KtrFeatureFloatIncrementQuery: KtrStatusUnknownId, -3).
 *
 * Order of checks. 1. The setters (KtrFeatureIntSet, ...FloatSet, ...EnumSet,
 * ...StringSet, ...BoolSet, ...CommandRun, ...RawSet) called from inside an
 * invalidation callback return KtrStatusCallNotAllowed (-15) before anything
 * else is looked at. 2. Argument checks: null required pointers give
 * KtrStatusNullPointer (-7), wrong record sizes KtrStatusSizeMismatch (-8),
 * in the order each call gives. They run before the start-up check, so they
 * are reported even when the library is not started. 3. The library state:
 * KtrStatusNotStarted (-2) before a successful KtrStartup and after
 * KtrShutdown, KtrStatusCallNotAllowed (-15) while KtrShutdown runs.
 * 4. The handle (-4). 5. The module's features (-19), the feature (-3) and
 * its data type (-10), then the operation itself.
 *
 * Outputs are written only when the call returns KtrStatusOk, unless a call
 * says otherwise; on failure the caller's variables keep their values.
 *
 * Numbers. The modules' register descriptions (limits, values, formulas)
 * are read with a decimal point whatever the process's locale (LC_NUMERIC),
 * so an application whose toolkit switches to a locale with a decimal comma
 * sees the same ranges and values. An integer feature or register holds
 * whole numbers: a fractional value that reaches one (a floating-point
 * feature written over an integer register, a converter's result) is
 * rounded half away from zero (2.5 becomes 3, -2.5 becomes -3).
 *
 * Bit fields. A bit field of a structure register (a StructEntry of a
 * StructReg in the description) is an integer feature (KtrTypeInteger),
 * served as a masked integer register's is: its range is that of the field
 * (0 to 2^width - 1, or -2^(width-1) to 2^(width-1) - 1 for a signed field;
 * 0 to 1 for a single bit), it has no increment, a value outside the range
 * is refused with KtrStatusValueRejected, and a write changes only the
 * field's bits of the register. Its access is that of the entry and of the
 * structure together.
 *
 * Common statuses, which every call of this section can return:
 *   KtrStatusNotStarted (-2)       the library is not started.
 *   KtrStatusCallNotAllowed (-15)  KtrShutdown is running.
 *   KtrStatusInvalidHandle (-4)    the handle names no open module.
 *   KtrStatusIncomplete (-19)      the module has no features (for example a
 *                                  camera opened with KtrAccessBasicControl),
 *                                  its features are not ready, or it is
 *                                  being closed.
 *   KtrStatusNoResources (-14)     memory or system resources ran out.
 *   KtrStatusFailed (-13)          any other failure, for example a computed
 *                                  value that cannot be evaluated.
 *   KtrStatusFault (-1)            internal fault.
 * Device statuses, for every call that may read or write the device (the
 * getters, setters, range and increment queries). When a register behind the
 * feature is read or written, the producer's errors are passed on:
 *   KtrStatusIoFailure (-20)       input/output error.
 *   KtrStatusTimedOut (-12)        the device did not answer in time.
 *   KtrStatusAccessDenied (-6)     the device or port is in use, not
 *                                  accessible or not available.
 *   KtrStatusIncomplete (-19)      the transfer was aborted.
 *   KtrStatusFailed (-13)          any other producer error.
 * Each call below lists its own statuses and names the groups above that it
 * can return as well. Among its own: KtrStatusUnknownId (-3) when the module
 * has no feature of that name, KtrStatusTypeMismatch (-10) when the
 * feature's data type does not fit the call.
 *
 * Access. A feature is readable when it is readable and available now, and
 * writable when it is writable, available and not locked now. Reading a
 * feature that is not readable, or writing one that is not writable, gives
 * KtrStatusAccessDenied (-6). Values that are not accepted (out of range, off
 * the increment, no such enumeration entry, text too long) give
 * KtrStatusValueRejected (-11); a refused write changes nothing.
 *
 * Threads and callbacks. Any thread may call. Calls on one module are served
 * one after another; calls on different modules run in parallel. All calls
 * of this section may be called from a frame callback. From an invalidation
 * callback all of them may be called except the seven setters, which return
 * KtrStatusCallNotAllowed (-15) there. A setter on a module whose
 * write-triggered callbacks are still being delivered waits until that
 * delivery has finished. Invalidation callbacks run on an offloader thread
 * of the library: one per producer, serving all of that producer's modules,
 * and one for the system module (KtrSystemHandle).
 *
 * Strings. Strings handed out (feature names and the texts in KtrFeatureInfo
 * and KtrFeatureEnumEntry, enumeration symbols) belong to the module that
 * answered and stay valid while that module is open; the caller never frees
 * them. Strings passed in are only read during the call.
 */

/*
 * KtrInvalidationCallback: told that a feature may have changed.
 *   handle       the handle on which the callback was registered
 *                (KtrSystemHandle for the system module).
 *   name         the feature's name; valid only during the call.
 *   userContext  the context given to KtrFeatureInvalidationRegister.
 * It runs on an offloader thread of the library (that of the module's
 * producer, see "Threads and callbacks" above), never on the caller's
 * thread.
 * While it runs, the feature setters and KtrStartup return
 * KtrStatusCallNotAllowed and KtrShutdown returns without doing anything;
 * getters, queries and the other calls work, including
 * KtrFeatureInvalidationRegister and KtrFeatureInvalidationUnregister. Keep
 * it short: later callbacks of the same offloader thread wait for it, and
 * after a write the setters of the same module wait until the callbacks of
 * that write have run.
 */
typedef void (KTR_CALL *KtrInvalidationCallback)(KtrHandle handle, const char* name, void* userContext);

/*
 * KtrFeaturesList: describes the module's features, sorted by name.
 * Features whose visibility is KtrVisibilityInvisible are left out (they can
 * still be asked for by name).
 *   handle             the module.
 *   pFeatureInfoList   receives up to listLength records, or null to ask only
 *                      for the count.
 *   listLength         entries in pFeatureInfoList.
 *   pNumFound          receives the number of listed features; may be null
 *                      when a list is given.
 *   sizeofFeatureInfo  sizeof(KtrFeatureInfo), 96; checked only when a list is
 *                      given.
 * With a null list only *pNumFound is stored. With a list that is too short,
 * the first listLength records are written, the call returns
 * KtrStatusTruncated and *pNumFound is left unchanged; so ask for the count
 * first.
 * Returns:
 *   KtrStatusOk            the records and the count were written.
 *   KtrStatusSizeMismatch  a list is given and sizeofFeatureInfo is not 96
 *                          (checked first).
 *   KtrStatusNullPointer   pFeatureInfoList and pNumFound are both null.
 *   KtrStatusTruncated     more features exist than listLength; what fits was
 *                          written, *pNumFound is not.
 *   the common statuses (see above).
 * Callbacks: may be called from invalidation and frame callbacks.
 * Strings: the records' texts belong to the module and stay valid while it is
 * open.
 */
KTR_API KtrStatus KTR_CALL KtrFeaturesList(KtrHandle handle, KtrFeatureInfo* pFeatureInfoList, uint32_t listLength, uint32_t* pNumFound, uint32_t sizeofFeatureInfo);

/*
 * KtrFeatureInfoQuery: describes one feature (also an invisible one).
 *   handle             the module.
 *   name               the feature's name.
 *   pFeatureInfo       receives the record.
 *   sizeofFeatureInfo  sizeof(KtrFeatureInfo), 96.
 * The flags describe the feature at the time of the call.
 * Returns:
 *   KtrStatusOk            *pFeatureInfo was written.
 *   KtrStatusNullPointer   name or pFeatureInfo is null.
 *   KtrStatusSizeMismatch  sizeofFeatureInfo is not 96.
 *   KtrStatusUnknownId     no feature of that name.
 *   KtrStatusFailed        the feature's affected or selected list cannot be
 *                          built.
 *   the common statuses (see above).
 * Callbacks: may be called from invalidation and frame callbacks.
 * Strings: the record's texts belong to the module and stay valid while it is
 * open.
 */
KTR_API KtrStatus KTR_CALL KtrFeatureInfoQuery(KtrHandle handle, const char* name, KtrFeatureInfo* pFeatureInfo, uint32_t sizeofFeatureInfo);

/*
 * KtrFeatureListAffected: describes the features whose value, range or
 * access a change of the named feature may change.
 * KtrFeatureListSelected: describes the features that the named feature
 * selects (for a selector, the features whose values depend on its setting).
 * Both leave out the feature itself and features without a category; they
 * do list invisible features. KtrFeatureInfo.hasAffected and .hasSelected
 * tell whether the lists are empty.
 *   handle             the module.
 *   name               the feature's name.
 *   pFeatureInfoList   receives up to listLength records, or null to ask only
 *                      for the count.
 *   listLength         entries in pFeatureInfoList.
 *   pNumFound          receives the number of entries in the list (all of
 *                      them); may be null when a list is given.
 *   sizeofFeatureInfo  sizeof(KtrFeatureInfo), 96; checked only when a list is
 *                      given.
 * With a null list only *pNumFound is stored. With a list that is too short,
 * the first listLength records are written, the call returns
 * KtrStatusTruncated and *pNumFound is left unchanged; so ask for the count
 * first. An entry that cannot be described is skipped and the next one moves
 * up, so in rare cases fewer records than *pNumFound are filled.
 * Returns:
 *   KtrStatusOk            the records and the count were written.
 *   KtrStatusSizeMismatch  a list is given and sizeofFeatureInfo is not 96
 *                          (checked first).
 *   KtrStatusNullPointer   pFeatureInfoList and pNumFound are both null, or
 *                          name is null (checked in that order).
 *   KtrStatusUnknownId     no feature of that name.
 *   KtrStatusTruncated     the list has more entries than listLength; what
 *                          fits was written, *pNumFound is not.
 *   KtrStatusFailed        the feature's list cannot be built.
 *   the common statuses (see above).
 * Callbacks: may be called from invalidation and frame callbacks.
 * Strings: the records' texts belong to the module and stay valid while it is
 * open.
 */
KTR_API KtrStatus KTR_CALL KtrFeatureListAffected(KtrHandle handle, const char* name, KtrFeatureInfo* pFeatureInfoList, uint32_t listLength, uint32_t* pNumFound, uint32_t sizeofFeatureInfo);
KTR_API KtrStatus KTR_CALL KtrFeatureListSelected(KtrHandle handle, const char* name, KtrFeatureInfo* pFeatureInfoList, uint32_t listLength, uint32_t* pNumFound, uint32_t sizeofFeatureInfo);

/*
 * KtrFeatureAccessQuery: tells whether a feature can be read and written now
 * (see Access above). Works for features of every data type.
 *   handle         the module.
 *   name           the feature's name.
 *   pIsReadable    receives KtrBoolTrue or KtrBoolFalse, or null.
 *   pIsWriteable   receives KtrBoolTrue or KtrBoolFalse, or null.
 * At least one of the two outputs must be given; each given one is written.
 * Returns:
 *   KtrStatusOk           the given outputs were written.
 *   KtrStatusNullPointer  name is null, or both outputs are null (checked in
 *                         that order).
 *   KtrStatusUnknownId    no feature of that name.
 *   the common statuses (see above).
 * Callbacks: may be called from invalidation and frame callbacks.
 */
KTR_API KtrStatus KTR_CALL KtrFeatureAccessQuery(KtrHandle handle, const char* name, KtrBool* pIsReadable, KtrBool* pIsWriteable);

/* ---- Integer features ---- */

/*
 * KtrFeatureIntGet: reads an integer feature (KtrTypeInteger).
 *   handle  the module.
 *   name    the feature's name.
 *   pValue  receives the value; values beyond the int64_t range are clamped
 *           to it.
 * Returns:
 *   KtrStatusOk            *pValue was written.
 *   KtrStatusNullPointer   name or pValue is null.
 *   KtrStatusUnknownId     no feature of that name.
 *   KtrStatusTypeMismatch  the feature is not an integer.
 *   KtrStatusAccessDenied  the feature is not readable now.
 *   the common and device statuses (see above).
 * Callbacks: may be called from invalidation and frame callbacks.
 */
KTR_API KtrStatus KTR_CALL KtrFeatureIntGet(KtrHandle handle, const char* name, int64_t* pValue);

/*
 * KtrFeatureIntSet: writes an integer feature (KtrTypeInteger).
 *   handle  the module.
 *   name    the feature's name.
 *   value   the new value; it must lie within the feature's range and, when
 *           the feature has an increment, be the minimum plus a whole
 *           multiple of it.
 * A successful write calls the invalidation callbacks of every feature it
 * may have changed, the written feature last, on the offloader thread and
 * possibly after this call has returned. A refused write calls none.
 * Returns:
 *   KtrStatusOk              the value was written.
 *   KtrStatusCallNotAllowed  called from inside an invalidation callback
 *                            (checked before anything else), or KtrShutdown
 *                            is running.
 *   KtrStatusNullPointer     name is null.
 *   KtrStatusUnknownId       no feature of that name.
 *   KtrStatusTypeMismatch    the feature is not an integer.
 *   KtrStatusAccessDenied    the feature is not writable now.
 *   KtrStatusValueRejected   the value is out of range or off the increment.
 *   the common and device statuses (see above).
 * Callbacks: not from an invalidation callback (KtrStatusCallNotAllowed);
 * may be called from a frame callback.
 */
KTR_API KtrStatus KTR_CALL KtrFeatureIntSet(KtrHandle handle, const char* name, int64_t value);

/*
 * KtrFeatureIntRangeQuery: the smallest and largest value an integer feature
 * accepts now.
 *   handle  the module.
 *   name    the feature's name.
 *   pMin    receives the minimum, or null.
 *   pMax    receives the maximum, or null.
 * At least one of the two outputs must be given; each given one is written.
 * Returns:
 *   KtrStatusOk            the given outputs were written.
 *   KtrStatusNullPointer   name is null, or both outputs are null (checked in
 *                          that order).
 *   KtrStatusUnknownId     no feature of that name.
 *   KtrStatusTypeMismatch  the feature is not an integer, or it has no range.
 *   the common and device statuses (see above).
 * Callbacks: may be called from invalidation and frame callbacks.
 */
KTR_API KtrStatus KTR_CALL KtrFeatureIntRangeQuery(KtrHandle handle, const char* name, int64_t* pMin, int64_t* pMax);

/*
 * KtrFeatureIntIncrementQuery: the step between accepted values of an
 * integer feature.
 *   handle  the module.
 *   name    the feature's name.
 *   pValue  receives the increment; 1 for a feature without an increment.
 * Returns:
 *   KtrStatusOk            *pValue was written.
 *   KtrStatusNullPointer   name or pValue is null.
 *   KtrStatusUnknownId     no feature of that name.
 *   KtrStatusTypeMismatch  the feature is not an integer.
 *   the common and device statuses (see above).
 * Callbacks: may be called from invalidation and frame callbacks.
 */
KTR_API KtrStatus KTR_CALL KtrFeatureIntIncrementQuery(KtrHandle handle, const char* name, int64_t* pValue);

/* ---- Floating-point features ---- */

/*
 * KtrFeatureFloatGet: reads a floating-point feature (KtrTypeFloat).
 *   handle  the module.
 *   name    the feature's name.
 *   pValue  receives the value.
 * Returns:
 *   KtrStatusOk            *pValue was written.
 *   KtrStatusNullPointer   name or pValue is null.
 *   KtrStatusUnknownId     no feature of that name.
 *   KtrStatusTypeMismatch  the feature is not a floating-point feature.
 *   KtrStatusAccessDenied  the feature is not readable now.
 *   the common and device statuses (see above).
 * Callbacks: may be called from invalidation and frame callbacks.
 */
KTR_API KtrStatus KTR_CALL KtrFeatureFloatGet(KtrHandle handle, const char* name, double* pValue);

/*
 * KtrFeatureFloatSet: writes a floating-point feature (KtrTypeFloat).
 *   handle  the module.
 *   name    the feature's name.
 *   value   the new value; it must lie within the feature's range (a value
 *           within 1.11e-16 of a limit is taken as that limit). There is no
 *           increment check.
 * A successful write calls the invalidation callbacks of every feature it
 * may have changed, the written feature last, on the offloader thread and
 * possibly after this call has returned. A refused write calls none.
 * Returns:
 *   KtrStatusOk              the value was written.
 *   KtrStatusCallNotAllowed  called from inside an invalidation callback
 *                            (checked before anything else), or KtrShutdown
 *                            is running.
 *   KtrStatusNullPointer     name is null.
 *   KtrStatusUnknownId       no feature of that name.
 *   KtrStatusTypeMismatch    the feature is not a floating-point feature.
 *   KtrStatusAccessDenied    the feature is not writable now.
 *   KtrStatusValueRejected   the value is out of range.
 *   the common and device statuses (see above).
 * Callbacks: not from an invalidation callback (KtrStatusCallNotAllowed);
 * may be called from a frame callback.
 */
KTR_API KtrStatus KTR_CALL KtrFeatureFloatSet(KtrHandle handle, const char* name, double value);

/*
 * KtrFeatureFloatRangeQuery: the smallest and largest value a floating-point
 * feature accepts now.
 *   handle  the module.
 *   name    the feature's name.
 *   pMin    receives the minimum, or null.
 *   pMax    receives the maximum, or null.
 * At least one of the two outputs must be given; each given one is written.
 * Returns:
 *   KtrStatusOk            the given outputs were written.
 *   KtrStatusNullPointer   name is null, or both outputs are null (checked in
 *                          that order).
 *   KtrStatusUnknownId     no feature of that name.
 *   KtrStatusTypeMismatch  the feature is not a floating-point feature, or it
 *                          has no range.
 *   the common and device statuses (see above).
 * Callbacks: may be called from invalidation and frame callbacks.
 */
KTR_API KtrStatus KTR_CALL KtrFeatureFloatRangeQuery(KtrHandle handle, const char* name, double* pMin, double* pMax);

/*
 * KtrFeatureFloatIncrementQuery: whether a floating-point feature has an
 * increment, and which.
 *   handle         the module.
 *   name           the feature's name.
 *   pHasIncrement  receives KtrBoolTrue when the feature has an increment,
 *                  else KtrBoolFalse; or null.
 *   pValue         receives the increment, only when there is one; or null.
 * At least one of the two outputs must be given.
 * Unlike the other calls, a handle that names no open module gives
 * KtrStatusUnknownId, not KtrStatusInvalidHandle.
 * Returns:
 *   KtrStatusOk            *pHasIncrement (when given) was written, and
 *                          *pValue (when given) if there is an increment.
 *   KtrStatusNullPointer   name is null, or both outputs are null (checked in
 *                          that order).
 *   KtrStatusUnknownId     the handle names no open module, or no feature of
 *                          that name.
 *   KtrStatusTypeMismatch  the feature is not a floating-point feature.
 *   the common statuses except KtrStatusInvalidHandle, and the device
 *   statuses (see above).
 * Callbacks: may be called from invalidation and frame callbacks.
 */
KTR_API KtrStatus KTR_CALL KtrFeatureFloatIncrementQuery(KtrHandle handle, const char* name, KtrBool* pHasIncrement, double* pValue);

/* ---- Enumeration features ---- */

/*
 * KtrFeatureEnumGet: reads an enumeration feature (KtrTypeEnumeration) as the
 * symbol of its current entry.
 *   handle  the module.
 *   name    the feature's name.
 *   pValue  receives the symbol.
 * Returns:
 *   KtrStatusOk             *pValue was written.
 *   KtrStatusNullPointer    name or pValue is null.
 *   KtrStatusUnknownId      no feature of that name.
 *   KtrStatusTypeMismatch   the feature is not an enumeration.
 *   KtrStatusAccessDenied   the feature is not readable now.
 *   KtrStatusValueRejected  the current value matches no implemented entry.
 *   the common and device statuses (see above).
 * Callbacks: may be called from invalidation and frame callbacks.
 * Strings: the symbol belongs to the module and stays valid while it is
 * open.
 */
KTR_API KtrStatus KTR_CALL KtrFeatureEnumGet(KtrHandle handle, const char* name, const char** pValue);

/*
 * KtrFeatureEnumSet: writes an enumeration feature (KtrTypeEnumeration) by an
 * entry's symbol.
 *   handle  the module.
 *   name    the feature's name.
 *   value   the symbol of an entry that is available now.
 * A successful write calls the invalidation callbacks of every feature it
 * may have changed, the written feature last, on the offloader thread and
 * possibly after this call has returned. A refused write calls none.
 * Returns:
 *   KtrStatusOk              the entry was selected.
 *   KtrStatusCallNotAllowed  called from inside an invalidation callback
 *                            (checked before anything else), or KtrShutdown
 *                            is running.
 *   KtrStatusNullPointer     name or value is null.
 *   KtrStatusUnknownId       no feature of that name.
 *   KtrStatusTypeMismatch    the feature is not an enumeration.
 *   KtrStatusAccessDenied    the feature is not writable now.
 *   KtrStatusValueRejected   no such entry, or it is not implemented or not
 *                            available now.
 *   the common and device statuses (see above).
 * Callbacks: not from an invalidation callback (KtrStatusCallNotAllowed);
 * may be called from a frame callback.
 */
KTR_API KtrStatus KTR_CALL KtrFeatureEnumSet(KtrHandle handle, const char* name, const char* value);

/*
 * KtrFeatureEnumRangeQuery: the symbols of the entries that are available now.
 *   handle       the module.
 *   name         the feature's name.
 *   pNameArray   receives up to arrayLength symbol pointers, or null to ask
 *                only for the count.
 *   arrayLength  entries in pNameArray; with 0 only the count is stored.
 *   pSizeFilled  receives the number of symbols written, or with no array
 *                (or arrayLength 0) the number available; may be null when
 *                an array is given.
 * With an array that is too short, the first arrayLength symbols are
 * written, the call returns KtrStatusTruncated and *pSizeFilled is left
 * unchanged; so ask for the count first.
 * Returns:
 *   KtrStatusOk            the symbols and the count were written.
 *   KtrStatusNullPointer   name is null, or pNameArray and pSizeFilled are
 *                          both null (checked in that order).
 *   KtrStatusUnknownId     no feature of that name.
 *   KtrStatusTypeMismatch  the feature is not an enumeration.
 *   KtrStatusTruncated     more entries are available than arrayLength; what
 *                          fits was written, *pSizeFilled is not.
 *   the common statuses (see above).
 * Callbacks: may be called from invalidation and frame callbacks.
 * Strings: the symbols belong to the module and stay valid while it is open.
 */
KTR_API KtrStatus KTR_CALL KtrFeatureEnumRangeQuery(KtrHandle handle, const char* name, const char** pNameArray, uint32_t arrayLength, uint32_t* pSizeFilled);

/*
 * KtrFeatureEnumIsAvailable: whether an entry can be selected now.
 *   handle        the module.
 *   name          the feature's name.
 *   value         the entry's symbol.
 *   pIsAvailable  receives KtrBoolTrue or KtrBoolFalse (also false when the
 *                 entry's availability cannot be read).
 * Returns:
 *   KtrStatusOk             *pIsAvailable was written.
 *   KtrStatusNullPointer    name, value or pIsAvailable is null.
 *   KtrStatusUnknownId      no feature of that name.
 *   KtrStatusTypeMismatch   the feature is not an enumeration.
 *   KtrStatusValueRejected  the feature has no implemented entry of that
 *                           name.
 *   the common statuses (see above).
 * Callbacks: may be called from invalidation and frame callbacks.
 */
KTR_API KtrStatus KTR_CALL KtrFeatureEnumIsAvailable(KtrHandle handle, const char* name, const char* value, KtrBool* pIsAvailable);

/*
 * KtrFeatureEnumAsInt: the integer value of an entry, whether or not it is
 * available now.
 *   handle   the module.
 *   name     the feature's name.
 *   value    the entry's symbol.
 *   pIntVal  receives the entry's value.
 * Returns:
 *   KtrStatusOk             *pIntVal was written.
 *   KtrStatusNullPointer    name, value or pIntVal is null.
 *   KtrStatusUnknownId      no feature of that name.
 *   KtrStatusTypeMismatch   the feature is not an enumeration.
 *   KtrStatusValueRejected  the feature has no implemented entry of that
 *                           name.
 *   the common statuses (see above).
 * Callbacks: may be called from invalidation and frame callbacks.
 */
KTR_API KtrStatus KTR_CALL KtrFeatureEnumAsInt(KtrHandle handle, const char* name, const char* value, int64_t* pIntVal);

/*
 * KtrFeatureEnumAsString: the symbol of the entry with a given integer value
 * (the first such entry).
 *   handle         the module.
 *   name           the feature's name.
 *   intValue       the entry's value.
 *   pStringValue   receives the symbol.
 * Returns:
 *   KtrStatusOk             *pStringValue was written.
 *   KtrStatusNullPointer    name or pStringValue is null.
 *   KtrStatusUnknownId      no feature of that name.
 *   KtrStatusTypeMismatch   the feature is not an enumeration.
 *   KtrStatusValueRejected  no entry has that value, or it is not
 *                           implemented.
 *   the common statuses (see above).
 * Callbacks: may be called from invalidation and frame callbacks.
 * Strings: the symbol belongs to the module and stays valid while it is
 * open.
 */
KTR_API KtrStatus KTR_CALL KtrFeatureEnumAsString(KtrHandle handle, const char* name, int64_t intValue, const char** pStringValue);

/*
 * KtrFeatureEnumEntryGet: describes one entry of an enumeration.
 *   handle                  the module.
 *   featureName             the feature's name.
 *   entryName               the entry's symbol.
 *   pFeatureEnumEntry       receives the record.
 *   sizeofFeatureEnumEntry  sizeof(KtrFeatureEnumEntry), 56.
 * Exception to the rule above: when a step after the first fails, the
 * record may already be partly written (value first, then name, description
 * and displayName, then visibility, toolTip and nameSpace).
 * Returns:
 *   KtrStatusOk             *pFeatureEnumEntry was written.
 *   KtrStatusNullPointer    featureName, entryName or pFeatureEnumEntry is
 *                           null.
 *   KtrStatusSizeMismatch   sizeofFeatureEnumEntry is not 56.
 *   KtrStatusUnknownId      no feature of that name.
 *   KtrStatusTypeMismatch   the feature is not an enumeration.
 *   KtrStatusValueRejected  the feature has no implemented entry of that
 *                           name.
 *   the common statuses (see above).
 * Callbacks: may be called from invalidation and frame callbacks.
 * Strings: the record's texts belong to the module and stay valid while it
 * is open.
 */
KTR_API KtrStatus KTR_CALL KtrFeatureEnumEntryGet(KtrHandle handle, const char* featureName, const char* entryName, KtrFeatureEnumEntry* pFeatureEnumEntry, uint32_t sizeofFeatureEnumEntry);

/* ---- String features ---- */

/*
 * KtrFeatureStringGet: reads a string feature (KtrTypeString) into the
 * caller's buffer.
 *   handle       the module.
 *   name         the feature's name.
 *   buffer       receives the text and its terminating NUL, or null to ask
 *                for the size needed.
 *   bufferSize   bytes in buffer.
 *   pSizeFilled  with a null buffer: receives the size needed (length + 1).
 *                With a buffer large enough: receives bufferSize as given
 *                (not the length). May be null when a buffer is given.
 * A buffer that is too small receives bufferSize - 1 characters and a NUL,
 * the call returns KtrStatusTruncated and *pSizeFilled is not written; a
 * buffer with bufferSize 0 receives nothing (also KtrStatusTruncated). Ask
 * for the size first, or use KtrFeatureStringMaxlengthQuery.
 * Returns:
 *   KtrStatusOk            the text (or the size needed) was written.
 *   KtrStatusNullPointer   name is null, or buffer and pSizeFilled are both
 *                          null (checked in that order).
 *   KtrStatusUnknownId     no feature of that name.
 *   KtrStatusTypeMismatch  the feature is not a string, or its value cannot
 *                          be read as text.
 *   KtrStatusAccessDenied  the feature is not readable now.
 *   KtrStatusTruncated     the buffer is too small; what fits was written.
 *   the common and device statuses (see above).
 * Callbacks: may be called from invalidation and frame callbacks.
 */
KTR_API KtrStatus KTR_CALL KtrFeatureStringGet(KtrHandle handle, const char* name, char* buffer, uint32_t bufferSize, uint32_t* pSizeFilled);

/*
 * KtrFeatureStringSet: writes a string feature (KtrTypeString).
 *   handle  the module.
 *   name    the feature's name.
 *   value   the new text, NUL-terminated; read only during the call. For a
 *           string register, the text and its NUL must fit the register
 *           (see KtrFeatureStringMaxlengthQuery).
 * A successful write calls the invalidation callbacks of every feature it
 * may have changed, the written feature last, on the offloader thread and
 * possibly after this call has returned. A refused write calls none.
 * Returns:
 *   KtrStatusOk              the text was written.
 *   KtrStatusCallNotAllowed  called from inside an invalidation callback
 *                            (checked before anything else), or KtrShutdown
 *                            is running.
 *   KtrStatusNullPointer     name or value is null.
 *   KtrStatusUnknownId       no feature of that name.
 *   KtrStatusTypeMismatch    the feature is not a string.
 *   KtrStatusAccessDenied    the feature is not writable now.
 *   KtrStatusValueRejected   the text is too long for the register.
 *   the common and device statuses (see above).
 * Callbacks: not from an invalidation callback (KtrStatusCallNotAllowed);
 * may be called from a frame callback.
 */
KTR_API KtrStatus KTR_CALL KtrFeatureStringSet(KtrHandle handle, const char* name, const char* value);

/*
 * KtrFeatureStringMaxlengthQuery: the byte length of the register behind a
 * string feature. The register holds at most that many bytes including the
 * terminating NUL, so a text of up to *pMaxLength - 1 characters fits.
 *   handle      the module.
 *   name        the feature's name.
 *   pMaxLength  receives the length in bytes.
 * Returns:
 *   KtrStatusOk            *pMaxLength was written.
 *   KtrStatusNullPointer   name or pMaxLength is null.
 *   KtrStatusUnknownId     no feature of that name.
 *   KtrStatusTypeMismatch  the feature is not a string, or it is not backed
 *                          by a register (for example a text computed from
 *                          other features); *pMaxLength is not written.
 *   the common statuses (see above).
 * Callbacks: may be called from invalidation and frame callbacks.
 */
KTR_API KtrStatus KTR_CALL KtrFeatureStringMaxlengthQuery(KtrHandle handle, const char* name, uint32_t* pMaxLength);

/* ---- Boolean features ---- */

/*
 * KtrFeatureBoolGet: reads a boolean feature (KtrTypeBoolean).
 *   handle  the module.
 *   name    the feature's name.
 *   pValue  receives KtrBoolTrue or KtrBoolFalse.
 * Returns:
 *   KtrStatusOk            *pValue was written.
 *   KtrStatusNullPointer   name or pValue is null.
 *   KtrStatusUnknownId     no feature of that name.
 *   KtrStatusTypeMismatch  the feature is not a boolean.
 *   KtrStatusAccessDenied  the feature is not readable now.
 *   the common and device statuses (see above).
 * Callbacks: may be called from invalidation and frame callbacks.
 */
KTR_API KtrStatus KTR_CALL KtrFeatureBoolGet(KtrHandle handle, const char* name, KtrBool* pValue);

/*
 * KtrFeatureBoolSet: writes a boolean feature (KtrTypeBoolean).
 *   handle  the module.
 *   name    the feature's name.
 *   value   the new value; any value other than 0 counts as true.
 * A successful write calls the invalidation callbacks of every feature it
 * may have changed, the written feature last, on the offloader thread and
 * possibly after this call has returned. A refused write calls none.
 * Returns:
 *   KtrStatusOk              the value was written.
 *   KtrStatusCallNotAllowed  called from inside an invalidation callback
 *                            (checked before anything else), or KtrShutdown
 *                            is running.
 *   KtrStatusNullPointer     name is null.
 *   KtrStatusUnknownId       no feature of that name.
 *   KtrStatusTypeMismatch    the feature is not a boolean.
 *   KtrStatusAccessDenied    the feature is not writable now.
 *   KtrStatusValueRejected   the value is not accepted.
 *   the common and device statuses (see above).
 * Callbacks: not from an invalidation callback (KtrStatusCallNotAllowed);
 * may be called from a frame callback.
 */
KTR_API KtrStatus KTR_CALL KtrFeatureBoolSet(KtrHandle handle, const char* name, KtrBool value);

/* ---- Command features ---- */

/*
 * KtrFeatureCommandRun: runs a command feature (KtrTypeCommand). The call
 * returns once the command has been sent; use KtrFeatureCommandIsDone to
 * learn when the device has finished it.
 *   handle  the module.
 *   name    the feature's name.
 * A successful run calls the invalidation callbacks of every feature it may
 * have changed, the command last, on the offloader thread and possibly after
 * this call has returned. A refused run calls none.
 * Returns:
 *   KtrStatusOk              the command was sent.
 *   KtrStatusCallNotAllowed  called from inside an invalidation callback
 *                            (checked before anything else), or KtrShutdown
 *                            is running.
 *   KtrStatusNullPointer     name is null.
 *   KtrStatusUnknownId       no feature of that name.
 *   KtrStatusTypeMismatch    the feature is not a command.
 *   KtrStatusAccessDenied    the command cannot be run now.
 *   KtrStatusValueRejected   the command's value is not accepted.
 *   the common and device statuses (see above).
 * Callbacks: not from an invalidation callback (KtrStatusCallNotAllowed);
 * may be called from a frame callback.
 */
KTR_API KtrStatus KTR_CALL KtrFeatureCommandRun(KtrHandle handle, const char* name);

/*
 * KtrFeatureCommandIsDone: whether a command has finished.
 *   handle   the module.
 *   name     the feature's name.
 *   pIsDone  receives KtrBoolTrue when the command is no longer running
 *            (also when it cannot be read now), else KtrBoolFalse.
 * Returns:
 *   KtrStatusOk            *pIsDone was written.
 *   KtrStatusNullPointer   name or pIsDone is null.
 *   KtrStatusUnknownId     no feature of that name.
 *   KtrStatusTypeMismatch  the feature is not a command.
 *   the common and device statuses (see above).
 * Callbacks: may be called from invalidation and frame callbacks.
 */
KTR_API KtrStatus KTR_CALL KtrFeatureCommandIsDone(KtrHandle handle, const char* name, KtrBool* pIsDone);

/* ---- Raw access to a feature's register ---- */

/*
 * KtrFeatureRawGet: reads the bytes of the register behind a feature, from
 * its first byte. Works for every feature backed by a register, whatever its
 * data type (KtrTypeRaw features, and integer, float and string features
 * that map a register).
 *   handle       the module.
 *   name         the feature's name.
 *   pBuffer      receives the bytes.
 *   bufferSize   bytes in pBuffer; at most this many and at most the
 *                register's length (KtrFeatureRawLengthQuery) are read.
 *   pSizeFilled  receives the number of bytes read.
 * Returns:
 *   KtrStatusOk            the bytes and *pSizeFilled were written.
 *   KtrStatusNullPointer   name, pBuffer or pSizeFilled is null.
 *   KtrStatusUnknownId     no feature of that name.
 *   KtrStatusTypeMismatch  the feature is not backed by a register.
 *   KtrStatusAccessDenied  the feature is not readable now.
 *   the common and device statuses (see above).
 * Callbacks: may be called from invalidation and frame callbacks.
 */
KTR_API KtrStatus KTR_CALL KtrFeatureRawGet(KtrHandle handle, const char* name, void* pBuffer, uint32_t bufferSize, uint32_t* pSizeFilled);

/*
 * KtrFeatureRawSet: writes bytes into the register behind a feature, from its
 * first byte, without the feature's own value checks. Works for every
 * feature backed by a register, whatever its data type.
 *   handle      the module.
 *   name        the feature's name.
 *   pBuffer     the bytes; read only during the call.
 *   bufferSize  bytes in pBuffer; at most this many and at most the
 *               register's length (KtrFeatureRawLengthQuery) are written.
 * A successful write calls the invalidation callbacks of every feature it
 * may have changed, the written feature last, on the offloader thread and
 * possibly after this call has returned. A refused write calls none.
 * Returns:
 *   KtrStatusOk              the bytes were written.
 *   KtrStatusCallNotAllowed  called from inside an invalidation callback
 *                            (checked before anything else), or KtrShutdown
 *                            is running.
 *   KtrStatusNullPointer     name or pBuffer is null.
 *   KtrStatusUnknownId       no feature of that name.
 *   KtrStatusTypeMismatch    the feature is not backed by a register.
 *   KtrStatusAccessDenied    the feature is not writable now.
 *   the common and device statuses (see above).
 * Callbacks: not from an invalidation callback (KtrStatusCallNotAllowed);
 * may be called from a frame callback.
 */
KTR_API KtrStatus KTR_CALL KtrFeatureRawSet(KtrHandle handle, const char* name, const void* pBuffer, uint32_t bufferSize);

/*
 * KtrFeatureRawLengthQuery: the byte length of the register behind a
 * feature, whatever the feature's data type.
 *   handle   the module.
 *   name     the feature's name.
 *   pLength  receives the length in bytes.
 * Returns:
 *   KtrStatusOk            *pLength was written.
 *   KtrStatusNullPointer   name or pLength is null.
 *   KtrStatusUnknownId     no feature of that name.
 *   KtrStatusTypeMismatch  the feature is not backed by a register (for
 *                          example a value computed from other features);
 *                          *pLength is not written.
 *   the common statuses (see above).
 * Callbacks: may be called from invalidation and frame callbacks.
 */
KTR_API KtrStatus KTR_CALL KtrFeatureRawLengthQuery(KtrHandle handle, const char* name, uint32_t* pLength);

/* ---- Invalidation callbacks ---- */

/*
 * KtrFeatureInvalidationRegister: asks to be told when a feature may have
 * changed.
 *   handle       the module.
 *   name         the feature's name.
 *   callback     the function to call (see KtrInvalidationCallback).
 *   userContext  handed to every call of callback; may be null. It must stay
 *                valid until KtrFeatureInvalidationUnregister has returned
 *                for this pair, or the module ends (see below).
 * The callback is called on the offloader thread of the module's producer,
 * never on the caller's, with the handle it was registered on
 * (KtrSystemHandle for the system module), the feature's name and
 * userContext:
 * - after every successful write on the module (KtrFeature...Set,
 *   KtrFeatureCommandRun, KtrFeatureRawSet) that may have changed the
 *   feature; a write calls the callbacks of every feature it may have
 *   changed, the written feature last;
 * - after a raw write to the camera (KtrMemoryWrite, KtrRegistersWrite)
 *   that may have changed the feature (see "Raw writes and features");
 * - periodically for polled features (KtrFeatureInfo.pollingTime not 0):
 *   while any callback is registered on the module, every pollingTime
 *   milliseconds the value is refreshed first and then the feature's
 *   callbacks are called.
 * One callback may be registered for several features, and one feature may
 * have several callbacks; each (name, callback) pair is registered once.
 * The end of the module drops its registrations: KtrCameraClose, an
 * interface the producer no longer reports, KtrShutdown (KtrInterfaceClose
 * keeps them).
 * Returns:
 *   KtrStatusOk            the callback is registered.
 *   KtrStatusNullPointer   name or callback is null.
 *   KtrStatusUnknownId     no feature of that name, or the module's features
 *                          are not ready yet.
 *   KtrStatusFailed        this (name, callback) pair is already registered.
 *   KtrStatusNoResources   the registration or the polling could not be set
 *                          up.
 *   the common statuses (see above).
 * Callbacks: may be called from invalidation and frame callbacks.
 */
KTR_API KtrStatus KTR_CALL KtrFeatureInvalidationRegister(KtrHandle handle, const char* name, KtrInvalidationCallback callback, void* userContext);

/*
 * KtrFeatureInvalidationUnregister: withdraws a registration made with
 * KtrFeatureInvalidationRegister.
 *   handle    the module on which it was registered.
 *   name      the feature's name.
 *   callback  the registered function.
 * Calls of the pair that have not started yet are dropped. The call returns
 * only when no call of that callback is still running, so afterwards the
 * caller may free its context; except that, called from inside an
 * invalidation callback on the same offloader thread (a callback of any
 * module of the same producer), it does not wait: the callback that calls
 * it may itself be a call of the pair. When the module's last registration
 * goes, its polling stops.
 * Returns:
 *   KtrStatusOk            the pair is no longer registered; also when the
 *                          module has no registrations at all.
 *   KtrStatusNullPointer   name or callback is null.
 *   KtrStatusUnknownId     no feature of that name, or the module's features
 *                          are not ready yet.
 *   KtrStatusFailed        the pair is not registered (while the module has
 *                          other registrations).
 *   the common statuses (see above).
 * Callbacks: may be called from invalidation and frame callbacks.
 */
KTR_API KtrStatus KTR_CALL KtrFeatureInvalidationUnregister(KtrHandle handle, const char* name, KtrInvalidationCallback callback);

/* ---- Camera settings --------------------------------------------------
 *
 * A camera's settings can be saved into an XML file and loaded back, into
 * the same camera or another one of its kind, to reproduce a set-up on
 * another machine or after a power cycle.
 *
 * What is stored. Every feature the camera lists (KtrFeaturesList) that is
 * writable now, of type integer, float, enumeration, string or boolean, and
 * passes the record's persistType, with its current value. File access,
 * serial port and user set features are never stored. A selector (a feature
 * that affects others and is an enumeration whose name contains "Selector"
 * or "Index", or an integer whose name contains "Index") is stepped through
 * its values (integers from the minimum to the maximum by the increment, at
 * most 65536 of them; enumerations through their available entries), and
 * under each value the affected features writable under it are stored; a
 * selector with fewer than two values, or with nothing stored under it, is
 * not stored. The features a stored selector affects are stored only under
 * it. (On a camera opened with KtrAccessReadOnly the save writes nothing to
 * the camera and stores what control access could write, each selector at
 * its current entry: see KtrCameraSettingsSave.) Features that are not
 * stored are listed in the file's IgnoredFeatures element. The integers are
 * written in decimal, floats in the shortest form that reads back as
 * exactly the same value. Numbers are written and read
 * with '.' as the decimal point whatever the process locale (LC_NUMERIC).
 *
 * Loading. The values are compared with the camera's current values and only
 * differing ones are written: first the plain features, then each selector's
 * values (the selector is set to the stored entry, then the affected feature
 * written). A camera may refuse a value until another feature has changed
 * (an offset that fits only a smaller width), so the load repeats the pass
 * until a pass finds everything equal, a pass writes nothing, or
 * maxIterations passes are done. A stored feature is skipped when the camera
 * has no feature of that name, type and current access (a feature locked
 * while the camera streams, for example); enumeration entries are written
 * only when they are available. A file from another camera model loads what
 * matches. White space around a value (as an XML pretty-printer writes it,
 * "  True  ") is no part of it, except for strings, whose text is loaded as
 * it is. A file larger than 64 MiB is refused before it is read.
 *
 * Selectors. Both calls change selector values while they run, so other users
 * of the camera see them change. The save sets every selector back to the
 * value it had; after a load each selector holds the entry of its last
 * stored combination.
 *
 * The settings log. While the library's call log is enabled (see its
 * configuration file), each call writes a log of what it did to the file
 * "KtrCameraSettingsSave.log" or "KtrCameraSettingsLoad.log" in the
 * temporary folder (TMPDIR, else /tmp), replacing the last one. It is
 * created readable by the caller only; when something other than a regular
 * file of the caller's is at that name (a link, for example), it is left
 * alone and the call runs without a log. The log names the reason of every
 * failure. loggingLevel chooses the lines:
 * 1 information and errors, 2 also warnings, 3 also debug lines, 4 also a
 * line per step. The call log itself receives the feature calls the settings
 * calls make, not lines of their own; a save's access queries are not in
 * it (they also ask for the access with control, which no public call
 * tells).
 *
 * Threads. Both calls run on the caller's thread through the public feature
 * calls on the camera's handle; one settings call runs at a time in the
 * process, others wait for it. Callbacks. They may be called from frame
 * callbacks (and wait there as well). From an invalidation callback they
 * never wait: while another settings call runs they answer
 * KtrStatusCallNotAllowed at once (that call may itself be waiting for the
 * callback to return); otherwise they run, but the feature writes they make
 * are refused (a save cannot step its selectors then, a load cannot write).
 *
 * Ownership. The path and the record are only read during the call; the
 * library keeps nothing of them. The file belongs to the caller.
 *
 * Common statuses of this section: KtrStatusNotStarted (-2),
 * KtrStatusCallNotAllowed (-15) while KtrShutdown runs or, from an
 * invalidation callback, while another settings call runs,
 * KtrStatusNoResources (-14) when the library could not be built or memory
 * runs out during the call. Both calls check, in this order: cameraHandle
 * not 0, filePath not null, the record's size, the library state, the other
 * settings calls (see Threads), the settings log, the camera, the file
 * name's extension.
 */

/*
 * KtrCameraSettingsSave: writes the camera's settings into an XML file.
 *   cameraHandle        an open camera.
 *   filePath            the file to write; its name must end in an
 *                       extension that contains "xml" (".xml"). The file is
 *                       replaced only when the whole document was made: it
 *                       is written beside the target and renamed over it, so
 *                       a failed save leaves the old file as it was.
 *   pSettings           the record, or null for {KtrPersistNoLUT, 5, 4}.
 *   sizeofSettings      sizeof(KtrCameraSettingsRecord), 12; checked only when
 *                       a record is given.
 * A feature whose value cannot be read is not stored (it is listed as
 * ignored); such problems with single features do not fail the call. But
 * a save that stores no value at all, or loses the camera on the way (a
 * feature call answers KtrStatusInvalidHandle: the camera was closed; or
 * KtrStatusTimedOut: it stopped answering, and the library asks it no
 * more), fails and writes no file: the file would hold none or only a part
 * of the camera's settings.
 * A camera opened with KtrAccessReadOnly: the save only reads and writes
 * nothing to the camera. It stores the features that would be writable on
 * the camera opened with control (their access as the description gives
 * it, stored as "R/W"), except those the producer itself locks while the
 * device is open for reading. Since selectors cannot be stepped without
 * writing them, each selector is stored at its current entry alone, with
 * the values of its selected features for that entry; the other entries
 * are not in the file. The file loads back with KtrCameraSettingsLoad on
 * the camera opened with control.
 * Returns:
 *   KtrStatusOk             the file was written.
 *   KtrStatusInvalidHandle  cameraHandle is 0 (checked first), or it names no
 *                           open camera.
 *   KtrStatusNullPointer    filePath is null, or its name's extension does not
 *                           contain "xml" (nothing is written then).
 *   KtrStatusSizeMismatch   a record is given and sizeofSettings is not 12.
 *   KtrStatusFault          the settings log could not be opened (only while
 *                           the call log is enabled), or an internal fault.
 *   KtrStatusFailed         the camera lists no features, no value could be
 *                           stored (none passes persistType, or none could
 *                           be read), one of the three groups would stay
 *                           empty (no selector with affected features, no
 *                           plain feature, or nothing ignored; also when
 *                           persistType leaves a group empty), the camera
 *                           was lost during the save (see above), or the
 *                           file cannot be written (no file is written
 *                           then); or a selector could not be set back to
 *                           its value (the file is written then).
 *   the status of KtrCameraInfoQuery or KtrFeaturesList when they fail.
 *   the common statuses.
 * Threads: the caller's thread; other settings calls wait (see the section).
 * Callbacks: may be called from frame callbacks; from an invalidation
 * callback it answers KtrStatusCallNotAllowed while another settings call
 * runs, and otherwise its selector writes are refused (selectors are not
 * stored then, and a selector it moved cannot be set back:
 * KtrStatusFailed).
 */
KTR_API KtrStatus KTR_CALL KtrCameraSettingsSave(KtrHandle cameraHandle, const char* filePath, const KtrCameraSettingsRecord* pSettings, uint32_t sizeofSettings);

/*
 * KtrCameraSettingsLoad: writes the settings of an XML file written by
 * KtrCameraSettingsSave into the camera.
 *   cameraHandle    an open camera.
 *   filePath        the file; the same name check as for the save.
 *   pSettings       the record, or null for {KtrPersistNoLUT, 5, 4}; its
 *                   persistType filters what is loaded, maxIterations bounds
 *                   the passes.
 *   sizeofSettings  12; checked only when a record is given.
 * Elements that cannot be used (unknown names inside a group, features the
 * camera lacks or lists with another type or access, unreadable values) are
 * skipped; they do not fail the call.
 * Returns:
 *   KtrStatusOk             in the last pass over each list every stored value
 *                           was equal to the camera's or was written.
 *   KtrStatusIncomplete     some stored values could not be written or
 *                           compared in the last pass: the camera differs
 *                           from the file (the settings log names them).
 *   KtrStatusInvalidHandle, KtrStatusNullPointer, KtrStatusSizeMismatch,
 *   KtrStatusFault          as for the save.
 *   KtrStatusNullPointer    also: the file holds nothing this camera can
 *                           load, so nothing would be written: its groups
 *                           hold no Feature or Selector element (only
 *                           IgnoredFeatures, for example), or none of them
 *                           can be used (see above: the camera lacks the
 *                           features, persistType leaves them out, ...).
 *                           Nothing is written then; the settings log says
 *                           which of the two it was.
 *   KtrStatusFailed         the file cannot be read or parsed, is larger than
 *                           64 MiB (refused before it is read), is no
 *                           regular file, has no CameraSettings element with
 *                           a CameraID, a CameraModel and at least one child,
 *                           has an unknown element directly under it, or the
 *                           camera lists no features. Nothing is written
 *                           then.
 *   the status of KtrCameraInfoQuery or KtrFeaturesList when they fail.
 *   the common statuses.
 * Threads: the caller's thread; other settings calls wait (see the section).
 * Callbacks: may be called from frame callbacks; from an invalidation
 * callback it answers KtrStatusCallNotAllowed while another settings call
 * runs, and otherwise its writes are refused (the call then answers
 * KtrStatusIncomplete when anything differs).
 */
KTR_API KtrStatus KTR_CALL KtrCameraSettingsLoad(KtrHandle cameraHandle, const char* filePath, const KtrCameraSettingsRecord* pSettings, uint32_t sizeofSettings);

/* ---- Extensions ----------------------------------------------------------
 *
 * The exports below extend the 58 exports above: they are additions of this
 * library, after the table's ordinals, and programs that use them need this
 * library version or a later one (KtrVersionQuery still reports 1.8.3: look
 * an extension up by name to learn whether a library has it). Their
 * ordinals, after the table's 61 slots: 62 KtrFeaturesListInTreeOrder,
 * 63 KtrDescriptionGet, 64 KtrStatusText, 65 KtrProducersList.
 */

/*
 * KtrFeaturesListInTreeOrder (extension): KtrFeaturesList in the order of
 * the module's category tree as its register descriptions declare it: depth
 * first, each category's features and subcategories in the order its
 * pFeature elements give, the documents in the order the module loaded them
 * (for a camera: the producer's device description, the camera's own, the
 * stream's, then the library's own documents). A feature named by a later
 * category stands where that category names it. The parameters, the
 * records, the listed features (the invisible ones left out), the statuses,
 * the thread and callback rules and the strings (owned by the module, valid
 * while it is open) are those of KtrFeaturesList; only the order differs.
 * A category's position is that of its first feature, so a caller rebuilds
 * the tree from the records' categoryPath in list order.
 */
KTR_API KtrStatus KTR_CALL KtrFeaturesListInTreeOrder(KtrHandle handle, KtrFeatureInfo* pFeatureInfoList, uint32_t listLength, uint32_t* pNumFound, uint32_t sizeofFeatureInfo);

/*
 * KtrDescriptionGet (extension): the register description (GenICam XML) of
 * a module as the library loaded it: the text the module delivered,
 * unpacked when it came as a ZIP file, before the library's own rewriting
 * (for example of a GigE Vision camera's packet-size limits and event
 * features). For a camera this is the camera's own description (not the
 * producer's device or stream description, nor the library's documents);
 * for an interface, the description its producer delivers for it. The
 * system module (KtrSystemHandle) has only the library's own document and
 * keeps none.
 *   handle       the module: an open camera, an open interface or
 *                KtrSystemHandle.
 *   buffer       receives the text and its terminating NUL, or null to ask
 *                for the size.
 *   bufferSize   bytes in buffer (ignored when buffer is null).
 *   pSizeFilled  receives the size the text needs (its length + 1), also
 *                when the buffer is too short; may be null when a buffer is
 *                given.
 * Returns:
 *   KtrStatusOk            the text was copied (or, with a null buffer, only
 *                          *pSizeFilled written).
 *   KtrStatusNullPointer   buffer and pSizeFilled are both null.
 *   KtrStatusTruncated     the buffer is too short: it holds bufferSize - 1
 *                          bytes of the text and a NUL (nothing when
 *                          bufferSize is 0); *pSizeFilled holds the size
 *                          needed.
 *   KtrStatusUnknownId     the module kept no description: the system
 *                          module, a camera opened with KtrAccessConfigOnly
 *                          (both have only the library's own document).
 *   KtrStatusFailed        the ancillary data of a frame: it has none.
 *   the common statuses of the feature section.
 * Threads: any thread; served like a feature call of the module.
 * Callbacks: may be called from invalidation and frame callbacks.
 * Ownership: the text is copied into the caller's buffer; the library keeps
 * nothing of the buffer.
 */
KTR_API KtrStatus KTR_CALL KtrDescriptionGet(KtrHandle handle, char* buffer, uint32_t bufferSize, uint32_t* pSizeFilled);

/*
 * KtrStatusText: a static text naming a status and what it means, for
 * messages: "KtrStatusUnknownId (-3): an id string or a name is not known".
 *   status  any value; one that is no status of this library gives
 *           "unknown status: not a status of this library".
 * Returns the text (never null); it stays valid while the library is loaded
 * and must not be freed.
 * Every status of the library, with its text's meaning and where it comes
 * from (each export's "Returns:" tells its own cases):
 *   KtrStatusOk             0  done
 *   KtrStatusFault          -1  internal fault (a trace line tells more); also
 *                               a producer's unspecified error
 *   KtrStatusNotStarted     -2  KtrStartup has not succeeded, or KtrShutdown ran
 *   KtrStatusUnknownId      -3  an id string or a name is not known (camera,
 *                               interface, feature, enumeration entry)
 *   KtrStatusInvalidHandle  -4  the handle does not resolve to an open module
 *   KtrStatusNotCamera      -5  a camera-only call got another handle
 *   KtrStatusAccessDenied   -6  not readable or writable now, locked, in use
 *                               elsewhere or unavailable
 *   KtrStatusNullPointer    -7  a required pointer argument is null
 *   KtrStatusSizeMismatch   -8  a record-size argument is not the record's size
 *   KtrStatusTruncated      -9  more exists than fits; what fits was written
 *   KtrStatusTypeMismatch  -10  the feature's data type does not fit the call
 *   KtrStatusValueRejected -11  a value or index was not accepted (range,
 *                               increment, length, no such entry)
 *   KtrStatusTimedOut      -12  a wait expired
 *   KtrStatusFailed        -13  any other failure
 *   KtrStatusNoResources   -14  memory or system resources exhausted, or the
 *                               library could not be built at load time
 *   KtrStatusCallNotAllowed -15 forbidden from this callback, or while
 *                               KtrShutdown runs
 *   KtrStatusNoProducer    -16  KtrStartup found no usable producer
 *                               (KtrProducersList tells why)
 *   KtrStatusUnimplemented -17  not supported by the feature, the mode or the
 *                               producer
 *   (-18 is not used)
 *   KtrStatusIncomplete    -19  not handled, aborted, or done only in part
 *   KtrStatusIoFailure     -20  input/output error reported by the producer
 * Threads: any thread, also before KtrStartup and after KtrShutdown.
 * Callbacks: may be called from any callback.
 */
KTR_API const char* KTR_CALL KtrStatusText(KtrStatus status);

/* What the last KtrStartup found of one producer file (KtrProducersList). */
typedef struct KtrProducerInfo {
  const char* path;          /* as searched: the folder and the file name, or
                                the file as named in GENICAM_GENTL64_PATH */
  const char* fileName;      /* the file name alone */
  const char* reason;        /* why it was not loaded ("cannot be loaded:
                                <loader message>", "lacks TLOpen",
                                "GCInitLib failed (-1001)", "transport kind not
                                known ('...')", "not loaded: the same file name
                                was found first as <path>", ...); "" when loaded */
  const char* transportType; /* the producer's transport-layer type text
                                ("GEV", "U3V", "Mixed", ...); "" when not learnt */
  KtrStatus status;          /* KtrStatusOk when loaded, else the status of the
                                refusal (see KtrStatusText) */
  uint32_t gentlVersionMajor;/* the producer's GenTL version; 0.0 when not learnt */
  uint32_t gentlVersionMinor;
  KtrBool loaded;            /* KtrBoolTrue when the producer was loaded */
  uint8_t reserved[3];       /* 0 */
} KtrProducerInfo;

KTR_STATIC_ASSERT(sizeof(KtrProducerInfo) == 48, "KtrProducerInfo size");
KTR_STATIC_ASSERT(offsetof(KtrProducerInfo, status) == 32, "KtrProducerInfo.status");
KTR_STATIC_ASSERT(offsetof(KtrProducerInfo, loaded) == 44, "KtrProducerInfo.loaded");

/*
 * KtrProducersList: the producer files the last KtrStartup found, loaded or
 * refused and why, so that a program can tell its user why a start found no
 * producer.
 *   pProducerInfo       array of listLength records, or null to learn the
 *                       count only.
 *   listLength          the array's length.
 *   pNumFound           receives the number of records written (with a null
 *                       array: the number of files found).
 *   sizeofProducerInfo  48; checked only when an array is given.
 * The list comes from the last KtrStartup that searched (one that started
 * the library or one that failed, for example with KtrStatusNoProducer): the
 * files of the current folder and of GENICAM_GENTL64_PATH in search order,
 * each with the outcome of its loading, then the files not loaded because a
 * file of the same name came first. It is empty before the first KtrStartup
 * and stays as it is after KtrShutdown, until the next KtrStartup searches.
 * A KtrStartup of a library already started searches nothing and leaves it.
 * Returns:
 *   KtrStatusOk            all records written.
 *   KtrStatusTruncated     more files than listLength: the first listLength
 *                          records were written.
 *   KtrStatusNullPointer   pNumFound is null (checked first).
 *   KtrStatusSizeMismatch  an array is given and sizeofProducerInfo is not 48.
 *   KtrStatusNoResources   the library could not be built at load time, or
 *                          memory ran out.
 * Ownership: the texts stay valid while the library is loaded.
 * Threads: any thread, also when the library is not started; a KtrStartup
 * running on another thread is not waited for (the call answers the list of
 * the start before it, or the new one).
 * Callbacks: may be called from any callback.
 */
KTR_API KtrStatus KTR_CALL KtrProducersList(KtrProducerInfo* pProducerInfo, uint32_t listLength, uint32_t* pNumFound, uint32_t sizeofProducerInfo);

#ifdef __cplusplus
}
#endif

#endif /* KELTRAC_H */
