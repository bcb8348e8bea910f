#include "llk/system/Trace.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace llk {
namespace {

// Constant-initialised, so it works before and after every static constructor.
constinit std::mutex gTraceLock;

void WriteTrace(const char* tag, const char* format, va_list args) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);

  // The caller's format goes behind the stamp and the tag into one format, so
  // its arguments are formatted once; the finished line is written unchanged.
  char lineFormat[256];
  std::snprintf(lineFormat, sizeof lineFormat, "%02d-%02d-%04d %02d:%02d:%02d.%03u %s %s\n",
                local.tm_mon + 1, local.tm_mday, local.tm_year + 1900, local.tm_hour,
                local.tm_min, local.tm_sec, static_cast<unsigned>(now.tv_nsec / 1000000), tag,
                format);
  char line[512];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  std::vsnprintf(line, sizeof line, lineFormat, args);
#pragma GCC diagnostic pop

  std::lock_guard<std::mutex> hold(gTraceLock);
  std::fputs(line, stderr);
  std::fflush(stderr);
}

}  // namespace

void TraceError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteTrace("[E]", format, args);
  va_end(args);
}

void Trace(const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteTrace("[T]", format, args);
  va_end(args);
}

}  // namespace llk
