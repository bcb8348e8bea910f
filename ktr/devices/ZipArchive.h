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

// The first entry of a zipped register description, as a device delivers it,
// into `text` with a terminating NUL after its last byte. Its sizes come from
// the local header (from the central directory when the header defers them
// to a data descriptor); a deflated entry must inflate to exactly the size
// announced. 1 when the bytes are no ZIP local file, the entry does not lie
// inside them, it is larger than 256 MiB or does not inflate; 2 when memory
// runs out.
llk::Status UnpackDescription(const void* data, size_t size, std::vector<char>* text);

// True when the bytes begin with a ZIP local-file signature.
bool LooksLikeZip(const void* data, size_t size);

}  // namespace ktr
