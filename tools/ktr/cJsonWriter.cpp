/*
 * Writes JSON straight to a stdio stream, so no document is built up in memory. Keys and values
 * first pass through BeforeValue, which places commas, line breaks and indentation from the stack
 * of open levels. The caller keeps the order valid: inside an object a Key before each value, and
 * one Close for each Open.
 */
#include "cJsonWriter.h"

#include <charconv>
#include <cinttypes>
#include <cmath>

namespace ktrtool {

cJsonWriter::~cJsonWriter() {
  if (wroteAnything_) std::fputc('\n', out_);
}

void cJsonWriter::BeforeValue() {
  wroteAnything_ = true;
  // The key already took the comma and indentation for its pair, so its value follows on the same
  // line.
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (levels_.empty()) return;
  if (!levels_.back().empty) std::fputc(',', out_);
  levels_.back().empty = false;
  std::fputc('\n', out_);
  for (size_t i = 0; i < levels_.size(); ++i) std::fputs("  ", out_);
}

void cJsonWriter::Open(char bracket) {
  BeforeValue();
  std::fputc(bracket, out_);
  levels_.push_back({});
}

void cJsonWriter::Close(char bracket) {
  // Read before the pop removes it; an empty level closes on the same line, as {} or [].
  const bool empty = levels_.back().empty;
  levels_.pop_back();
  if (!empty) {
    std::fputc('\n', out_);
    for (size_t i = 0; i < levels_.size(); ++i) std::fputs("  ", out_);
  }
  std::fputc(bracket, out_);
}

void cJsonWriter::Key(const std::string& key) {
  BeforeValue();
  Quoted(key);
  std::fputs(": ", out_);
  afterKey_ = true;
}

void cJsonWriter::Quoted(const std::string& text) {
  std::fputc('"', out_);
  // Unsigned, so UTF-8 bytes from 0x80 up pass through unchanged instead of comparing as below
  // 0x20.
  for (unsigned char c : text) {
    switch (c) {
      case '"': std::fputs("\\\"", out_); break;
      case '\\': std::fputs("\\\\", out_); break;
      case '\n': std::fputs("\\n", out_); break;
      case '\r': std::fputs("\\r", out_); break;
      case '\t': std::fputs("\\t", out_); break;
      default:
        if (c < 0x20)
          std::fprintf(out_, "\\u%04x", c);
        else
          std::fputc(c, out_);
    }
  }
  std::fputc('"', out_);
}

void cJsonWriter::String(const std::string& value) {
  BeforeValue();
  Quoted(value);
}

void cJsonWriter::Integer(int64_t value) {
  BeforeValue();
  std::fprintf(out_, "%" PRId64, value);
}

void cJsonWriter::Unsigned(uint64_t value) {
  BeforeValue();
  std::fprintf(out_, "%" PRIu64, value);
}

void cJsonWriter::Float(double value) {
  BeforeValue();
  if (!std::isfinite(value)) {
    std::fputs("null", out_);
    return;
  }
  char text[64];
  // Shortest text that reads back as the same double, whatever the locale; no NUL is added, so
  // result.ptr gives the length.
  const auto result = std::to_chars(text, text + sizeof text, value);
  std::fwrite(text, 1, static_cast<size_t>(result.ptr - text), out_);
}

void cJsonWriter::Bool(bool value) {
  BeforeValue();
  std::fputs(value ? "true" : "false", out_);
}

void cJsonWriter::Null() {
  BeforeValue();
  std::fputs("null", out_);
}

}  // namespace ktrtool
