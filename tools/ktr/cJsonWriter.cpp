/*
 * Streams JSON straight to a FILE, keeping only a stack of open levels and the flag that a key
 * awaits its value. Each value, bracket and key passes through BeforeValue, which puts the comma,
 * line break and indentation in front of it. Nothing checks the nesting: the caller must pair
 * Begin with End and follow each key with one value.
 */
#include "cJsonWriter.h"

#include <charconv>
#include <cinttypes>
#include <cmath>

namespace ktrtool {

namespace {

// The length of the well-formed UTF-8 sequence at the start of the bytes, or
// 0 with *bad set to the length of its longest ill-formed beginning (at
// least 1): the bytes one U+FFFD stands for, as a strict decoder counts them.
size_t Utf8Sequence(const unsigned char* p, size_t left, size_t* bad) {
  // The caller must pass at least one byte. Continuation bytes and leads that no valid sequence
  // starts with fall to the last branch and count as one bad byte.
  const unsigned char lead = p[0];
  size_t more = 0;
  unsigned char low = 0x80, high = 0xbf;  // the range of the second byte
  if (lead >= 0xc2 && lead <= 0xdf) {
    more = 1;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    more = 2;
    if (lead == 0xe0) low = 0xa0;   // no overlong form
    if (lead == 0xed) high = 0x9f;  // no surrogate
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    more = 3;
    if (lead == 0xf0) low = 0x90;   // no overlong form
    if (lead == 0xf4) high = 0x8f;  // nothing beyond U+10FFFF
  } else {
    *bad = 1;
    return 0;
  }
  for (size_t i = 1; i <= more; ++i) {
    // Just the second byte has a narrowed range. Bytes E2 82 followed by "A" fail at i = 2, so two
    // bytes become one escape and "A" is then read normally; a text that ends early fails the same
    // way.
    const bool fits = i < left && p[i] >= (i == 1 ? low : 0x80) && p[i] <= (i == 1 ? high : 0xbf);
    if (!fits) {
      *bad = i;
      return 0;
    }
  }
  return more + 1;
}

}  // namespace

// A writer that was never used leaves the output empty, without a stray newline.
cJsonWriter::~cJsonWriter() {
  if (wroteAnything_) std::fputc('\n', out_);
}

void cJsonWriter::BeforeValue() {
  wroteAnything_ = true;
  // The separator already went out in front of the key, so its value follows directly.
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  // A top-level value belongs to no level and gets neither comma nor indentation.
  if (levels_.empty()) return;
  if (!levels_.back().empty) std::fputs(oneLine_ ? ", " : ",", out_);
  levels_.back().empty = false;
  if (oneLine_) return;
  std::fputc('\n', out_);
  for (size_t i = 0; i < levels_.size(); ++i) std::fputs("  ", out_);
}

void cJsonWriter::Open(char bracket) {
  BeforeValue();
  std::fputc(bracket, out_);
  // Pushed after BeforeValue, so the bracket counts as an element of the enclosing level and not
  // of its own.
  levels_.push_back({});
}

// Needs an open level, as back() on an empty stack is undefined. The level is popped before
// indenting, which puts the bracket at its parent's depth; an empty container closes on the same
// line as "[]" or "{}".
void cJsonWriter::Close(char bracket) {
  const bool empty = levels_.back().empty;
  levels_.pop_back();
  if (!empty && !oneLine_) {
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
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = bytes[i];
    if (c >= 0x80) {
      size_t bad = 0;
      const size_t length = Utf8Sequence(bytes + i, text.size() - i, &bad);
      if (length) {
        std::fwrite(bytes + i, 1, length, out_);
        i += length;
      } else {
        std::fputs("\\ufffd", out_);
        i += bad;
      }
      continue;
    }
    // Advances before the switch, since a byte below 0x80 is a whole character; the branch above
    // moves on by the sequence length instead.
    ++i;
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
  // Without a format, to_chars gives the shortest text that reads back as the same double and
  // ignores the locale, so the decimal separator stays a point. It adds no NUL, hence the explicit
  // length below.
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
