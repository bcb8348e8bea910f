// Reading register descriptions out of ZIP archives (stored or deflated
// entries). The archive is untrusted input: every offset and size is checked
// against the buffer, a claimed size is checked against the cap and what the
// compressed size can hold before anything is allocated, the output grows
// only as the data unpacks, and every entry must match its recorded size and
// CRC-32.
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
// (malformed archive, a size above 256 MiB or beyond what the compressed
// data can hold, data that does not match its size or checksum), kNoMemory.
llk::Status ExtractDescription(const void* archive, size_t size, ZipEntry* entry);

// The first entry of a zipped register description, as a device delivers it,
// into `text` with a terminating NUL after its last byte. Its sizes come from
// the local header (from the central directory when the header defers them
// to a data descriptor); a deflated entry must inflate to exactly the size
// announced and match the CRC-32 recorded (in the local header, else in the
// data descriptor or the central directory). 1 when the bytes are no ZIP
// local file, the entry does not lie inside them, it claims more than 256 MiB
// or more than its compressed size can hold, or does not unpack to its size
// and checksum; 2 when memory runs out.
llk::Status UnpackDescription(const void* data, size_t size, std::vector<char>* text);

// True when the bytes begin with a ZIP local-file signature.
bool LooksLikeZip(const void* data, size_t size);

}  // namespace ktr
