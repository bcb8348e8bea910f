/* GenTL producer interface: types, constants and function-pointer types of the
 * GenICam GenTL standard (versions 1.3 to 1.5, with the 1.6 error code), plus the
 * producer extensions of this project (the union functions, the event helpers,
 * GCInitLibEx and the combined buffer calls). Plain C, usable from C and C++. */
#ifndef KELTRA_GENTL_H
#define KELTRA_GENTL_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32) && !defined(_WIN64)
/* With stdcall the called function removes its arguments from the stack, so caller and producer
   must agree on it or the stack pointer is off after the call. _WIN64 has to be excluded by name
   because _WIN32 is defined in 64-bit Windows builds too. */
#define GC_CALLTYPE __stdcall
#elif defined(__i386__)
/* The same convention for 32-bit x86 outside Windows, in GCC and Clang spelling. On the remaining
   targets the macro is empty and the platform's default convention applies. */
#define GC_CALLTYPE __attribute__((stdcall))
#else
#define GC_CALLTYPE
#endif

#define GENTL_INVALID_HANDLE NULL
/* The largest uint64_t, meant for the iTimeout parameters. It has to stay 64 bits wide on the way:
   cut to 32 bits it becomes 4294967295 ms, a finite wait of about 49.7 days. */
#define GENTL_INFINITE 0xFFFFFFFFFFFFFFFFULL

/* A fixed 32-bit integer instead of the enum below, whose size the C compiler may choose; the
   width of a return value must be the same on both sides of the library boundary. The command,
   flag and id types further down follow the same pattern. */
typedef int32_t GC_ERROR;
/* Exactly one byte, so a bool8_t output parameter must not be given the address of an int: the
   other bytes would keep their old contents. */
typedef uint8_t bool8_t;

/* The handle types are all plain void pointers. The compiler therefore accepts a device handle
   where a stream handle is expected, and C++ cannot overload on them; keeping them apart is up to
   the caller. */
typedef void *TL_HANDLE;
typedef void *IF_HANDLE;
typedef void *DEV_HANDLE;
typedef void *DS_HANDLE;
/* Being the same pointer type as the module handles, this lets a system, interface, device, stream
   or buffer handle go to the port functions without a cast. EVENTSRC_HANDLE does the same for
   event registration. */
typedef void *PORT_HANDLE;
typedef void *BUFFER_HANDLE;
typedef void *EVENTSRC_HANDLE;
typedef void *EVENT_HANDLE;
typedef void *UNION_HANDLE; /* producer extension */

/* Error codes */
enum GC_ERROR_LIST {
  /* Success is the one listed code that is not negative, so compare with it explicitly: used as a
     truth value, a GC_ERROR is true on failure. */
  GC_ERR_SUCCESS = 0,
  GC_ERR_ERROR = -1001,
  GC_ERR_NOT_INITIALIZED = -1002,
  GC_ERR_NOT_IMPLEMENTED = -1003,
  GC_ERR_RESOURCE_IN_USE = -1004,
  GC_ERR_ACCESS_DENIED = -1005,
  GC_ERR_INVALID_HANDLE = -1006,
  GC_ERR_INVALID_ID = -1007,
  GC_ERR_NO_DATA = -1008,
  GC_ERR_INVALID_PARAMETER = -1009,
  GC_ERR_IO = -1010,
  GC_ERR_TIMEOUT = -1011,
  GC_ERR_ABORT = -1012,
  GC_ERR_INVALID_BUFFER = -1013,
  GC_ERR_NOT_AVAILABLE = -1014,
  GC_ERR_INVALID_ADDRESS = -1015,
  GC_ERR_BUFFER_TOO_SMALL = -1016,
  GC_ERR_INVALID_INDEX = -1017,
  GC_ERR_PARSING_CHUNK_DATA = -1018,
  GC_ERR_INVALID_VALUE = -1019,
  GC_ERR_RESOURCE_EXHAUSTED = -1020,
  GC_ERR_OUT_OF_MEMORY = -1021,
  GC_ERR_BUSY = -1022,
  GC_ERR_AMBIGUOUS = -1023,
  /* Producer-specific errors start here and go downwards, away from the block -1001 to -1023,
     whereas the custom ids of the other lists start at 1000 and go up. */
  GC_ERR_CUSTOM_ID = -10000
};

/* Data types of info queries */
typedef int32_t INFO_DATATYPE;
enum INFO_DATATYPE_LIST {
  /* A query reports one of these through piType, and it decides how the bytes in pBuffer are to be
     read. Check it before casting, since the same info may come in another integer width from
     another producer. */
  INFO_DATATYPE_UNKNOWN = 0,
  INFO_DATATYPE_STRING = 1,
  /* Several NUL-terminated strings in a row, closed by one more NUL. Reading it like an ordinary C
     string yields just the first entry. */
  INFO_DATATYPE_STRINGLIST = 2,
  INFO_DATATYPE_INT16 = 3,
  INFO_DATATYPE_UINT16 = 4,
  INFO_DATATYPE_INT32 = 5,
  INFO_DATATYPE_UINT32 = 6,
  INFO_DATATYPE_INT64 = 7,
  INFO_DATATYPE_UINT64 = 8,
  INFO_DATATYPE_FLOAT64 = 9,
  /* As wide as the process's pointers: 8 bytes in a 64-bit build and 4 in a 32-bit one. SIZET and
     PTRDIFF vary in the same way, so size the receiving variable by its C type and not by a fixed
     number. */
  INFO_DATATYPE_PTR = 10,
  INFO_DATATYPE_BOOL8 = 11,
  INFO_DATATYPE_SIZET = 12,
  INFO_DATATYPE_BUFFER = 13,
  INFO_DATATYPE_PTRDIFF = 14,
  INFO_DATATYPE_CUSTOM_ID = 1000
};

/* System module infos (GCGetInfo, TLGetInfo) */
typedef int32_t TL_INFO_CMD;
enum TL_INFO_CMD_LIST {
  TL_INFO_ID = 0,
  TL_INFO_VENDOR = 1,
  TL_INFO_MODEL = 2,
  TL_INFO_VERSION = 3,
  /* The same property has a different number in each list: TLTYPE is 4 here, 2 for interfaces, 3
     for devices and ports, 8 for buffers and 10 for streams. All command types are int32_t, so a
     constant from the wrong list compiles and asks for something else. */
  TL_INFO_TLTYPE = 4,
  TL_INFO_NAME = 5,
  TL_INFO_PATHNAME = 6,
  TL_INFO_DISPLAYNAME = 7,
  TL_INFO_CHAR_ENCODING = 8,
  TL_INFO_GENTL_VER_MAJOR = 9,
  TL_INFO_GENTL_VER_MINOR = 10,
  TL_INFO_CUSTOM_ID = 1000
};

/* Here the typedef itself carries the _LIST name, so the enum needs another tag: in C++ a typedef
   and an enum of the same name in one scope would clash. */
