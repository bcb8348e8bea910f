#include "ktr/devices/ZipArchive.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <strings.h>

namespace ktr {
namespace {

constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kDescriptorSignature = 0x08074b50;
// The fixed parts of the three records; name, extra field and comment have variable lengths and
// follow behind them.
constexpr size_t kEndRecordSize = 22;
constexpr size_t kCentralHeaderSize = 46;
constexpr size_t kLocalHeaderSize = 30;
constexpr size_t kMaxUnpacked = 256u << 20;

// Little-endian and read byte by byte, so p needs no alignment: bytes 0x50 0x4B give 0x4B50.
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// What the directory walk keeps of one central header. The sizes and CRC used for extraction come
// from here, not from the local header.
struct CentralEntry {
  std::string name;
  uint16_t flags, method;
  uint32_t crc, compressedSize, size, localOffset;
};

// Subtracts instead of adding, so a huge length cannot wrap around: offset 90 and length 20 in 100
// bytes fail because 20 > 10.
bool Fits(size_t offset, size_t length, size_t size) { return offset <= size && length <= size - offset; }

// The length test keeps the pointer inside the name: "a.XML" matches, "xml" is too short.
bool EndsWithXml(const std::string& name) {
  return name.size() >= 4 && strcasecmp(name.c_str() + name.size() - 4, ".xml") == 0;
}

// No DEFLATE stream expands by more than this: the sizes an archive claims
// are checked against it before anything is allocated.
constexpr uint64_t kMaxDeflateRatio = 1032;
constexpr size_t kFirstChunk = 64u << 10;

// Whether an entry can hold what it claims: stored entries hold exactly
// their size, deflated ones at most kMaxDeflateRatio times it, and nothing
// unpacks to more than kMaxUnpacked.
bool Plausible(uint16_t method, uint32_t compressedSize, uint32_t size) {
  if (size > kMaxUnpacked) return false;
  if (method == 0) return compressedSize == size;
  return size <= static_cast<uint64_t>(compressedSize) * kMaxDeflateRatio;
}

// Raw DEFLATE that must give exactly `expected` bytes. The output grows as
// the data unpacks, so a claimed size costs nothing the data does not hold.
template <class Byte>
llk::Status Inflate(const uint8_t* in, size_t inSize, size_t expected, std::vector<Byte>* out) {
  z_stream stream{};
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return llk::kNoMemory;
  stream.next_in = const_cast<Bytef*>(in);
  stream.avail_in = static_cast<uInt>(inSize);
  // One byte beyond the claim tells a stream that goes on from one that ends.
  const size_t limit = expected + 1;
  size_t have = 0;
  int result = Z_OK;
  for (;;) {
    if (have == out->size()) {
      if (have == limit) break;
      const size_t next = std::min(limit, std::max(have * 2, kFirstChunk));
      try {
        out->reserve(next);
        out->resize(next);
      } catch (const std::bad_alloc&) {
        result = Z_MEM_ERROR;
        break;
      }
    }
    stream.next_out = reinterpret_cast<Bytef*>(out->data()) + have;
    stream.avail_out = static_cast<uInt>(out->size() - have);
    result = inflate(&stream, Z_NO_FLUSH);
    have = out->size() - stream.avail_out;
    if (result != Z_OK) break;
  }
  inflateEnd(&stream);
  if (result == Z_MEM_ERROR) return llk::kNoMemory;
  if (result != Z_STREAM_END || have != expected) return llk::kFailure;
  out->resize(have);
  return llk::kOk;
}

// The entry's bytes into `out`, checked against its size and checksum.
template <class Byte>
llk::Status ReadEntry(const uint8_t* stored, uint16_t method, uint32_t compressedSize, uint32_t size,
                      uint32_t crc, std::vector<Byte>* out) {
  out->clear();
  if (!Plausible(method, compressedSize, size)) return llk::kFailure;
  llk::Status status = llk::kOk;
  if (method == 0) {
    try {
      out->reserve(static_cast<size_t>(size) + 1);  // room for a terminator
      out->assign(stored, stored + size);
    } catch (const std::bad_alloc&) {
      return llk::kNoMemory;
    }
  } else {
    status = Inflate(stored, compressedSize, size, out);
  }
  if (status == llk::kOk &&
      crc32(0L, reinterpret_cast<const Bytef*>(out->data()), static_cast<uInt>(out->size())) != crc) {
    status = llk::kFailure;
  }
  if (status != llk::kOk) out->clear();
  return status;
}

}  // namespace

llk::Status UnpackDescription(const void* data, size_t size, std::vector<char>* text) {
  if (!text) return llk::kNoMemory;
  text->clear();
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (!LooksLikeZip(data, size) || size < kLocalHeaderSize) return llk::kFailure;
  const uint16_t flags = Get16(bytes + 6);
  const uint16_t method = Get16(bytes + 8);
  uint32_t crc = Get32(bytes + 14);
  const uint32_t compressedSize = Get32(bytes + 18);
  const uint32_t uncompressedSize = Get32(bytes + 22);
  if ((flags & 8) && compressedSize == 0) {
    // The sizes follow the data: only the central directory knows them.
    ZipEntry entry;
    const llk::Status status = ExtractDescription(data, size, &entry);
    if (status == llk::kNoMemory) return status;
    if (status != llk::kOk) return llk::kFailure;
    try {
      text->assign(entry.data.begin(), entry.data.end());
      text->push_back('\0');
    } catch (const std::bad_alloc&) {
      text->clear();
      return llk::kNoMemory;
    }
    return llk::kOk;
  }
  // Every size comes from the file: the entry must lie inside the bytes read.
  const size_t dataOffset = kLocalHeaderSize + Get16(bytes + 26) + Get16(bytes + 28);
  if (!Fits(dataOffset, compressedSize, size)) return llk::kFailure;
  if (method != 0 && method != 8) return llk::kFailure;
  if ((flags & 8) && crc == 0) {
    // The checksum is in the data descriptor behind the data (its signature
    // is optional).
    const size_t descriptor = dataOffset + compressedSize;
    if (Fits(descriptor, 8, size) && Get32(bytes + descriptor) == kDescriptorSignature) {
      crc = Get32(bytes + descriptor + 4);
    } else if (Fits(descriptor, 4, size)) {
      crc = Get32(bytes + descriptor);
    } else {
      return llk::kFailure;
    }
  }
  const llk::Status status =
      ReadEntry(bytes + dataOffset, method, compressedSize, uncompressedSize, crc, text);
  if (status != llk::kOk) return status == llk::kNoMemory ? status : llk::kFailure;
  try {
    text->push_back('\0');
  } catch (const std::bad_alloc&) {
    text->clear();
    return llk::kNoMemory;
  }
  return llk::kOk;
}

bool LooksLikeZip(const void* data, size_t size) {
  return data && size >= 4 && Get32(static_cast<const uint8_t*>(data)) == kLocalSignature;
}

llk::Status ExtractDescription(const void* archive, size_t size, ZipEntry* entry) {
  if (!archive || !entry) return llk::kNoMemory;
  const auto* bytes = static_cast<const uint8_t*>(archive);
  if (size < kEndRecordSize) return llk::kFailure;

  // The end record sits at the end, behind a comment of up to 64 KiB.
  size_t end = size - kEndRecordSize;
  const size_t lowest = size > kEndRecordSize + 0xFFFF ? size - kEndRecordSize - 0xFFFF : 0;
  while (Get32(bytes + end) != kEndSignature) {
    if (end == lowest) return llk::kFailure;
    --end;
  }
  const uint16_t count = Get16(bytes + end + 10);
  const uint32_t directorySize = Get32(bytes + end + 12);
  size_t offset = Get32(bytes + end + 16);
  if (!Fits(offset, directorySize, end)) return llk::kFailure;

  CentralEntry chosen{};
  bool found = false;
  for (uint16_t i = 0; i < count; ++i) {
    if (!Fits(offset, kCentralHeaderSize, size) || Get32(bytes + offset) != kCentralSignature) {
      return llk::kFailure;
    }
    const uint8_t* h = bytes + offset;
    CentralEntry e{};
    e.flags = Get16(h + 8);
    e.method = Get16(h + 10);
    e.crc = Get32(h + 16);
    e.compressedSize = Get32(h + 20);
    e.size = Get32(h + 24);
    const uint16_t nameLength = Get16(h + 28), extraLength = Get16(h + 30), commentLength = Get16(h + 32);
    e.localOffset = Get32(h + 42);
    if (!Fits(offset + kCentralHeaderSize, nameLength, size)) return llk::kFailure;
    e.name.assign(reinterpret_cast<const char*>(h + kCentralHeaderSize), nameLength);
    offset += kCentralHeaderSize + nameLength + extraLength + commentLength;
    const bool isFolder = !e.name.empty() && e.name.back() == '/';
    if (isFolder) continue;
    if (!found || (EndsWithXml(e.name) && !EndsWithXml(chosen.name))) {
      chosen = e;
      found = true;
    }
  }
  if (!found) return llk::kNotFound;
  if (chosen.flags & 1) return llk::kNotSupported;  // encrypted
  if (chosen.method != 0 && chosen.method != 8) return llk::kNotSupported;

  const size_t local = chosen.localOffset;
  if (!Fits(local, kLocalHeaderSize, size) || Get32(bytes + local) != kLocalSignature) {
    return llk::kFailure;
  }
  const size_t dataOffset = local + kLocalHeaderSize + Get16(bytes + local + 26) + Get16(bytes + local + 28);
  if (!Fits(dataOffset, chosen.compressedSize, size)) return llk::kFailure;

  std::vector<uint8_t> data;
  if (llk::Status status = ReadEntry(bytes + dataOffset, chosen.method, chosen.compressedSize,
                                     chosen.size, chosen.crc, &data)) {
    return status;
  }
  entry->name = std::move(chosen.name);
  entry->data = std::move(data);
  return llk::kOk;
}

}  // namespace ktr
