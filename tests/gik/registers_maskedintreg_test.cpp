// Bit fields of integer registers: bit numbering per byte order and length,
// sign, field ranges and read-modify-write.
#include <gtest/gtest.h>

#include <string>
#include <ostream>
#include <vector>

#include "RegisterTestSupport.h"

namespace gik::testing {
namespace {

// Reads and writes bit fields inside integer registers and checks how bit numbers map to device
// bits. The tables supply a field as XML, the test builds one register named M at 0x40, pokes the
// surrounding bytes and goes through the node. Reads check extraction and sign extension; writes
// check that bits outside the field survive and that out-of-range values change nothing. The last
// tests cover the range of a field and two fields that lie over the same bytes.
std::string Masked(int length, const std::string& endian, const std::string& field,
                   const std::string& sign = "Unsigned") {
  // The field text is inserted as it is, so a caller can pass a Bit, an LSB and MSB pair, or a
  // deliberately broken combination.
  return "<MaskedIntReg Name='M'><Address>0x40</Address><Length>" + std::to_string(length) +
         "</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>" + field +
         "<Sign>" + sign + "</Sign><Endianess>" + endian + "</Endianess></MaskedIntReg>";
}

struct FieldCase {
  int length;
  const char* endian;
  const char* field;
  const char* sign;
  std::vector<uint8_t> bytes;
  int64_t expected;
};
// Short case names for test listings (the default prints raw bytes).
void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.length << "-byte " << c.endian << " " << c.field << " " << c.sign; }

class MaskedRead : public RegisterTest, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(MaskedRead, ExtractsTheField) {
  const FieldCase& c = GetParam();
  ASSERT_EQ(Build(Masked(c.length, c.endian, c.field, c.sign)), kOk);
  ASSERT_TRUE(port_->Poke(0x40, c.bytes.data(), c.bytes.size()));
  int64_t v = 0;
  ASSERT_EQ(ReadInt("M", &v), kOk);
  EXPECT_EQ(v, c.expected);
  // Even a one-bit field reads the whole register in one access of its full length.
  EXPECT_EQ(port_->LastLength(), uint64_t(c.length));
}

// In a big-endian register of L bytes, bit n has the weight 2^(8L - 1 - n). For four bytes, LSB 15
// and MSB 0 become shifts 16 and 31, so 0x12345678 gives 0x1234. For two bytes, bit 0 is shift 15,
// which 0x8000 sets. A signed 12-bit field subtracts 4096 when its top bit is set: 0xfff gives -1,
// while 0x7ff stays 2047.
INSTANTIATE_TEST_SUITE_P(
    Cases, MaskedRead,
    ::testing::Values(
        // Big endian numbers bits from the most significant end: LSB 15 … MSB 0
        // of a 4-byte register are its upper 16 bits.
        FieldCase{4, "BigEndian", "<LSB>15</LSB><MSB>0</MSB>", "Unsigned", {0x12, 0x34, 0x56, 0x78},
                  0x1234},
        FieldCase{4, "LittleEndian", "<LSB>8</LSB><MSB>15</MSB>", "Unsigned",
                  {0x78, 0x56, 0x34, 0x12}, 0x56},
        FieldCase{4, "BigEndian", "<Bit>31</Bit>", "Unsigned", {0, 0, 0, 1}, 1},
        FieldCase{4, "BigEndian", "<Bit>0</Bit>", "Unsigned", {0x80, 0, 0, 0}, 1},
        // 2- and 8-byte big-endian registers mirror within their own width.
        FieldCase{2, "BigEndian", "<Bit>0</Bit>", "Unsigned", {0x80, 0x00}, 1},
        FieldCase{2, "BigEndian", "<LSB>7</LSB><MSB>0</MSB>", "Unsigned", {0xab, 0xcd}, 0xab},
        FieldCase{8, "BigEndian", "<LSB>7</LSB><MSB>0</MSB>", "Unsigned",
                  {0xab, 0, 0, 0, 0, 0, 0, 0xcd}, 0xab},
        // Little-endian 8-byte fields above bit 31.
        FieldCase{8, "LittleEndian", "<LSB>32</LSB><MSB>63</MSB>", "Unsigned",
                  {0, 0, 0, 0, 0x04, 0x03, 0x02, 0x01}, 0x01020304},
        FieldCase{8, "LittleEndian", "<Bit>63</Bit>", "Unsigned", {0, 0, 0, 0, 0, 0, 0, 0x80}, 1},
        // Signed fields extend from their own width.
        FieldCase{4, "LittleEndian", "<LSB>0</LSB><MSB>7</MSB>", "Signed", {0xff, 0, 0, 0}, -1},
        FieldCase{4, "LittleEndian", "<LSB>0</LSB><MSB>11</MSB>", "Signed", {0xff, 0x0f, 0, 0},
                  -1},
        FieldCase{4, "LittleEndian", "<LSB>0</LSB><MSB>11</MSB>", "Signed", {0xff, 0x07, 0, 0},
                  2047},
        FieldCase{4, "LittleEndian", "<LSB>0</LSB><MSB>11</MSB>", "Unsigned", {0xff, 0x0f, 0, 0},
                  4095},
        FieldCase{8, "LittleEndian", "<LSB>0</LSB><MSB>63</MSB>", "Signed",
                  {0xfe, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, -2}));

TEST_F(RegisterTest, MaskedBitNumbersMustLieInsideTheRegister) {
  EXPECT_EQ(Build(Masked(4, "LittleEndian", "<Bit>32</Bit>")), kMalformed);
  // The limit follows the register's own length: two bytes end at bit 15.
  EXPECT_EQ(Build(Masked(2, "BigEndian", "<Bit>16</Bit>")), kMalformed);
  EXPECT_EQ(Build(Masked(8, "LittleEndian", "<LSB>60</LSB><MSB>64</MSB>")), kMalformed);
  // In little-endian numbering the LSB may not exceed the MSB.
  EXPECT_EQ(Build(Masked(4, "LittleEndian", "<LSB>9</LSB><MSB>3</MSB>")), kMalformed);
  // An LSB needs its MSB; a single bit is written as Bit.
  EXPECT_EQ(Build(Masked(4, "LittleEndian", "<LSB>3</LSB>")), kMalformed);
  EXPECT_EQ(Build(Masked(4, "LittleEndian", "<LSB>x</LSB><MSB>4</MSB>")), kMalformed);
  // Big-endian numbering runs the other way, so an LSB above the MSB is the valid order here. The
  // pair selects shifts 0 to 31.
  EXPECT_EQ(Build(Masked(8, "BigEndian", "<LSB>63</LSB><MSB>32</MSB>")), kOk);
}

// Refused rows expect the starting pattern 0xa5a5a5a5 again.
struct FieldWriteCase {
  const char* field;
  const char* sign;
  int64_t value;
  Status status;
  uint32_t after;  // register value after the write (it holds 0xA5A5A5A5 before)
};
// Short case names for test listings (the default prints raw bytes).
void PrintTo(const FieldWriteCase& c, std::ostream* os) { *os << c.field << " " << c.sign << " " << c.value; }

class MaskedWrite : public RegisterTest, public ::testing::WithParamInterface<FieldWriteCase> {};

TEST_P(MaskedWrite, MergesOrRefusesOutsideTheField) {
  const FieldWriteCase& c = GetParam();
  ASSERT_EQ(Build(Masked(4, "LittleEndian", c.field, c.sign)), kOk);
  // The pattern mixes ones and zeros in each byte, so neighbouring bits that were wrongly set or
  // cleared both show. The write has to fetch these bytes before it can merge the field.
  port_->Poke(0x40, {0xa5, 0xa5, 0xa5, 0xa5});
  EXPECT_EQ(WriteInt("M", c.value), c.status);
  std::vector<uint8_t> b = Bytes(0x40, 4);
  // Each byte is widened before the shift; as a promoted int, 0xa5 << 24 would not fit.
  EXPECT_EQ(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24,
            c.after);
  if (c.status == kOk) {
    // Read back from the cache, as a read would give it.
    int64_t v = 0;
    ASSERT_EQ(ReadInt("M", &v), kOk);
    // A signed field returns the number that was written, such as -1, not its raw bits 0xff.
    EXPECT_EQ(v, c.value);
  }
}

// Writing 0x3c to bits 8 to 15 clears 0xff00 and adds 0x3c00, giving 0xa5a53ca5. Signed -128 is
// stored as 0x80, while 128 exceeds the signed maximum of 127. Bit 1 is clear in 0xa5 and setting
// it gives 0xa7; bit 0 is set and clearing it gives 0xa4.
INSTANTIATE_TEST_SUITE_P(
    Cases, MaskedWrite,
    ::testing::Values(FieldWriteCase{"<LSB>8</LSB><MSB>15</MSB>", "Unsigned", 0x3c, kOk, 0xa5a53ca5},
                      FieldWriteCase{"<LSB>8</LSB><MSB>15</MSB>", "Unsigned", 300, kValueRefused,
                                     0xa5a5a5a5},
                      FieldWriteCase{"<LSB>8</LSB><MSB>15</MSB>", "Unsigned", -1, kValueRefused,
                                     0xa5a5a5a5},
                      FieldWriteCase{"<LSB>8</LSB><MSB>15</MSB>", "Signed", -1, kOk, 0xa5a5ffa5},
                      FieldWriteCase{"<LSB>8</LSB><MSB>15</MSB>", "Signed", 128, kValueRefused,
                                     0xa5a5a5a5},
                      FieldWriteCase{"<LSB>8</LSB><MSB>15</MSB>", "Signed", -128, kOk, 0xa5a580a5},
                      FieldWriteCase{"<Bit>1</Bit>", "Unsigned", 1, kOk, 0xa5a5a5a7},
                      FieldWriteCase{"<Bit>0</Bit>", "Unsigned", 0, kOk, 0xa5a5a5a4},
                      FieldWriteCase{"<LSB>0</LSB><MSB>31</MSB>", "Unsigned", 0xffffffff, kOk,
                                     0xffffffff}));

TEST_F(RegisterTest, MaskedRangeIsTheField) {
  ASSERT_EQ(Build(Masked(4, "LittleEndian", "<LSB>4</LSB><MSB>15</MSB>", "Signed")), kOk);
  cValue* low = nullptr;
  cValue* high = nullptr;
  ASSERT_EQ(Node("M")->GetRange(runtime_, &low, &high, nullptr), kOk);
  // Bits 4 to 15 make twelve bits, so the signed range is -2^11 to 2^11 - 1.
  EXPECT_EQ(low->AsInt64(), -2048);
  EXPECT_EQ(high->AsInt64(), 2047);
  // Twelve bits need two bytes, and that is reported, not the register's length of four.
  EXPECT_EQ(Node("M")->GetLength(runtime_), 2u);
}

TEST_F(RegisterTest, MaskedFieldsOfOneRegisterShareNothingButTheDevice) {
  // Two fields of the same register: writing one keeps the other's bits, and
  // the other's cache is dropped by the memory-write broadcast.
  ASSERT_EQ(Build("<MaskedIntReg Name='Lo'><Address>0</Address><Length>2</Length>"
                  "<AccessMode>RW</AccessMode><pPort>Device</pPort><LSB>0</LSB><MSB>7</MSB>"
                  "</MaskedIntReg>"
                  "<MaskedIntReg Name='Hi'><Address>0</Address><Length>2</Length>"
                  "<AccessMode>RW</AccessMode><pPort>Device</pPort><LSB>8</LSB><MSB>15</MSB>"
                  "</MaskedIntReg>"),
            kOk);
  port_->Poke(0, {0x11, 0x22});
  int64_t v = 0;
  // This read fills Hi's cache, which the later check depends on.
  ASSERT_EQ(ReadInt("Hi", &v), kOk);
  EXPECT_EQ(v, 0x22);
  ASSERT_EQ(WriteInt("Lo", 0x33), kOk);
  // Only the low byte changes. With no Endianess given, bits 0 to 7 are the byte at the lower
  // address.
  EXPECT_EQ(Bytes(0, 2), (std::vector<uint8_t>{0x33, 0x22}));
  // The device changes behind the nodes, so Hi returns 0x44 only if the write to Lo dropped its
  // cached 0x22.
  port_->Poke(0, {0x33, 0x44});
  ASSERT_EQ(ReadInt("Hi", &v), kOk);
  EXPECT_EQ(v, 0x44);
}

}  // namespace
}  // namespace gik::testing
