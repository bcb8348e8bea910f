/*
 * Cuts a formula text into tokens, one for each call of Next, which moves pos_ past what it has
 * read. Numbers go to ScanNumber, names are taken whole, and operators are matched in their longer
 * spellings, including some XML-escaped ones, before single characters. Token texts are views into
 * the formula, so that text must outlive them. At the end of the text Next keeps returning kEnd.
 */
#include "gik/formula/cFormulaScanner.h"

#include <cmath>

namespace gik {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool IsIdentStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
// Dotted names ("Mode.Entry.Off") name an enumeration's entry.
bool IsIdentChar(char c) { return IsIdentStart(c) || IsDigit(c) || c == '.'; }

cToken Make(eToken type) {
  cToken t;
  t.type = type;
  return t;
}

}  // namespace

bool cFormulaScanner::At(std::string_view literal) const {
  // substr shortens the piece near the end of the text, so a literal that no longer fits simply
  // compares unequal.
  return text_.substr(pos_, literal.size()) == literal;
}

// Needs pos_ to stand on a digit, as Next ensures. The form decides the type: "2e3" is the integer
// 2000, while "2e+3" and "2000." are reals.
cToken cFormulaScanner::ScanNumber() {
  const size_t start = pos_;
  const size_t n = text_.size();
  // Hexadecimal: "0x" and at least one digit; held as the 64-bit pattern.
  if (text_[pos_] == '0' && pos_ + 2 < n && text_[pos_ + 1] == 'x' &&
      IsHexDigit(text_[pos_ + 2])) {
    pos_ += 2;
    uint64_t value = 0;
    bool overflow = false;
    while (pos_ < n && IsHexDigit(text_[pos_])) {
      char c = text_[pos_++];
      // Setting bit 0x20 turns an upper-case letter into lower case: 'F' becomes 'f' and gives 15.
      uint64_t d = IsDigit(c) ? uint64_t(c - '0') : uint64_t((c | 0x20) - 'a' + 10);
      // With one of the top four bits set, the next shift would lose a digit. Leading zeros do no
      // harm, since significant digits are what fills the value.
      if (value >> 60) overflow = true;
      value = (value << 4) | d;
    }
    if (overflow) return Make(eToken::kError);
    cToken t = Make(eToken::kInteger);
    // The upper half of the range turns negative: 0xFFFFFFFFFFFFFFFF becomes -1.
    t.integer = int64_t(value);
    t.text = text_.substr(start, pos_ - start);
    return t;
  }

  // Integer digits, accumulated both exactly and in double precision.
  double real = 0.0;
  uint64_t exact = 0;
  bool exactOverflow = false;
  while (pos_ < n && IsDigit(text_[pos_])) {
    int digit = text_[pos_++] - '0';
    real = real * 10.0 + digit;
    // Tested before the multiplication, which may wrap; the flag then marks exact as unusable,
    // while real stays usable for a number with a point or exponent.
    if (exact > (UINT64_MAX - uint64_t(digit)) / 10) exactOverflow = true;
    exact = exact * 10 + uint64_t(digit);
  }
  bool point = false;
  if (pos_ < n && text_[pos_] == '.') {
    point = true;
    ++pos_;
    double scale = 1.0;
    int k = 0;
    while (pos_ < n && IsDigit(text_[pos_])) {
      ++k;
      scale = std::pow(10.0, double(k));
      // "1.25" adds 2/10 and then 5/100 to 1.
      real += (text_[pos_++] - '0') / scale;
    }
  }
  bool exponent = false;
  bool signedExponent = false;
  int64_t power = 0;
  if (pos_ < n && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
    size_t p = pos_ + 1;
    bool negative = false;
    if (p < n && (text_[p] == '+' || text_[p] == '-')) {
      negative = text_[p] == '-';
      signedExponent = true;
      ++p;
    }
    if (p < n && IsDigit(text_[p])) {
      exponent = true;
      while (p < n && IsDigit(text_[p])) {
        // Stops a long exponent from overflowing power, which stays below 1000000; that is already
        // far beyond what a double can hold.
        if (power < 100000) power = power * 10 + (text_[p] - '0');
        ++p;
      }
      if (negative) power = -power;
      pos_ = p;
    } else {
      // Without this reset "2e+" would become a real; it is read as the integer 2 followed by the
      // name "e".
      signedExponent = false;  // the 'e' starts the next token
    }
  }
  cToken t;
  t.text = text_.substr(start, pos_ - start);
  if (exponent) real *= std::pow(10.0, double(power));
  if (point || signedExponent) {
    t.type = eToken::kReal;
    t.real = real;
    return t;
  }
  // The negated comparison also catches NaN, which "0e400" yields as zero times infinity. "1e19"
  // is too large as well; both give kNoValue, because converting them to int64_t would be
  // undefined.
  if (exponent) {
    // Digits, 'e', digits: a real truncated to a signed integer.
    if (!(real < 9223372036854775808.0)) {
      t.type = eToken::kNoValue;
      return t;
    }
    t.type = eToken::kInteger;
    t.integer = int64_t(real);
    return t;
  }
  // 9223372036854775807 is the largest decimal integer that keeps its value; one more gives
  // kNoValue.
  if (exactOverflow || exact > uint64_t(INT64_MAX)) {
    t.type = eToken::kNoValue;
    return t;
  }
  t.type = eToken::kInteger;
  t.integer = int64_t(exact);
  return t;
}

