// Where a module's register description lives, read from the URL its port
// reports: "Local:" (in the module's own memory) or "File:" (a file on this
// host). The URL comes from the device and is checked as outside input.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "llk/core/Status.h"

namespace ktr {

struct cDescriptionLocation {
  enum eKind { kLocal, kFile };
  eKind kind = kLocal;
  bool zipped = false;
  // Local: false when the address is no hexadecimal number; nothing can be
  // read then and the description counts as empty.
  bool addressValid = false;
  uint64_t address = 0;
  uint64_t length = 0;
  // File: the decoded path in this platform's form.
  std::string path;
};

// The largest description accepted (a device's length or a file's size).
inline constexpr uint64_t kMaxDescriptionSize = 256ull << 20;

// Parses "Local:name.(xml|zip);ADDRESS;LENGTH[?...]" (hexadecimal numbers
// without prefix, blanks skipped) and "File:///path[?...]" (with "%XX"
// escapes and "|" for ":"). 4 for any other form, an unknown description
// extension, a missing part, a length of 0 or above kMaxDescriptionSize, and
// for paths that decode to a NUL byte or name a network or device path.
llk::Status ParseDescriptionUrl(std::string_view url, cDescriptionLocation* location);

// Reads a description file named by a device: without a buffer *size
// receives its length, with one *size gives the capacity and receives the
// bytes read. A file that does not open answers 0 with *size = 0 (an empty
// description); 4 for anything that is no regular file or is larger than
// kMaxDescriptionSize.
llk::Status ReadDescriptionFile(const std::string& path, void* buffer, uint64_t* size);

}  // namespace ktr
