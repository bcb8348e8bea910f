// A port on a GenTL module handle (system, interface, local device, remote
// device or stream): register access goes to the producer's GCReadPort and
// GCWritePort, the description is found through GCGetPortURL.
//
// A port that once answered GC_ERR_TIMEOUT answers it at once from then on,
// without calling the producer again: a camera that stopped answering would
// otherwise cost the full producer time-out on every later access.
#pragma once
#include <atomic>
#include <cstdint>

#include "gentl/GenTL.h"
#include "ktr/devices/pPort.h"

namespace ktr {

class cProducer;

class cDirectPort final : public pPort {
 public:
  // Autoreleased; the producer is not retained and must outlive the port.
  static cDirectPort* Create(cProducer* producer, PORT_HANDLE portHandle, bool readOnly);

  llk::Status Init() override { return llk::kNotSupported; }
  llk::Status Init(cProducer* producer, PORT_HANDLE portHandle, bool readOnly);
  const char* ClassName() const override { return "cDirectPort"; }
  // A direct port is read-only only because its module was opened for reading.
  bool IsWritableWithControl() override { return true; }

  // The producer's status is returned unchanged; done receives the size it
  // reports. Writes through a read-only port answer GC_ERR_ACCESS_DENIED
  // without reaching the producer.
  llk::Status Read(uint64_t address, uint64_t length, void* buffer, uint64_t* done) override;
  llk::Status Write(uint64_t address, uint64_t length, const void* buffer, uint64_t* done) override;
  llk::Status ReadDescription(void* buffer, uint64_t* size, bool* zipped) override;

  // 32-bit registers in one producer call. values[i] is a 64-bit slot whose
  // first 4 bytes hold register i in host order; the rest of a slot is never
  // touched. Register bytes follow the port's byte order (network order
  // unless the producer says the port is little-endian). completed receives
  // the entries the producer reports done; a read fills only those slots.
  llk::Status ReadStacked(const uint64_t* addresses, uint64_t* values, uint32_t count,
                          uint32_t* completed);
  llk::Status WriteStacked(const uint64_t* addresses, const uint64_t* values, uint32_t count,
                           uint32_t* completed);

  PORT_HANDLE Handle() const { return portHandle_; }
  bool TimedOut() const { return timedOut_.load(std::memory_order_relaxed); }

 private:
  llk::Status Stacked(bool write, const uint64_t* addresses, uint64_t* values, uint32_t count,
                      uint32_t* completed);
  llk::Status Latch(GC_ERROR status);
  bool SwapsRegisters();

  cProducer* producer_ = nullptr;
  PORT_HANDLE portHandle_ = nullptr;
  std::atomic<bool> timedOut_{false};
  // 0 not asked yet, 1 registers in network order, 2 little-endian.
  std::atomic<uint8_t> byteOrder_{0};
};

}  // namespace ktr
