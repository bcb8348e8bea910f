// pValueCopy: after a value node has written its value, the same value goes
// to each copy node in document order; a failing copy is reported while the
// primary write stays done.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "RegisterTestSupport.h"

namespace gik::testing {
namespace {

// Regs at 0x10, 0x20 and 0x30 (one byte each); Locked is read-only.
const char* const kFixture = R"(
<IntReg Name="R1"><Address>0x10</Address><Length>1</Length><AccessMode>RW</AccessMode>
  <pPort>Device</pPort></IntReg>
<IntReg Name="R2"><Address>0x20</Address><Length>1</Length><AccessMode>RW</AccessMode>
  <pPort>Device</pPort></IntReg>
<IntReg Name="R3"><Address>0x30</Address><Length>1</Length><AccessMode>RW</AccessMode>
  <pPort>Device</pPort></IntReg>
<Integer Name="Locked"><ImposedAccessMode>RO</ImposedAccessMode><Value>0</Value></Integer>
<Integer Name="Fan"><pValue>R1</pValue><pValueCopy>R2</pValueCopy><pValueCopy>R3</pValueCopy></Integer>
<Integer Name="Partly"><pValue>R1</pValue><pValueCopy>Locked</pValueCopy><pValueCopy>R3</pValueCopy></Integer>
<Integer Name="Literal"><Value>0</Value><pValueCopy>R2</pValueCopy></Integer>
<Float Name="FloatCopy"><Value>0</Value></Float>
<Float Name="FloatFan"><Value>0</Value><pValueCopy>FloatCopy</pValueCopy></Float>
<Integer Name="BoolCopy"><Value>0</Value></Integer>
<Boolean Name="BoolFan"><pValue>R1</pValue><OnValue>5</OnValue><pValueCopy>BoolCopy</pValueCopy></Boolean>
<Integer Name="EnumCopy"><Value>0</Value></Integer>
<Enumeration Name="EnumFan"><EnumEntry Name="A"><Value>1</Value></EnumEntry>
  <EnumEntry Name="B"><Value>9</Value></EnumEntry><pValue>R1</pValue><pValueCopy>EnumCopy</pValueCopy>
</Enumeration>
<String Name="StringCopy"><Value></Value></String>
<String Name="StringFan"><Value>x</Value><pValueCopy>StringCopy</pValueCopy></String>
<IntSwissKnife Name="Watch"><pVariable Name="F">Fan</pVariable><Formula>F</Formula></IntSwissKnife>
)";

// Checks pValueCopy by writing to nodes that copy their value to others, then comparing the
// registers, the copy nodes and the port's counters. Fan is the plain case with two register
// copies, Partly has a read-only node as its first copy, and the remaining nodes cover literals
// and the other value kinds. Several nodes share R1, R2 and R3, so a test's later write can
// replace bytes left by an earlier one.
class ValueCopies : public RegisterTest {
 protected:
  void SetUp() override { ASSERT_EQ(Build(kFixture, {"Fan", "Partly", "Watch"}), kOk); }
  // Uses EXPECT because the ASSERT macros return without a value and cannot be used in a function
  // that returns one. Starting at -1 keeps an unset result apart from the values the tests expect.
  int64_t Int(const char* name) {
    int64_t v = -1;
    EXPECT_EQ(ReadInt(name, &v), kOk) << name;
    return v;
  }
};

TEST_F(ValueCopies, EveryCopyGetsTheValueInDocumentOrder) {
  port_->ResetCounters();
  ASSERT_EQ(WriteInt("Fan", 7), kOk);
  EXPECT_EQ(Bytes(0x10, 1), std::vector<uint8_t>{7});
  EXPECT_EQ(Bytes(0x20, 1), std::vector<uint8_t>{7});
  EXPECT_EQ(Bytes(0x30, 1), std::vector<uint8_t>{7});
  // One write for R1 and one for each copy; the last address shows that R3, named last, was
  // written last.
  EXPECT_EQ(port_->WriteCount(), 3u);
  EXPECT_EQ(port_->LastAddress(), 0x30u);
  // A literal node copies too.
  ASSERT_EQ(WriteInt("Literal", 4), kOk);
  EXPECT_EQ(Int("Literal"), 4);
  EXPECT_EQ(Bytes(0x20, 1), std::vector<uint8_t>{4});
}

TEST_F(ValueCopies, AFailingCopyIsReportedAfterThePrimaryWriteAndTheOtherCopies) {
  // Locked refuses the value and sets the result, but it must not stop the copy to R3 behind it.
  EXPECT_EQ(WriteInt("Partly", 6), kAccessDenied);
  EXPECT_EQ(Bytes(0x10, 1), std::vector<uint8_t>{6});
  EXPECT_EQ(Bytes(0x30, 1), std::vector<uint8_t>{6});
  EXPECT_EQ(Int("Partly"), 6);
}

// The value is checked before anything is written, so neither R1 nor a copy register sees it.
TEST_F(ValueCopies, ARefusedPrimaryWriteCopiesNothing) {
  EXPECT_EQ(WriteInt("Fan", 0x100), kValueRefused);  // beyond the byte register
  EXPECT_EQ(port_->WriteCount(), 0u);
}

TEST_F(ValueCopies, EveryValueKindCopiesWhatItWrote) {
  ASSERT_EQ(Write("FloatFan", cValue::FromDouble(2.5)), kOk);
  cValue* value = nullptr;
  ASSERT_EQ(Read("FloatCopy", &value), kOk);
  EXPECT_DOUBLE_EQ(value->AsDouble(), 2.5);

  ASSERT_EQ(Write("BoolFan", cValue::FromBool(true)), kOk);
  EXPECT_EQ(Int("BoolCopy"), 5);  // the on value, as written to R1

  // The entry is chosen by name, but the copy gets its number, 9, and not the text.
  ASSERT_EQ(Write("EnumFan", cValue::FromText("B")), kOk);
  EXPECT_EQ(Int("EnumCopy"), 9);

  ASSERT_EQ(Write("StringFan", cValue::FromText("hello")), kOk);
  ASSERT_EQ(Read("StringCopy", &value), kOk);
  ASSERT_TRUE(value->IsString());
  EXPECT_STREQ(value->TextOrNull(), "hello");
}

// Fan and Partly both copy to R3, and Watch follows because its formula uses Fan. Literal copies
// only to R2 and must stay out. The names are sorted so that the order of the touched list does
// not matter, while a duplicate would still fail the comparison.
TEST_F(ValueCopies, ACopyNodeChangeTouchesTheNodeThatCopiesToIt) {
  runtime_->ClearTouched();
  ASSERT_EQ(WriteInt("R3", 1), kOk);
  std::vector<std::string> names;
  for (pNode* node : runtime_->GetTouched()) names.push_back(node->Name());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Fan", "Partly", "Watch"}));
}

TEST(ValueCopiesLoad, AnUnknownCopyFailsTheFinalize) {
  llk::ScopedPool pool;
  llk::Ref<cRuntime> runtime = cRuntime::Create(false);
  ASSERT_TRUE(runtime);
  const std::string body = R"(<Integer Name="X"><pValueCopy>Nowhere</pValueCopy></Integer>)";
  // The load accepts the unknown name, as it could still be defined further on; resolving it is
  // left to Finalize.
  ASSERT_EQ(runtime->LoadDocument(Describe(body).c_str(), false, nullptr, false), kOk);
  EXPECT_EQ(runtime->Finalize(), kUnknownNode);
}

}  // namespace
}  // namespace gik::testing
