// Ports served by an object of the library instead of a producer:
// cPseudoPort for registers the library keeps itself (served by the camera
// actor and the system module's actor), cChunkPort for the chunk data of one
// frame (served by the ancillary-data object).
//
// Both forward every call, with their port id first, to a delegate that is
// not retained and must outlive the port. An operation the delegate does not
// provide answers 8.
#pragma once
#include <cstdint>

#include "ktr/devices/pPort.h"

namespace ktr {

class pPortDelegate {
 public:
  virtual llk::Status ReadDescription(uint32_t portId, void* buffer, uint64_t* size, bool* zipped);
  virtual llk::Status Read(uint32_t portId, uint64_t address, uint64_t length, void* buffer,
                           uint64_t* done);
  virtual llk::Status Write(uint32_t portId, uint64_t address, uint64_t length,
                            const void* buffer, uint64_t* done);

 protected:
  virtual ~pPortDelegate() = default;
};

class pDelegatingPort : public pPort {
 public:
  llk::Status Init() override { return llk::kNotSupported; }
  llk::Status Init(uint32_t portId, pPortDelegate* delegate, bool readOnly);

  llk::Status Read(uint64_t address, uint64_t length, void* buffer, uint64_t* done) override;
  llk::Status Write(uint64_t address, uint64_t length, const void* buffer, uint64_t* done) override;
  llk::Status ReadDescription(void* buffer, uint64_t* size, bool* zipped) override;

  uint32_t PortId() const { return portId_; }
  // Serves the port from another delegate (not null) from now on.
  void SetDelegate(pPortDelegate* delegate) {
    if (delegate) delegate_ = delegate;
  }

 private:
  uint32_t portId_ = 0;
  pPortDelegate* delegate_ = nullptr;
};

class cPseudoPort final : public pDelegatingPort {
 public:
  using pDelegate = pPortDelegate;
  // Autoreleased; null when memory runs out or the delegate is null.
  static cPseudoPort* Create(uint32_t portId, pDelegate* delegate, bool readOnly = false);
  const char* ClassName() const override { return "cPseudoPort"; }
};

class cChunkPort final : public pDelegatingPort {
 public:
  using pDelegate = pPortDelegate;
  static cChunkPort* Create(uint32_t portId, pDelegate* delegate, bool readOnly = false);
  const char* ClassName() const override { return "cChunkPort"; }
};

}  // namespace ktr
