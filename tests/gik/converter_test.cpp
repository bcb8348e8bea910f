// Converter / IntConverter: both directions, kinds, ranges, write checks.
#include <gtest/gtest.h>

#include <string>

#include "RegisterTestSupport.h"
#include "gik/nodes/cConverterNode.h"

namespace gik::testing {
namespace {

[[gnu::used]] void* const kLinkConverterKinds[] = {
    reinterpret_cast<void*>(&NewConverterNode),
    reinterpret_cast<void*>(&NewIntegerNode),
};

// Reg: 4-byte unsigned little-endian at 0x10; Byte: 1-byte unsigned at 0x20
// (range 0 to 255); Gain: 4-byte signed at 0x30.
const char* const kFixture = R"(
<IntReg Name="Reg"><Address>0x10</Address><Length>4</Length><AccessMode>RW</AccessMode>
  <pPort>Device</pPort></IntReg>
<IntReg Name="Byte"><Address>0x20</Address><Length>1</Length><AccessMode>RW</AccessMode>
  <pPort>Device</pPort></IntReg>
<IntReg Name="Gain"><Address>0x30</Address><Length>4</Length><AccessMode>RW</AccessMode>
  <pPort>Device</pPort><Sign>Signed</Sign></IntReg>
<IntConverter Name="IntTenth"><FormulaTo>FROM * 10</FormulaTo><FormulaFrom>TO / 10</FormulaFrom>
  <pValue>Reg</pValue></IntConverter>
<Converter Name="Tenth"><FormulaTo>FROM * 10</FormulaTo><FormulaFrom>TO / 10</FormulaFrom>
  <pValue>Reg</pValue></Converter>
<Converter Name="Falling"><FormulaTo>100 - FROM</FormulaTo><FormulaFrom>100 - TO</FormulaFrom>
  <pValue>Byte</pValue></Converter>
<IntConverter Name="Same"><FormulaTo>FROM</FormulaTo><FormulaFrom>TO</FormulaFrom>
  <pValue>Byte</pValue></IntConverter>
<Converter Name="Scaled"><pVariable Name="K">Factor</pVariable>
  <FormulaTo>FROM / K</FormulaTo><FormulaFrom>TO * K</FormulaFrom><pValue>Reg</pValue></Converter>
<Integer Name="Factor"><Value>4</Value></Integer>
<Converter Name="Decibel"><FormulaTo>ROUND(20 * LG(FROM))</FormulaTo>
  <FormulaFrom>10 ** (TO / 20)</FormulaFrom><pValue>Gain</pValue></Converter>
<IntConverter Name="Unbounded"><FormulaTo>FROM + 100</FormulaTo><FormulaFrom>TO - 100</FormulaFrom>
  <pValue>Gain64</pValue></IntConverter>
<Integer Name="Gain64"><Value>0</Value></Integer>
<IntConverter Name="ReadOnly"><FormulaFrom>TO</FormulaFrom><pValue>Reg</pValue></IntConverter>
)";

class ConverterTest : public RegisterTest {
 protected:
  void SetUp() override { ASSERT_EQ(Build(kFixture, {"IntTenth", "Tenth", "Falling"}), 0u); }

