// Integer registers: byte order, sign, lengths, ranges, addresses, access.
#include <gtest/gtest.h>

#include <string>
#include <ostream>
#include <vector>

#include "RegisterTestSupport.h"
#include "gik/nodes/cIntRegNode.h"
#include "gik/nodes/pRegisterNode.h"

namespace gik::testing {
namespace {

// Builds the description of one integer register on the port node Device. The extra text lands
// between Length and pPort and replaces the default outright, so a caller that passes other
// elements must repeat AccessMode; without it the register is read-only and writes are denied.
std::string IntReg(const std::string& name, const std::string& address, int length,
                   const std::string& endian, const std::string& sign,
                   const std::string& extra = "<AccessMode>RW</AccessMode>") {
  return "<IntReg Name=\"" + name + "\"><Address>" + address + "</Address><Length>" +
         std::to_string(length) + "</Length>" + extra + "<pPort>Device</pPort><Endianess>" +
         endian + "</Endianess><Sign>" + sign + "</Sign></IntReg>";
}

// One row of the decoding table: the raw bytes placed on the device and the number the register
// must make of them.
struct DecodeCase {
  int length;
  const char* endian;
  const char* sign;
  std::vector<uint8_t> bytes;  // device bytes at the register's address
  int64_t expected;            // as AsInt64 (or the bit pattern of an unsigned 8-byte value)
  // In the table kUnsigned goes with eight-byte unsigned registers alone. Shorter unsigned values
  // fit in an int64_t, so even 0xffffffff from four bytes is expected as kSigned.
  cValue::Kind kind;
};
// Short case names for test listings (the default prints raw bytes).
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.length << "-byte " << c.endian << " " << c.sign; }

class IntRegDecode : public RegisterTest, public ::testing::WithParamInterface<DecodeCase> {};

// Puts the bytes on the device after the build and before the first read, so the value can't come
// from a cache. The last two checks prove that the port was asked for exactly the register's
// length at its own address.
TEST_P(IntRegDecode, ReadsBytesInRegisterOrderAndSign) {
  const DecodeCase& c = GetParam();
  ASSERT_EQ(Build(IntReg("R", "0x10", c.length, c.endian, c.sign)), kOk);
  ASSERT_TRUE(port_->Poke(0x10, c.bytes.data(), c.bytes.size()));
  cValue* value = nullptr;
  ASSERT_EQ(Read("R", &value), kOk);
  EXPECT_EQ(value->GetKind(), c.kind);
  // The expected value is stored as int64_t, so the cast brings back the bit pattern: -1 in the
  // table becomes 0xffffffffffffffff.
  if (c.kind == cValue::kUnsigned) {
    EXPECT_EQ(value->AsUInt64(), uint64_t(c.expected));
  } else {
    EXPECT_EQ(value->AsInt64(), c.expected);
  }
  EXPECT_EQ(port_->LastLength(), uint64_t(c.length));
  EXPECT_EQ(port_->LastAddress(), 0x10u);
}

// The same bytes {0, 0, 1, 2} give 1 * 256 + 2 = 258 in big-endian order and 0x02010000 in
// little-endian. The three-byte row checks sign extension from an odd width: 0xff0001 is 16711681,
// and less 2^24 that is -65535.
INSTANTIATE_TEST_SUITE_P(
    Cases, IntRegDecode,
    ::testing::Values(
        DecodeCase{4, "BigEndian", "Unsigned", {0, 0, 1, 2}, 258, cValue::kSigned},
        DecodeCase{4, "LittleEndian", "Unsigned", {0, 0, 1, 2}, 0x02010000, cValue::kSigned},
        DecodeCase{4, "LittleEndian", "Unsigned", {0xff, 0xff, 0xff, 0xff}, 0xffffffff,
                   cValue::kSigned},
        DecodeCase{4, "BigEndian", "Signed", {0xff, 0xff, 0xff, 0xfe}, -2, cValue::kSigned},
        DecodeCase{2, "LittleEndian", "Signed", {0xfe, 0xff}, -2, cValue::kSigned},
        DecodeCase{2, "LittleEndian", "Unsigned", {0xfe, 0xff}, 0xfffe, cValue::kSigned},
        DecodeCase{1, "LittleEndian", "Signed", {0x80}, -128, cValue::kSigned},
        DecodeCase{1, "BigEndian", "Unsigned", {0xff}, 255, cValue::kSigned},
        DecodeCase{3, "BigEndian", "Signed", {0xff, 0x00, 0x01}, -65535, cValue::kSigned},
        DecodeCase{8, "LittleEndian", "Unsigned", {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff},
                   -1, cValue::kUnsigned},
        DecodeCase{8, "BigEndian", "Signed", {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xfe}, -2,
                   cValue::kSigned},
        DecodeCase{8, "BigEndian", "Unsigned", {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08},
                   0x0102030405060708, cValue::kUnsigned}));

// The maximum is unsigned because UINT64_MAX has no int64_t form; the signed maxima fit either
// type and are cast back before they are compared.
struct RangeCase {
  int length;
  const char* sign;
  int64_t minimum;
  uint64_t maximum;
};
// Short case names for test listings (the default prints raw bytes).
void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.length << "-byte " << c.sign; }

