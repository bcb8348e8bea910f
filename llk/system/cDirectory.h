// Lists the entries of one folder, files and folders alike, without "." and "..".
// Names come in byte-wise ascending order, so a listing does not depend on the
// file system.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "llk/core/pObject.h"

namespace llk {

class cString;

class cDirectory : public pObject {
 public:
  static constexpr uint32_t kKind = 0x46;

  // Null when the folder cannot be listed (status 5 inside).
  static cDirectory* Create(const char* folder);

  Status Init() override { return kNotSupported; }
  Status Init(const char* folder);
  uint32_t KindCode() const override { return kKind; }
  const char* ClassName() const override { return "cDirectory"; }

  // The next entry's name as an autoreleased string, or null at the end. With
  // a suffix only names that end in exactly those bytes (case counts) are
  // returned.
  cString* NextEntry(const char* suffix);

 private:
  std::vector<std::string> names_;
  size_t next_ = 0;
};

}  // namespace llk