  uint32_t Reg() {
    std::vector<uint8_t> b = Bytes(0x10, 4);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  }
};

TEST_F(ConverterTest, ConvertsBothWays) {
  ASSERT_EQ(WriteInt("IntTenth", 5), 0u);
  EXPECT_EQ(Reg(), 50u);
  port_->Poke(0x10, {73, 0, 0, 0});
  runtime_->Invalidate(kNotifyValueChanged, nullptr, Node("Reg"));
  cValue* value = nullptr;
  ASSERT_EQ(Read("IntTenth", &value), 0u);
  EXPECT_EQ(value->GetKind(), cValue::kSigned);
  EXPECT_EQ(value->AsInt64(), 7);
  ASSERT_EQ(Read("Tenth", &value), 0u);
  EXPECT_EQ(value->GetKind(), cValue::kDouble);
  EXPECT_DOUBLE_EQ(value->AsDouble(), 7.3);
}

TEST_F(ConverterTest, IntegerKindRoundsTheWrittenValue) {
  ASSERT_EQ(Write("IntTenth", cValue::FromDouble(3.7)), 0u);
  EXPECT_EQ(Reg(), 40u);
  // The converter's cache holds the value written (FROM), not re-read.
  cValue* value = nullptr;
  ASSERT_EQ(Read("IntTenth", &value), 0u);
  EXPECT_EQ(value->GetKind(), cValue::kSigned);
  EXPECT_EQ(value->AsInt64(), 4);
  ASSERT_EQ(Write("IntTenth", cValue::FromDouble(2.5)), 0u);  // halves away from zero
  EXPECT_EQ(Reg(), 30u);
}

TEST_F(ConverterTest, DecreasingFormulaGivesAnOrderedRange) {
  cValue* low = nullptr;
  cValue* high = nullptr;
  ASSERT_EQ(Node("Falling")->GetRange(runtime_, &low, &high, nullptr), 0u);
  EXPECT_DOUBLE_EQ(low->AsDouble(), 100.0 - 255.0);
  EXPECT_DOUBLE_EQ(high->AsDouble(), 100.0);
  EXPECT_EQ(Write("Falling", cValue::FromDouble(-100.0)), 0u);
  EXPECT_EQ(Bytes(0x20, 1)[0], 200);
  EXPECT_EQ(Write("Falling", cValue::FromDouble(101.0)), kValueRefused);
}

TEST_F(ConverterTest, OutsideWritesAreRangeCheckedCallerWritesAreNot) {
  EXPECT_EQ(WriteInt("Same", 300), kValueRefused);
  EXPECT_EQ(WriteInt("Same", 255), 0u);
  // With a caller the converter does not check; the register still does.
  EXPECT_EQ(Write("Same", cValue::FromInt64(300), Node("Factor")), kValueRefused);
  EXPECT_EQ(Write("Same", cValue::FromInt64(7), Node("Factor")), 0u);
  EXPECT_EQ(Bytes(0x20, 1)[0], 7);
}

TEST_F(ConverterTest, UnboundedRangeDoesNotWrap) {
  // FormulaFrom at the ends of a 64-bit range would wrap in integer
  // arithmetic; evaluated in double precision it saturates instead.
  cValue* low = nullptr;
  cValue* high = nullptr;
  ASSERT_EQ(Node("Unbounded")->GetRange(runtime_, &low, &high, nullptr), 0u);
  EXPECT_EQ(low->AsInt64(), INT64_MIN);
  EXPECT_EQ(high->AsInt64(), INT64_MAX);
  EXPECT_EQ(WriteInt("Unbounded", -5), 0u);
  int64_t v = 0;
  ASSERT_EQ(ReadInt("Gain64", &v), 0u);
  EXPECT_EQ(v, 95);
}

TEST_F(ConverterTest, VariablesAndDecibelsWithMendedRoundAndPower) {
  ASSERT_EQ(Write("Scaled", cValue::FromDouble(10.0)), 0u);
  EXPECT_EQ(Reg(), 3u);  // 10 / 4 = 2.5, rounded half away from zero by the register
  // 10 ** (TO / 20) at TO = -20 is 0.1 (a negative exponent).
  ASSERT_EQ(WriteInt("Gain", -20), 0u);
  cValue* value = nullptr;
  ASSERT_EQ(Read("Decibel", &value), 0u);
  EXPECT_NEAR(value->AsDouble(), 0.1, 1e-12);
  // 10 ** (TO / 20) has no value at the top of the register's range, which
  // leaves the range open instead of refusing every write. ROUND(x) with one
  // argument rounds: 20 * LG(0.5) = -6.02 gives -6.
  ASSERT_EQ(Write("Decibel", cValue::FromDouble(0.5)), 0u);
  int64_t gain = 0;
  ASSERT_EQ(ReadInt("Gain", &gain), 0u);
  EXPECT_EQ(gain, -6);
}

TEST_F(ConverterTest, WriteDoesNotInvalidateTheConverterItself) {
  runtime_->ClearTouched();
  ASSERT_EQ(WriteInt("IntTenth", 4), 0u);
  for (pNode* node : runtime_->GetTouched()) EXPECT_NE(node, Node("IntTenth"));
  // Tenth depends on the same register and was touched.
  bool tenthTouched = false;
  for (pNode* node : runtime_->GetTouched()) tenthTouched |= node == Node("Tenth");
  EXPECT_TRUE(tenthTouched);
  cValue* value = nullptr;
  ASSERT_EQ(Read("Tenth", &value), 0u);
  EXPECT_DOUBLE_EQ(value->AsDouble(), 4.0);
}

TEST_F(ConverterTest, WithoutFormulaToWritesGiveNoValue) {
  EXPECT_EQ(WriteInt("ReadOnly", 1), kNoValue);
  EXPECT_EQ(Write("Tenth", cValue::FromText("1")), kValueRefused);
}

TEST_F(ConverterTest, AccessAndImplementationFollowThePValue) {
  pNode* converter = Node("IntTenth");
  EXPECT_EQ(converter->GetImplementation(), Node("Reg"));
  EXPECT_EQ(converter->GetAccessMode(), kAccessReadWrite);
  port_->SetWritable(false);
  EXPECT_FALSE(converter->CanWrite(runtime_));
  EXPECT_EQ(WriteInt("IntTenth", 1), kAccessDenied);
}

}  // namespace
}  // namespace gik::testing
