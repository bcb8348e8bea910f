/*
 * Unpacks one file from a ZIP archive held in memory, by two routes. ExtractDescription works from
 * the back: end record, central directory, then the chosen entry's local header and data, whose
 * CRC it compares. UnpackDescription starts at the local header in front, and turns to
 * ExtractDescription when that header leaves its sizes open. Both test offsets with Fits before
 * they read entry data and hand compressed data to Inflate. No state outlives a call.
 */
#include "ktr/devices/ZipArchive.h"

#include <zlib.h>

#include <cstring>
#include <new>
#include <strings.h>

namespace ktr {
namespace {

constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kEndSignature = 0x06054b50;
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

// Raw DEFLATE into exactly outSize bytes.
llk::Status Inflate(const uint8_t* in, size_t inSize, void* out, size_t outSize) {
  z_stream stream{};
  // Negative window bits tell zlib to expect bare deflate data without its own header and trailer,
  // which is how ZIP stores it.
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return llk::kNoMemory;
  stream.next_in = const_cast<Bytef*>(in);
  stream.avail_in = static_cast<uInt>(inSize);
  stream.next_out = static_cast<Bytef*>(out);
  stream.avail_out = static_cast<uInt>(outSize);
  const int result = inflate(&stream, Z_FINISH);
  // One Z_FINISH call has all input and output at hand. A stream longer than outSize does not
  // reach Z_STREAM_END, and a shorter one fails the total_out test.
  const bool complete = result == Z_STREAM_END && stream.total_out == outSize;
  inflateEnd(&stream);
  if (result == Z_MEM_ERROR) return llk::kNoMemory;
  return complete ? llk::kOk : llk::kFailure;
}

}  // namespace

llk::Status UnpackDescription(const void* data, size_t size, std::vector<char>* text) {
  if (!text) return llk::kNoMemory;
  text->clear();
  const auto* bytes = static_cast<const uint8_t*>(data);
  // LooksLikeZip also turns away null data, so the header reads below have a valid pointer and 30
  // bytes.
  if (!LooksLikeZip(data, size) || size < kLocalHeaderSize) return llk::kFailure;
  const uint16_t flags = Get16(bytes + 6);
  const uint16_t method = Get16(bytes + 8);
  const uint32_t compressedSize = Get32(bytes + 18);
  const uint32_t uncompressedSize = Get32(bytes + 22);
  if ((flags & 8) && compressedSize == 0) {
    // The sizes follow the data: only the central directory knows them.
    ZipEntry entry;
    // This route yields the entry ExtractDescription chooses, and its kNotFound and kNotSupported
    // both become kFailure here.
    const llk::Status status = ExtractDescription(data, size, &entry);
    if (status == llk::kNoMemory) return status;
    if (status != llk::kOk || entry.data.size() > kMaxUnpacked) return llk::kFailure;
    try {
      text->assign(entry.data.begin(), entry.data.end());
      text->push_back('\0');
    } catch (const std::bad_alloc&) {
      return llk::kNoMemory;
    }
    return llk::kOk;
  }
  // Every size comes from the file: the entry must lie inside the bytes read.
  const size_t dataOffset = kLocalHeaderSize + Get16(bytes + 26) + Get16(bytes + 28);
  if (!Fits(dataOffset, compressedSize, size) || uncompressedSize > kMaxUnpacked) {
    return llk::kFailure;
  }
  // Only the compressed size was tested against the buffer, but the copy below uses the
  // uncompressed one; for stored data they must be equal.
  if (method == 0 && compressedSize != uncompressedSize) return llk::kFailure;
  try {
    // One byte more for the NUL, so an empty entry still gives a text of one byte.
    text->resize(static_cast<size_t>(uncompressedSize) + 1);
  } catch (const std::bad_alloc&) {
    return llk::kNoMemory;
  }
  llk::Status status = llk::kOk;
  if (method == 0) {
    if (uncompressedSize) std::memcpy(text->data(), bytes + dataOffset, uncompressedSize);
  } else {
    status = Inflate(bytes + dataOffset, compressedSize, text->data(), uncompressedSize);
  }
  if (status != llk::kOk) {
    // A failed inflate may have written part of the text; the caller gets none of it.
    text->clear();
    return status;
  }
  (*text)[uncompressedSize] = '\0';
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
  // The lowest place the end record can start: for 100000 bytes, 100000 - 22 - 65535 = 34443; for
  // small archives it is 0.
  const size_t lowest = size > kEndRecordSize + 0xFFFF ? size - kEndRecordSize - 0xFFFF : 0;
  // Searches backwards, so the signature nearest the end wins.
  while (Get32(bytes + end) != kEndSignature) {
    if (end == lowest) return llk::kFailure;
    --end;
  }
  const uint16_t count = Get16(bytes + end + 10);
  const uint32_t directorySize = Get32(bytes + end + 12);
  size_t offset = Get32(bytes + end + 16);
  // The limit is end, not size: the directory must lie wholly before the end record.
  if (!Fits(offset, directorySize, end)) return llk::kFailure;

  CentralEntry chosen{};
  bool found = false;
  for (uint16_t i = 0; i < count; ++i) {
    // Tested anew on each pass, because the extra and comment lengths added to offset below are
    // not checked there.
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
    // The first file is taken provisionally and gives way once, to the first .xml name: of
    // "a.txt", "b.xml", "c.xml" the choice is "b.xml".
    if (!found || (EndsWithXml(e.name) && !EndsWithXml(chosen.name))) {
      chosen = e;
      found = true;
    }
  }
  if (!found) return llk::kNotFound;
  // Tested only after the choice, so other entries may be encrypted or use other methods without
  // harm to this one.
  if (chosen.flags & 1) return llk::kNotSupported;  // encrypted
  if (chosen.method != 0 && chosen.method != 8) return llk::kNotSupported;

  const size_t local = chosen.localOffset;
  if (!Fits(local, kLocalHeaderSize, size) || Get32(bytes + local) != kLocalSignature) {
    return llk::kFailure;
  }
  // The local header's own name and extra lengths count here, as its extra field may differ in
  // length from the central one.
  const size_t dataOffset = local + kLocalHeaderSize + Get16(bytes + local + 26) + Get16(bytes + local + 28);
  if (!Fits(dataOffset, chosen.compressedSize, size)) return llk::kFailure;
  if (chosen.method == 0 && chosen.compressedSize != chosen.size) return llk::kFailure;

  std::vector<uint8_t> data;
  try {
    data.resize(chosen.size);
  } catch (const std::bad_alloc&) {
    return llk::kNoMemory;
  }
  const uint8_t* stored = bytes + dataOffset;
  if (chosen.method == 0) {
    if (chosen.size) std::memcpy(data.data(), stored, chosen.size);
  } else if (llk::Status status = Inflate(stored, chosen.compressedSize, data.data(), data.size())) {
    return status;
  }
  const uLong crc = crc32(0L, data.data(), static_cast<uInt>(data.size()));
  if (crc != chosen.crc) return llk::kFailure;
  // The entry is written only after the CRC matched; on every error it keeps what it held.
  entry->name = std::move(chosen.name);
  entry->data = std::move(data);
  return llk::kOk;
}

}  // namespace ktr
