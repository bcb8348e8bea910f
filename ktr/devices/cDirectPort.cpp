/*
 * Carries register access and description loading for one GenTL handle to the producer's C
 * functions. Register accesses that reach the producer end in Latch, which remembers a time-out;
 * later accesses see the flag and return early. Stacked accesses also convert 32-bit registers
 * between host order and the port's order, which is asked for once and cached. ReadDescription
 * resolves the port's URL first, then reads the text through Read or hands a path to the file
 * reader.
 */
#include "ktr/devices/cDirectPort.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "ktr/ProductStatus.h"
#include "ktr/actors/cProducer.h"
#include "ktr/devices/DescriptionUrl.h"
#include "llk/system/ByteOrder.h"

namespace ktr {

namespace {
// Limits what ReadDescription allocates for a URL; a reported size of exactly 65536 bytes still
// passes.
constexpr size_t kMaxUrlSize = 64 * 1024;
// A write through a read-only port, answered as the producer would.
constexpr llk::Status kWriteDenied = FromSigned(GC_ERR_ACCESS_DENIED);
}  // namespace

cDirectPort* cDirectPort::Create(cProducer* producer, PORT_HANDLE portHandle, bool readOnly) {
  return llk::CreateAutoreleased<cDirectPort>(producer, portHandle, readOnly);
}

llk::Status cDirectPort::Init(cProducer* producer, PORT_HANDLE portHandle, bool readOnly) {
  if (!producer) return llk::kNoMemory;
  producer_ = producer;
  portHandle_ = portHandle;
  SetReadOnly(readOnly);
  return llk::kOk;
}

// Nothing resets the flag, so one time-out lasts as long as the port object. Relaxed order is
// enough because the flag guards no other data.
llk::Status cDirectPort::Latch(GC_ERROR status) {
  if (status == GC_ERR_TIMEOUT) timedOut_.store(true, std::memory_order_relaxed);
  return FromSigned(status);
}

llk::Status cDirectPort::Read(uint64_t address, uint64_t length, void* buffer, uint64_t* done) {
  if (TimedOut()) return kGenTLTimeout;
  size_t size = static_cast<size_t>(length);
  const GC_ERROR status = producer_->Fn().GCReadPort(portHandle_, address, buffer, &size);
  if (done) *done = size;
  return Latch(status);
}

llk::Status cDirectPort::Write(uint64_t address, uint64_t length, const void* buffer,
                               uint64_t* done) {
  if (done) *done = 0;
  // Tested before the time-out, so a read-only port gives the same answer whether or not the
  // device still responds.
  if (IsReadOnly()) return kWriteDenied;
  if (TimedOut()) return kGenTLTimeout;
  size_t size = static_cast<size_t>(length);
  const GC_ERROR status = producer_->Fn().GCWritePort(portHandle_, address, buffer, &size);
  if (done) *done = size;
  return Latch(status);
}

// A failed query is cached as network order too, so the producer is not asked again. Threads that
// both find 0 may both ask, which costs a second query and nothing more.
bool cDirectPort::SwapsRegisters() {
  uint8_t order = byteOrder_.load(std::memory_order_relaxed);
  if (order == 0) {
    // Unknown counts as network order, the GigE Vision convention.
    bool8_t little = 0;
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    size_t size = sizeof little;
    const bool known = producer_->Fn().GCGetPortInfo(portHandle_, PORT_INFO_LITTLE_ENDIAN, &type,
                                                    &little, &size) == GC_ERR_SUCCESS;
    order = known && little ? 2 : 1;
    byteOrder_.store(order, std::memory_order_relaxed);
  }
  return order == 1;
}

llk::Status cDirectPort::ReadStacked(const uint64_t* addresses, uint64_t* values, uint32_t count,
                                     uint32_t* completed) {
  return Stacked(false, addresses, values, count, completed);
}

llk::Status cDirectPort::WriteStacked(const uint64_t* addresses, const uint64_t* values,
                                      uint32_t count, uint32_t* completed) {
  // Writes only read the caller's slots.
  return Stacked(true, addresses, const_cast<uint64_t*>(values), count, completed);
}

llk::Status cDirectPort::Stacked(bool write, const uint64_t* addresses, uint64_t* values,
                                 uint32_t count, uint32_t* completed) {
  if (completed) *completed = 0;
  if (write && IsReadOnly()) return kWriteDenied;
  if (TimedOut()) return kGenTLTimeout;
  if (count == 0) return llk::kOk;
  if (!addresses || !values) return llk::kNoMemory;
  // The registers travel through a private copy: the caller's slots may be
  // shared or read-only and keep their upper halves.
  constexpr uint32_t kOnStack = 16;
  PORT_REGISTER_STACK_ENTRY localEntries[kOnStack];
  uint32_t localValues[kOnStack];
  PORT_REGISTER_STACK_ENTRY* list = localEntries;
  uint32_t* registers = localValues;
  void* block = nullptr;
  if (count > kOnStack) {
    // One block holds both arrays, so a single free releases them. The entries come first because
    // they hold 64-bit addresses and pointers and so get malloc's alignment; the 4-byte values
    // follow.
    block = std::malloc((sizeof *list + sizeof *registers) * count);
    if (!block) return llk::kNoMemory;
    list = static_cast<PORT_REGISTER_STACK_ENTRY*>(block);
    registers = reinterpret_cast<uint32_t*>(list + count);
  }
  const bool swap = SwapsRegisters();
  for (uint32_t i = 0; i < count; ++i) {
    registers[i] = 0;
    if (write) {
      // Takes the first 4 bytes of the slot as they lie in memory, which is the low half of the
      // number only on a little-endian machine.
      std::memcpy(&registers[i], &values[i], sizeof registers[i]);
      if (swap) llk::HostToNet32(&registers[i]);
    }
    list[i] = PORT_REGISTER_STACK_ENTRY{addresses[i], &registers[i], sizeof registers[i]};
  }
  size_t done = count;
  const GC_ERROR status = write ? producer_->Fn().GCWritePortStacked(portHandle_, list, &done)
                                : producer_->Fn().GCReadPortStacked(portHandle_, list, &done);
  // The producer sets done, and it bounds the copy loop below; a larger number would run past
  // registers and the caller's slots.
  if (done > count) done = count;
  if (!write) {
    // Runs after a failure as well: with count 8 and done 3, slots 0 to 2 are filled and the
    // others keep their content.
    for (size_t i = 0; i < done; ++i) {
      if (swap) llk::NetToHost32(&registers[i]);
      std::memcpy(&values[i], &registers[i], sizeof registers[i]);
    }
  }
  if (completed) *completed = static_cast<uint32_t>(done);
  std::free(block);
  return Latch(status);
}

llk::Status cDirectPort::ReadDescription(void* buffer, uint64_t* size, bool* zipped) {
  if (!size) return llk::kNoMemory;
  // Without a buffer the call only asks for the size, so the incoming *size is no capacity then.
  const uint64_t capacity = buffer ? *size : 0;
  *size = 0;
  size_t urlSize = 0;
  // The size comes from the producer: one that no URL can have is refused
  // before anything is allocated for it.
  if (producer_->Fn().GCGetPortURL(portHandle_, nullptr, &urlSize) != GC_ERR_SUCCESS ||
      urlSize > kMaxUrlSize) {
    return llk::kRejected;
  }
  char* url = static_cast<char*>(std::calloc(urlSize + 1, 1));
  if (!url) return llk::kNoMemory;
  size_t read = urlSize;
  cDescriptionLocation location;
  llk::Status status = llk::kOk;
  // A URL that cannot be read leaves the description empty: the location
  // stays at its default, a local one without a valid address.
  if (producer_->Fn().GCGetPortURL(portHandle_, url, &read) == GC_ERR_SUCCESS) {
    status = ParseDescriptionUrl(std::string_view(url, strnlen(url, urlSize)), &location);
  }
  std::free(url);
  if (status != llk::kOk) return status;
  if (zipped) *zipped = location.zipped;

  if (location.kind == cDescriptionLocation::kLocal) {
    if (!location.addressValid) return llk::kOk;
    if (!buffer) {
      *size = location.length + 1;  // room for the terminator
      return llk::kOk;
    }
    // A failing read is no error of this call: the description stays empty.
    const uint64_t wanted = location.length < capacity ? location.length : capacity;
    uint64_t got = 0;
    // Goes through Read, so a time-out here also latches the port for later accesses.
    if (Read(location.address, wanted, buffer, &got) == llk::kOk) {
      *size = got < wanted ? got : wanted;
      // Terminated only if there is room: a 100-byte text in a 101-byte buffer gets its zero at
      // index 100, in a 100-byte buffer it gets none.
      if (*size < capacity) static_cast<char*>(buffer)[*size] = '\0';
    }
    return llk::kOk;
  }

  *size = capacity;
  return ReadDescriptionFile(location.path, buffer, size);
}

}  // namespace ktr
