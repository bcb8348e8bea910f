/*
 * Asks the producer for an event's maximum data size and fetches one event's data, growing the
 * buffer if it proves short.
 */
#include "ktr/actors/pListener.h"

#include <algorithm>

#include "ktr/actors/cProducer.h"
#include "llk/containers/cData.h"

namespace ktr {

bool pListener::MaximumEventSize(const cGenTLFunctions& fn, EVENT_HANDLE event, uint64_t* size) {
  uint64_t maximum = 0;
  size_t length = sizeof(maximum);
  INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
  if (fn.EventGetInfo(event, EVENT_SIZE_MAX, &type, &maximum, &length) != GC_ERR_SUCCESS ||
      length > sizeof(maximum)) {
    // *size stays untouched here, so a value the caller preset survives.
    return false;
  }
  *size = maximum;
  return true;
}

GC_ERROR pListener::ReadEvent(const cGenTLFunctions& fn, EVENT_HANDLE event, llk::cData* buffer,
                              uint64_t timeout, uint64_t* bufferSize) {
  size_t size = buffer->Size();
  GC_ERROR status = fn.EventGetData(event, buffer->Bytes(), &size, timeout);
  // A reported 200 grows a 96-byte buffer and lifts *bufferSize from 96 to 200; above the limit,
  // GC_ERR_BUFFER_TOO_SMALL is returned.
  if (status == GC_ERR_BUFFER_TOO_SMALL && size > buffer->Size() && size <= kMaximumBufferSize &&
      buffer->Resize(size) == llk::kOk) {
    *bufferSize = std::max<uint64_t>(*bufferSize, size);
    size = buffer->Size();
    status = fn.EventGetData(event, buffer->Bytes(), &size, 0);
  }
  // EventGetData has replaced the capacity in size with the bytes written.
  if (status == GC_ERR_SUCCESS) buffer->SetUsed(size);
  return status;
}

}  // namespace ktr
