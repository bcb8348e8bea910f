/*
 * Keeps one process-wide log pointer and renders the lines of an export call into it. A
 * cCallLogLines picks up the pointer once at construction, writes the "called" line, then passes
 * each parameter through FormatLogValue into a stack buffer before writing it. Without a log
 * nothing is formatted, so pointer values are not read either. SetCallLog owns a reference to the
 * log it installs, while the line writers only borrow it.
 */
#include "CallLog.h"

#include <atomic>
#include <cstdio>

#include "llk/system/cLogFile.h"
#include "llk/system/cXMLBundle.h"
#include "llk/text/cString.h"

namespace ktr {

namespace {

// Holds one reference to the log while non-null; SetCallLog is where it changes hands.
std::atomic<llk::cLogFile*> gCallLog{nullptr};

unsigned long long Address(const void* p) {
  return static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p));
}

// The first three characters, or "???" for a null string. Reads byte by byte
// and stops at the terminator: a short string may end right before memory
// that cannot be read.
void Leading(const char* s, char (&out)[4]) {
  // n ends as the number of characters kept, so the terminator fits in out[3] at the latest: "ab"
  // gives n = 2 and "ab", an empty string gives n = 0 and an empty text.
  size_t n = 0;
  if (!s) {
    for (; n < 3; ++n) out[n] = '?';
  } else {
    for (; n < 3 && s[n] != '\0'; ++n) out[n] = s[n];
  }
  out[n] = '\0';
}

}  // namespace

// A null pointer to a number or a handle shows the pointer-less form with 0.
void FormatLogValue(const LogValue& value, char* buffer, size_t size) {
  // With no room even for a terminator nothing is written, which also keeps the final buffer[0]
  // store in bounds.
  if (!buffer || size == 0) return;
  const void* p = value.p;
  const unsigned long long at = Address(p);
  char leading[4];
  switch (value.kind) {
    case LogValue::kUInt32:
      std::snprintf(buffer, size, "UInt32 %u (0x%08X)", value.u32, value.u32);
      return;
    case LogValue::kUInt32Ptr: {
      // Recurses once at most: the value form has no pointer to test. A null pointer therefore
      // prints "UInt32 0 (0x00000000)", without an address.
      if (!p) return FormatLogValue(LogValue::UInt32(0), buffer, size);
      const uint32_t v = *static_cast<const uint32_t*>(p);
      std::snprintf(buffer, size, "Pointer 0x%016llX to UInt32 %u (0x%08X)", at, v, v);
      return;
    }
    case LogValue::kInt64:
      // The 8 in %08llX is a minimum width, not a cut: 5 prints as 0x00000005, while -1 prints all
      // sixteen digits, 0xFFFFFFFFFFFFFFFF.
      std::snprintf(buffer, size, "Int64 %lld (0x%08llX)", static_cast<long long>(value.i64),
                    static_cast<unsigned long long>(value.i64));
      return;
    case LogValue::kInt64Ptr: {
      if (!p) return FormatLogValue(LogValue::Int64(0), buffer, size);
      const int64_t v = *static_cast<const int64_t*>(p);
      std::snprintf(buffer, size, "Pointer 0x%016llX to Int64 %lld (0x%08llX)", at,
                    static_cast<long long>(v), static_cast<unsigned long long>(v));
      return;
    }
    case LogValue::kUInt64:
      std::snprintf(buffer, size, "UInt64 %llu (0x%08llX)",
                    static_cast<unsigned long long>(value.u64),
                    static_cast<unsigned long long>(value.u64));
      return;
    case LogValue::kUInt64Ptr: {
      if (!p) return FormatLogValue(LogValue::UInt64(0), buffer, size);
      const auto v = static_cast<unsigned long long>(*static_cast<const uint64_t*>(p));
      std::snprintf(buffer, size, "Pointer 0x%016llX to UInt64 %llu (0x%08llX)", at, v, v);
      return;
    }
    case LogValue::kDouble:
      // %lg keeps six significant digits, so 0.1234567 is logged as 0.123457; the log is no exact
      // record of a double.
      std::snprintf(buffer, size, "Double %lg ", value.f64);
      return;
    case LogValue::kDoublePtr:
      if (!p) return FormatLogValue(LogValue::Double(0), buffer, size);
      std::snprintf(buffer, size, "Pointer 0x%016llX to Double %lg ", at,
                    *static_cast<const double*>(p));
      return;
    case LogValue::kBool:
      std::snprintf(buffer, size, "Bool %d", value.b);
      return;
    case LogValue::kBoolPtr:
      if (!p) return FormatLogValue(LogValue::Bool(0), buffer, size);
      // Read as a raw byte rather than a bool, so a caller's value of 2 is shown as 2.
      std::snprintf(buffer, size, "Pointer 0x%016llX to Bool %d", at,
                    *static_cast<const uint8_t*>(p));
      return;
    case LogValue::kHandle:
      std::snprintf(buffer, size, "Handle 0x%016llX", at);
      return;
    case LogValue::kHandlePtr:
      if (!p) return FormatLogValue(LogValue::Handle(nullptr), buffer, size);
      std::snprintf(buffer, size, "Pointer 0x%016llX to Handle 0x%016llX", at,
                    Address(*static_cast<const KtrHandle*>(p)));
      return;
    case LogValue::kString:
      Leading(static_cast<const char*>(p), leading);
      std::snprintf(buffer, size, "Pointer 0x%016llX to Char (%s...)", at, leading);
      return;
    case LogValue::kStringPtr: {
      if (!p) {
        std::snprintf(buffer, size, "Pointer 0x%016llX to Char* ", at);
        return;
      }
      const char* s = *static_cast<const char* const*>(p);
      Leading(s, leading);
      std::snprintf(buffer, size, "Pointer 0x%016llX to Pointer 0x%016llX to Char (%s...)", at,
                    Address(s), leading);
      return;
    }
    case LogValue::kPointer:
      std::snprintf(buffer, size, "Pointer 0x%016llX", at);
      return;
  }
  // Reached only for a kind outside the enumeration; the caller still gets a terminated, empty
  // text.
  buffer[0] = '\0';
}