cToken cFormulaScanner::Next() {
  const size_t n = text_.size();
  while (pos_ < n) {
    char c = text_[pos_];
    if (c == ' ' || c == '\t' || c == '\n') {
      ++pos_;
      continue;
    }
    if (IsDigit(c)) return ScanNumber();
    if (IsIdentStart(c)) {
      size_t start = pos_;
      while (pos_ < n && IsIdentChar(text_[pos_])) ++pos_;
      cToken t = Make(eToken::kIdentifier);
      t.text = text_.substr(start, pos_ - start);
      return t;
    }
    // Multi-character operators first (longest match).
    struct cSpelling {
      std::string_view text;
      eToken type;
    };
    // Searched in order, so "&amp;&amp;" must stand before "&amp;", or it would be read as two
    // kAmpersand tokens.
    static const cSpelling kSpellings[] = {
        {"&amp;&amp;", eToken::kAndAnd},  {"<![CDATA[", eToken::kCdataBegin},
        {"&lt;&gt;", eToken::kNotEqual},  {"&lt;&lt;", eToken::kShiftLeft},
        {"&gt;&gt;", eToken::kShiftRight}, {"&gt;=", eToken::kGreaterEqual},
        {"&lt;=", eToken::kLessEqual},    {"&amp;", eToken::kAmpersand},
        {"]]>", eToken::kCdataEnd},       {"**", eToken::kPower},
        {"<>", eToken::kNotEqual},        {">=", eToken::kGreaterEqual},
        {"<=", eToken::kLessEqual},       {"&&", eToken::kAndAnd},
        {"||", eToken::kOrOr},            {"<<", eToken::kShiftLeft},
        {">>", eToken::kShiftRight},
    };
    if (c == '&' || c == '<' || c == '>' || c == ']' || c == '*' || c == '|') {
      for (const cSpelling& s : kSpellings) {
        if (s.text[0] == c && At(s.text)) {
          pos_ += s.text.size();
          return Make(s.type);
        }
      }
    }
    ++pos_;
    switch (c) {
      case '+': return Make(eToken::kPlus);
      case '-': return Make(eToken::kMinus);
      case '*': return Make(eToken::kStar);
      case '/': return Make(eToken::kSlash);
      case '%': return Make(eToken::kPercent);
      case '(': return Make(eToken::kLeftParen);
      case ')': return Make(eToken::kRightParen);
      case ',': return Make(eToken::kComma);
      case '?': return Make(eToken::kQuestion);
      case ':': return Make(eToken::kColon);
      case '<': return Make(eToken::kLess);
      case '>': return Make(eToken::kGreater);
      case '=': return Make(eToken::kEqual);
      case '&': return Make(eToken::kAmpersand);
      case '|': return Make(eToken::kBar);
      case '^': return Make(eToken::kCaret);
      case '~': return Make(eToken::kTilde);
      case '!': return Make(eToken::kBang);
      // A number must start with a digit, so ".5" ends here, and the parser reports kError as a
      // syntax error.
      case '.': return Make(eToken::kError);
      default: break;  // no token: skipped
    }
  }
  return Make(eToken::kEnd);
}

}  // namespace gik