class IntRegRange : public RegisterTest, public ::testing::WithParamInterface<RangeCase> {};

// The description gives no limits of its own, so the range has to follow from length and sign:
// three unsigned bytes end at 2^24 - 1 = 0xffffff, and one signed byte runs from -128 to 127.
TEST_P(IntRegRange, RangeFollowsLengthAndSign) {
  const RangeCase& c = GetParam();
  ASSERT_EQ(Build(IntReg("R", "0", c.length, "LittleEndian", c.sign)), kOk);
  cValue* low = nullptr;
  cValue* high = nullptr;
  ASSERT_EQ(Node("R")->GetRange(runtime_, &low, &high, nullptr), kOk);
  EXPECT_EQ(low->AsInt64(), c.minimum);
  // Wrapping the sign in std::string compares the text; == on two const char pointers would
  // compare addresses.
  if (std::string(c.sign) == "Signed") {
    EXPECT_EQ(high->AsInt64(), int64_t(c.maximum));
  } else {
    EXPECT_EQ(high->AsUInt64(), c.maximum);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, IntRegRange,
                         ::testing::Values(RangeCase{1, "Unsigned", 0, 255},
                                           RangeCase{1, "Signed", -128, 127},
                                           RangeCase{2, "Signed", -32768, 32767},
                                           RangeCase{2, "Unsigned", 0, 65535},
                                           RangeCase{3, "Unsigned", 0, 0xffffff},
                                           RangeCase{4, "Unsigned", 0, 4294967295u},
                                           RangeCase{4, "Signed", INT32_MIN, INT32_MAX},
                                           RangeCase{8, "Unsigned", 0, UINT64_MAX},
                                           RangeCase{8, "Signed", INT64_MIN, INT64_MAX}));

// One row of the write table: a value, the status that writing it must give and, when it is
// accepted, its encoding on the device.
struct WriteCase {
  int length;
  const char* endian;
  const char* sign;
  int64_t value;
  Status status;
  // Left empty in refused rows, where the test returns before it looks at this field.
  std::vector<uint8_t> bytes;  // expected device bytes after a successful write
};
// Short case names for test listings (the default prints raw bytes).
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.length << "-byte " << c.endian << " " << c.sign << " " << c.value; }

class IntRegWrite : public RegisterTest, public ::testing::WithParamInterface<WriteCase> {};

// A write either sends the whole register in one port access or is refused before the port is
// touched. The counts also rely on Poke and Bytes not being counted as port accesses.
TEST_P(IntRegWrite, WritesExactlyLengthBytesOrRefuses) {
  const WriteCase& c = GetParam();
  ASSERT_EQ(Build(IntReg("R", "0x20", c.length, c.endian, c.sign)), kOk);
  // Ten bytes of 0xaa cover the longest register of eight bytes and leave room behind it, so a
  // write that runs past the end shows up.
  std::vector<uint8_t> sentinel(10, 0xaa);
  ASSERT_TRUE(port_->Poke(0x20, sentinel.data(), sentinel.size()));
  EXPECT_EQ(WriteInt("R", c.value), c.status);
  // A refusal must leave no trace: no port write, and all ten sentinel bytes as they were.
  if (c.status != kOk) {
    EXPECT_EQ(port_->WriteCount(), 0u);
    EXPECT_EQ(Bytes(0x20, 10), sentinel);
    return;
  }
  EXPECT_EQ(port_->WriteCount(), 1u);
  EXPECT_EQ(port_->LastLength(), uint64_t(c.length));
  EXPECT_EQ(Bytes(0x20, c.length), c.bytes);
  // The first byte behind the register, 0x24 for a four-byte one, must still hold the sentinel.
  EXPECT_EQ(Bytes(0x20 + c.length, 1)[0], 0xaa);
  // The written value is the cache: no device read.
  int64_t back = 0;
  ASSERT_EQ(ReadInt("R", &back), kOk);
  EXPECT_EQ(back, c.value);
  EXPECT_EQ(port_->ReadCount(), 0u);
}

