// Float and string registers, the raw memory node.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "RegisterTestSupport.h"
#include "gik/nodes/cMemoryNode.h"
#include "llk/text/cString.h"

namespace gik::testing {
namespace {

// Decodes and encodes float and string registers and moves raw memory blocks through a byte-array
// port. A test builds an XML description first, then either pokes device bytes and reads a node,
// or writes a node and inspects the device bytes. The runtime and port come from the shared
// fixture, and the port also records the length of its last access. Poke changes the device behind
// the nodes' backs, so what a later read returns also depends on caching.
struct FloatCase {
  int length;
  const char* endian;
  std::vector<uint8_t> bytes;
  double expected;
};
// Short case names for test listings (the default prints raw bytes).
void PrintTo(const FloatCase& c, std::ostream* os) { *os << c.length << "-byte " << c.endian; }

// RegisterTest is already a gtest fixture, so the parameter interface is mixed in on its own
// instead of through TestWithParam.
class FloatRegRead : public RegisterTest, public ::testing::WithParamInterface<FloatCase> {};

TEST_P(FloatRegRead, DecodesIeeeInRegisterOrder) {
  const FloatCase& c = GetParam();
  ASSERT_EQ(Build("<FloatReg Name='F'><Address>0</Address><Length>" + std::to_string(c.length) +
                  "</Length><pPort>Device</pPort><Endianess>" + c.endian +
                  "</Endianess></FloatReg>"),
            kOk);
  port_->Poke(0, c.bytes.data(), c.bytes.size());
  cValue* value = nullptr;
  ASSERT_EQ(Read("F", &value), kOk);
  EXPECT_EQ(value->GetKind(), cValue::kDouble);
  // Exact comparison works because 1.5 and -2.5 have exact binary forms in both widths.
  EXPECT_EQ(value->AsDouble(), c.expected);
}

// 0x3fc00000 has exponent 127 and fraction 0.5, giving 1.5. 0xc004 followed by zeros has the sign
// set, exponent 1024 and fraction 0.25, giving -(1.25 * 2) = -2.5. The little-endian rows hold the
// same bytes reversed.
INSTANTIATE_TEST_SUITE_P(
    Cases, FloatRegRead,
    ::testing::Values(FloatCase{4, "BigEndian", {0x3f, 0xc0, 0, 0}, 1.5},
                      FloatCase{4, "LittleEndian", {0, 0, 0xc0, 0x3f}, 1.5},
                      FloatCase{8, "BigEndian", {0xc0, 0x04, 0, 0, 0, 0, 0, 0}, -2.5},
                      FloatCase{8, "LittleEndian", {0, 0, 0, 0, 0, 0, 0x04, 0xc0}, -2.5}));

TEST_F(RegisterTest, FloatRegWritesSinglePrecisionAndCachesWhatWasWritten) {
  ASSERT_EQ(Build("<FloatReg Name='F'><Address>0</Address><Length>4</Length>"
                  "<AccessMode>RW</AccessMode><pPort>Device</pPort>"
                  "<Endianess>BigEndian</Endianess></FloatReg>"),
            kOk);
  ASSERT_EQ(Write("F", cValue::FromDouble(0.1)), kOk);
  EXPECT_EQ(port_->LastLength(), 4u);
  float single = 0.1f;
  uint8_t expected[4];
  std::memcpy(expected, &single, 4);
  // memcpy yields host order, so reversing it gives big-endian bytes on a little-endian host.
  EXPECT_EQ(Bytes(0, 4), (std::vector<uint8_t>{expected[3], expected[2], expected[1], expected[0]}));
  cValue* value = nullptr;
  ASSERT_EQ(Read("F", &value), kOk);
  // 0.1 rounds differently as float and as double, so this tells the narrowed value from the
  // double that was passed in.
  EXPECT_EQ(value->AsDouble(), double(0.1f));
  // Integers are written as doubles; there is no range check.
  ASSERT_EQ(Write("F", cValue::FromInt64(-3)), kOk);
  ASSERT_EQ(Read("F", &value), kOk);
  EXPECT_EQ(value->AsDouble(), -3.0);
  cValue* low = nullptr;
  cValue* high = nullptr;
  ASSERT_EQ(Node("F")->GetRange(runtime_, &low, &high, nullptr), kOk);
  // The upper bound is the largest finite double, even for a four-byte register.
  EXPECT_EQ(high->AsDouble(), 1.7976931348623157e308);
}

TEST_F(RegisterTest, StringRegReadsUpToTheFirstZero) {
  // NoCache sends the second read back to the device; a cached "AB" would hide the second Poke.
  ASSERT_EQ(Build("<StringReg Name='S'><Address>0x10</Address><Length>8</Length>"
                  "<AccessMode>RW</AccessMode><pPort>Device</pPort>"
                  "<Cachable>NoCache</Cachable></StringReg>"),
            kOk);
  // 'Z' is the ninth byte, at 0x18, just past the register.
  port_->Poke(0x10, {'A', 'B', 0, 'x', 'y', 0, 0, 0, 'Z'});
  cValue* value = nullptr;
  ASSERT_EQ(Read("S", &value), kOk);
  EXPECT_STREQ(value->TextOrNull(), "AB");
  EXPECT_EQ(port_->LastLength(), 8u);
  // A register full of text has no terminator; all of it is the text.
  port_->Poke(0x10, {'1', '2', '3', '4', '5', '6', '7', '8'});
  ASSERT_EQ(Read("S", &value), kOk);
  EXPECT_STREQ(value->TextOrNull(), "12345678");
}

TEST_F(RegisterTest, StringRegWritesTextAndOneZero) {
  ASSERT_EQ(Build("<StringReg Name='S'><Address>0x10</Address><Length>8</Length>"
                  "<AccessMode>RW</AccessMode><pPort>Device</pPort></StringReg>"),
            kOk);
  // One byte more than the register holds, so a write past its end would show.
  std::vector<uint8_t> fill(9, 0xee);
  port_->Poke(0x10, fill.data(), fill.size());
  ASSERT_EQ(Write("S", cValue::FromText("ABCDEFG")), kOk);
  EXPECT_EQ(port_->LastLength(), 8u);
  EXPECT_EQ(Bytes(0x10, 9), (std::vector<uint8_t>{'A', 'B', 'C', 'D', 'E', 'F', 'G', 0, 0xee}));
  // Eight characters plus the zero need nine bytes. A write therefore takes one character less
  // than a read can return.
  EXPECT_EQ(Write("S", cValue::FromText("ABCDEFGH")), kNoRoom);
  EXPECT_EQ(Write("S", cValue::FromInt64(5)), kNoRange);
  ASSERT_EQ(Write("S", cValue::FromText("xy")), kOk);
  // Two characters and the zero are sent; the tail of the earlier text stays on the device behind
  // the terminator.
  EXPECT_EQ(port_->LastLength(), 3u);
  cValue* value = nullptr;
  ASSERT_EQ(Read("S", &value), kOk);
  EXPECT_STREQ(value->TextOrNull(), "xy");
  // Writing the cached value itself back.
  ASSERT_EQ(Write("S", value), kOk);
  ASSERT_EQ(Read("S", &value), kOk);
  EXPECT_STREQ(value->TextOrNull(), "xy");
  cValue* low = nullptr;
  cValue* high = nullptr;
  EXPECT_EQ(Node("S")->GetRange(runtime_, &low, &high, nullptr), kNoRange);
}

TEST_F(RegisterTest, MemoryNodeIsRawBytesOnly) {
  // The memory node takes its length from Len, and Watch depends on it through pIsAvailable.
  ASSERT_EQ(Build("<Integer Name='Len'><Value>6</Value></Integer>"
                  "<Integer Name='Trigger'><Value>0</Value></Integer>"
                  "<Register Name='Mem'><Address>0x100</Address><pLength>Len</pLength>"
                  "<AccessMode>RW</AccessMode><pPort>Device</pPort>"
                  "<pInvalidator>Trigger</pInvalidator></Register>"
                  "<Integer Name='Watch'><Value>0</Value><pIsAvailable>Mem</pIsAvailable>"
                  "</Integer>"
                  "<IntReg Name='Other'><Address>0x400</Address><Length>4</Length>"
                  "<AccessMode>RW</AccessMode><pPort>Device</pPort></IntReg>",
                  {"Watch"}),
            kOk);
  auto* mem = static_cast<cMemoryNode*>(Node("Mem"));
  EXPECT_EQ(mem->GetLength(runtime_), 6u);
  cValue* value = nullptr;
  // The node has no typed value; its bytes move through ReadRegister and WriteRegister.
  EXPECT_EQ(mem->GetValue(runtime_, &value, nullptr), kNotSupported);
  EXPECT_EQ(mem->SetValue(runtime_, cValue::FromInt64(1), nullptr), kNotSupported);
  const uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
  ASSERT_EQ(mem->WriteRegister(runtime_, 6, bytes, nullptr), kOk);
  EXPECT_EQ(Bytes(0x100, 6), std::vector<uint8_t>(bytes, bytes + 6));
  uint8_t back[6] = {};
  ASSERT_EQ(mem->ReadRegister(runtime_, 6, back, nullptr), kOk);
  EXPECT_EQ(std::vector<uint8_t>(back, back + 6), std::vector<uint8_t>(bytes, bytes + 6));
  // Any register write elsewhere invalidates what depends on the memory node;
  // so does a change of one of its invalidators.
  runtime_->ClearTouched();
  ASSERT_EQ(WriteInt("Other", 1), kOk);
  // Other lies at 0x400, well away from 0x100 to 0x105, yet its write still touches one node. The
  // list was cleared just before, so the count belongs to this write.
  EXPECT_EQ(runtime_->GetTouched().size(), 1u);
  runtime_->ClearTouched();
  ASSERT_EQ(WriteInt("Trigger", 1), kOk);
  EXPECT_EQ(runtime_->GetTouched().size(), 1u);
}

TEST_F(RegisterTest, MemoryNodeInvalidatorMustExist) {
  // An unknown invalidator gives kMalformed, whereas an unknown port gives kUnknownNode.
  EXPECT_EQ(Build("<Register Name='Mem'><Address>0</Address><Length>4</Length>"
                  "<pPort>Device</pPort><pInvalidator>Ghost</pInvalidator></Register>"),
            kMalformed);
}

}  // namespace
}  // namespace gik::testing
