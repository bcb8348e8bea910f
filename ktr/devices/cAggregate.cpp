/*
 * Wraps one loaded GenTL producer and answers which transport kinds it serves. CreateWithProducer
 * loads the producer, asks it for its version and type text, and either hands out an object with
 * its kind set or reports why there is none. The producer-wide kind then serves as the fallback
 * when a single interface is asked for its own. Kinds seen so far collect in an atomic bit mask.
 * Separately, device handles whose close failed wait in a list under a mutex until
 * CloseUnclosedDevices tries them again for the same interface and camera.
 */
#include "ktr/devices/cAggregate.h"

#include <cstring>
#include <new>

#include "gentl/GenTL.h"
#include "ktr/ProductStatus.h"
#include "ktr/actors/cGlobal.h"
#include "ktr/actors/cHelper.h"
#include "ktr/actors/ProducerReports.h"
#include "ktr/actors/cProducer.h"
#include "llk/system/Trace.h"

namespace ktr {

namespace {

constexpr size_t kTypeTextCapacity = 33;

// These two codes mean the producer does not know the question, so LearnTransportKind goes on with
// a substitute; another error ends it.
bool NotAnswered(GC_ERROR status) {
  return status == GC_ERR_NOT_IMPLEMENTED || status == GC_ERR_INVALID_PARAMETER;
}

// A short string info of the producer: 0 with the text, 8 when it is no
// string or too long, else the producer's code.
llk::Status ReadTypeText(cProducer* producer, TL_INFO_CMD info, char (&text)[kTypeTextCapacity]) {
  INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
  size_t size = 0;
  // The null buffer asks for type and size alone, so that a value that is no string or does not
  // fit is refused before its bytes are fetched.
  GC_ERROR status = producer->Fn().GCGetInfo(info, &type, nullptr, &size);
  if (status != GC_ERR_SUCCESS) return FromSigned(status);
  // A reported size of 32 still passes and 33 is refused, which leaves at least one byte of the
  // buffer spare.
  if (type != INFO_DATATYPE_STRING || size >= kTypeTextCapacity) return llk::kNotSupported;
  size = sizeof(text);
  status = producer->Fn().GCGetInfo(info, &type, text, &size);
  if (status != GC_ERR_SUCCESS) return FromSigned(status);
  // Whatever size the producer reports, the text ends inside the buffer.
  text[sizeof(text) - 1] = '\0';
  return llk::kOk;
}

}  // namespace

cAggregate* cAggregate::Create(cProducer* producer, cGlobal* global) {
  return llk::CreateAutoreleased<cAggregate>(producer, global);
}

cAggregate* cAggregate::CreateWithProducer(const char* path, cGlobal* global,
                                           llk::Status* status, cProducerReport* report) {
  llk::Status result = llk::kNoMemory;
  cAggregate* environment = nullptr;
  std::string reason = "out of memory";
  std::string typeText;
  uint32_t major = 0;
  uint32_t minor = 0;
  if (cProducer* producer = cProducer::Create(path, &result, &reason)) {
    // cProducer::Create had both variables to fill, so they are set again: a null from Create
    // below must read as lack of memory.
    result = llk::kNoMemory;
    reason = "out of memory";
    environment = Create(producer, global);
    if (environment) {
      uint32_t kind = kTransportUnknown;
      result = LearnTransportKind(producer, &kind, &typeText, &major, &minor);
      if (result == llk::kOk) {
        environment->transportKind_ = kind;
        // For a "Mixed" producer the kind is still unknown here and this call adds nothing to the
        // mask.
        environment->NoteInterfaceKind(kind);
        reason.clear();
      } else {
        llk::TraceError("cAggregate - the transport kind of '%s' is not known (%d)", path,
                        AsSigned(result));
        // The type query can give the same code, but major is 1 by then. Only a refused version
        // leaves it higher: major 2 gives "GenTL version 2 not supported".
        if (result == FromSigned(GC_ERR_NOT_IMPLEMENTED) && major > 1) {
          reason = "GenTL version " + std::to_string(major) + " not supported";
        } else if (result == llk::kNotSupported) {
          reason = "transport kind not known";
          if (!typeText.empty()) reason += " ('" + typeText + "')";
        } else {
          reason = "the type or version query failed (" + std::to_string(AsSigned(result)) + ")";
        }
        environment = nullptr;  // autoreleased: the pool lets go of it
      }
    }
  }
  if (status) *status = result;
  if (report) {
    report->loaded = environment != nullptr;
    report->status = environment ? 0 : AsSigned(result);
    report->reason = environment ? std::string() : reason;
    report->typeText = typeText;
    report->versionMajor = major;
    report->versionMinor = minor;
  }
  return environment;
}

// The transport kind is not learned here; CreateWithProducer stores it after this object exists.
// The global is required because the helper is built from its configuration.
llk::Status cAggregate::Init(cProducer* producer, cGlobal* global) {
  if (!global) return llk::kNoMemory;
  global_ = global;
  producer_ = producer;
  helper_ = cHelper::Create(producer, global->Configuration());
  return helper_ ? llk::kOk : llk::kNoMemory;
}

void cAggregate::KeepUnclosedDevice(IF_HANDLE interfaceHandle, const char* cameraId,
                                    DEV_HANDLE device) {
  if (!producer_ || !device || !cameraId) return;
  std::lock_guard<std::mutex> hold(unclosedLock_);
  try {
    // New entries go to the back, so the front is the oldest. Dropping it keeps the list bounded
    // when a producer goes on failing to close.
    if (unclosed_.size() >= kUnclosedLimit) {
      llk::Trace("cAggregate - forgets the unclosed device of '%s'",
                 unclosed_.front().cameraId.c_str());
      unclosed_.erase(unclosed_.begin());
    }
    unclosed_.push_back(cUnclosedDevice{interfaceHandle, cameraId, device});
  } catch (const std::bad_alloc&) {
    llk::TraceError("cAggregate - no memory to keep the unclosed device of '%s'", cameraId);
  }
}

// Matching handles leave the list under the lock, but are closed after it is released:
// KeepUnclosedDevice takes the same non-recursive mutex when a close fails again.
void cAggregate::CloseUnclosedDevices(IF_HANDLE interfaceHandle, const char* cameraId) {
  if (!producer_ || !cameraId) return;
  std::vector<DEV_HANDLE> devices;
  {
    std::lock_guard<std::mutex> hold(unclosedLock_);
    for (auto it = unclosed_.begin(); it != unclosed_.end();) {
      if (it->interfaceHandle != interfaceHandle || it->cameraId != cameraId) {
        ++it;
        continue;
      }
      try {
        devices.push_back(it->device);
      } catch (const std::bad_alloc&) {
        return;  // kept for the next open
      }
      it = unclosed_.erase(it);
    }
  }
  for (DEV_HANDLE device : devices) {
    const GC_ERROR status = producer_->Fn().DevClose(device);
    // An invalid handle is one the producer closed by itself meanwhile.
    if (status == GC_ERR_SUCCESS || status == GC_ERR_INVALID_HANDLE) continue;
    llk::Trace("cAggregate - the producer failed again to close a device of '%s' (%d)", cameraId,
               status);
    // The handle returns to the back of the list and counts as the newest entry.
    KeepUnclosedDevice(interfaceHandle, cameraId, device);
  }
}

// The bound of 32 keeps the shift inside the mask; kind 3, for example, tests bit value 8.
bool cAggregate::HostsTransportKind(uint32_t kind) const {
  return kind != kTransportUnknown && kind < 32 &&
         (hostedKinds_.load(std::memory_order_acquire) & (1u << kind)) != 0;
}

void cAggregate::NoteInterfaceKind(uint32_t kind) {
  if (kind == kTransportUnknown || kind >= 32) return;
  // An atomic OR, so that threads noting different kinds at once do not lose each other's bits.
  hostedKinds_.fetch_or(1u << kind, std::memory_order_acq_rel);
}

// The comparison is exact and case-sensitive. Unlike LearnTransportKind, it takes both USB names
// whatever the producer's version.
uint32_t cAggregate::InterfaceKindFromText(const char* text, uint32_t fallback) {
  if (!text) return fallback;
  static const struct {
    const char* text;
    uint32_t kind;
  } kNames[] = {{"GEV", kTransportGigEVision}, {"U3V", kTransportUSB3Vision},
                {"USB3", kTransportUSB3Vision}, {"IIDC", kTransportIIDC},
                {"CL", kTransportCameraLink},   {"CSI-2", kTransportCSI2}};
  for (const auto& name : kNames) {
    if (std::strcmp(text, name.text) == 0) return name.kind;
  }
  return fallback;
}

uint32_t cAggregate::InterfaceTransportKind(IF_HANDLE interfaceHandle) const {
  // For a "Mixed" producer this fallback is itself kTransportUnknown, so callers must be ready for
  // that answer.
  if (!producer_ || !interfaceHandle || !producer_->Fn().IFGetInfo) return transportKind_;
  char text[kTypeTextCapacity] = {};
  INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
  size_t size = sizeof(text);
  // A producer that cannot tell, or tells no string, is of one kind.
  if (producer_->Fn().IFGetInfo(interfaceHandle, INTERFACE_INFO_TLTYPE, &type, text, &size) !=
          GC_ERR_SUCCESS ||
      type != INFO_DATATYPE_STRING) {
    return transportKind_;
  }
  text[sizeof(text) - 1] = '\0';
  return InterfaceKindFromText(text, transportKind_);
}

// The version comes first because the expected USB name depends on it. A null output pointer is
// skipped, except for kind, which must be valid.
llk::Status cAggregate::LearnTransportKind(cProducer* producer, uint32_t* kind,
                                           std::string* typeText, uint32_t* versionMajor,
                                           uint32_t* versionMinor) {
  *kind = kTransportUnknown;
  const cGenTLFunctions& fn = producer->Fn();
  uint32_t minor = 0;
  uint32_t major = 0;
  INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
  // The size goes in as the buffer's capacity and may come back changed, hence it is set anew
  // before the next query.
  size_t size = sizeof(major);
  GC_ERROR status = fn.GCGetInfo(TL_INFO_GENTL_VER_MAJOR, &type, &major, &size);
  bool versioned = false;
  if (status == GC_ERR_SUCCESS) {
    // Stored before the check, so the caller can name the version that was refused.
    if (versionMajor) *versionMajor = major;
    if (major != 1) return FromSigned(GC_ERR_NOT_IMPLEMENTED);
    size = sizeof(minor);
    status = fn.GCGetInfo(TL_INFO_GENTL_VER_MINOR, &type, &minor, &size);
    if (status == GC_ERR_SUCCESS) {
      versioned = true;
    } else if (!NotAnswered(status)) {
      return FromSigned(status);
    }
  } else if (!NotAnswered(status)) {
    return FromSigned(status);
  }
  // A producer that does not tell its version has the one its functions
  // show (1.3, 1.4 or 1.5).
  if (!versioned) minor = producer->VersionMinor();
  if (versionMajor) *versionMajor = 1;
  if (versionMinor) *versionMinor = minor;

  char text[kTypeTextCapacity] = {};
  llk::Status read = ReadTypeText(producer, TL_INFO_TLTYPE, text);
  if (read != llk::kOk) return read;
  // Handed out before it is matched, so that an unrecognised text can still appear in the report.
  if (typeText) *typeText = text;
  // Below minor version 4 only "USB3" is recognised, from 4 on only "U3V": a 1.3 producer that
  // says "U3V" ends in kNotSupported.
  if (std::strcmp(text, "GEV") == 0) {
    *kind = kTransportGigEVision;
  } else if (std::strcmp(text, "IIDC") == 0) {
    *kind = kTransportIIDC;
  } else if (std::strcmp(text, "CL") == 0) {
    *kind = kTransportCameraLink;
  } else if (std::strcmp(text, "Custom") == 0) {
    char custom[kTypeTextCapacity] = {};
    read = ReadTypeText(producer, KELTRA_TL_INFO_CUSTOM_TYPE, custom);
    if (read == llk::kNotSupported) return llk::kOk;  // kind 0, but usable
    if (read != llk::kOk) return read;
    // Another custom text leaves the kind unknown yet succeeds, whereas an unrecognised main type
    // text fails.
    if (std::strcmp(custom, "CSI-2") == 0) *kind = kTransportCSI2;
  } else if (std::strcmp(text, "CSI-2") == 0) {
    *kind = kTransportCSI2;
  } else if (std::strcmp(text, minor < 4 ? "USB3" : "U3V") == 0) {
    *kind = kTransportUSB3Vision;
  } else if (std::strcmp(text, "Mixed") == 0) {
    // Its interfaces are of several kinds; each tells its own.
  } else {
    return llk::kNotSupported;
  }
  return llk::kOk;
}

}  // namespace ktr