typedef int32_t TL_CHAR_ENCODING_LIST;
enum TL_CHAR_ENCODING_LIST_VALUES { TL_CHAR_ENCODING_ASCII = 0, TL_CHAR_ENCODING_UTF8 = 1 };

/* Interface infos */
typedef int32_t INTERFACE_INFO_CMD;
enum INTERFACE_INFO_CMD_LIST {
  INTERFACE_INFO_ID = 0,
  INTERFACE_INFO_DISPLAYNAME = 1,
  INTERFACE_INFO_TLTYPE = 2,
  INTERFACE_INFO_CUSTOM_ID = 1000
};

/* Device infos */
typedef int32_t DEVICE_INFO_CMD;
enum DEVICE_INFO_CMD_LIST {
  DEVICE_INFO_ID = 0,
  DEVICE_INFO_VENDOR = 1,
  DEVICE_INFO_MODEL = 2,
  DEVICE_INFO_TLTYPE = 3,
  DEVICE_INFO_DISPLAYNAME = 4,
  DEVICE_INFO_ACCESS_STATUS = 5,
  DEVICE_INFO_USER_DEFINED_NAME = 6,
  DEVICE_INFO_SERIAL_NUMBER = 7,
  DEVICE_INFO_VERSION = 8,
  DEVICE_INFO_TIMESTAMP_FREQUENCY = 9,
  DEVICE_INFO_CUSTOM_ID = 1000
};

/* What a caller requests when opening a device (iOpenFlags of PIFOpenDevice). Despite the name
   these are consecutive numbers, not bits: combining 1 and 2 with OR gives 3, which is CONTROL. */
typedef int32_t DEVICE_ACCESS_FLAGS;
enum DEVICE_ACCESS_FLAGS_LIST {
  DEVICE_ACCESS_UNKNOWN = 0,
  DEVICE_ACCESS_NONE = 1,
  DEVICE_ACCESS_READONLY = 2,
  DEVICE_ACCESS_CONTROL = 3,
  DEVICE_ACCESS_EXCLUSIVE = 4,
  DEVICE_ACCESS_CUSTOM_ID = 1000
};

/* What DEVICE_INFO_ACCESS_STATUS answers. The numbers do not match the request values above: 3
   asks for control there but means no access here, and 4 is exclusive there but busy here. Never
   pass one where the other is expected. */
typedef int32_t DEVICE_ACCESS_STATUS;
enum DEVICE_ACCESS_STATUS_LIST {
  DEVICE_ACCESS_STATUS_UNKNOWN = 0,
  DEVICE_ACCESS_STATUS_READWRITE = 1,
  DEVICE_ACCESS_STATUS_READONLY = 2,
  DEVICE_ACCESS_STATUS_NOACCESS = 3,
  DEVICE_ACCESS_STATUS_BUSY = 4,
  /* This value and the next describe a device that is already open. A test for READWRITE alone
     therefore misses a device that is open for reading and writing. */
  DEVICE_ACCESS_STATUS_OPEN_READWRITE = 5,
  DEVICE_ACCESS_STATUS_OPEN_READONLY = 6,
  DEVICE_ACCESS_STATUS_CUSTOM_ID = 1000
};

/* Data stream infos */
typedef int32_t STREAM_INFO_CMD;
enum STREAM_INFO_CMD_LIST {
  STREAM_INFO_ID = 0,
  /* A running total, as are the underrun and started counts. NUM_ANNOUNCED, NUM_QUEUED and
     NUM_AWAIT_DELIVERY instead tell how many buffers are in that state now, and can fall again. */
  STREAM_INFO_NUM_DELIVERED = 1,
  STREAM_INFO_NUM_UNDERRUN = 2,
  STREAM_INFO_NUM_ANNOUNCED = 3,
  STREAM_INFO_NUM_QUEUED = 4,
  STREAM_INFO_NUM_AWAIT_DELIVERY = 5,
  STREAM_INFO_NUM_STARTED = 6,
  STREAM_INFO_PAYLOAD_SIZE = 7,
  STREAM_INFO_IS_GRABBING = 8,
  /* Ask this before trusting STREAM_INFO_PAYLOAD_SIZE. When it is false, the size to allocate
     comes from the remote device's PayloadSize feature. */
  STREAM_INFO_DEFINES_PAYLOADSIZE = 9,
  STREAM_INFO_TLTYPE = 10,
  STREAM_INFO_NUM_CHUNKS_MAX = 11,
  STREAM_INFO_BUF_ANNOUNCE_MIN = 12,
  STREAM_INFO_BUF_ALIGNMENT = 13,
  STREAM_INFO_FLOW_TABLE = 14,
  STREAM_INFO_GENDC_PREFETCH_DESCRIPTOR = 15,
  STREAM_INFO_CUSTOM_ID = 1000
};

/* Buffer infos */
typedef int32_t BUFFER_INFO_CMD;
enum BUFFER_INFO_CMD_LIST {
  BUFFER_INFO_BASE = 0,
  BUFFER_INFO_SIZE = 1,
  /* Gives back the pPrivate pointer passed when the buffer was announced, which is how a caller
     gets from a buffer handle to its own bookkeeping. */
  BUFFER_INFO_USER_PTR = 2,
  BUFFER_INFO_TIMESTAMP = 3,
  BUFFER_INFO_NEW_DATA = 4,
  BUFFER_INFO_IS_QUEUED = 5,
  BUFFER_INFO_IS_ACQUIRING = 6,
  BUFFER_INFO_IS_INCOMPLETE = 7,
  BUFFER_INFO_TLTYPE = 8,
  /* The bytes written into the buffer, as opposed to BUFFER_INFO_SIZE, its capacity. For an
     incomplete buffer, reading up to the capacity would also take in leftovers of an earlier fill. */
  BUFFER_INFO_SIZE_FILLED = 9,
  BUFFER_INFO_WIDTH = 10,
  BUFFER_INFO_HEIGHT = 11,
  BUFFER_INFO_XOFFSET = 12,
  BUFFER_INFO_YOFFSET = 13,
  BUFFER_INFO_XPADDING = 14,
  BUFFER_INFO_YPADDING = 15,
  BUFFER_INFO_FRAMEID = 16,
  BUFFER_INFO_IMAGEPRESENT = 17,
  /* Counted in bytes from BUFFER_INFO_BASE, so the first pixel is at base plus this offset and not
     necessarily at the base. */
  BUFFER_INFO_IMAGEOFFSET = 18,
  BUFFER_INFO_PAYLOADTYPE = 19,
  BUFFER_INFO_PIXELFORMAT = 20,
  /* Needed to read BUFFER_INFO_PIXELFORMAT: a format number has a meaning only within its
     namespace, and two formats are equal only if both numbers are. */
  BUFFER_INFO_PIXELFORMAT_NAMESPACE = 21,
  /* For images of variable height this may be less than BUFFER_INFO_HEIGHT; loops over the lines
     should be bounded by it. */
  BUFFER_INFO_DELIVERED_IMAGEHEIGHT = 22,
  BUFFER_INFO_DELIVERED_CHUNKPAYLOADSIZE = 23,
  BUFFER_INFO_CHUNKLAYOUTID = 24,
  BUFFER_INFO_FILENAME = 25,
  BUFFER_INFO_PIXEL_ENDIANNESS = 26,
  BUFFER_INFO_DATA_SIZE = 27,
  /* Nanoseconds, while BUFFER_INFO_TIMESTAMP counts device ticks to be scaled by
     DEVICE_INFO_TIMESTAMP_FREQUENCY. At 125000000 ticks per second, a difference of 250 ticks is
     2000 ns. */
  BUFFER_INFO_TIMESTAMP_NS = 28,
  BUFFER_INFO_DATA_LARGER_THAN_BUFFER = 29,
  BUFFER_INFO_CONTAINS_CHUNKDATA = 30,
  BUFFER_INFO_IS_COMPOSITE = 31,
  BUFFER_INFO_CUSTOM_ID = 1000
};

