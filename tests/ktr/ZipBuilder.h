// ZIP archives for the tests, built byte by byte so that every field can be
// set to what a device might deliver.
#pragma once
#include <zlib.h>

#include <sys/resource.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ktr_test {

inline void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(v & 0xFF);
  b.push_back((v >> 8) & 0xFF);
}
inline void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

inline std::vector<uint8_t> RawDeflate(const std::string& text) {
  z_stream s{};
  deflateInit2(&s, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::vector<uint8_t> out(deflateBound(&s, text.size()));
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  s.avail_in = static_cast<uInt>(text.size());
  s.next_out = out.data();
  s.avail_out = static_cast<uInt>(out.size());
  deflate(&s, Z_FINISH);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

struct cZipFile {
  std::string name;
  std::string content;
  bool deflate = true;
};

// How one entry is written; the defaults give a plain deflated entry.
struct cZipLayout {
  uint16_t flags = 0;
  bool sizesInHeader = true;    // false: zero sizes in the local header, a data descriptor after the data
  int64_t compressedDelta = 0;  // sizes announced off by this much
  int64_t uncompressedDelta = 0;
  uint16_t extra = 0;           // bytes of extra field
  uint32_t crcXor = 0;          // checksum recorded off by these bits
  bool crcInHeader = true;      // false: a zero checksum in the local header (sizes stay)
};

// The process's peak resident memory so far, in KiB: what a call cost shows
// as the growth of it.
inline long PeakRssKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Bytes that do not compress.
inline std::string Noise(size_t size) {
  std::string bytes(size, '\0');
  uint32_t state = 12345;
  for (char& c : bytes) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 24);
  }
  return bytes;
}

// Local headers and data, then (unless `localOnly`) the central directory
// and the end record.
inline std::vector<uint8_t> MakeZip(const std::vector<cZipFile>& files, const cZipLayout& layout = {},
                                    bool localOnly = false) {
  std::vector<uint8_t> zip, central;
  for (const cZipFile& f : files) {
    const std::vector<uint8_t> data =
        f.deflate ? RawDeflate(f.content) : std::vector<uint8_t>(f.content.begin(), f.content.end());
    const uint32_t crc =
        crc32(0, reinterpret_cast<const Bytef*>(f.content.data()), f.content.size()) ^ layout.crcXor;
    const uint32_t compressed = static_cast<uint32_t>(data.size() + layout.compressedDelta);
    const uint32_t size = static_cast<uint32_t>(f.content.size() + layout.uncompressedDelta);
    const uint32_t offset = zip.size();
    const uint16_t method = f.deflate ? 8 : 0;
    const bool inHeader = layout.sizesInHeader;
    Put32(zip, 0x04034b50); Put16(zip, 20); Put16(zip, layout.flags); Put16(zip, method);
    Put32(zip, 0); Put32(zip, inHeader && layout.crcInHeader ? crc : 0); Put32(zip, inHeader ? compressed : 0);
    Put32(zip, inHeader ? size : 0); Put16(zip, f.name.size()); Put16(zip, layout.extra);
    zip.insert(zip.end(), f.name.begin(), f.name.end());
    zip.insert(zip.end(), layout.extra, 0);
    zip.insert(zip.end(), data.begin(), data.end());
    if (!inHeader || !layout.crcInHeader) {
      Put32(zip, 0x08074b50); Put32(zip, crc); Put32(zip, compressed); Put32(zip, size);
    }
    Put32(central, 0x02014b50); Put16(central, 20); Put16(central, 20); Put16(central, layout.flags);
    Put16(central, method); Put32(central, 0); Put32(central, crc); Put32(central, compressed);
    Put32(central, size); Put16(central, f.name.size()); Put16(central, 0);
    Put16(central, 0); Put16(central, 0); Put16(central, 0); Put32(central, 0); Put32(central, offset);
    central.insert(central.end(), f.name.begin(), f.name.end());
  }
  if (localOnly) return zip;
  const uint32_t directoryOffset = zip.size();
  zip.insert(zip.end(), central.begin(), central.end());
  Put32(zip, 0x06054b50); Put16(zip, 0); Put16(zip, 0); Put16(zip, files.size());
  Put16(zip, files.size()); Put32(zip, central.size()); Put32(zip, directoryOffset); Put16(zip, 0);
  return zip;
}

// A description as a device stores it: one entry, no central directory
// unless its sizes follow the data.
inline std::vector<uint8_t> DeviceZip(const std::string& text, bool deflate = true,
                                      const cZipLayout& layout = {}) {
  return MakeZip({{"desc.xml", text, deflate}}, layout, layout.sizesInHeader);
}

}  // namespace ktr_test
