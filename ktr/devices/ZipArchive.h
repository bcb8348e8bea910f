// Reading register descriptions out of ZIP archives (stored or deflated
// entries). The archive is untrusted input: every offset and size is checked
// against the buffer, and a deflated entry must inflate to exactly its
// recorded size and checksum.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "llk/core/Status.h"

namespace ktr {

struct ZipEntry {
  std::string name;
  std::vector<uint8_t> data;
};

// Extracts the first file of the archive whose name ends in ".xml" (any case),
// else the first file. 0, or kNotFound (no file entry), kNotSupported (an
// encryption or compression method other than stored/deflate), kFailure
// (malformed archive or data that does not match its checksum), kNoMemory.
llk::Status ExtractDescription(const void* archive, size_t size, ZipEntry* entry);

// True when the bytes begin with a ZIP local-file signature.
bool LooksLikeZip(const void* data, size_t size);

}  // namespace ktr
