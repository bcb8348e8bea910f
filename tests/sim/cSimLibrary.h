// A simulated producer loaded with dlopen, with every GenTL and control
// function it exports bound by name (null when it does not export it).
#pragma once
#include <string>

#include "gentl/GenTL.h"
#include "sim/KeltraSim.h"

// Every GenTL function a producer may export, standard and extensions.
// clang-format off
#define KSIM_TEST_GENTL_FUNCTIONS(X) \
  X(GCInitLib) X(GCInitLibEx) X(GCCloseLib) X(GCGetInfo) X(GCGetLastError) X(GCReadPort) \
  X(GCWritePort) X(GCGetPortURL) X(GCGetPortInfo) X(GCGetNumPortURLs) X(GCGetPortURLInfo) X(GCReadPortStacked) \
  X(GCWritePortStacked) X(GCRegisterEvent) X(GCUnregisterEvent) X(EventGetData) X(EventGetDataInfo) X(EventGetInfo) \
  X(EventFlush) X(EventKill) X(TLOpen) X(TLClose) X(TLGetInfo) X(TLGetNumInterfaces) \
  X(TLGetInterfaceID) X(TLGetInterfaceInfo) X(TLOpenInterface) X(TLUpdateInterfaceList) X(IFClose) X(IFGetInfo) \
  X(IFGetNumDevices) X(IFGetDeviceID) X(IFUpdateDeviceList) X(IFGetDeviceInfo) X(IFOpenDevice) X(IFGetParentTL) \
  X(DevGetPort) X(DevGetNumDataStreams) X(DevGetDataStreamID) X(DevOpenDataStream) X(DevGetInfo) X(DevClose) \
  X(DevGetParentIF) X(DSAnnounceBuffer) X(DSAllocAndAnnounceBuffer) X(DSFlushQueue) X(DSStartAcquisition) X(DSStopAcquisition) \
  X(DSGetInfo) X(DSGetBufferID) X(DSClose) X(DSRevokeBuffer) X(DSQueueBuffer) X(DSGetBufferInfo) \
  X(DSGetBufferChunkData) X(DSGetParentDev) X(DSGetNumBufferParts) X(DSGetBufferPartInfo) X(EventCreate) X(EventDelete) \
  X(EventSetData) X(EventGetDataStacked) X(EventWait) X(UnionCreate) X(UnionDelete) X(UnionLinkup) \
  X(UnionUnlink) X(UnionWait) X(UnionKill) X(UnionGetData) X(UnionGetDataStacked) X(UnionGetDataInfo) \
  X(UnionFlush) X(DSAnnounceAndQueueBuffer) X(DSGetBufferInfoAndRevoke)
// clang-format on

// clang-format off
#define KSIM_TEST_CONTROL_FUNCTIONS(X) \
  X(KSimPlugCamera) X(KSimUnplugCamera) X(KSimAddCamera) X(KSimPlugInterface) \
  X(KSimUnplugInterface) X(KSimAddInterface) X(KSimFireCameraEvent) X(KSimFireRawCameraEvent) X(KSimFireFeatureInvalidate) \
  X(KSimFireDiscovery) X(KSimFailNextCalls) X(KSimSetReportedCount) X(KSimGetCallCount) X(KSimResetCallCounts) \
  X(KSimSetCameraTimeout) X(KSimSetCameraAccessStatus) X(KSimSetCameraFreeRunning) X(KSimInjectIncompleteFrames) \
  X(KSimGetPortRegister)
// clang-format on

class cSimLibrary {
public:
  // Loads the file (RTLD_LOCAL, so that several variants live side by side).
  explicit cSimLibrary(const std::string &path);
  ~cSimLibrary();
  cSimLibrary(const cSimLibrary &) = delete;
  cSimLibrary &operator=(const cSimLibrary &) = delete;

  // The default producer, loaded once for the whole test run and never unloaded.
  static cSimLibrary &Default();
  // Path of a file in the folder of the built producers.
  static std::string PathOf(const std::string &fileName);

  bool Loaded() const { return mModule != nullptr; }
  const std::string &Error() const { return mError; }
  const std::string &Path() const { return mPath; }
  void *Symbol(const char *name) const;

#define KSIM_TEST_MEMBER(name) P##name name = nullptr;
  KSIM_TEST_GENTL_FUNCTIONS(KSIM_TEST_MEMBER)
#undef KSIM_TEST_MEMBER
#define KSIM_TEST_MEMBER(name) decltype(&::name) name = nullptr;
  KSIM_TEST_CONTROL_FUNCTIONS(KSIM_TEST_MEMBER)
#undef KSIM_TEST_MEMBER

private:
  std::string mPath;
  std::string mError;
  void *mModule = nullptr;
};
