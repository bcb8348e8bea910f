/*
 * Turns the bit numbers of an XML element into a cBitField: ReadBitNumber parses, checks and
 * mirrors one number, and Load combines the results.
 */
#include "gik/nodes/cBitField.h"

#include "gik/pNode.h"

namespace gik {

namespace {

// 0 when read, else the failure: 101 missing, 104 unreadable.
Status ReadBitNumber(pugi::xml_node element, const char* name, uint32_t registerLength,
                     bool littleEndian, uint32_t* bit) {
  bool found = false;
  std::string_view text = pNode::ChildText(element, name, &found);
  if (!found) return kMalformed;
  uint64_t number = 0;
  const uint64_t bits = uint64_t(registerLength) * 8;
  if (text.empty() || text[0] == '-' || !pNode::ParseUIntLiteral(text, &number) ||
      number >= bits) {
    return kBadLiteral;
  }
  *bit = uint32_t(littleEndian ? number : bits - 1 - number);
  return kOk;
}

}  // namespace

Status cBitField::Load(pugi::xml_node element, uint32_t registerLength, bool littleEndian) {
  if (element.child("Bit")) {
    Status status = ReadBitNumber(element, "Bit", registerLength, littleEndian, &lsb);
    if (status != kOk) return status;
    msb = lsb;
    width = 1;
    singleBit = true;
    return kOk;
  }
  singleBit = false;
  if (!element.child("LSB") || !element.child("MSB")) return kMalformed;
  Status status = ReadBitNumber(element, "LSB", registerLength, littleEndian, &lsb);
  if (status != kOk) return status;
  status = ReadBitNumber(element, "MSB", registerLength, littleEndian, &msb);
  if (status != kOk) return status;
  // Compared after mirroring, so a big-endian register has to give LSB as the larger number: with
  // a Length of 4, LSB 31 and MSB 24 become 0 and 7, width 8.
  if (lsb > msb) return kBadLiteral;
  width = msb - lsb + 1;
  return kOk;
}

}  // namespace gik
