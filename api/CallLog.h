// The call log: when the configuration asks for it, every export writes a line
// when it is called, one per input parameter, one with its result and, when the
// result is not negative, one per output parameter.
//
// Pointers always print as "0x" and 16 upper-case hexadecimal digits, so the
// text does not depend on what the C library makes of %p (or of a null one).
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "KeltraC.h"

namespace llk {
class cLogFile;
class cXMLBundle;
}  // namespace llk

namespace ktr {

// One parameter value of a call-log line. The pointer kinds read through the
// pointer only while formatting, so the value must stay valid until then.
struct LogValue {
  enum Kind : uint8_t { kUInt32, kUInt32Ptr, kInt64, kInt64Ptr, kUInt64, kUInt64Ptr, kDouble,
                        kDoublePtr, kBool, kBoolPtr, kHandle, kHandlePtr, kString, kStringPtr,
                        kPointer };
  Kind kind;
  union { uint32_t u32; int64_t i64; uint64_t u64; double f64; uint8_t b; const void* p; };
  static LogValue UInt32(uint32_t v) { return {.kind = kUInt32, .u32 = v}; }
  static LogValue UInt32Ptr(const uint32_t* p) { return {.kind = kUInt32Ptr, .p = p}; }
  static LogValue Int64(int64_t v) { return {.kind = kInt64, .i64 = v}; }
  static LogValue Int64Ptr(const int64_t* p) { return {.kind = kInt64Ptr, .p = p}; }
  static LogValue UInt64(uint64_t v) { return {.kind = kUInt64, .u64 = v}; }
  static LogValue UInt64Ptr(const uint64_t* p) { return {.kind = kUInt64Ptr, .p = p}; }
  static LogValue Double(double v) { return {.kind = kDouble, .f64 = v}; }
  static LogValue DoublePtr(const double* p) { return {.kind = kDoublePtr, .p = p}; }
  static LogValue Bool(uint8_t v) { return {.kind = kBool, .b = v}; }
  static LogValue BoolPtr(const uint8_t* p) { return {.kind = kBoolPtr, .p = p}; }
  static LogValue Handle(KtrHandle h) { return {.kind = kHandle, .p = h}; }
  static LogValue HandlePtr(const KtrHandle* p) { return {.kind = kHandlePtr, .p = p}; }
  // At most the first three characters are shown; a string is never read past
  // its terminating NUL.
  static LogValue String(const char* s) { return {.kind = kString, .p = s}; }
  static LogValue StringPtr(const char* const* p) { return {.kind = kStringPtr, .p = p}; }
  // Records, buffers, callbacks, contexts: only the address is shown.
  static LogValue Pointer(const void* p) { return {.kind = kPointer, .p = p}; }
};

// Writes the value's text into buffer: always NUL-terminated, cut to size.
void FormatLogValue(const LogValue& value, char* buffer, size_t size);

// The library's call log: null unless configured. Set at library load, cleared
// at unload; reading it is safe from any thread.
llk::cLogFile* CallLog();
// Retains the new log and releases the old one.
void SetCallLog(llk::cLogFile* log);
// The log the configuration asks for (autoreleased), or null: no document, not
// configured, or the file cannot be opened. "Settings/LogFileName" (with
// "Settings/AppendLog") decides whenever the element is present; otherwise
// "Settings/Log" with Enable true and a FileName (and Append). Append defaults
// to false, which truncates the file.
llk::cLogFile* OpenConfiguredCallLog(const llk::cXMLBundle* configuration);

// The lines of one export call; every method does nothing when no log is open.
// The caller decides whether the output lines are due (result not negative).
class cCallLogLines {
 public:
  // Writes "<exportName> called" when the log is open.
  explicit cCallLogLines(const char* exportName);
  bool IsOpen() const { return log_ != nullptr; }
  void Input(const char* parameter, const LogValue& value);
  // "  <exportName> returned Int32 %d (0x%08X)".
  void Returned(KtrStatus status);
  void Output(const char* parameter, const LogValue& value);

 private:
  void Parameter(const char* direction, const char* parameter, const LogValue& value);

  llk::cLogFile* log_;  // borrowed, the library keeps it while loaded
  const char* export_;
};

// One named parameter of an export, for the input and output lines.
struct cLogParameter {
  const char* name;
  LogValue value;
};

inline void LogInputs(cCallLogLines& log, std::initializer_list<cLogParameter> parameters) {
  if (!log.IsOpen()) return;
  for (const cLogParameter& parameter : parameters) log.Input(parameter.name, parameter.value);
}

// The result line, and the output lines when the status is not negative.
inline KtrStatus Done(cCallLogLines& log, KtrStatus status,
                      std::initializer_list<cLogParameter> outputs) {
  if (!log.IsOpen()) return status;
  log.Returned(status);
  if (status >= 0) {
    for (const cLogParameter& output : outputs) log.Output(output.name, output.value);
  }
  return status;
}

}  // namespace ktr