/* Buffer part infos (1.5) */
typedef int32_t BUFFER_PART_INFO_CMD;
enum BUFFER_PART_INFO_CMD_LIST {
  /* These numbers are not the buffer infos above: the width is 5 for a part but 10 for a whole
     buffer. The offsets and sizes belong to the part selected by iPartIndex. */
  BUFFER_PART_INFO_BASE = 0,
  BUFFER_PART_INFO_DATA_SIZE = 1,
  BUFFER_PART_INFO_DATA_TYPE = 2,
  BUFFER_PART_INFO_DATA_FORMAT = 3,
  BUFFER_PART_INFO_DATA_FORMAT_NAMESPACE = 4,
  BUFFER_PART_INFO_WIDTH = 5,
  BUFFER_PART_INFO_HEIGHT = 6,
  BUFFER_PART_INFO_XOFFSET = 7,
  BUFFER_PART_INFO_YOFFSET = 8,
  BUFFER_PART_INFO_XPADDING = 9,
  BUFFER_PART_INFO_SOURCE_ID = 10,
  BUFFER_PART_INFO_DELIVERED_IMAGEHEIGHT = 11,
  BUFFER_PART_INFO_REGION_ID = 12,
  BUFFER_PART_INFO_DATA_PURPOSE_ID = 13,
  BUFFER_PART_INFO_CUSTOM_ID = 1000
};

/* Answer to BUFFER_PART_INFO_DATA_TYPE. With the planar types one image is spread over several
   parts, so a biplanar image is whole only when both of its parts are taken together. */
typedef int32_t PARTDATATYPE_ID;
enum PARTDATATYPE_IDS {
  PART_DATATYPE_UNKNOWN = 0,
  PART_DATATYPE_2D_IMAGE = 1,
  PART_DATATYPE_2D_PLANE_BIPLANAR = 2,
  PART_DATATYPE_2D_PLANE_TRIPLANAR = 3,
  PART_DATATYPE_2D_PLANE_QUADPLANAR = 4,
  PART_DATATYPE_3D_IMAGE = 5,
  PART_DATATYPE_3D_PLANE_BIPLANAR = 6,
  PART_DATATYPE_3D_PLANE_TRIPLANAR = 7,
  PART_DATATYPE_3D_PLANE_QUADPLANAR = 8,
  PART_DATATYPE_CONFIDENCE_MAP = 9,
  PART_DATATYPE_JPEG = 10,
  PART_DATATYPE_JPEG2000 = 11,
  PART_DATATYPE_CUSTOM_ID = 1000
};

/* Answer to BUFFER_INFO_PAYLOADTYPE, describing the whole buffer. It is numbered separately from
   the part types: JPEG is 5 here and 10 there. For MULTI_PART the layout has to be asked part by
   part. */
typedef int32_t PAYLOADTYPE_INFO_ID;
enum PAYLOADTYPE_INFO_IDS {
  PAYLOAD_TYPE_UNKNOWN = 0,
  PAYLOAD_TYPE_IMAGE = 1,
  PAYLOAD_TYPE_RAW_DATA = 2,
  PAYLOAD_TYPE_FILE = 3,
  PAYLOAD_TYPE_CHUNK_DATA = 4,
  PAYLOAD_TYPE_JPEG = 5,
  PAYLOAD_TYPE_JPEG2000 = 6,
  PAYLOAD_TYPE_H264 = 7,
  PAYLOAD_TYPE_CHUNK_ONLY = 8,
  PAYLOAD_TYPE_DEVICE_SPECIFIC = 9,
  PAYLOAD_TYPE_MULTI_PART = 10,
  PAYLOAD_TYPE_GENDC = 11,
  PAYLOAD_TYPE_CUSTOM_ID = 1000
};

typedef int32_t PIXELFORMAT_NAMESPACE_ID;
enum PIXELFORMAT_NAMESPACE_IDS {
  PIXELFORMAT_NAMESPACE_UNKNOWN = 0,
  PIXELFORMAT_NAMESPACE_GEV = 1,
  PIXELFORMAT_NAMESPACE_IIDC = 2,
  PIXELFORMAT_NAMESPACE_PFNC_16BIT = 3,
  PIXELFORMAT_NAMESPACE_PFNC_32BIT = 4,
  PIXELFORMAT_NAMESPACE_CUSTOM_ID = 1000
};

typedef int32_t PIXELENDIANNESS_ID;
enum PIXELENDIANNESS_IDS { PIXELENDIANNESS_UNKNOWN = 0, PIXELENDIANNESS_LITTLE = 1, PIXELENDIANNESS_BIG = 2 };

/* Answer to URL_INFO_SCHEME. With LOCAL the description lies in the module's own register space
   and is read through its port, from URL_INFO_FILE_REGISTER_ADDRESS for URL_INFO_FILE_SIZE bytes;
   the other schemes name a place outside it. */
typedef int32_t URL_SCHEME_ID;
enum URL_SCHEME_IDS { URL_SCHEME_LOCAL = 0, URL_SCHEME_HTTP = 1, URL_SCHEME_FILE = 2, URL_SCHEME_CUSTOM_ID = 1000 };

/* Port infos */
typedef int32_t PORT_INFO_CMD;
enum PORT_INFO_CMD_LIST {
  PORT_INFO_ID = 0,
  PORT_INFO_VENDOR = 1,
  PORT_INFO_MODEL = 2,
  PORT_INFO_TLTYPE = 3,
  PORT_INFO_MODULE = 4,
  /* Byte order is asked as two yes/no questions, and access as four, instead of one query that
     returns an enumeration value. */
  PORT_INFO_LITTLE_ENDIAN = 5,
  PORT_INFO_BIG_ENDIAN = 6,
  PORT_INFO_ACCESS_READ = 7,
  PORT_INFO_ACCESS_WRITE = 8,
  PORT_INFO_ACCESS_NA = 9,
  PORT_INFO_ACCESS_NI = 10,
  PORT_INFO_VERSION = 11,
  PORT_INFO_PORTNAME = 12,
  PORT_INFO_CUSTOM_ID = 1000
};

