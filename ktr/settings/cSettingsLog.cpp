/*
 * Writes the text log of one library call. Open() decides whether log_ exists, and Header(), the
 * message methods and Finish() return early without it, so callers need not ask first.
 * Printf-style messages pass through Write(), which puts the class marker in front, while
 * ready-made text goes through Line(). Finish() writes the tallies and drops log_.
 */
#include "ktr/settings/cSettingsLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "CallLog.h"
#include "llk/system/SystemQueries.h"
#include "llk/system/cLogFile.h"

namespace ktr {
namespace {

constexpr const char* kDashes = "-----------------------------------------------------------------";
constexpr const char* kRule = "==========================================";

// A null pointer for %s is undefined behaviour, so a missing camera text is printed as an empty
// one.
const char* OrNothing(const char* text) { return text ? text : ""; }

}  // namespace

// Keeps the exportName pointer, not a copy; the text must outlive this object, since Finish()
// still prints it.
cSettingsLog::cSettingsLog(const char* exportName, uint32_t loggingLevel)
    : export_(exportName), level_(loggingLevel) {}

cSettingsLog::~cSettingsLog() = default;

KtrStatus cSettingsLog::Open() {
  if (!CallLog()) return KtrStatusOk;
  char* folder = llk::TempFolder();
  if (!folder) return KtrStatusFault;
  path_ = folder;  // ends in the separator
  std::free(folder);
  // For a folder "/tmp/" and the export "KtrCameraSettingsSave" this gives
  // "/tmp/KtrCameraSettingsSave.log".
  path_ += export_;
  path_ += ".log";
  bool refused = false;
  log_ = llk::cLogFile::CreatePrivate(path_.c_str(), &refused);
  if (!log_) {
    // Keeps Path() empty when no file was opened, whether it was refused or failed.
    path_.clear();
    return refused ? KtrStatusOk : KtrStatusFault;
  }
  char line[96];
  std::snprintf(line, sizeof line, "KELTRA C START --> %s()", export_);
  Line(line);
  return KtrStatusOk;
}

void cSettingsLog::Header(const KtrCameraInfo& camera, const KtrCameraSettingsRecord& settings) {
  if (!log_) return;
  log_->WriteLine("              --> device id    : %s", OrNothing(camera.id));
  log_->WriteLine("              --> device name  : %s", OrNothing(camera.displayText));
  log_->WriteLine("              --> model name   : %s", OrNothing(camera.model));
  log_->WriteLine("              --> interface id : %s", OrNothing(camera.interfaceId));
  log_->WriteLine("              --> device serial: %s", OrNothing(camera.serialNumber));
  Line(kDashes);
  log_->WriteLine(" settings:    --> persist type    : %i", static_cast<int>(settings.persistType));
  log_->WriteLine("              --> max. iterations : %i", static_cast<int>(settings.maxIterations));
  log_->WriteLine("              --> logging level   : %i", static_cast<int>(settings.loggingLevel));
  Line(kDashes);
}

// Needs an open log: log_ is not tested here, so callers check it first.
void cSettingsLog::Write(const char* marker, const char* format, va_list args) {
  // Composed here and passed on as one "%s" argument: names and values in the
  // text never act as conversions.
  char text[llk::cLogFile::kLineSize];
  const int used = std::snprintf(text, sizeof text, "%s", marker);
  // The message starts on the marker's terminator: "*** [E] " has 8 characters, so offset is 8.
  // Falling back to 0 keeps the size passed below from wrapping round; a message that is too long
  // is cut.
  const size_t offset = used > 0 && static_cast<size_t>(used) < sizeof text ? static_cast<size_t>(used) : 0;
  std::vsnprintf(text + offset, sizeof text - offset, format, args);
  log_->WriteLine("%s", text);
}

// A macro because va_start must run in the variadic function itself; it expects that function's
// last named parameter to be called format.
#define KTR_SETTINGS_LINE(marker)   \
  va_list args;                     \
  va_start(args, format);           \
  Write(marker, format, args);      \
  va_end(args)

void cSettingsLog::Error(const char* format, ...) {
  ++errors_;
  if (!log_ || level_ < 1) return;
  KTR_SETTINGS_LINE("*** [E] ");
}

void cSettingsLog::Warning(const char* format, ...) {
  ++warnings_;
  if (!log_ || level_ < 2) return;
  KTR_SETTINGS_LINE("\t  [W] ");
}

void cSettingsLog::Info(const char* format, ...) {
  // No level test, unlike the other classes: information lines appear even at level 0.
  if (!log_) return;
  KTR_SETTINGS_LINE("\t  [i] ");
}

void cSettingsLog::Debug(const char* format, ...) {
  if (!log_ || level_ < 3) return;
  KTR_SETTINGS_LINE("\t  [D] ");
}

#undef KTR_SETTINGS_LINE

void cSettingsLog::Trace(const char* operation) {
  if (!log_ || level_ < 4) return;
  log_->WriteLine("--> call %s()", operation);
}

void cSettingsLog::Line(const char* text) { log_->WriteLine("%s", text); }

void cSettingsLog::Finish() {
  if (!log_) return;
  Line(kRule);
  log_->WriteLine("Errors: %i, Warnings: %i", static_cast<int>(errors_), static_cast<int>(warnings_));
  Line(kRule);
  log_->WriteLine("KELTRA C END --> %s()", export_);
  log_->Flush();
  // From here IsOpen() is false and a second Finish() does nothing; path_ and both counts stay
  // readable.
  log_ = nullptr;
}

}  // namespace ktr
