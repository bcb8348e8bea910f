/*
 * KeltraC: discover, configure and stream from industrial cameras through
 * GenTL transport-layer producers.
 *
 * Plain C interface, usable from C and C++. Every export returns a KtrStatus
 * (0 success, negative failure) unless stated otherwise. Strings handed out by
 * the library are never freed by the caller: strings in interface and camera
 * records stay valid while the library is loaded; strings in feature records,
 * enumeration entries and symbols stay valid while the module that answered
 * is open.
 *
 * Records carry their size: each export that takes a record also takes its
 * size and answers KtrStatusSizeMismatch unless it is exactly the size below.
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
  const char* id;            /* the interface id reported by its producer */
  uint32_t transportKind;    /* KtrTransport... */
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
  const char* interfaceId;   /* the interface through which it was found */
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

/* ---- Exports ----------------------------------------------------------- */

/*
 * KtrVersionQuery: the library's version, 1.8.3.
 * Works at any time, also before KtrStartup and after KtrShutdown, and from
 * callbacks. The size is checked before the pointer.
 * Returns KtrStatusOk, KtrStatusSizeMismatch (sizeofVersionInfo is not 12) or
 * KtrStatusNullPointer (pVersionInfo is null).
 */
KTR_API KtrStatus KTR_CALL KtrVersionQuery(KtrVersionInfo* pVersionInfo, uint32_t sizeofVersionInfo);

#ifdef __cplusplus
}
#endif

#endif /* KELTRAC_H */