// The refused rows sit outside the limits: 40000 is above 32767, -32769 is one below the two-byte
// minimum, and 256 is one above the one-byte maximum. As for byte order, 258 is 0x0102, so it ends
// in 1, 2 big-endian and starts with 2, 1 little-endian.
INSTANTIATE_TEST_SUITE_P(
    Cases, IntRegWrite,
    ::testing::Values(
        WriteCase{4, "BigEndian", "Unsigned", 258, kOk, {0, 0, 1, 2}},
        WriteCase{4, "LittleEndian", "Unsigned", 258, kOk, {2, 1, 0, 0}},
        WriteCase{2, "LittleEndian", "Signed", -2, kOk, {0xfe, 0xff}},
        WriteCase{2, "LittleEndian", "Signed", 40000, kValueRefused, {}},
        WriteCase{2, "LittleEndian", "Signed", -32769, kValueRefused, {}},
        WriteCase{1, "LittleEndian", "Unsigned", 255, kOk, {0xff}},
        WriteCase{1, "LittleEndian", "Unsigned", 256, kValueRefused, {}},
        // A negative number is out of an unsigned register's range, not 0.
        WriteCase{4, "LittleEndian", "Unsigned", -1, kValueRefused, {}},
        WriteCase{3, "BigEndian", "Signed", -2, kOk, {0xff, 0xff, 0xfe}},
        WriteCase{8, "BigEndian", "Signed", -2, kOk, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xfe}}));

// An integer register takes a fraction (from a floating converter, say)
// rounded half away from zero; a value that rounds out of range is refused.
TEST_F(RegisterTest, IntRegRoundsAFractionHalfAwayFromZero) {
  // Rounding comes before the range check: 254.6 becomes 255 and fits one byte, while 255.5
  // becomes 256 and is refused. Likewise -0.4 becomes 0 and is accepted by an unsigned register,
  // but -0.5 becomes -1 and is refused.
  const struct {
    int length;
    const char* sign;
    double written;
    Status status;
    // What a read gives afterwards. Refused rows expect 0, which relies on each Build starting
    // with zeroed device memory and no value left from the row before.
    int64_t held;
  } cases[] = {
      {1, "Unsigned", 2.5, kOk, 3},    {1, "Unsigned", 254.6, kOk, 255},
      {1, "Unsigned", 255.5, kValueRefused, 0},  {1, "Unsigned", -0.4, kOk, 0},
      {1, "Unsigned", -0.5, kValueRefused, 0},   {2, "Signed", -2.5, kOk, -3},
      {2, "Signed", 1.49, kOk, 1},     {2, "Signed", 32767.5, kValueRefused, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.length) + "-byte " + c.sign + " " + std::to_string(c.written));
    // M is a masked register over all eight bits of one byte and must round just as R does. It
    // stays one byte wide even in the two-byte rows, which works because their accepted results,
    // -3 and 1, fit a signed byte, and 32768 fits neither register.
    ASSERT_EQ(Build(IntReg("R", "0x20", c.length, "LittleEndian", c.sign) +
                    "<MaskedIntReg Name=\"M\"><Address>0x30</Address><Length>1</Length>"
                    "<AccessMode>RW</AccessMode><pPort>Device</pPort><LSB>0</LSB><MSB>7</MSB>"
                    "<Sign>" + c.sign + "</Sign></MaskedIntReg>"),
              kOk);
    for (const char* name : {"R", "M"}) {
      EXPECT_EQ(Write(name, cValue::FromDouble(c.written)), c.status) << name;
      int64_t held = -1;
      ASSERT_EQ(ReadInt(name, &held), kOk) << name;
      EXPECT_EQ(held, c.held) << name;
    }
  }
}

// Tries one length beyond each end, 0 and 9, and every length between, including odd ones such as
// 3 and 7.
TEST_F(RegisterTest, IntRegLengthsOneToEightLoadOthersFail) {
  for (int length = 0; length <= 9; ++length) {
    const bool valid = length >= 1 && length <= 8;
    EXPECT_EQ(Build(IntReg("R", "0", length, "LittleEndian", "Unsigned")),
              valid ? kOk : kMalformed)
        << length;
  }
}

