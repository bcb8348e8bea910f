/*
 * Builds a ZIP archive with a single entry in memory. The content is compressed first, because the
 * local header in front of it already states the packed size; then come the central directory and
 * the end record, which point back by offset. A compression failure gives an empty vector.
 */
#include "SimZip.h"

#include <zlib.h>

namespace sim {

namespace {

// Low byte first, bits above 16 dropped. Through Put32, 0x04034b50 comes out as 50 4b 03 04.
void Put16(std::vector<uint8_t> &out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t> &out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

bool Deflate(const std::string &content, std::vector<uint8_t> &out) {
  z_stream zs{};
  // Negative window bits: raw DEFLATE without zlib header, as ZIP entries hold it.
  if (deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return false;
  // Room for the worst case lets a single deflate call finish.
  out.resize(deflateBound(&zs, static_cast<uLong>(content.size())));
  zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(content.data()));
  zs.avail_in = static_cast<uInt>(content.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  // Anything but Z_STREAM_END means the stream is incomplete.
  return rc == Z_STREAM_END;
}

} // namespace

std::vector<uint8_t> MakeZipArchive(const std::string &entryName, const std::string &content) {
  std::vector<uint8_t> packed;
  if (!Deflate(content, packed))
    return {};
  // The checksum covers the uncompressed content.
  const uint32_t crc =
      static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef *>(content.data()), static_cast<uInt>(content.size())));
  // The year counts from 1980, so 2026 is 46; the packed value is 0x5C21.
  const uint32_t dosTime = 0, dosDate = (46 << 9) | (1 << 5) | 1; // 2026-01-01
  std::vector<uint8_t> zip;
  // Local file header.
  Put32(zip, 0x04034b50);
  Put16(zip, 20);
  // No flags: checksum and sizes stand in this header, not behind the data.
  Put16(zip, 0);
  Put16(zip, 8); // deflate
  Put16(zip, dosTime);
  Put16(zip, dosDate);
  Put32(zip, crc);
  Put32(zip, static_cast<uint32_t>(packed.size()));
  Put32(zip, static_cast<uint32_t>(content.size()));
  Put16(zip, static_cast<uint32_t>(entryName.size()));
  Put16(zip, 0);
  zip.insert(zip.end(), entryName.begin(), entryName.end());
  zip.insert(zip.end(), packed.begin(), packed.end());
  // Central directory with its one entry.
  const uint32_t centralAt = static_cast<uint32_t>(zip.size());
  Put32(zip, 0x02014b50);
  Put16(zip, 20);
  Put16(zip, 20);
  Put16(zip, 0);
  Put16(zip, 8);
  Put16(zip, dosTime);
  Put16(zip, dosDate);
  Put32(zip, crc);
  Put32(zip, static_cast<uint32_t>(packed.size()));
  Put32(zip, static_cast<uint32_t>(content.size()));
  Put16(zip, static_cast<uint32_t>(entryName.size()));
  Put16(zip, 0);
  Put16(zip, 0);
  Put16(zip, 0);
  Put16(zip, 0);
  Put32(zip, 0);
  // Zero because the entry opens the archive.
  Put32(zip, 0); // local header offset
  zip.insert(zip.end(), entryName.begin(), entryName.end());
  // A 5-byte name and 100 packed bytes give centralAt 135 (30 + 5 + 100) and centralSize 51 (46 +
  // 5).
  const uint32_t centralSize = static_cast<uint32_t>(zip.size()) - centralAt;
  // End of central directory.
  Put32(zip, 0x06054b50);
  Put16(zip, 0);
  Put16(zip, 0);
  Put16(zip, 1);
  Put16(zip, 1);
  Put32(zip, centralSize);
  Put32(zip, centralAt);
  Put16(zip, 0);
  return zip;
}

} // namespace sim
