// Splits a formula text into tokens, always taking the longest token that
// matches. Escaped operators ("&amp;&amp;", "&lt;=", ...) count as the
// operators they spell; characters that belong to no token (carriage
// return, ';', '[', quotes, non-ASCII bytes) are skipped.
#pragma once
#include <cstdint>
#include <string_view>

namespace gik {

enum class eToken : uint8_t {
  kEnd,
  kError,        // a character sequence that cannot start a token ('.' alone,
                 // a hexadecimal literal beyond 64 bits)
  kInteger,      // signed 64-bit literal in `integer`
  kReal,         // double literal in `real`
  kNoValue,      // a decimal literal beyond the signed 64-bit range
  kIdentifier,   // name in `text`
  kPlus, kMinus, kStar, kSlash, kPercent, kPower,
  kLeftParen, kRightParen, kComma, kQuestion, kColon,
  kLess, kGreater, kLessEqual, kGreaterEqual, kEqual, kNotEqual,
  kAmpersand, kBar, kCaret, kTilde, kBang, kAndAnd, kOrOr,
  kShiftLeft, kShiftRight,
  kCdataBegin, kCdataEnd,
};

struct cToken {
  eToken type = eToken::kEnd;
  int64_t integer = 0;
  double real = 0.0;
  std::string_view text;
};

class cFormulaScanner {
 public:
  explicit cFormulaScanner(std::string_view text) : text_(text) {}
  // The next token; kEnd at the end of the text (and from then on).
  cToken Next();

 private:
  bool At(std::string_view literal) const;
  cToken ScanNumber();

  std::string_view text_;
  size_t pos_ = 0;
};

}  // namespace gik