/* URL infos (1.1) */
typedef int32_t URL_INFO_CMD;
enum URL_INFO_CMD_LIST {
  URL_INFO_URL = 0,
  URL_INFO_SCHEMA_VER_MAJOR = 1,
  URL_INFO_SCHEMA_VER_MINOR = 2,
  URL_INFO_FILE_VER_MAJOR = 3,
  URL_INFO_FILE_VER_MINOR = 4,
  URL_INFO_FILE_VER_SUBMINOR = 5,
  URL_INFO_FILE_SHA1_HASH = 6,
  URL_INFO_FILE_REGISTER_ADDRESS = 7,
  URL_INFO_FILE_SIZE = 8,
  URL_INFO_SCHEME = 9,
  URL_INFO_FILENAME = 10,
  URL_INFO_CUSTOM_ID = 1000
};

/* Events */
typedef int32_t EVENT_TYPE;
enum EVENT_TYPE_LIST {
  /* Zero is a real event type here, so a zero-initialised EVENT_TYPE does not mean "none". */
  EVENT_ERROR = 0,
  EVENT_NEW_BUFFER = 1,
  EVENT_FEATURE_INVALIDATE = 2,
  EVENT_FEATURE_CHANGE = 3,
  EVENT_REMOTE_DEVICE = 4,
  EVENT_MODULE = 5,
  EVENT_CUSTOM_ID = 1000
};

/* Queries about the event object itself, its type, queue and sizes. EVENT_DATA_INFO_CMD below
   instead takes apart the data of one event that has already been fetched. */
typedef int32_t EVENT_INFO_CMD;
enum EVENT_INFO_CMD_LIST {
  EVENT_EVENT_TYPE = 0,
  EVENT_NUM_IN_QUEUE = 1,
  EVENT_NUM_FIRED = 2,
  /* The room EventGetData may need for one event. EVENT_INFO_DATA_SIZE_MAX is about the value that
     EVENT_DATA_VALUE extracts from such an event, so the two size different buffers. */
  EVENT_SIZE_MAX = 3,
  EVENT_INFO_DATA_SIZE_MAX = 4,
  EVENT_INFO_CUSTOM_ID = 1000
};

typedef int32_t EVENT_DATA_INFO_CMD;
enum EVENT_DATA_INFO_CMD_LIST {
  EVENT_DATA_ID = 0,
  EVENT_DATA_VALUE = 1,
  EVENT_DATA_NUMID = 2,
  EVENT_DATA_CUSTOM_ID = 1000
};

/* Acquisition */
typedef int32_t ACQ_START_FLAGS;
enum ACQ_START_FLAGS_LIST { ACQ_START_FLAGS_DEFAULT = 0, ACQ_START_FLAGS_CUSTOM_ID = 1000 };

typedef int32_t ACQ_STOP_FLAGS;
/* DEFAULT lets the acquisition end in the regular way, KILL ends it at once and may leave a partly
   filled buffer. */
enum ACQ_STOP_FLAGS_LIST { ACQ_STOP_FLAGS_DEFAULT = 0, ACQ_STOP_FLAGS_KILL = 1, ACQ_STOP_FLAGS_CUSTOM_ID = 1000 };

typedef int32_t ACQ_QUEUE_TYPE;
/* The names read as source, then destination. DISCARD takes buffers out of the queues but leaves
   them announced, so they still have to be revoked. The usual teardown is to stop the acquisition,
   discard all, revoke each buffer and then close the stream. */
enum ACQ_QUEUE_TYPE_LIST {
  ACQ_QUEUE_INPUT_TO_OUTPUT = 0,
  ACQ_QUEUE_OUTPUT_DISCARD = 1,
  ACQ_QUEUE_ALL_TO_INPUT = 2,
  ACQ_QUEUE_UNQUEUED_TO_INPUT = 3,
  ACQ_QUEUE_ALL_DISCARD = 4,
  ACQ_QUEUE_CUSTOM_ID = 1000
};

/* Structures: 1-byte packed as the standard requires */
#pragma pack(push, 1)
typedef struct S_EVENT_NEW_BUFFER {
  /* The members of these three structures have no gaps even with natural alignment, so packing
     leaves the offsets alone. It does lower the alignment to 1, which means an instance may start
     at any address and its members may be misaligned. */
  BUFFER_HANDLE BufferHandle;
  void *pUserPointer;
} EVENT_NEW_BUFFER_DATA;

typedef struct S_PORT_REGISTER_STACK_ENTRY {
  /* Register address on the port. pBuffer is local memory of Size bytes: the destination for a
     stacked read and the source for a stacked write, even though the pointer is not const. */
  uint64_t Address;
  void *pBuffer;
  size_t Size;
} PORT_REGISTER_STACK_ENTRY;

typedef struct S_SINGLE_CHUNK_DATA {
  uint64_t ChunkID;
  /* Counted in bytes from the start of the buffer, not from the image or the previous chunk. The
     type is signed, unlike the length beside it. */
  ptrdiff_t ChunkOffset;
  size_t ChunkLength;
} SINGLE_CHUNK_DATA;
#pragma pack(pop)

/* ---- Producer extensions of this project ---- */

/* One entry of a stacked event read; natural alignment (32 bytes on x64). */
typedef struct S_EVENT_DATA_STACKED {
  EVENT_HANDLE hEvent; /* out: source event of this entry */
  void *pBuffer;       /* in: caller's buffer */
  /* Because the call overwrites the capacity, an entry that is used again must have it set anew.
     After an event of 16 bytes, an entry with a 64-byte buffer would otherwise offer only 16 bytes
     next time. */
  size_t iSize;        /* in: capacity; out: bytes written */
  /* Kept per entry, so one failed entry can be told from its neighbours; look at it as well as at
     the return value of the call. */
  GC_ERROR iResult;    /* out: result for this entry */
  uint32_t iReserved;  /* 0 */
} EVENT_DATA_STACKED;

/* Producer-specific ids used by our consumer. */
#define KELTRA_EVENT_INTERFACE_LIST_CHANGED 1000 /* event type on the system module */
/* The numbers here repeat because each belongs to the parameter it is passed in: 1001 is this
   event type, the device id within the event's data and the buffer record query. Only values for
   the same parameter must differ. */
#define KELTRA_EVENT_DEVICE_DISCOVERY 1001       /* event type on interface modules */
#define KELTRA_EVENT_DATA_DEVICE_ID 1001         /* discovery event: device id (STRING) */
#define KELTRA_EVENT_DATA_WHAT 1002              /* discovery event: what happened (UINT32) */
#define KELTRA_EVENT_DATA_DATA 1003              /* discovery event: detail bits (UINT32) */
#define KELTRA_INTERFACE_INFO_TEXT 1000          /* IFGetInfo: extra interface text */
/* A second way to the serial number next to the standard DEVICE_INFO_SERIAL_NUMBER, which is 7. It
   takes the first custom id of the device list. */
