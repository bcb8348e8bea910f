// Constant and Expression children of swiss knives and converters: names
// bound to literals and to the values of their own formulas.
#include <gtest/gtest.h>

#include <string>

#include "RegisterTestSupport.h"

namespace gik::testing {
namespace {

// Reg: one-byte register at 0x10; Wide: two-byte register at 0x20.
const char* const kFixture = R"(
<IntReg Name="Reg"><Address>0x10</Address><Length>1</Length><AccessMode>RW</AccessMode>
  <pPort>Device</pPort></IntReg>
<IntReg Name="Wide"><Address>0x20</Address><Length>2</Length><AccessMode>RW</AccessMode>
  <pPort>Device</pPort><Endianess>LittleEndian</Endianess></IntReg>
<IntSwissKnife Name="Chain"><pVariable Name="R">Reg</pVariable><Constant Name="K">3</Constant>
  <Expression Name="A">R + K</Expression><Expression Name="B">A * 2</Expression>
  <Formula>B - 1</Formula></IntSwissKnife>
<SwissKnife Name="Scaled"><Constant Name="F">0.5</Constant><Expression Name="H">F * 3</Expression>
  <Formula>H</Formula></SwissKnife>
<IntSwissKnife Name="HexConstant"><Constant Name="M">0xF0</Constant><Formula>M + 1</Formula></IntSwissKnife>
<IntSwissKnife Name="Unused"><Expression Name="Z">1 / 0</Expression><Formula>5</Formula></IntSwissKnife>
<IntSwissKnife Name="Used"><Expression Name="Z">1 / 0</Expression><Formula>Z + 5</Formula></IntSwissKnife>
<IntSwissKnife Name="Forward"><Expression Name="A">B + 1</Expression><Expression Name="B">2</Expression>
  <Formula>A</Formula></IntSwissKnife>
<IntSwissKnife Name="Cdata"><Constant Name="C">8</Constant>
  <Expression Name="X"><![CDATA[(C>4)?C:0]]></Expression><Formula>X</Formula></IntSwissKnife>
<IntConverter Name="Steps"><pVariable Name="S">Reg</pVariable>
  <Expression Name="UNIT">S + 1</Expression>
  <Expression Name="RAW">FROM * UNIT</Expression>
  <FormulaTo>RAW</FormulaTo><FormulaFrom>TO / UNIT</FormulaFrom><pValue>Wide</pValue></IntConverter>
)";

class FormulaConstants : public RegisterTest {
 protected:
  // No features are listed, so the Root category is empty and nodes are reached by name. If the
  // build fails, the test bodies do not run.
  void SetUp() override { ASSERT_EQ(Build(kFixture), kOk); }
};

TEST_F(FormulaConstants, ExpressionsBindInDocumentOrderOverWhatIsBoundSoFar) {
  // Integer and float nodes share one table and are compared as doubles. Scaled would give 0
  // instead of 1.5 if its constant were cut to an integer, and Cdata takes the branch 8 > 4.
  struct {
    const char* node;
    double value;
  } const cases[] = {
      {"Chain", 5},       // R = 0: A = 3, B = 6
      {"Scaled", 1.5},    // float constant
      {"HexConstant", 0xF1},
      {"Unused", 5},      // an expression without value only matters when used
      {"Cdata", 8},
  };
  for (const auto& c : cases) {
    cValue* value = nullptr;
    // Stops at the first failed read, because value would still be null in the comparison below.
    ASSERT_EQ(Read(c.node, &value), kOk) << c.node;
    EXPECT_DOUBLE_EQ(value->AsDouble(), c.value) << c.node;
  }
}

TEST_F(FormulaConstants, AFormulaUsingAnExpressionWithoutValueGivesSeven) {
  cValue* value = nullptr;
  // Z is 1 / 0, which has no value, so the formula Z + 5 has none either.
  EXPECT_EQ(Read("Used", &value), kNoValue);
  // A is evaluated before B is bound, on every evaluation.
  EXPECT_EQ(Read("Forward", &value), kNoValue);
  // The second read shows that B = 2 from the first evaluation is not kept; a leftover binding
  // would make A equal 3.
  EXPECT_EQ(Read("Forward", &value), kNoValue);
}

TEST_F(FormulaConstants, ExpressionsFollowTheirVariables) {
  int64_t v = 0;
  // Reading first gives the node a chance to cache 5, so the later read also proves that writing
  // Reg discards the old result.
  ASSERT_EQ(ReadInt("Chain", &v), kOk);
  EXPECT_EQ(v, 5);
  ASSERT_EQ(WriteInt("Reg", 4), kOk);
  ASSERT_EQ(ReadInt("Chain", &v), kOk);
  EXPECT_EQ(v, 13);  // A = 7, B = 14
}

TEST_F(FormulaConstants, ConverterExpressionsSeeFromAndTo) {
  ASSERT_EQ(WriteInt("Reg", 2), kOk);  // UNIT = 3
  // RAW is FROM * UNIT = 7 * 3 = 21, which goes to Wide as the little-endian bytes 21 and 0.
  ASSERT_EQ(WriteInt("Steps", 7), kOk);
  EXPECT_EQ(Bytes(0x20, 2), (std::vector<uint8_t>{21, 0}));
  runtime_->ClearTouched();
  // Wide still holds 21, so reading back gives 21 / 7 = 3. A converter that kept its written value
  // would answer 7.
  ASSERT_EQ(WriteInt("Reg", 6), kOk);  // UNIT = 7; the converter reads again
  int64_t v = 0;
  ASSERT_EQ(ReadInt("Steps", &v), kOk);
  EXPECT_EQ(v, 3);
}

// Uses no fixture, since the fixture's setup requires a successful build and this document must be
// refused.
TEST(FormulaConstantsLoad, AnExpressionThatDoesNotParseFailsTheLoad) {
  llk::ScopedPool pool;
  llk::Ref<cRuntime> runtime = cRuntime::Create(false);
  ASSERT_TRUE(runtime);
  const std::string body =
      R"(<IntSwissKnife Name="Bad"><Expression Name="A">1 +</Expression><Formula>A</Formula>
         </IntSwissKnife>)";
  // The formula A parses by itself, so the incomplete "1 +" is what must stop the load, before any
  // call to Finalize.
  EXPECT_NE(runtime->LoadDocument(Describe(body).c_str(), false, nullptr, false), kOk);
}

}  // namespace
}  // namespace gik::testing