TEST_F(RegisterTest, LoadFailuresOfRegisters) {
  // Each body is refused while loading. The last two show that the rules differ by type: two bytes
  // are fine for an IntReg but not for a FloatReg, and a plain Register needs its Length too.
  const char* bodies[] = {
      // no Length
      "<IntReg Name='R'><Address>0</Address><pPort>Device</pPort></IntReg>",
      // no pPort
      "<IntReg Name='R'><Address>0</Address><Length>4</Length></IntReg>",
      // unreadable address
      "<IntReg Name='R'><Address>zz</Address><Length>4</Length><pPort>Device</pPort></IntReg>",
      // unreadable index offset
      "<IntReg Name='R'><Address>0</Address><Index Offset='x'>1</Index><Length>4</Length>"
      "<pPort>Device</pPort></IntReg>",
      "<FloatReg Name='F'><Address>0</Address><Length>2</Length><pPort>Device</pPort></FloatReg>",
      "<Register Name='M'><Address>0</Address><pPort>Device</pPort></Register>",
  };
  for (const char* body : bodies) EXPECT_EQ(Build(body), kMalformed) << body;
}

// A name that matches no node gives kUnknownNode, not kMalformed: the text itself is valid, and a
// reference may point to a node declared further on, so it can be judged only once all nodes are
// loaded.
TEST_F(RegisterTest, FinalizeNeedsPortAndAddressNodes) {
  EXPECT_EQ(Build("<IntReg Name='R'><Address>0</Address><Length>4</Length>"
                  "<pPort>Nowhere</pPort></IntReg>"),
            kUnknownNode);
  EXPECT_EQ(Build("<IntReg Name='R'><pAddress>Nowhere</pAddress><Length>4</Length>"
                  "<pPort>Device</pPort></IntReg>"),
            kUnknownNode);
  EXPECT_EQ(Build("<IntReg Name='R'><Address>0</Address><pIndex>Nowhere</pIndex>"
                  "<Length>4</Length><pPort>Device</pPort></IntReg>"),
            kUnknownNode);
}

// With Sel at 3, R lies at 0x100 + 3 * 8 = 0x118 and N at -4 + 3 * 16 = 44. L gives its index no
// offset and lands at 0x20 + 2, so the index then counts single bytes.
TEST_F(RegisterTest, EffectiveAddressAddsIndexTimesOffsetAndWraps) {
  ASSERT_EQ(Build("<Integer Name='Sel'><Value>3</Value></Integer>"
                  "<IntReg Name='R'><Address>0x100</Address><pIndex Offset='8'>Sel</pIndex>"
                  "<Length>4</Length><pPort>Device</pPort></IntReg>"
                  // A negative offset relative to an index (chunk-style layouts).
                  "<IntReg Name='N'><Address>-4</Address><pIndex Offset='0x10'>Sel</pIndex>"
                  "<Length>4</Length><pPort>Device</pPort></IntReg>"
                  "<IntReg Name='W'><Address>-4</Address><Length>4</Length>"
                  "<pPort>Device</pPort></IntReg>"
                  "<IntReg Name='L'><Address>0x20</Address><Index>2</Index>"
                  "<Length>4</Length><pPort>Device</pPort></IntReg>"),
            kOk);
  // The cast is unchecked, so the name must belong to a register node. EXPECT is used because a
  // failing ASSERT returns without a value, which a lambda returning an address can't do.
  auto address = [&](const char* name) {
    uint64_t a = 0;
    EXPECT_EQ(static_cast<pRegisterNode*>(Node(name))->ComputeAddress(runtime_, &a), kOk);
    return a;
  };
  EXPECT_EQ(address("R"), 0x100u + 3 * 8);
  EXPECT_EQ(address("N"), 3u * 16 - 4);
  // Address arithmetic is modulo 2^64: -4 with nothing added becomes 2^64 - 4, the same as all
  // ones less 3.
  EXPECT_EQ(address("W"), ~uint64_t{0} - 3);
  EXPECT_EQ(address("L"), 0x22u);
  port_->Poke(0x118, {7, 0, 0, 0});
  int64_t v = 0;
  ASSERT_EQ(ReadInt("R", &v), kOk);
  EXPECT_EQ(v, 7);
  // Changing the index drops the register's cache.
  ASSERT_EQ(WriteInt("Sel", 4), kOk);
  // The new address is 0x100 + 4 * 8 = 0x120. A register that kept its cached value would still
  // answer 7 here.
  port_->Poke(0x120, {9, 0, 0, 0});
  ASSERT_EQ(ReadInt("R", &v), kOk);
  EXPECT_EQ(v, 9);
}

