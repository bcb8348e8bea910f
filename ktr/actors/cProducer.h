// One loaded GenTL producer (".cti" library): its module, its initialisation,
// its system handle and the function table bound by name.
//
// Create loads and binds; destruction closes what this object opened itself
// and unloads the library. Callers use the table directly (Fn()); functions
// that may be missing are null then. A producer is immutable after Create and
// may be used from any thread; the producer itself must accept that.
#pragma once
#include <string>
#include <cstdint>

#include "gentl/GenTL.h"
#include "llk/core/pObject.h"
#include "llk/platform/Library.h"

namespace ktr {

// The standard functions, in binding order. Every one is required but the
// last, DSGetBufferChunkData.
// clang-format off
#define KTR_GENTL_STANDARD_FUNCTIONS(X) \
  X(GCGetInfo) X(GCGetLastError) X(TLUpdateInterfaceList) X(TLGetNumInterfaces) X(TLGetInterfaceID) \
  X(TLGetInterfaceInfo) X(TLOpenInterface) X(GCRegisterEvent) X(GCUnregisterEvent) X(EventGetData) \
  X(EventGetDataInfo) X(EventFlush) X(EventKill) X(EventGetInfo) X(GCReadPort) X(GCWritePort) \
  X(GCReadPortStacked) X(GCWritePortStacked) X(GCGetPortInfo) X(GCGetPortURL) X(GCGetNumPortURLs) \
  X(GCGetPortURLInfo) X(IFClose) X(IFGetInfo) X(IFUpdateDeviceList) X(IFGetNumDevices) X(IFGetDeviceID) \
  X(IFGetDeviceInfo) X(IFOpenDevice) X(DevClose) X(DevGetPort) X(DevGetInfo) X(DevGetNumDataStreams) \
  X(DevGetDataStreamID) X(DevOpenDataStream) X(DSClose) X(DSGetInfo) X(DSAnnounceBuffer) \
  X(DSAllocAndAnnounceBuffer) X(DSRevokeBuffer) X(DSGetBufferInfo) X(DSQueueBuffer) X(DSFlushQueue) \
  X(DSStartAcquisition) X(DSStopAcquisition) X(DSGetBufferChunkData)

// Our producer extensions, all optional.
#define KTR_GENTL_EXTENSION_FUNCTIONS(X) \
  X(EventCreate) X(EventDelete) X(EventSetData) X(EventGetDataStacked) X(UnionCreate) X(UnionDelete) \
  X(UnionLinkup) X(UnionUnlink) X(UnionGetData) X(UnionGetDataStacked) X(UnionGetDataInfo) X(UnionFlush) \
  X(UnionKill) X(EventWait) X(UnionWait) X(DSAnnounceAndQueueBuffer) X(DSGetBufferInfoAndRevoke)

// GenTL 1.4 parents and 1.5 parts: each group is used only when complete.
#define KTR_GENTL_PARENT_FUNCTIONS(X) X(IFGetParentTL) X(DevGetParentIF) X(DSGetParentDev)
#define KTR_GENTL_PART_FUNCTIONS(X) X(DSGetNumBufferParts) X(DSGetBufferPartInfo)
// clang-format on

// The bound functions. Members carry the GenTL names, so a call reads
// producer->Fn().GCReadPort(...).
struct cGenTLFunctions {
#define KTR_GENTL_MEMBER(name) P##name name = nullptr;
  KTR_GENTL_STANDARD_FUNCTIONS(KTR_GENTL_MEMBER)
  KTR_GENTL_EXTENSION_FUNCTIONS(KTR_GENTL_MEMBER)
  KTR_GENTL_PARENT_FUNCTIONS(KTR_GENTL_MEMBER)
  KTR_GENTL_PART_FUNCTIONS(KTR_GENTL_MEMBER)
#undef KTR_GENTL_MEMBER
};

class cProducer final : public llk::pObject {
 public:
  static constexpr uint32_t kKind = 0x20000001;
  static constexpr uint32_t kStandardCount = 46;
  static constexpr uint32_t kExtensionCount = 17;

  // Loads, initialises (GCInitLibEx(1), else GCInitLib), opens the system and
  // binds the table. Autoreleased, or null with *status (when given) set:
  // 7 when the file does not load, has no initialiser or no TLOpen, or TLOpen
  // fails or gives no handle; the initialiser's own GenTL code when it fails;
  // 5 when a required function is missing; 2 when memory runs out. On a
  // failure *reason (when given) receives a short text for users ("cannot
  // be loaded: ...", "lacks TLOpen", "GCInitLib failed (-1001)", ...).
  static cProducer* Create(const char* path, llk::Status* status = nullptr,
                           std::string* reason = nullptr);

  cProducer() = default;
  ~cProducer() override;
  llk::Status Init() override { return llk::kNotSupported; }
  llk::Status Init(const char* path) { return Init(path, nullptr); }
  llk::Status Init(const char* path, std::string* reason);
  uint32_t KindCode() const override { return kKind; }
  const char* ClassName() const override { return "cProducer"; }

  const cGenTLFunctions& Fn() const { return fn_; }
  TL_HANDLE SystemHandle() const { return system_; }
  bool HasInitLibEx() const { return initLibEx_; }
  bool ParentsAvailable() const { return parentsAvailable_; }
  bool PartsAvailable() const { return partsAvailable_; }
  uint32_t VersionMajor() const { return 1; }
  uint32_t VersionMinor() const { return versionMinor_; }

  // The 176-byte information record of a filled buffer, then the buffer
  // revoked. With DSGetBufferInfoAndRevoke in one call; otherwise info 1001
  // (assembled from the standard infos when the producer cannot give it) and
  // DSRevokeBuffer, which is called in every case so that the caller's memory
  // never stays announced. True when the record was filled and the buffer
  // revoked.
  bool GetBufferInfoAndRevoke(DS_HANDLE stream, BUFFER_HANDLE buffer,
                              KELTRA_BUFFER_RECORD* info) const;
  // Info 1001 into the record; when the producer cannot give it, the record
  // assembled from the standard buffer infos. False only for an assembled
  // record without any valid field (its status is then -4).
  bool ReadBufferInfo(DS_HANDLE stream, BUFFER_HANDLE buffer, KELTRA_BUFFER_RECORD* info) const;
  // The record from the standard buffer infos: status from "incomplete"
  // (-1) and "image present" (-4 when absent or unknown), each further
  // field with its valid bit when the producer answers it.
  void AssembleBufferInfo(DS_HANDLE stream, BUFFER_HANDLE buffer,
                          KELTRA_BUFFER_RECORD* info) const;

 private:
  // 5 with the first missing required function's name in *missing.
  llk::Status Bind(const char** missing);
  void Unload();

  llk::platform::LibraryHandle module_ = nullptr;
  cGenTLFunctions fn_;
  TL_HANDLE system_ = nullptr;
  bool initLibEx_ = false;
  // What this object did itself, and so must undo: a producer that another
  // consumer in the process initialised refuses our initialisation and must
  // not be closed under that consumer.
  bool initialised_ = false;
  bool parentsAvailable_ = false;
  bool partsAvailable_ = false;
  uint32_t versionMinor_ = 3;
};

}  // namespace ktr