#define KELTRA_DEVICE_INFO_SERIAL 1000           /* IFGetDeviceInfo: serial number */
/* Equals DEVICE_ACCESS_CUSTOM_ID and DEVICE_ACCESS_STATUS_CUSTOM_ID, so one constant serves both
   for the request and for the reported status. */
#define KELTRA_DEVICE_ACCESS_CONFIGURATION 1000  /* access flag and access status */
#define KELTRA_TL_INFO_CUSTOM_TYPE 1000          /* GCGetInfo: technology text of a "Custom" producer */
#define KELTRA_BUFFER_INFO_IMAGE_SIZE 1000       /* DSGetBufferInfo: bytes of image data (SIZET) */
#define KELTRA_BUFFER_INFO_RECORD 1001           /* DSGetBufferInfo: the 176-byte record (BUFFER) */

/* Discovery event "what" values and their "data" bits. */
#define KELTRA_DISCOVERY_WHAT_PRESENCE 1     /* data bit 0: device present */
/* The bit to test depends on the "what" value. With what 2, data 2 means reachable; with what 1
   the same data 2 leaves bit 0 clear and says that the device is not present. */
#define KELTRA_DISCOVERY_WHAT_REACHABILITY 2 /* data bit 1: device reachable */
#define KELTRA_DISCOVERY_WHAT_ACCESS 3       /* data bit 0: device free to open */

/* Buffer information record (DSGetBufferInfo info KELTRA_BUFFER_INFO_RECORD and
 * DSGetBufferInfoAndRevoke): 176 bytes, little-endian. */
typedef struct S_KELTRA_BUFFER_INFO_RECORD {
  /* Tells which of the fields below hold a value; the hex number beside a field is its bit. A mask
     of 0x3000, for example, vouches for width and height only. Test the bit before using a field,
     since a zero alone does not show whether it was supplied. */
  uint64_t validMask;              /*   0 */
  /* Addresses are stored as 64-bit integers, here and in userPointer, so that the record has one
     layout for 32-bit and 64-bit processes. Convert through uintptr_t to get the pointer back. */
  uint64_t base;                   /*   8 0x1 */
  uint64_t size;                   /*  16 0x2 */
  uint64_t userPointer;            /*  24 0x4 */
  uint64_t timestamp;              /*  32 0x8 */
  uint64_t frameId;                /*  40 0x10 */
  /* Fills the 4 bytes before status, so that the pair takes 8 bytes and sizeFilled starts at 56, a
     multiple of 8. */
  uint32_t unused;                 /*  48 */
  /* Has no bit in validMask. As 0 stands for complete, a record that was merely zeroed also looks
     complete; read this only after the call that fills the record has succeeded. */
  int32_t status;                  /*  52 0 complete, -1 incomplete, -4 no image */
  /* The mask bits jump from 4 (frameId) to 11 here. From this field on they follow the layout: bit
     = 11 + (offset - 56) / 8. For imageSize at 120 that is 11 + 8 = 19, which is 0x80000. */
  uint64_t sizeFilled;             /*  56 0x800 */
  uint64_t width;                  /*  64 0x1000 */
  uint64_t height;                 /*  72 0x2000 */
  uint64_t xOffset;                /*  80 0x4000 */
  uint64_t yOffset;                /*  88 0x8000 */
  uint64_t xPadding;               /*  96 0x10000 */
  uint64_t yPadding;               /* 104 0x20000 */
  uint64_t imageOffset;            /* 112 0x40000 */
  uint64_t imageSize;              /* 120 0x80000 */
  uint64_t payloadType;            /* 128 0x100000 */
  uint64_t pixelFormat;            /* 136 0x200000 */
  uint64_t pixelFormatNamespace;   /* 144 0x400000 */
  uint64_t deliveredImageHeight;   /* 152 0x800000 */
  uint64_t deliveredChunkPayload;  /* 160 0x1000000 */
  uint64_t chunkLayoutId;          /* 168 0x2000000 */
} KELTRA_BUFFER_RECORD;

/* For callers that allocate raw bytes instead of the structure. It must stay equal to
   sizeof(KELTRA_BUFFER_RECORD), which the assertions below pin to the same number. */
#define KELTRA_BUFFER_INFO_RECORD_SIZE 176

/* Bits of validMask, repeated as hex numbers beside the record's fields; a change has to be made
   in both places. The ULL suffix keeps the tests and any inversion 64 bits wide like the mask. */
#define KELTRA_VALID_BASE 0x1ULL
#define KELTRA_VALID_SIZE 0x2ULL
#define KELTRA_VALID_USER_PTR 0x4ULL
#define KELTRA_VALID_TIMESTAMP 0x8ULL
#define KELTRA_VALID_FRAMEID 0x10ULL
/* Bits 5 to 10 have no field in this record, so the mask cannot be walked as if bit n were the
   n-th field. */
#define KELTRA_VALID_SIZE_FILLED 0x800ULL
#define KELTRA_VALID_WIDTH 0x1000ULL
#define KELTRA_VALID_HEIGHT 0x2000ULL
#define KELTRA_VALID_XOFFSET 0x4000ULL
#define KELTRA_VALID_YOFFSET 0x8000ULL
#define KELTRA_VALID_XPADDING 0x10000ULL
#define KELTRA_VALID_YPADDING 0x20000ULL
#define KELTRA_VALID_IMAGEOFFSET 0x40000ULL
#define KELTRA_VALID_IMAGE_SIZE 0x80000ULL
#define KELTRA_VALID_PAYLOADTYPE 0x100000ULL
#define KELTRA_VALID_PIXELFORMAT 0x200000ULL
#define KELTRA_VALID_PIXELFORMAT_NAMESPACE 0x400000ULL
#define KELTRA_VALID_DELIVERED_IMAGEHEIGHT 0x800000ULL
#define KELTRA_VALID_DELIVERED_CHUNKPAYLOADSIZE 0x1000000ULL
#define KELTRA_VALID_CHUNKLAYOUTID 0x2000000ULL

#if defined(__cplusplus) && __cplusplus >= 201103L
/* The record is not packed, so its layout rests on the order and widths of its members. Inserting,
   widening or reordering one would shift what the producer wrote; these checks turn that into a
   compile error that names the field. */
