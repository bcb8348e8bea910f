// The camera's register space behind the port "CameraPort": registers that
// exist only in the library. Fourteen regions, each served on its own:
//
//   0x00 … 0x18  the IP configuration of a GigE Vision camera, mapped onto
//                the camera's bootstrap registers (current and persistent
//                address, mask and gateway; the configuration mode),
//   0x1C         the apply command of the IP configuration,
//   0x20 … 0x34  the time stamp and frame id of the last overflow and error
//                events,
//   0x38         32 slots of 16 bytes (time stamp, frame id) for the
//                camera's own events 40000 … 40031,
//   0x238        the events the camera's full event queue dropped.
//
// Values are in this machine's byte order; the bootstrap registers are
// converted from and to network order on the way. The event values are
// written by the camera actor as events arrive.
//
// No lock: the camera actor owns it and serves every access on its turn.
#pragma once
#include <cstdint>

#include "llk/core/Ref.h"
#include "llk/runtime/cRegistery.h"

namespace ktr {

class pPort;

class cCameraRegisters final : public llk::pObject, public llk::cRegistery::pDelegate {
 public:
  static constexpr uint32_t kRegionCount = 14;
  // Regions whose value is one of the camera's registers.
  static constexpr uint32_t kMappedRegions = 7;
  static constexpr uint32_t kEventSlots = 32;
  // First address of the event slots and the size of one.
  static constexpr uint64_t kEventSlotBase = 0x38;
  static constexpr uint64_t kEventSlotSize = 16;

  // Bootstrap registers of a GigE Vision camera the space maps onto.
  static constexpr uint64_t kCameraConfiguration = 0x14;
  static constexpr uint64_t kCameraCurrentIp = 0x24;
  static constexpr uint64_t kCameraCurrentMask = 0x34;
  static constexpr uint64_t kCameraCurrentGateway = 0x44;
  static constexpr uint64_t kCameraPersistentIp = 0x64C;
  static constexpr uint64_t kCameraPersistentMask = 0x65C;
  static constexpr uint64_t kCameraPersistentGateway = 0x66C;
  static constexpr uint64_t kCameraApply = 0x10008;

  // Marks the 4-byte regions whose value comes from a camera register that
  // [address, address + length) of the camera's memory overlaps (by their
  // number, 0 … kMappedRegions - 1; others stay as they are).
  static void RegionsReading(uint64_t address, uint64_t length, bool (&shown)[kMappedRegions]);
  // The first address of such a region.
  static uint64_t MappedRegion(uint32_t number);

  // Autoreleased, or null when memory runs out.
  static cCameraRegisters* Create();
  llk::Status Init() override;
  const char* ClassName() const override { return "cCameraRegisters"; }

  // The camera's own registers (borrowed; null: every mapped access answers
  // 12).
  void SetCamera(pPort* remotePort) { camera_ = remotePort; }

  // *length: bytes asked for in, bytes done out. 21 outside the space; the
  // refusals and size rules of each region (-6 refused write, -7 and -9 too
  // few bytes); a camera register's failure as the port answered it.
  llk::Status Read(uint64_t address, void* buffer, uint64_t* length);
  llk::Status Write(uint64_t address, const void* buffer, uint64_t* length);

  void SetOverflow(uint64_t timestamp, uint64_t frameId);
  void SetError(uint64_t timestamp, uint64_t frameId);
  // Slot 0 … 31; others are ignored.
  void SetEvent(uint32_t slot, uint64_t timestamp, uint64_t frameId);
  void SetEventsLost(uint64_t count) { eventsLost_ = count; }

  // llk::cRegistery::pDelegate
  llk::Status ReadRange(uint64_t base, uint64_t offset, void* buffer, uint64_t length) override;
  llk::Status WriteRange(uint64_t base, uint64_t offset, const void* buffer,
                         uint64_t length) override;

 private:
  llk::Status ReadCamera32(uint64_t address, uint32_t* value);
  llk::Status WriteCamera32(uint64_t address, uint32_t value);

  llk::Ref<llk::cRegistery> space_;
  pPort* camera_ = nullptr;
  // Overflow stamp and id, error stamp and id, then a stamp and id per slot.
  uint64_t overflow_[2] = {};
  uint64_t error_[2] = {};
  uint64_t events_[kEventSlots][2] = {};
  uint64_t eventsLost_ = 0;
};

}  // namespace ktr