llk::cLogFile* CallLog() { return gCallLog.load(std::memory_order_acquire); }

void SetCallLog(llk::cLogFile* log) {
  // The new log is retained before the old one is released, so installing the log already in place
  // cannot drop its last reference. The exchange hands each old pointer to exactly one caller,
  // which releases it once.
  llk::cLogFile* old = gCallLog.exchange(llk::Retained(log), std::memory_order_acq_rel);
  llk::ReleaseIf(old);
}

llk::cLogFile* OpenConfiguredCallLog(const llk::cXMLBundle* configuration) {
  if (!configuration) return nullptr;
  llk::cString* name = nullptr;
  bool append = false;
  // The older single key decides whenever it is there, even without a usable
  // name, so a document written for older releases keeps its meaning.
  if (configuration->Has("Settings/LogFileName", nullptr)) {
    if (!configuration->GetString("Settings/LogFileName", &name)) return nullptr;
    configuration->GetBool("Settings/AppendLog", &append);
  } else {
    bool enabled = false;
    // A missing Enable element counts as off, the same as false.
    if (!configuration->GetBool("Settings/Log/Enable", &enabled) || !enabled) return nullptr;
    if (!configuration->GetString("Settings/Log/FileName", &name)) return nullptr;
    configuration->GetBool("Settings/Log/Append", &append);
  }
  return llk::cLogFile::Create(name->Text(), append);
}

cCallLogLines::cCallLogLines(const char* exportName)
    : log_(CallLog()), export_(exportName ? exportName : "") {
  // log_ is read once, so all lines of one call go to the same log even if another is installed
  // meanwhile. export_ keeps the pointer, not a copy: the name must outlive this object, as a
  // string literal does.
  if (log_) log_->WriteLine("%s called", export_);
}

void cCallLogLines::Input(const char* parameter, const LogValue& value) {
  Parameter("Input", parameter, value);
}

void cCallLogLines::Output(const char* parameter, const LogValue& value) {
  Parameter("Output", parameter, value);
}

void cCallLogLines::Returned(KtrStatus status) {
  if (log_) {
    // The hexadecimal form shows the two's complement bits: -5 is written as "Int32 -5
    // (0xFFFFFFFB)".
    log_->WriteLine("  %s returned Int32 %d (0x%08X)", export_, status,
                    static_cast<uint32_t>(status));
  }
}

void cCallLogLines::Parameter(const char* direction, const char* parameter,
                              const LogValue& value) {
  // Tested before formatting, since FormatLogValue reads through the pointer kinds.
  if (!log_) return;
  char text[llk::cLogFile::kLineSize];
  FormatLogValue(value, text, sizeof text);
  log_->WriteLine("  %s: %s Parameter %s = %s", export_, direction, parameter ? parameter : "",
                  text);
}

}  // namespace ktr