// Access depends on both the register's own mode and the port: either one can deny a write, and a
// denied write must not reach the port.
TEST_F(RegisterTest, AccessRules) {
  ASSERT_EQ(Build("<IntReg Name='RO'><Address>0</Address><Length>4</Length>"
                  "<pPort>Device</pPort></IntReg>"
                  "<IntReg Name='WO'><Address>4</Address><Length>4</Length>"
                  "<AccessMode>WO</AccessMode><pPort>Device</pPort></IntReg>"
                  "<IntReg Name='RW'><Address>8</Address><Length>4</Length>"
                  "<AccessMode>RW</AccessMode><pPort>Device</pPort></IntReg>"),
            kOk);
  int64_t v = 0;
  // No AccessMode: read-only.
  EXPECT_EQ(WriteInt("RO", 1), kAccessDenied);
  EXPECT_EQ(ReadInt("RO", &v), kOk);
  EXPECT_EQ(ReadInt("WO", &v), kAccessDenied);
  EXPECT_EQ(WriteInt("WO", 1), kOk);
  // A port that refuses writes makes its registers unwritable.
  port_->SetWritable(false);
  // The port changes after the build, so writability has to be asked of it at each query and not
  // be settled by the description alone.
  EXPECT_FALSE(Node("RW")->CanWrite(runtime_));
  EXPECT_EQ(WriteInt("RW", 1), kAccessDenied);
  // The single counted write is the one to WO; the denied writes to RO and RW added nothing.
  EXPECT_EQ(port_->WriteCount(), 1u);
}

// Creates, loads and finalizes the runtime by hand, without attaching any port object to the
// Device node. Finalize still succeeds, since the reference to that node resolves; the missing
// port shows up later, as denied access to the register.
TEST_F(RegisterTest, UnregisteredPortRefusesEveryAccess) {
  runtime_ = cRuntime::Create(false);
  ASSERT_EQ(runtime_->LoadDocument(Describe("<IntReg Name='R'><Address>0</Address><Length>4"
                                            "</Length><AccessMode>RW</AccessMode>"
                                            "<pPort>Device</pPort></IntReg>")
                                       .c_str(),
                                   false, nullptr, false),
            kOk);
  ASSERT_EQ(runtime_->Finalize(), kOk);
  EXPECT_FALSE(Node("Device")->IsImplemented(runtime_));
  int64_t v = 0;
  EXPECT_EQ(ReadInt("R", &v), kAccessDenied);
  EXPECT_EQ(WriteInt("R", 1), kAccessDenied);
  cValue* none = nullptr;
  // The port node itself holds no value, and asking it for one gives kNoRange, not the
  // kAccessDenied of its registers.
  EXPECT_EQ(Node("Device")->GetValue(runtime_, &none, nullptr), kNoRange);
}

// The port's own status must reach the caller unchanged. NoCache makes the last read go to the
// device, so the 5 found there proves that the failed write of 6 changed nothing.
TEST_F(RegisterTest, PortFailurePassesThroughAndKeepsCache) {
  ASSERT_EQ(Build(IntReg("R", "0", 4, "LittleEndian", "Unsigned", "<AccessMode>RW</AccessMode>"
                                                                   "<Cachable>NoCache</Cachable>")),
            kOk);
  port_->Poke(0, {5, 0, 0, 0});
  port_->FailNext(llk::kTimedOut);
  int64_t v = 0;
  EXPECT_EQ(ReadInt("R", &v), llk::kTimedOut);
  // A failure is used up by one access, so it is armed again for the write; the final read then
  // succeeds.
  port_->FailNext(llk::kTimedOut);
  EXPECT_EQ(WriteInt("R", 6), llk::kTimedOut);
  EXPECT_EQ(Bytes(0, 1)[0], 5);
  ASSERT_EQ(ReadInt("R", &v), kOk);
  EXPECT_EQ(v, 5);
}

}  // namespace
}  // namespace gik::testing
