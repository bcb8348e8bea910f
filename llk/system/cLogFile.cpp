#include "llk/system/cLogFile.h"

#include "llk/platform/Clock.h"
#include "llk/platform/Files.h"
#include "llk/system/cMutex.h"

namespace llk {

cLogFile* cLogFile::Create(const char* path, bool append) {
  return CreateAutoreleased<cLogFile>(path, append);
}

cLogFile* cLogFile::CreatePrivate(const char* path, bool* refused) {
  cLogFile* log = new (std::nothrow) cLogFile();
  if (!log) return nullptr;
  if (log->InitPrivate(path, refused) != kOk) {
    log->Release();
    return nullptr;
  }
  return Autoreleased(log);
}

cLogFile::~cLogFile() {
  if (file_) std::fclose(file_);
  ReleaseIf(lock_);
}

Status cLogFile::Init(const char* path, bool append) {
  if (!path || !*path) return kNoMemory;
  lock_ = Retained(cMutex::Create());
  if (!lock_) return kNoMemory;
  file_ = platform::OpenFileForWriting(path, append);
  return file_ ? kOk : kRefused;
}

Status cLogFile::InitPrivate(const char* path, bool* refused) {
  if (refused) *refused = false;
  if (!path || !*path) return kNoMemory;
  lock_ = Retained(cMutex::Create());
  if (!lock_) return kNoMemory;
  file_ = platform::OpenPrivateFileForWriting(path, refused);
  return file_ ? kOk : kRefused;
}

void cLogFile::WriteTaggedLine(const char* tag, const char* format, va_list args) {
  if (!format) format = "";
  if (!tag) tag = "";
  lock_->Lock();
  platform::LocalTime now;
  platform::LocalTimeNow(&now);
  // The stamp and the tag are written first and the caller's format is then
  // applied to the rest of the buffer on its own, so a long format is never
  // cut in the middle of a conversion and a percent sign in the tag stays one.
  char line[kLineSize];
  int used = std::snprintf(line, sizeof line, "%04d-%02d-%02d %02d:%02d:%02d.%03u: %s ", now.year,
                           now.month, now.day, now.hour, now.minute, now.second,
                           now.millisecond, tag);
  if (used < 0) used = 0;
  size_t length = static_cast<size_t>(used) < sizeof line ? static_cast<size_t>(used) : sizeof line - 1;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  const int message = std::vsnprintf(line + length, sizeof line - length, format, args);
#pragma GCC diagnostic pop
  if (message > 0) length += static_cast<size_t>(message);
  // A cut line still ends the line, so the next one starts on its own.
  if (length > sizeof line - 2) length = sizeof line - 2;
  line[length++] = '\n';
  std::fwrite(line, 1, length, file_);
  lock_->Unlock();
}

void cLogFile::WriteLine(const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteTaggedLine("", format, args);
  va_end(args);
}

void cLogFile::WriteIndentedLine(const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteTaggedLine("   ", format, args);
  va_end(args);
}

void cLogFile::Flush() {
  lock_->Lock();
  std::fflush(file_);
  lock_->Unlock();
}

}  // namespace llk
