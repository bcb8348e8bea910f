// The raw access exports: a camera's memory read and written as a block of
// bytes or as a batch of 32-bit registers, through the camera's remote
// device port. Modules other than cameras answer -6.
#include <cstdint>

#include "CallFrame.h"
#include "CallLog.h"
#include "KeltraC.h"
#include "ktr/ProductStatus.h"
#include "ktr/actors/pProxy.h"

namespace ktr {
namespace {

// A handle that names no module answers -5.
const llk::Status kUnresolved = FromSigned(KtrStatusNotCamera);

// Shared body of both memory exports; write picks the module call and exportName only labels the
// log. The log opens before the arguments are checked, so a refused call is logged too.
KtrStatus Memory(const char* exportName, bool write, KtrHandle handle, uint64_t address,
                 uint32_t bufferSize, void* dataBuffer, uint32_t* pSizeComplete) {
  cCallLogLines log(exportName);
  LogInputs(log, {{"handle", LogValue::Handle(handle)},
                  {"address", LogValue::UInt64(address)},
                  {"bufferSize", LogValue::UInt32(bufferSize)},
                  {"dataBuffer", LogValue::Pointer(dataBuffer)},
                  {"pSizeComplete", LogValue::Pointer(pSizeComplete)}});
  KtrStatus status;
  // Checked before the handle is resolved, so a null pointer together with a bad handle answers
  // KtrStatusNullPointer. A bufferSize of 0 is not refused here but passed on to the module.
  if (!dataBuffer || !pSizeComplete) {
    status = KtrStatusNullPointer;
  } else {
    status = OnModule(handle, kUnresolved, [&](pProxy& module) {
      // In and out value: the requested byte count goes in, and the module call may replace it.
      // The local copy keeps the caller's variable untouched until the result is known.
      uint32_t size = bufferSize;
      const llk::Status result = write ? module.MemoryWrite(address, dataBuffer, &size)
                                       : module.MemoryRead(address, dataBuffer, &size);
      // Written on success only. A smaller size is not turned into an error here: if 64 bytes are
      // asked for and size comes back as 16 with kOk, the caller gets 16 and must compare it
      // itself.
      if (result == llk::kOk) *pSizeComplete = size;
      return result;
    });
  }
  return Done(log, status, {{"pSizeComplete", LogValue::UInt32Ptr(pSizeComplete)}});
}

// Shared body of both register exports. Unlike Memory, it reports a batch that ends early as a
// status of its own. countName is the export's own name for pNumComplete, used for the log lines
// at entry and exit.
KtrStatus Registers(const char* exportName, const char* countName, bool write, KtrHandle handle,
                    uint32_t count, const uint64_t* pAddressArray, uint64_t* pDataArray,
                    uint32_t* pNumComplete) {
  cCallLogLines log(exportName);
  LogInputs(log, {{"handle", LogValue::Handle(handle)},
                  {write ? "writeCount" : "readCount", LogValue::UInt32(count)},
                  {"pAddressArray", LogValue::Pointer(pAddressArray)},
                  {"pDataArray", LogValue::Pointer(pDataArray)},
                  {countName, LogValue::Pointer(pNumComplete)}});
  KtrStatus status;
  if (!pAddressArray || !pDataArray || !pNumComplete) {
    status = KtrStatusNullPointer;
  } else {
    status = OnModule(handle, kUnresolved, [&](pProxy& module) {
      // Starts as the full batch size and is compared with count after the call, so count itself
      // must stay unchanged.
      uint32_t done = count;
      llk::Status result = write ? module.RegistersWrite(pAddressArray, pDataArray, &done)
                                 : module.RegistersRead(pAddressArray, pDataArray, &done);
      if (result == llk::kOk) {
        *pNumComplete = done;
        // The count is stored first, so the caller also learns how far an incomplete batch got:
        // with count 8 and done 5, *pNumComplete is 5 and the result is KtrStatusIncomplete.
        if (done != count) result = FromSigned(KtrStatusIncomplete);
      }
      return result;
    });
  }
  return Done(log, status, {{countName, LogValue::UInt32Ptr(pNumComplete)}});
}

}  // namespace
}  // namespace ktr

using namespace ktr;

KTR_API KtrStatus KTR_CALL KtrMemoryRead(KtrHandle handle, uint64_t address, uint32_t bufferSize,
                                         void* dataBuffer, uint32_t* pSizeComplete) try {
  return Memory("KtrMemoryRead", false, handle, address, bufferSize, dataBuffer, pSizeComplete);
} catch (...) {
  // No C++ exception may leave through the C interface, so whatever is thrown becomes a status
  // here.
  return ::ktr::CaughtAnswer(__func__);
}

KTR_API KtrStatus KTR_CALL KtrMemoryWrite(KtrHandle handle, uint64_t address, uint32_t bufferSize,
                                          const void* dataBuffer, uint32_t* pSizeComplete) try {
  // Only read for the write.
  return Memory("KtrMemoryWrite", true, handle, address, bufferSize, const_cast<void*>(dataBuffer),
                pSizeComplete);
} catch (...) {
  return ::ktr::CaughtAnswer(__func__);
}

KTR_API KtrStatus KTR_CALL KtrRegistersRead(KtrHandle handle, uint32_t readCount,
                                            const uint64_t* pAddressArray, uint64_t* pDataArray,
                                            uint32_t* pNumCompleteReads) try {
  // The name string must match this export's count parameter, since the log shows it as given.
  return Registers("KtrRegistersRead", "pNumCompleteReads", false, handle, readCount,
                   pAddressArray, pDataArray, pNumCompleteReads);
} catch (...) {
  return ::ktr::CaughtAnswer(__func__);
}

KTR_API KtrStatus KTR_CALL KtrRegistersWrite(KtrHandle handle, uint32_t writeCount,
                                             const uint64_t* pAddressArray,
                                             const uint64_t* pDataArray,
                                             uint32_t* pNumCompleteWrites) try {
  // Only read for the write.
  return Registers("KtrRegistersWrite", "pNumCompleteWrites", true, handle, writeCount,
                   pAddressArray, const_cast<uint64_t*>(pDataArray), pNumCompleteWrites);
} catch (...) {
  return ::ktr::CaughtAnswer(__func__);
}
