// A bit field of an integer register: one bit, or bits LSB … MSB.
//
// Bit numbers count from the least significant bit of the register's value.
// A big-endian register numbers its bits from the most significant end, so
// its numbers are mirrored with (8 × Length − 1) − b; every number must lie
// below 8 × Length. Widths up to 64 bits are handled without overflow.
#pragma once
#include <cstdint>

#include <pugixml.hpp>

#include "gik/EngineStatus.h"

namespace gik {

struct cBitField {
  bool singleBit = false;
  bool isSigned = false;
  uint32_t lsb = 0;
  uint32_t msb = 0;
  uint32_t width = 1;

  // Reads `Bit`, else `LSB` and `MSB` (101 when missing, 104 when unreadable,
  // out of the register or reversed). `Sign` is read by the caller.
  Status Load(pugi::xml_node element, uint32_t registerLength, bool littleEndian);

  uint64_t Mask() const { return width >= 64 ? ~uint64_t{0} : (uint64_t{1} << width) - 1; }
  // The field's bits, moved down (unsigned).
  uint64_t Extract(uint64_t raw) const { return (raw >> lsb) & Mask(); }
  // The field's bits sign-extended from its width.
  int64_t ExtractSigned(uint64_t raw) const {
    uint64_t v = Extract(raw);
    if (width < 64 && ((v >> (width - 1)) & 1)) v |= ~Mask();
    return int64_t(v);
  }
  // `old` with the field replaced by the low bits of `value`.
  uint64_t Merge(uint64_t old, uint64_t value) const {
    const uint64_t mask = Mask() << lsb;
    return (old & ~mask) | ((value << lsb) & mask);
  }
  // The field's limits: 0 … 1 for a bit, 0 … 2^width − 1 unsigned,
  // −2^(width−1) … 2^(width−1) − 1 signed.
  int64_t SignedMinimum() const {
    return width >= 64 ? INT64_MIN : -(int64_t(1) << (width - 1));
  }
  int64_t SignedMaximum() const {
    return width >= 64 ? INT64_MAX : (int64_t(1) << (width - 1)) - 1;
  }
  bool IsSignedField() const { return isSigned && !singleBit; }
  // 1 for a bit or up to 8 bits, else the width in whole bytes.
  uint64_t ByteLength() const { return (singleBit || width < 9) ? 1 : (width + 7) / 8; }
};

}  // namespace gik