static_assert(sizeof(KELTRA_BUFFER_RECORD) == 176, "buffer information record is 176 bytes");
static_assert(offsetof(KELTRA_BUFFER_RECORD, validMask) == 0, "validMask at 0");
static_assert(offsetof(KELTRA_BUFFER_RECORD, base) == 8, "base at 8");
static_assert(offsetof(KELTRA_BUFFER_RECORD, size) == 16, "size at 16");
static_assert(offsetof(KELTRA_BUFFER_RECORD, userPointer) == 24, "userPointer at 24");
static_assert(offsetof(KELTRA_BUFFER_RECORD, timestamp) == 32, "timestamp at 32");
static_assert(offsetof(KELTRA_BUFFER_RECORD, frameId) == 40, "frameId at 40");
static_assert(offsetof(KELTRA_BUFFER_RECORD, unused) == 48, "unused at 48");
static_assert(offsetof(KELTRA_BUFFER_RECORD, status) == 52, "status at 52");
static_assert(offsetof(KELTRA_BUFFER_RECORD, sizeFilled) == 56, "sizeFilled at 56");
static_assert(offsetof(KELTRA_BUFFER_RECORD, width) == 64, "width at 64");
static_assert(offsetof(KELTRA_BUFFER_RECORD, height) == 72, "height at 72");
static_assert(offsetof(KELTRA_BUFFER_RECORD, xOffset) == 80, "xOffset at 80");
static_assert(offsetof(KELTRA_BUFFER_RECORD, yOffset) == 88, "yOffset at 88");
static_assert(offsetof(KELTRA_BUFFER_RECORD, xPadding) == 96, "xPadding at 96");
static_assert(offsetof(KELTRA_BUFFER_RECORD, yPadding) == 104, "yPadding at 104");
static_assert(offsetof(KELTRA_BUFFER_RECORD, imageOffset) == 112, "imageOffset at 112");
static_assert(offsetof(KELTRA_BUFFER_RECORD, imageSize) == 120, "imageSize at 120");
static_assert(offsetof(KELTRA_BUFFER_RECORD, payloadType) == 128, "payloadType at 128");
static_assert(offsetof(KELTRA_BUFFER_RECORD, pixelFormat) == 136, "pixelFormat at 136");
static_assert(offsetof(KELTRA_BUFFER_RECORD, pixelFormatNamespace) == 144, "pixelFormatNamespace at 144");
static_assert(offsetof(KELTRA_BUFFER_RECORD, deliveredImageHeight) == 152, "deliveredImageHeight at 152");
static_assert(offsetof(KELTRA_BUFFER_RECORD, deliveredChunkPayload) == 160, "deliveredChunkPayload at 160");
static_assert(offsetof(KELTRA_BUFFER_RECORD, chunkLayoutId) == 168, "chunkLayoutId at 168");
#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
/* Checked for 64-bit builds only, because these structures contain pointers and size_t. This one
   is 8 + 8 + 8 + 4 + 4 = 32 bytes there, but five times 4 = 20 with 32-bit pointers. */
static_assert(sizeof(EVENT_DATA_STACKED) == 32, "stacked event entry is 32 bytes on 64-bit");
static_assert(sizeof(PORT_REGISTER_STACK_ENTRY) == 24, "stack entry is 24 bytes on 64-bit");
static_assert(sizeof(SINGLE_CHUNK_DATA) == 24, "chunk entry is 24 bytes on 64-bit");
static_assert(sizeof(EVENT_NEW_BUFFER_DATA) == 16, "new-buffer entry is 16 bytes on 64-bit");
#endif
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
/* C11 spells the check differently. Three checks stand in for the full list: the total size, the
   4-byte field in the middle and the last field, so a shift that reaches the end is noticed. */
_Static_assert(sizeof(KELTRA_BUFFER_RECORD) == 176, "buffer information record is 176 bytes");
_Static_assert(offsetof(KELTRA_BUFFER_RECORD, status) == 52, "status at 52");
_Static_assert(offsetof(KELTRA_BUFFER_RECORD, chunkLayoutId) == 168, "chunk layout id at 168");
#endif

/* ---- Function-pointer types: standard functions ---- */
typedef GC_ERROR(GC_CALLTYPE *PGCInitLib)(void);
/* These are pointer types and not prototypes, so a program can be built without linking to a
   producer and fill them at run time from dlsym or GetProcAddress. The signature must match the
   exported function exactly, as the cast of the looked-up address hides a difference. */
typedef GC_ERROR(GC_CALLTYPE *PGCCloseLib)(void);
/* The pattern of the info queries: piSize holds the capacity on entry and the size used on return.
   With a null pBuffer the call yields just the needed size, so a text of unknown length takes two
   calls. */
typedef GC_ERROR(GC_CALLTYPE *PGCGetInfo)(TL_INFO_CMD iInfoCmd, INFO_DATATYPE *piType, void *pBuffer, size_t *piSize);
/* Call it right after the failure and on the same thread; a later call into the producer can
   replace the stored error. */
typedef GC_ERROR(GC_CALLTYPE *PGCGetLastError)(GC_ERROR *piErrorCode, char *sErrText, size_t *piSize);
/* piSize counts bytes and is updated to the number transferred, so it must be set again before
   each call in a loop. */
typedef GC_ERROR(GC_CALLTYPE *PGCReadPort)(PORT_HANDLE hPort, uint64_t iAddress, void *pBuffer, size_t *piSize);
typedef GC_ERROR(GC_CALLTYPE *PGCWritePort)(PORT_HANDLE hPort, uint64_t iAddress, const void *pBuffer, size_t *piSize);
typedef GC_ERROR(GC_CALLTYPE *PGCGetPortURL)(PORT_HANDLE hPort, char *sURL, size_t *piSize);
typedef GC_ERROR(GC_CALLTYPE *PGCGetPortInfo)(PORT_HANDLE hPort, PORT_INFO_CMD iInfoCmd, INFO_DATATYPE *piType,
                                              void *pBuffer, size_t *piSize);
typedef GC_ERROR(GC_CALLTYPE *PGCGetNumPortURLs)(PORT_HANDLE hPort, uint32_t *piNumURLs);
typedef GC_ERROR(GC_CALLTYPE *PGCGetPortURLInfo)(PORT_HANDLE hPort, uint32_t iURLIndex, URL_INFO_CMD iInfoCmd,
                                                 INFO_DATATYPE *piType, void *pBuffer, size_t *piSize);
/* piNumEntries counts entries, not bytes. On return it tells how many were processed, which
   locates the failing entry when a stack breaks off. */
typedef GC_ERROR(GC_CALLTYPE *PGCReadPortStacked)(PORT_HANDLE hPort, PORT_REGISTER_STACK_ENTRY *pEntries,
                                                  size_t *piNumEntries);
typedef GC_ERROR(GC_CALLTYPE *PGCWritePortStacked)(PORT_HANDLE hPort, PORT_REGISTER_STACK_ENTRY *pEntries,
                                                   size_t *piNumEntries);
typedef GC_ERROR(GC_CALLTYPE *PGCRegisterEvent)(EVENTSRC_HANDLE hEventSrc, EVENT_TYPE iEventID, EVENT_HANDLE *phEvent);
/* Takes the source and the type again instead of the event handle, so a caller has to keep both.
   The handle from the registration must not be used afterwards. */
typedef GC_ERROR(GC_CALLTYPE *PGCUnregisterEvent)(EVENTSRC_HANDLE hEventSrc, EVENT_TYPE iEventID);
/* Removes one event from the queue and copies its data; for EVENT_NEW_BUFFER that is an
   EVENT_NEW_BUFFER_DATA. It blocks for up to iTimeout, or without limit with GENTL_INFINITE. */
