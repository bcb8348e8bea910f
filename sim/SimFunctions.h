// Names of the exported functions, for call counts and failure injection.
#pragma once
#include <cstdint>

// Each name becomes a kFn_ constant numbered by its place here: GCInitLib is 0, GCInitLibEx is 1.
// KSIM_RUN builds the same constant from its first argument, so an exported function that uses it
// must be listed or it won't compile. Names stay listed when a KSIM_NO_ macro drops the function
// itself, which keeps the numbers equal in all build variants.
#define KSIM_FUNCTIONS(X)                                                                                              \
  X(GCInitLib) X(GCInitLibEx) X(GCCloseLib) X(GCGetInfo) X(GCGetLastError) X(GCReadPort) X(GCWritePort)                 \
  X(GCGetPortURL) X(GCGetPortInfo) X(GCGetNumPortURLs) X(GCGetPortURLInfo) X(GCReadPortStacked)                       \
  X(GCWritePortStacked) X(GCRegisterEvent) X(GCUnregisterEvent) X(EventGetData) X(EventGetDataInfo) X(EventGetInfo)   \
  X(EventFlush) X(EventKill) X(TLOpen) X(TLClose) X(TLGetInfo) X(TLGetNumInterfaces) X(TLGetInterfaceID)              \
  X(TLGetInterfaceInfo) X(TLOpenInterface) X(TLUpdateInterfaceList) X(IFClose) X(IFGetInfo) X(IFGetNumDevices)        \
  X(IFGetDeviceID) X(IFUpdateDeviceList) X(IFGetDeviceInfo) X(IFOpenDevice) X(IFGetParentTL) X(DevGetPort)            \
  X(DevGetNumDataStreams) X(DevGetDataStreamID) X(DevOpenDataStream) X(DevGetInfo) X(DevClose) X(DevGetParentIF)      \
  X(DSAnnounceBuffer) X(DSAllocAndAnnounceBuffer) X(DSFlushQueue) X(DSStartAcquisition) X(DSStopAcquisition)          \
  X(DSGetInfo) X(DSGetBufferID) X(DSClose) X(DSRevokeBuffer) X(DSQueueBuffer) X(DSGetBufferInfo)                      \
  X(DSGetBufferChunkData) X(DSGetParentDev) X(DSGetNumBufferParts) X(DSGetBufferPartInfo) X(EventCreate)              \
  X(EventDelete) X(EventSetData) X(EventGetDataStacked) X(EventWait) X(UnionCreate) X(UnionDelete) X(UnionLinkup)     \
  X(UnionUnlink) X(UnionWait) X(UnionKill) X(UnionGetData) X(UnionGetDataStacked) X(UnionGetDataInfo) X(UnionFlush)   \
  X(DSAnnounceAndQueueBuffer) X(DSGetBufferInfoAndRevoke)

namespace sim {

enum eSimFunction : uint32_t {
#define KSIM_ENUM(name) kFn_##name,
  // Every expansion brings its own comma, so kFunctionCount can follow directly and equals the
  // number of names.
  KSIM_FUNCTIONS(KSIM_ENUM)
#undef KSIM_ENUM
      kFunctionCount
};

// SimGenTL.cpp passes this text to SetLastError when a call fails.
const char *FunctionName(uint32_t function);
// -1 when the name is unknown.
int FunctionIndex(const char *name);

} // namespace sim
