// Numbers as the tool reads and writes them: a decimal point and no digit
// grouping in every locale. The commands also run inside other programs
// (the benchmarks drive them in process), which may have switched the
// process to a locale with a decimal comma.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ktrtool {

// The shortest text that reads back as the same value ("2500.5", "1e-07");
// "inf", "-inf" or "nan" for those.
std::string FloatText(double value);
// Fixed-point with the given number of decimals ("29.90").
std::string FixedText(double value, int decimals);

// The whole text (blanks around it allowed) as an integer: an optional sign,
// then decimal digits or 0x and hex digits. False when the text is no
// integer; *outOfRange tells whether it is one beyond the 64-bit range.
bool ParseInteger(std::string_view text, int64_t* value, bool* outOfRange);
// Decimal digits only (blanks around them allowed), within 64 bits.
bool ParseUnsigned(std::string_view text, uint64_t* value);
// A finite decimal number, with or without an exponent ("2500.5", "-1e3",
// "+.5"); blanks around it allowed.
bool ParseFloat(std::string_view text, double* value);

// The value of a hex digit (either case), or -1 for another character.
int HexDigit(char c);
// Two lower-case hex digits per byte, no prefix or separator ("00ff1a").
std::string HexBytesText(const uint8_t* bytes, size_t count);

// Integer features by the representation their description gives:
//   "IPV4Address"  dotted quad of the low 32 bits, most significant first
//                  ("192.168.10.11" for 3232238091);
//   "MACAddress"   six colon-separated hex bytes of the low 48 bits, most
//                  significant first ("00:30:53:0a:00:02");
//   "HexNumber"    0x and lower-case hex digits of the 64 bits ("0xff",
//                  "0xffffffffffffffff" for -1);
// any other representation (or none): decimal.
std::string IntegerText(int64_t value, std::string_view representation);
// True when IntegerText writes the representation otherwise than decimal.
bool IsTextRepresentation(std::string_view representation);
// An integer as a user writes it for any integer feature: ParseInteger's
// forms, a dotted quad of four numbers 0-255, or six hex bytes separated by
// ':' (or '-'). Blanks around it allowed. False when it is none of them;
// *outOfRange as for ParseInteger.
bool ParseIntegerText(std::string_view text, int64_t* value, bool* outOfRange);

}  // namespace ktrtool