typedef GC_ERROR(GC_CALLTYPE *PEventGetData)(EVENT_HANDLE hEvent, void *pBuffer, size_t *piSize, uint64_t iTimeout);
/* Works on the bytes an earlier EventGetData delivered, passed as pInBuffer, and so takes no
   further event from the queue. Use it for event data whose layout is the producer's own. */
typedef GC_ERROR(GC_CALLTYPE *PEventGetDataInfo)(EVENT_HANDLE hEvent, const void *pInBuffer, size_t iInSize,
                                                 EVENT_DATA_INFO_CMD iInfoCmd, INFO_DATATYPE *piType,
                                                 void *pOutBuffer, size_t *piOutSize);
typedef GC_ERROR(GC_CALLTYPE *PEventGetInfo)(EVENT_HANDLE hEvent, EVENT_INFO_CMD iInfoCmd, INFO_DATATYPE *piType,
                                             void *pBuffer, size_t *piSize);
typedef GC_ERROR(GC_CALLTYPE *PEventFlush)(EVENT_HANDLE hEvent);
/* Releases a thread blocked in EventGetData, which then returns GC_ERR_ABORT. Flushing only
   empties the queue, so a thread waiting without limit has to be ended with this before it is
   joined. */
typedef GC_ERROR(GC_CALLTYPE *PEventKill)(EVENT_HANDLE hEvent);
typedef GC_ERROR(GC_CALLTYPE *PTLOpen)(TL_HANDLE *phSystem);
typedef GC_ERROR(GC_CALLTYPE *PTLClose)(TL_HANDLE hSystem);
typedef GC_ERROR(GC_CALLTYPE *PTLGetInfo)(TL_HANDLE hSystem, TL_INFO_CMD iInfoCmd, INFO_DATATYPE *piType,
                                          void *pBuffer, size_t *piSize);
typedef GC_ERROR(GC_CALLTYPE *PTLGetNumInterfaces)(TL_HANDLE hSystem, uint32_t *piNumIfaces);
typedef GC_ERROR(GC_CALLTYPE *PTLGetInterfaceID)(TL_HANDLE hSystem, uint32_t iIndex, char *sID, size_t *piSize);
/* Identifies the interface by its text id, so its details can be read before it is opened.
   PIFGetDeviceInfo does the same for devices. */
typedef GC_ERROR(GC_CALLTYPE *PTLGetInterfaceInfo)(TL_HANDLE hSystem, const char *sIfaceID,
                                                   INTERFACE_INFO_CMD iInfoCmd, INFO_DATATYPE *piType,
                                                   void *pBuffer, size_t *piSize);
typedef GC_ERROR(GC_CALLTYPE *PTLOpenInterface)(TL_HANDLE hSystem, const char *sIfaceID, IF_HANDLE *phIface);
/* Refreshes the list that the count and index functions read; until it is called again, indexes
   keep their meaning. Call it before the first count, or there is nothing to enumerate.
   PIFUpdateDeviceList plays this part for devices. */
typedef GC_ERROR(GC_CALLTYPE *PTLUpdateInterfaceList)(TL_HANDLE hSystem, bool8_t *pbChanged, uint64_t iTimeout);
typedef GC_ERROR(GC_CALLTYPE *PIFClose)(IF_HANDLE hIface);
typedef GC_ERROR(GC_CALLTYPE *PIFGetInfo)(IF_HANDLE hIface, INTERFACE_INFO_CMD iInfoCmd, INFO_DATATYPE *piType,
                                          void *pBuffer, size_t *piSize);
typedef GC_ERROR(GC_CALLTYPE *PIFGetNumDevices)(IF_HANDLE hIface, uint32_t *piNumDevices);
typedef GC_ERROR(GC_CALLTYPE *PIFGetDeviceID)(IF_HANDLE hIface, uint32_t iIndex, char *sIDeviceID, size_t *piSize);
typedef GC_ERROR(GC_CALLTYPE *PIFUpdateDeviceList)(IF_HANDLE hIface, bool8_t *pbChanged, uint64_t iTimeout);
typedef GC_ERROR(GC_CALLTYPE *PIFGetDeviceInfo)(IF_HANDLE hIface, const char *sDeviceID, DEVICE_INFO_CMD iInfoCmd,
                                                INFO_DATATYPE *piType, void *pBuffer, size_t *piSize);
typedef GC_ERROR(GC_CALLTYPE *PIFOpenDevice)(IF_HANDLE hIface, const char *sDeviceID,
                                             DEVICE_ACCESS_FLAGS iOpenFlags, DEV_HANDLE *phDevice);
typedef GC_ERROR(GC_CALLTYPE *PIFGetParentTL)(IF_HANDLE hIface, TL_HANDLE *phSystem);
/* Yields the port of the remote device, that is the camera's registers. The DEV_HANDLE itself used
   as a port reaches the producer's local device module instead, so mixing them up addresses other
   registers. */
typedef GC_ERROR(GC_CALLTYPE *PDevGetPort)(DEV_HANDLE hDevice, PORT_HANDLE *phRemoteDevice);
typedef GC_ERROR(GC_CALLTYPE *PDevGetNumDataStreams)(DEV_HANDLE hDevice, uint32_t *piNumDataStreams);
typedef GC_ERROR(GC_CALLTYPE *PDevGetDataStreamID)(DEV_HANDLE hDevice, uint32_t iIndex, char *sDataStreamID,
                                                   size_t *piSize);
typedef GC_ERROR(GC_CALLTYPE *PDevOpenDataStream)(DEV_HANDLE hDevice, const char *sDataStreamID,
                                                  DS_HANDLE *phDataStream);
typedef GC_ERROR(GC_CALLTYPE *PDevGetInfo)(DEV_HANDLE hDevice, DEVICE_INFO_CMD iInfoCmd, INFO_DATATYPE *piType,
                                           void *pBuffer, size_t *piSize);
typedef GC_ERROR(GC_CALLTYPE *PDevClose)(DEV_HANDLE hDevice);
typedef GC_ERROR(GC_CALLTYPE *PDevGetParentIF)(DEV_HANDLE hDevice, IF_HANDLE *phIface);
/* The caller provides the memory and must keep it until the buffer is revoked. pPrivate comes back
   unchanged as pUserPointer in the new-buffer event. Announcing does not queue: the buffer is
   filled only after PDSQueueBuffer. */
typedef GC_ERROR(GC_CALLTYPE *PDSAnnounceBuffer)(DS_HANDLE hDataStream, void *pBuffer, size_t iSize,
                                                 void *pPrivate, BUFFER_HANDLE *phBuffer);
/* Here the producer provides the memory, so the caller must not free it; its address is available
   through BUFFER_INFO_BASE. */
typedef GC_ERROR(GC_CALLTYPE *PDSAllocAndAnnounceBuffer)(DS_HANDLE hDataStream, size_t iSize, void *pPrivate,
                                                         BUFFER_HANDLE *phBuffer);
