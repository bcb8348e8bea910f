/*
 * Turns one captured frame into a PNG file that appears under its final name only when complete.
 * WritePng checks the format and sizes, describes the picture in a cPngJob and opens a temporary
 * file; Encode then runs libpng on that job. Errors inside libpng travel back as text in the job,
 * and WritePng turns them into a cToolError once the file is closed and removed.
 */
#include "cPngWriter.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "cToolError.h"

namespace ktrtool {

namespace {

constexpr uint32_t kMono8 = 0x01080001;
constexpr uint32_t kMono16 = 0x01100007;
constexpr uint32_t kRgb8 = 0x02180014;
constexpr uint32_t kBgr8 = 0x02180015;

struct cPixelFormatName {
  uint32_t code;
  const char* name;
};

// Common codes of the pixel format naming convention.
constexpr cPixelFormatName kPixelFormatNames[] = {
    {0x01080001, "Mono8"},        {0x01080002, "Mono8s"}     ,  {0x01100003, "Mono10"},
    {0x010C0004, "Mono10Packed"}, {0x01100005, "Mono12"},       {0x010C0006, "Mono12Packed"},
    {0x01100007, "Mono16"},       {0x01100025, "Mono14"},       {0x010A0046, "Mono10p"},
    {0x010C0047, "Mono12p"},      {0x01080008, "BayerGR8"},     {0x01080009, "BayerRG8"},
    {0x0108000A, "BayerGB8"},     {0x0108000B, "BayerBG8"},     {0x0110000C, "BayerGR10"},
    {0x0110000D, "BayerRG10"},    {0x0110000E, "BayerGB10"},    {0x0110000F, "BayerBG10"},
    {0x01100010, "BayerGR12"},    {0x01100011, "BayerRG12"},    {0x01100012, "BayerGB12"},
    {0x01100013, "BayerBG12"},    {0x0110002E, "BayerGR16"},    {0x0110002F, "BayerRG16"},
    {0x01100030, "BayerGB16"},    {0x01100031, "BayerBG16"},    {0x010C002A, "BayerGR12Packed"},
    {0x010C002B, "BayerRG12Packed"}, {0x010C002C, "BayerGB12Packed"}, {0x010C002D, "BayerBG12Packed"},
    {0x02180014, "RGB8"},         {0x02180015, "BGR8"},         {0x02200016, "RGBa8"},
    {0x02200017, "BGRa8"},        {0x02300018, "RGB10"},        {0x02300019, "BGR10"},
    {0x0230001A, "RGB12"},        {0x0230001B, "BGR12"},        {0x02300033, "RGB16"},
    {0x0230004B, "BGR16"},        {0x020C001E, "YUV411_8_UYYVYY"}, {0x0210001F, "YUV422_8_UYVY"},
    {0x02100032, "YUV422_8"},     {0x02180020, "YUV8_UYV"},     {0x0210003B, "YCbCr422_8"},
    {0x02180021, "RGB8_Planar"},  {0x0218003A, "YCbCr8_CbYCr"},
};

// What WritePng hands to the encoder: plain data only, because a libpng
// error jumps out of the encoder with longjmp.
struct cPngJob {
  // Opened and closed by WritePng; Encode only writes to it, on success and failure alike.
  std::FILE* file = nullptr;
  const uint8_t* pixels = nullptr;
  uint32_t width = 0;
  uint32_t height = 0;
  size_t lineBytes = 0;
  int bitDepth = 8;
  int colorType = PNG_COLOR_TYPE_GRAY;
  bool swap16 = false;  // little-endian samples in, big-endian in the file
  bool bgr = false;     // blue first in, red first in the file
  // A fixed array, so the error path allocates nothing; longer texts are cut to 199 characters.
  char message[200] = {};
};

// libpng requires that an error handler does not return. This one saves the text in the job and
// jumps to the setjmp in Encode.
extern "C" void PngError(png_structp png, png_const_charp message) {
  auto* job = static_cast<cPngJob*>(png_get_error_ptr(png));
  std::snprintf(job->message, sizeof job->message, "%s", message ? message : "libpng failed");
  png_longjmp(png, 1);
}

// Replaces libpng's default handler, which would print warnings to stderr.
extern "C" void PngWarning(png_structp, png_const_charp) {}

// The encoder; no object with a destructor lives here, so the jump of a
// libpng error skips nothing. False with job->message on failure.
bool Encode(cPngJob* job) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, job, PngError, PngWarning);
  if (!png) {
    std::snprintf(job->message, sizeof job->message, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    std::snprintf(job->message, sizeof job->message, "out of memory");
    return false;
  }
  // Returns 0 when first called and nonzero when PngError jumps back here. It must come before the
  // libpng calls below, since they may fail; png and info are not changed after it, so both are
  // still valid for the cleanup.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, job->file);
  png_set_IHDR(png, info, job->width, job->height, job->bitDepth, job->colorType, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Fast over small: a snapshot should not keep the camera waiting.
  png_set_compression_level(png, 3);
  png_write_info(png, info);
  // Row transformations are set after the header is written and before the first row. A sample
  // 0x1234 arrives as bytes 34 12 and is stored as 12 34.
  if (job->swap16) png_set_swap(png);
  if (job->bgr) png_set_bgr(png);
  // Rows are read back to back, with no padding between them.
  for (uint32_t y = 0; y < job->height; ++y) png_write_row(png, job->pixels + size_t(y) * job->lineBytes);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

std::string ErrnoText(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

// A linear search through the table; an unlisted code comes back as eight hex digits, for example
// "0x01080099".
std::string PixelFormatName(uint32_t pixelFormat) {
  for (const auto& entry : kPixelFormatNames)
    if (entry.code == pixelFormat) return entry.name;
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", pixelFormat);
  return text;
}

void WritePng(const std::string& path, const KtrFrame& frame) {
  cPngJob job;
  size_t bytesPerPixel = 1;
  switch (frame.pixelFormat) {
    // Keeps the defaults of cPngJob: 8 bits, grey, one byte per pixel.
    case kMono8: break;
    case kMono16:
      bytesPerPixel = 2;
      job.bitDepth = 16;
      job.swap16 = true;
      break;
    case kRgb8:
    case kBgr8:
      bytesPerPixel = 3;
      job.colorType = PNG_COLOR_TYPE_RGB;
      job.bgr = frame.pixelFormat == kBgr8;
      break;
    default:
      throw cToolError("pixel format " + PixelFormatName(frame.pixelFormat) +
                       " cannot be written as PNG (supported: Mono8, Mono16, RGB8, BGR8)");
  }
  // Width and height count only when the frame flags them as valid.
  if (!(frame.validFields & KtrFrameValidDimensions) || frame.width == 0 || frame.height == 0)
    throw cToolError("the frame carries no image size, so it cannot be written as PNG");
  // PNG's limit is 2^31 - 1 per side.
  if (frame.width > 0x7FFFFFFFu || frame.height > 0x7FFFFFFFu)
    throw cToolError("the frame is too large for PNG");
  // 64-bit arithmetic cannot overflow here: with both sides at most 2^31 - 1 and 3 bytes per
  // pixel, the product stays below 2^64. A 1920 x 1080 Mono16 frame has lines of 3840 bytes and
  // needs 8294400.
  const uint64_t lineBytes = uint64_t(frame.width) * bytesPerPixel;
  const uint64_t needed = lineBytes * frame.height;
  // The encoder reads exactly this many bytes, so both the delivered image and the buffer must
  // hold them; surplus bytes are ignored.
  if (!frame.buffer || needed > frame.imageSize || needed > frame.bufferSize)
    throw cToolError("the frame holds " + std::to_string(frame.imageSize) + " image bytes, too few for " +
                     std::to_string(frame.width) + " x " + std::to_string(frame.height) + " " +
                     PixelFormatName(frame.pixelFormat) + " (" + std::to_string(needed) + " bytes)");
  job.pixels = static_cast<const uint8_t*>(frame.buffer);
  job.width = frame.width;
  job.height = frame.height;
  job.lineBytes = size_t(lineBytes);

  // Written beside the target and renamed over it: a failure leaves no
  // half-written file, and the old file stays until the new one is whole.
  std::vector<char> temporary(path.begin(), path.end());
  // mkstemp replaces the six X in place, hence the writable char vector. Keeping the target's
  // folder keeps both names on one file system, which rename needs.
  const char kSuffix[] = ".tmp-XXXXXX";
  temporary.insert(temporary.end(), kSuffix, kSuffix + sizeof kSuffix);  // with the NUL
  const int fd = mkstemp(temporary.data());
  if (fd < 0) throw cToolError(ErrnoText("writing " + path));
  const std::string temporaryPath = temporary.data();
  // mkstemp makes the file private; a picture gets the usual mode.
  const mode_t mask = umask(0);
  // The mask can only be read by setting it, so it is put back at once. With a mask of 022 the
  // file gets mode 0644.
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  // From here the stream owns fd and fclose closes it; only when fdopen fails must fd be closed
  // directly.
  job.file = fdopen(fd, "wb");
  if (!job.file) {
    // Taken before close and unlink, which may overwrite errno.
    const std::string failure = ErrnoText("writing " + path);
    close(fd);
    unlink(temporaryPath.c_str());
    throw cToolError(failure);
  }
  const bool encoded = Encode(&job);
  std::string failure;
  if (!encoded) failure = "writing " + path + ": " + job.message;
  // Buffered data may fail to reach the disk only at the flush or the close, so both results
  // count. Both calls run even after a failed encode, and the first failure is the one reported.
  if (std::fflush(job.file) != 0 && failure.empty()) failure = ErrnoText("writing " + path);
  if (std::fclose(job.file) != 0 && failure.empty()) failure = ErrnoText("writing " + path);
  // Reached only with the file complete and closed; rename replaces an existing target in one
  // step.
  if (failure.empty() && std::rename(temporaryPath.c_str(), path.c_str()) != 0)
    failure = ErrnoText("writing " + path);
  if (!failure.empty()) {
    // Removes the temporary file only; whatever stood at path is unchanged.
    unlink(temporaryPath.c_str());
    throw cToolError(failure);
  }
}

}  // namespace ktrtool
