// The debug trace: time-stamped "[E]" and "[T]" lines for problems that are no
// error of the current call. On POSIX the lines go to standard error, since
// standard output belongs to the application.
#pragma once

namespace llk {

void TraceError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace llk
