// Time-stamped text lines in a file: the call log and the settings logs.
//
// Each line is "YYYY-MM-DD HH:MM:SS.mmm: <tag> <message>\n" in local time; a
// line is at most 1023 bytes with its newline, longer messages are cut. Lines
// may be written from any thread; they stay whole and in call order. The C
// library buffers the stream: lines reach the disk when its buffer fills, on
// Flush() or when the log is destroyed.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "llk/core/pObject.h"

namespace llk {

class cMutex;

class cLogFile : public pObject {
 public:
  static constexpr uint32_t kKind = 0x47;
  static constexpr size_t kLineSize = 1024;

  // Opens the file to append to it (append true) or truncated (false). Null
  // when the file cannot be opened (status 7 inside).
  static cLogFile* Create(const char* path, bool append);
  // A truncated log that only the caller may read, for a fixed name in a
  // shared folder: refused (null, *refused true) unless the path is free or
  // holds a regular file of the caller's (see OpenPrivateFileForWriting).
  static cLogFile* CreatePrivate(const char* path, bool* refused);

  ~cLogFile() override;
  Status Init() override { return kNotSupported; }
  Status Init(const char* path, bool append);
  Status InitPrivate(const char* path, bool* refused);
  uint32_t KindCode() const override { return kKind; }
  const char* ClassName() const override { return "cLogFile"; }

  // A line with an empty tag: the time stamp, a colon, two spaces, the message.
  void WriteLine(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // A line with the tag "   " (three spaces).
  void WriteIndentedLine(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // A line with any tag.
  void WriteTaggedLine(const char* tag, const char* format, va_list args)
      __attribute__((format(printf, 3, 0)));
  void Flush();

 private:
  FILE* file_ = nullptr;
  cMutex* lock_ = nullptr;  // retained
};

}  // namespace llk