typedef GC_ERROR(GC_CALLTYPE *PDSFlushQueue)(DS_HANDLE hDataStream, ACQ_QUEUE_TYPE iOperation);
/* iNumToAcquire is a number of buffers, after which the acquisition ends by itself; GENTL_INFINITE
   keeps it running until PDSStopAcquisition. */
typedef GC_ERROR(GC_CALLTYPE *PDSStartAcquisition)(DS_HANDLE hDataStream, ACQ_START_FLAGS iStartFlags,
                                                   uint64_t iNumToAcquire);
typedef GC_ERROR(GC_CALLTYPE *PDSStopAcquisition)(DS_HANDLE hDataStream, ACQ_STOP_FLAGS iStopFlags);
typedef GC_ERROR(GC_CALLTYPE *PDSGetInfo)(DS_HANDLE hDataStream, STREAM_INFO_CMD iInfoCmd, INFO_DATATYPE *piType,
                                          void *pBuffer, size_t *piSize);
typedef GC_ERROR(GC_CALLTYPE *PDSGetBufferID)(DS_HANDLE hDataStream, uint32_t iIndex, BUFFER_HANDLE *phBuffer);
typedef GC_ERROR(GC_CALLTYPE *PDSClose)(DS_HANDLE hDataStream);
/* Hands back the memory address and the private pointer from the announcement, so the caller can
   release both without a table of its own. The buffer handle is invalid afterwards. */
typedef GC_ERROR(GC_CALLTYPE *PDSRevokeBuffer)(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer, void **ppBuffer,
                                               void **ppPrivate);
typedef GC_ERROR(GC_CALLTYPE *PDSQueueBuffer)(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer);
typedef GC_ERROR(GC_CALLTYPE *PDSGetBufferInfo)(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer,
                                                BUFFER_INFO_CMD iInfoCmd, INFO_DATATYPE *piType, void *pBuffer,
                                                size_t *piSize);
/* piNumChunks counts entries of SINGLE_CHUNK_DATA, not bytes, both on entry and on return. */
typedef GC_ERROR(GC_CALLTYPE *PDSGetBufferChunkData)(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer,
                                                     SINGLE_CHUNK_DATA *pChunkData, size_t *piNumChunks);
typedef GC_ERROR(GC_CALLTYPE *PDSGetParentDev)(DS_HANDLE hDataStream, DEV_HANDLE *phDevice);
typedef GC_ERROR(GC_CALLTYPE *PDSGetNumBufferParts)(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer,
                                                    uint32_t *piNumParts);
typedef GC_ERROR(GC_CALLTYPE *PDSGetBufferPartInfo)(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer,
                                                    uint32_t iPartIndex, BUFFER_PART_INFO_CMD iInfoCmd,
                                                    INFO_DATATYPE *piType, void *pBuffer, size_t *piSize);

/* ---- Function-pointer types: producer extensions ---- */
typedef GC_ERROR(GC_CALLTYPE *PGCInitLibEx)(uint32_t iLevel);
/* Takes no event source, unlike PGCRegisterEvent, and is paired with PEventDelete instead of
   PGCUnregisterEvent. */
typedef GC_ERROR(GC_CALLTYPE *PEventCreate)(EVENT_TYPE iEventID, EVENT_HANDLE *phEvent);
typedef GC_ERROR(GC_CALLTYPE *PEventDelete)(EVENT_HANDLE hEvent);
typedef GC_ERROR(GC_CALLTYPE *PEventSetData)(EVENT_HANDLE hEvent, const void *pData, size_t iSize);
typedef GC_ERROR(GC_CALLTYPE *PEventGetDataStacked)(EVENT_HANDLE hEvent, EVENT_DATA_STACKED *pEntries,
                                                    size_t *piNumEntries, uint64_t iTimeout);
/* Has no data parameters, so it can report only the outcome of the wait; the data is fetched with
   a separate call. */
typedef GC_ERROR(GC_CALLTYPE *PEventWait)(EVENT_HANDLE hEvent, uint64_t iTimeout);
typedef GC_ERROR(GC_CALLTYPE *PUnionCreate)(UNION_HANDLE *phUnion);
typedef GC_ERROR(GC_CALLTYPE *PUnionDelete)(UNION_HANDLE hUnion);
typedef GC_ERROR(GC_CALLTYPE *PUnionLinkup)(UNION_HANDLE hUnion, EVENT_HANDLE hEvent);
typedef GC_ERROR(GC_CALLTYPE *PUnionUnlink)(UNION_HANDLE hUnion, EVENT_HANDLE hEvent);
/* One wait covers the events linked to the union, and phSignalled names the one concerned, so a
   single thread can serve several sources. */
typedef GC_ERROR(GC_CALLTYPE *PUnionWait)(UNION_HANDLE hUnion, EVENT_HANDLE *phSignalled, uint64_t iTimeout);
typedef GC_ERROR(GC_CALLTYPE *PUnionKill)(UNION_HANDLE hUnion);
/* phFrom tells which event the data came from. Keep it with the data, because PUnionGetDataInfo
   needs it as hFrom to interpret the bytes. */
typedef GC_ERROR(GC_CALLTYPE *PUnionGetData)(UNION_HANDLE hUnion, EVENT_HANDLE *phFrom, void *pBuffer,
                                             size_t *piSize, uint64_t iTimeout);
/* Entries of one call may come from different events, so each carries its source in hEvent. */
typedef GC_ERROR(GC_CALLTYPE *PUnionGetDataStacked)(UNION_HANDLE hUnion, EVENT_DATA_STACKED *pEntries,
                                                    size_t *piNumEntries, uint64_t iTimeout);
typedef GC_ERROR(GC_CALLTYPE *PUnionGetDataInfo)(UNION_HANDLE hUnion, EVENT_HANDLE hFrom, const void *pInBuffer,
                                                 size_t iInSize, EVENT_DATA_INFO_CMD iInfoCmd,
                                                 INFO_DATATYPE *piType, void *pOutBuffer, size_t *piOutSize);
typedef GC_ERROR(GC_CALLTYPE *PUnionFlush)(UNION_HANDLE hUnion);
/* Same parameters as PDSAnnounceBuffer, with queueing included. The memory may be written to as
   soon as the call is made, so it must be ready beforehand. */
typedef GC_ERROR(GC_CALLTYPE *PDSAnnounceAndQueueBuffer)(DS_HANDLE hDataStream, void *pBuffer, size_t iSize,
                                                         void *pPrivate, BUFFER_HANDLE *phBuffer);
/* pRecord has no size parameter: it must point to at least KELTRA_BUFFER_INFO_RECORD_SIZE bytes.
   As the buffer is revoked by the same call, whatever is still wanted, such as the user pointer,
   has to be taken from the record and not asked for by handle afterwards. */
typedef GC_ERROR(GC_CALLTYPE *PDSGetBufferInfoAndRevoke)(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer,
                                                         void *pRecord);

#ifdef __cplusplus
}
#endif

#endif /* KELTRA_GENTL_H */
