// The engine's window onto device memory.
//
// Register nodes reach the device only through ports. The product layer
// registers one pPort per port name in a runtime before loading the
// documents that use it; a `Port` node binds to it by name at Finalize.
// A non-zero code from a port is handed unchanged to the caller of the
// register operation that caused it.
#pragma once
#include <cstdint>

#include "gik/EngineStatus.h"
#include "llk/core/pObject.h"

namespace gik {

class pPort : public llk::pObject {
 public:
  uint32_t KindCode() const override { return 0; }
  const char* ClassName() const override { return "pPort"; }

  // False makes every register behind the port unwritable.
  virtual bool IsWritable() = 0;
  // Whether the port would be writable on a module opened with control: a
  // port that refuses writes only because its module was opened for
  // reading answers true. Asked instead of IsWritable while a
  // cRuntime::cAccessWithControl lives.
  virtual bool IsWritableWithControl() { return IsWritable(); }
  // `done` may be null (the engine always passes null); when given it
  // receives the number of bytes transferred.
  virtual Status Read(uint64_t address, uint64_t length, void* buffer,
                      uint64_t* done) = 0;
  virtual Status Write(uint64_t address, uint64_t length, const void* buffer,
                       uint64_t* done) = 0;
  // Fetching the register description through the port; the engine never
  // calls it. Ports that cannot answer 8.
  virtual Status ReadDescription(void* buffer, uint64_t* size, bool* zipped) {
    (void)buffer;
    (void)size;
    (void)zipped;
    return kNotSupported;
  }
};

}  // namespace gik
