// The common base of the product layer's ports: what the engine reads and
// writes registers through, plus the way to the module's register
// description.
//
// Ports have no lock. Each is used by the actor that owns its module (and,
// for raw access, by that actor's requests); a chunk port by the caller of
// the ancillary-data operations.
#pragma once
#include <cstdint>

#include "gik/pPort.h"

namespace ktr {

class pPort : public gik::pPort {
 public:
  const char* ClassName() const override { return "pPort"; }

  // A read-only port refuses writes to every register behind it.
  bool IsWritable() override { return !readOnly_; }
  bool IsReadOnly() const { return readOnly_; }

  // Without a buffer: *size receives the bytes the description needs and
  // *zipped whether they are a ZIP archive. With a buffer: *size gives its
  // capacity, at most that much is read, and *size receives the bytes read.
  llk::Status ReadDescription(void* buffer, uint64_t* size, bool* zipped) override = 0;

 protected:
  void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }

 private:
  bool readOnly_ = false;
};

}  // namespace ktr
