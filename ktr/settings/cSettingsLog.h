// The settings log of one save or load: a file in the temporary folder that
// exists only while the library's call log is enabled, opened afresh for
// each call. Lines carry their class ("*** [E] ", "\t  [W] ", "\t  [i] ",
// "\t  [D] ", "--> call ...()"); the logging level decides which classes are
// written. Errors and warnings are counted whether written or not.
#pragma once
#include <cstdint>
#include <string>

#include "KeltraC.h"
#include "llk/core/Ref.h"

namespace llk {
class cLogFile;
}

namespace ktr {

class cSettingsLog {
 public:
  // exportName: "KtrCameraSettingsSave" or "KtrCameraSettingsLoad".
  cSettingsLog(const char* exportName, uint32_t loggingLevel);
  ~cSettingsLog();
  cSettingsLog(const cSettingsLog&) = delete;
  cSettingsLog& operator=(const cSettingsLog&) = delete;

  // Opens the log when the call log is on and writes the start line: 0, or
  // -1 when its path cannot be made or the file cannot be opened. A name
  // that holds a link or something other than a regular file of the caller's
  // is left alone: the run goes on without a log.
  KtrStatus Open();
  bool IsOpen() const { return log_ != nullptr; }
  // The log's path, empty without a log.
  const std::string& Path() const { return path_; }

  // The camera and the corrected record, framed by dashes.
  void Header(const KtrCameraInfo& camera, const KtrCameraSettingsRecord& settings);
  void Error(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void Warning(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void Info(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void Debug(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // "--> call <operation>()".
  void Trace(const char* operation);
  // The counts and the end line; the log is closed afterwards.
  void Finish();

  uint32_t Errors() const { return errors_; }
  uint32_t Warnings() const { return warnings_; }

 private:
  void Write(const char* marker, const char* format, va_list args) __attribute__((format(printf, 3, 0)));
  void Line(const char* text);

  const char* export_;
  uint32_t level_;
  std::string path_;
  llk::Ref<llk::cLogFile> log_;
  uint32_t errors_ = 0;
  uint32_t warnings_ = 0;
};

}  // namespace ktr
