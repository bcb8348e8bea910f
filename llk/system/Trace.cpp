#include "llk/system/Trace.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "llk/platform/Clock.h"

namespace llk {
namespace {

// Constant-initialised, so it works before and after every static constructor.
constinit std::mutex gTraceLock;

void WriteTrace(const char* tag, const char* format, va_list args) {
  platform::LocalTime now;
  platform::LocalTimeNow(&now);

  // The stamp and the tag come first; the caller's format is then applied on
  // its own to the rest of the line, so a long format is never cut inside a
  // conversion. A line cut at the buffer's end still ends with its newline.
  char line[512];
  int used = std::snprintf(line, sizeof line, "%02d-%02d-%04d %02d:%02d:%02d.%03u %s ", now.month,
                           now.day, now.year, now.hour, now.minute, now.second, now.millisecond,
                           tag);
  size_t length = used > 0 ? static_cast<size_t>(used) : 0;
  if (length > sizeof line - 1) length = sizeof line - 1;
  if (!format) format = "";
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  const int message = std::vsnprintf(line + length, sizeof line - length, format, args);
#pragma GCC diagnostic pop
  if (message > 0) length += static_cast<size_t>(message);
  if (length > sizeof line - 2) length = sizeof line - 2;
  line[length++] = '\n';
  line[length] = '\0';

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
