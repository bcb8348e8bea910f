/*
 * Serves a small register space in which addresses, the configuration mode and event records
 * appear as plain host-order values. Read and Write pass through the region table, which Init
 * creates with this object as its handler; ReadRange and WriteRange then answer for one region,
 * chosen by its base. The address and mode regions hold no copy here: each access becomes a
 * transfer on the camera's port. Stamps, frame numbers and event slots come from memory that the
 * Set methods fill. RegionsReading and MappedRegion tell a raw writer which regions show camera
 * memory it has just changed.
 */
#include "ktr/devices/cCameraRegisters.h"

#include <algorithm>
#include <cstring>

#include "KeltraC.h"
#include "ktr/ProductStatus.h"
#include "ktr/devices/pPort.h"
#include "llk/system/ByteOrder.h"

namespace ktr {

namespace {

// Region bases, ascending.
enum : uint64_t {
  kCurrentIp = 0x00,
  kCurrentMask = 0x04,
  kCurrentGateway = 0x08,
  kPersistentIp = 0x0C,
  kPersistentMask = 0x10,
  kPersistentGateway = 0x14,
  kConfigurationMode = 0x18,
  kApply = 0x1C,
  kOverflowStamp = 0x20,
  kOverflowFrame = 0x28,
  kErrorStamp = 0x2C,
  kErrorFrame = 0x34,
  kEventSlotArea = 0x38,
  kEventsLost = 0x238,
};

// Sizes must match the enum's bases: a region ends at or before the next base, as the 8-byte stamp
// at 0x20 ends where the frame number at 0x28 begins.
constexpr llk::cRegistery::Range kRegions[cCameraRegisters::kRegionCount] = {
    {kCurrentIp, 4},      {kCurrentMask, 4},      {kCurrentGateway, 4}, {kPersistentIp, 4},
    {kPersistentMask, 4}, {kPersistentGateway, 4}, {kConfigurationMode, 4}, {kApply, 4},
    {kOverflowStamp, 8},  {kOverflowFrame, 4},    {kErrorStamp, 8},     {kErrorFrame, 4},
    {kEventSlotArea, cCameraRegisters::kEventSlots * cCameraRegisters::kEventSlotSize},
    {kEventsLost, 8},
};

// Configuration-mode values and the camera's configuration bits (network
// order value): bit 0 persistent address, bit 1 DHCP, bit 2 link-local.
constexpr uint32_t kModeLinkLocal = 4;
constexpr uint32_t kModePersistent = 5;
constexpr uint32_t kModeDhcp = 6;
constexpr uint32_t kConfigurationBits = 0x7;
constexpr uint32_t kApplyValue = 2;

constexpr llk::Status kRefusedWrite = FromSigned(KtrStatusAccessDenied);
constexpr llk::Status kTooShort = FromSigned(KtrStatusTruncated);
constexpr llk::Status kTooShortWrite = FromSigned(KtrStatusNullPointer);

// The camera register behind an address region, or 0.
uint64_t CameraRegisterOf(uint64_t base) {
  switch (base) {
    case kCurrentIp: return cCameraRegisters::kCameraCurrentIp;
    case kCurrentMask: return cCameraRegisters::kCameraCurrentMask;
    case kCurrentGateway: return cCameraRegisters::kCameraCurrentGateway;
    case kPersistentIp: return cCameraRegisters::kCameraPersistentIp;
    case kPersistentMask: return cCameraRegisters::kCameraPersistentMask;
    case kPersistentGateway: return cCameraRegisters::kCameraPersistentGateway;
    default: return 0;
  }
}

// The regions read from a camera register, and that register.
constexpr struct {
  // A position in this table is the number that RegionsReading marks and MappedRegion takes, so
  // both must use the same order.
  uint64_t base;
  uint64_t camera;
} kMapped[cCameraRegisters::kMappedRegions] = {
    {kCurrentIp, cCameraRegisters::kCameraCurrentIp},
    {kCurrentMask, cCameraRegisters::kCameraCurrentMask},
    {kCurrentGateway, cCameraRegisters::kCameraCurrentGateway},
    {kPersistentIp, cCameraRegisters::kCameraPersistentIp},
    {kPersistentMask, cCameraRegisters::kCameraPersistentMask},
    {kPersistentGateway, cCameraRegisters::kCameraPersistentGateway},
    {kConfigurationMode, cCameraRegisters::kCameraConfiguration},
};

// Up to length bytes of the value's bytes from offset.
void CopyFrom(const void* value, uint64_t size, uint64_t offset, void* buffer, uint64_t length) {
  // Past the end nothing is copied and the buffer stays as it was; the test also keeps size -
  // offset from wrapping. With size 8, offset 6 and length 4, two bytes are copied.
  if (offset >= size) return;
  std::memcpy(buffer, static_cast<const uint8_t*>(value) + offset, std::min(length, size - offset));
}

}  // namespace

// Marks are only set, never cleared, so a caller can gather several blocks in one array that it
// zeroed first.
void cCameraRegisters::RegionsReading(uint64_t address, uint64_t length,
                                      bool (&shown)[kMappedRegions]) {
  // Without this an empty block lying inside a register would still pass the second test below.
  if (length == 0) return;
  for (uint32_t i = 0; i < kMappedRegions; ++i) {
    // [camera, camera + 4) and [address, address + length) share a byte.
    const uint64_t camera = kMapped[i].camera;
    // Unsigned wrap-around makes each test cover one side. A 4-byte block starting 2 below the
    // register gives 2 < 4 in the first; one starting 2 above wraps to a huge number there, but
    // gives 2 < 4 in the second.
    if (camera - address < length || address - camera < 4) shown[i] = true;
  }
}

uint64_t cCameraRegisters::MappedRegion(uint32_t number) {
  // Zero is also the base of the first region, so the result cannot reveal a number out of range.
  return number < kMappedRegions ? kMapped[number].base : 0;
}

cCameraRegisters* cCameraRegisters::Create() { return llk::CreateAutoreleased<cCameraRegisters>(); }

// Has to succeed before Read or Write, which use space_ unchecked.
llk::Status cCameraRegisters::Init() {
  space_ = llk::cRegistery::Create(kRegions, kRegionCount, this);
  return space_ ? llk::kOk : llk::kNoMemory;
}

llk::Status cCameraRegisters::Read(uint64_t address, void* buffer, uint64_t* length) {
  return space_->Read(address, buffer, length);
}

llk::Status cCameraRegisters::Write(uint64_t address, const void* buffer, uint64_t* length) {
  return space_->Write(address, buffer, length);
}

void cCameraRegisters::SetOverflow(uint64_t timestamp, uint64_t frameId) {
  overflow_[0] = timestamp;
  overflow_[1] = frameId;
}

void cCameraRegisters::SetError(uint64_t timestamp, uint64_t frameId) {
  error_[0] = timestamp;
  error_[1] = frameId;
}

void cCameraRegisters::SetEvent(uint32_t slot, uint64_t timestamp, uint64_t frameId) {
  // A slot out of range is dropped silently, which keeps the write inside events_.
  if (slot >= kEventSlots) return;
  events_[slot][0] = timestamp;
  events_[slot][1] = frameId;
}

llk::Status cCameraRegisters::ReadCamera32(uint64_t address, uint32_t* value) {
  if (!camera_) return llk::kNoMapping;
  uint32_t raw = 0;
  uint64_t done = 0;
  const llk::Status status = camera_->Read(address, sizeof(raw), &raw, &done);
  if (status != llk::kOk) return status;
  // The camera holds its registers in network order. On failure the caller's value is left
  // untouched.
  llk::NetToHost32(&raw);
  *value = raw;
  return llk::kOk;
}

llk::Status cCameraRegisters::WriteCamera32(uint64_t address, uint32_t value) {
  if (!camera_) return llk::kNoMapping;
  llk::HostToNet32(&value);
  uint64_t done = 0;
  return camera_->Write(address, sizeof(value), &value, &done);
}

llk::Status cCameraRegisters::ReadRange(uint64_t base, uint64_t offset, void* buffer,
                                        uint64_t length) {
  switch (base) {
    case kCurrentIp:
    case kCurrentMask:
    case kCurrentGateway:
    case kPersistentIp:
    case kPersistentMask:
    case kPersistentGateway: {
      // These registers are handed out whole, so a shorter read is refused before the camera is
      // asked.
      if (length < 4) return kTooShort;
      uint32_t value = 0;
      const llk::Status status = ReadCamera32(CameraRegisterOf(base), &value);
      if (status == llk::kOk) std::memcpy(buffer, &value, 4);
      return status;
    }
    case kConfigurationMode: {
      if (length < 4) return kTooShort;
      uint32_t bits = 0;
      const llk::Status status = ReadCamera32(kCameraConfiguration, &bits);
      if (status != llk::kOk) return status;
      // The persistent bit wins over DHCP: bits 7 read as mode 5, bits 6 as mode 6, and with
      // neither bit set the mode is 4.
      const uint32_t mode = (bits & 1) ? kModePersistent : (bits & 2) ? kModeDhcp : kModeLinkLocal;
      std::memcpy(buffer, &mode, 4);
      return llk::kOk;
    }
    case kApply:
      std::memset(buffer, 0, length);
      return llk::kOk;
    case kOverflowStamp:
      CopyFrom(&overflow_[0], 8, offset, buffer, length);
      return llk::kOk;
    case kErrorStamp:
      CopyFrom(&error_[0], 8, offset, buffer, length);
      return llk::kOk;
    case kOverflowFrame:
    case kErrorFrame: {
      if (length < 4) return kTooShort;
      // Only the low 32 bits fit the region: frame id 0x100000005 reads as 5. The event slots keep
      // all 64.
      const uint32_t frame = static_cast<uint32_t>(base == kOverflowFrame ? overflow_[1] : error_[1]);
      std::memcpy(buffer, &frame, 4);
      return llk::kOk;
    }
    case kEventSlotArea:
      CopyFrom(events_, sizeof(events_), offset, buffer, length);
      return llk::kOk;
    case kEventsLost:
      CopyFrom(&eventsLost_, 8, offset, buffer, length);
      return llk::kOk;
    default:
      return llk::kNoMapping;
  }
}

llk::Status cCameraRegisters::WriteRange(uint64_t base, uint64_t, const void* buffer,
                                         uint64_t length) {
  switch (base) {
    case kPersistentIp:
    case kPersistentMask:
    case kPersistentGateway: {
      if (length < 4) return kTooShortWrite;
      uint32_t value = 0;
      std::memcpy(&value, buffer, 4);
      return WriteCamera32(CameraRegisterOf(base), value);
    }
    case kConfigurationMode: {
      if (length < 4) return kTooShort;
      uint32_t mode = 0;
      std::memcpy(&mode, buffer, 4);
      // Mode values double as bit patterns, each including link-local (4). Any value other than 4
      // or 6 is stored as persistent, 5.
      const uint32_t bits = (mode == kModeLinkLocal || mode == kModeDhcp) ? mode : kModePersistent;
      // Only the configuration bits are ours: the camera keeps the others.
      uint32_t current = 0;
      const llk::Status status = ReadCamera32(kCameraConfiguration, &current);
      if (status != llk::kOk) return status;
      // With 0x80000005 in the camera and mode 6 written, 0x80000006 goes back. If the read above
      // fails, nothing is written.
      return WriteCamera32(kCameraConfiguration, (current & ~kConfigurationBits) | bits);
    }
    case kApply:
      // The written data is ignored: any write here triggers the apply, and the region reads back
      // as zeros.
      return WriteCamera32(kCameraApply, kApplyValue);
    default:
      return kRefusedWrite;
  }
}

}  // namespace ktr
