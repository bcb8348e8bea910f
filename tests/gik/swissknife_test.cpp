// SwissKnife / IntSwissKnife: variables, kinds, caching, range, access.
#include <gtest/gtest.h>

#include <string>

#include "RegisterTestSupport.h"
#include "gik/nodes/cSwissKnifeNode.h"

namespace gik::testing {
namespace {

// Checks formula nodes from loading through finalizing to reading, mostly on one shared
// description whose registers lie in a byte array port. Tests poke bytes into the port, which the
// engine does not notice, or write through nodes, which invalidates what depends on them; the
// difference shows what is cached. Results are compared by kind as well as by value, since the two
// element types compute differently. The load tests build their own runtimes because they expect
// failure. Nothing reads the array below: it refers to the two factories so that the linker keeps
// them, and the attribute keeps the array itself.
[[gnu::used]] void* const kLinkFormulaKinds[] = {
    reinterpret_cast<void*>(&NewSwissKnifeNode),
    reinterpret_cast<void*>(&NewIntegerNode),
};

// Reg: 4-byte little-endian unsigned register at 0x10 (read-write).
// Three: literal Integer 3. Signed: 2-byte signed register at 0x20.
const char* const kFixture = R"(
<IntReg Name="Reg"><Address>0x10</Address><Length>4</Length><AccessMode>RW</AccessMode>
  <pPort>Device</pPort><Sign>Unsigned</Sign><Endianess>LittleEndian</Endianess></IntReg>
<IntReg Name="Signed"><Address>0x20</Address><Length>2</Length><AccessMode>RW</AccessMode>
  <pPort>Device</pPort><Sign>Signed</Sign></IntReg>
<IntReg Name="Volatile"><Address>0x30</Address><Length>4</Length><pPort>Device</pPort>
  <Cachable>NoCache</Cachable><PollingTime>500</PollingTime></IntReg>
<Integer Name="Three"><Value>3</Value></Integer>
<Integer Name="Amount"><pValue>Reg</pValue></Integer>
<SwissKnife Name="Product"><pVariable Name="B">Three</pVariable><Variable Name="A">2</Variable>
  <Formula>A * B</Formula></SwissKnife>
<IntSwissKnife Name="Half"><Formula>7 / 2</Formula></IntSwissKnife>
<SwissKnife Name="FloatHalf"><Formula>7.0 / 2</Formula></SwissKnife>
<IntSwissKnife Name="Rounded"><Formula>-7.9</Formula></IntSwissKnife>
<IntSwissKnife Name="Twice"><pVariable Name="R">Reg</pVariable><Formula>R * 2</Formula></IntSwissKnife>
<IntSwissKnife Name="Masked"><pVariable Name="EXT">Reg</pVariable><Constant Name="MASK">2048</Constant>
  <Formula><![CDATA[(EXT&MASK)?1:0]]></Formula></IntSwissKnife>
<IntSwissKnife Name="Falling"><pVariable Name="S">Signed</pVariable><Formula>100 - S</Formula></IntSwissKnife>
<IntSwissKnife Name="Wide"><pVariable Name="R">Reg</pVariable><Formula>R * 4294967296 * 8</Formula></IntSwissKnife>
<IntSwissKnife Name="Broken"><pVariable Name="R">Reg</pVariable><Formula>R / 0</Formula></IntSwissKnife>
<IntSwissKnife Name="NoFormula"></IntSwissKnife>
<IntSwissKnife Name="Polled"><pVariable Name="V">Volatile</pVariable><Formula>V</Formula></IntSwissKnife>
)";

// Each test starts from a freshly built kFixture with three nodes listed as features. The other
// nodes are still found by name, and a test may call Build again for a different description.
class SwissKnifeTest : public RegisterTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(Build(kFixture, {"Product", "Twice", "Amount"}), 0u);
  }
};

// The element type fixes the kind: Product multiplies two integers, 2 * 3, and still gives a
// double.
TEST_F(SwissKnifeTest, KindsOfResults) {
  cValue* value = nullptr;
  ASSERT_EQ(Read("Product", &value), 0u);
  EXPECT_EQ(value->GetKind(), cValue::kDouble);
  EXPECT_DOUBLE_EQ(value->AsDouble(), 6.0);
  ASSERT_EQ(Read("Half", &value), 0u);
  EXPECT_EQ(value->GetKind(), cValue::kSigned);
  // Both operands are integers, so the division itself drops the fraction: 7 / 2 is 3. Rounding
  // 3.5 afterwards would give 4.
  EXPECT_EQ(value->AsInt64(), 3);
  ASSERT_EQ(Read("FloatHalf", &value), 0u);
  EXPECT_DOUBLE_EQ(value->AsDouble(), 3.5);
  ASSERT_EQ(Read("Rounded", &value), 0u);
  EXPECT_EQ(value->GetKind(), cValue::kSigned);
  // A fractional result is rounded, not cut off, so -7.9 becomes -8 and not -7.
  EXPECT_EQ(value->AsInt64(), -8);
}

TEST_F(SwissKnifeTest, ConstantElementsAreLiteralVariables) {
  // Little-endian 00 08 is 0x0800 = 2048, exactly the bit in MASK, so the condition holds and the
  // result is 1.
  port_->Poke(0x10, {0x00, 0x08, 0, 0});
  int64_t v = 0;
  ASSERT_EQ(ReadInt("Masked", &v), 0u);
  EXPECT_EQ(v, 1);
}

// Both nodes load and finalize without error; the failure appears on reading. A division by zero
// and an absent formula give the same status.
TEST_F(SwissKnifeTest, NoValueGivesSeven) {
  cValue* value = nullptr;
  EXPECT_EQ(Read("Broken", &value), kNoValue);
  EXPECT_EQ(Read("NoFormula", &value), kNoValue);
}

TEST_F(SwissKnifeTest, IsReadOnly) {
  EXPECT_EQ(Write("Product", cValue::FromDouble(1.0)), kAccessDenied);
  EXPECT_EQ(Node("Product")->GetAccessMode() & kAccessWrite, 0u);
  EXPECT_FALSE(Node("Product")->CanWrite(runtime_));
}

// Twice depends on Reg, and Amount writes to Reg through its pValue. That path is what drops the
// cached 10, and the next read computes 21 * 2 = 42.
TEST_F(SwissKnifeTest, CachesUntilAVariableChanges) {
  port_->Poke(0x10, {5, 0, 0, 0});
  int64_t v = 0;
  ASSERT_EQ(ReadInt("Twice", &v), 0u);
  EXPECT_EQ(v, 10);
  // Behind the engine's back: the cached value stays.
  port_->Poke(0x10, {6, 0, 0, 0});
  ASSERT_EQ(ReadInt("Twice", &v), 0u);
  EXPECT_EQ(v, 10);
  // A write through the graph invalidates the swiss knife and touches it.
  runtime_->ClearTouched();
  ASSERT_EQ(WriteInt("Amount", 21), 0u);
  bool touched = false;
  // Other nodes may be touched as well, so the test looks for Twice anywhere in the list.
  for (pNode* node : runtime_->GetTouched()) touched |= node == Node("Twice");
  EXPECT_TRUE(touched);
  ASSERT_EQ(ReadInt("Twice", &v), 0u);
  EXPECT_EQ(v, 42);
}

// Polled sets neither property itself; both come from its variable Volatile. Were it cached, the
// second read would still give 1 and miss the changed register.
TEST_F(SwissKnifeTest, NoCacheVariableMakesItNoCacheAndPolled) {
  pNode* polled = Node("Polled");
  EXPECT_TRUE(polled->IsNoCache());
  EXPECT_EQ(polled->GetPollingTime(), 500u);
  port_->Poke(0x30, {1, 0, 0, 0});
  int64_t v = 0;
  ASSERT_EQ(ReadInt("Polled", &v), 0u);
  port_->Poke(0x30, {2, 0, 0, 0});
  ASSERT_EQ(ReadInt("Polled", &v), 0u);
  EXPECT_EQ(v, 2);
}

// Signed spans -32768 to 32767. As 100 - S falls when S rises, the low end comes from the largest
// S, 100 - 32767 = -32667, and the high end from the smallest, 32868. Without the swap low would
// exceed high.
TEST_F(SwissKnifeTest, RangeFollowsTheVariablesAndSwapsWhenFalling) {
  cValue* low = nullptr;
  cValue* high = nullptr;
  ASSERT_EQ(Node("Falling")->GetRange(runtime_, &low, &high, nullptr), 0u);
  EXPECT_EQ(low->AsInt64(), 100 - 32767);
  EXPECT_EQ(high->AsInt64(), 100 + 32768);
  // A range that exceeds 64 bits saturates instead of wrapping.
  ASSERT_EQ(Node("Wide")->GetRange(runtime_, &low, &high, nullptr), 0u);
  EXPECT_EQ(low->AsInt64(), 0);
  EXPECT_EQ(high->AsInt64(), INT64_MAX);
}

// One formula in both kinds: the floating kind computes in double, the
// integer kind rounds a fractional result half away from zero.
TEST_F(SwissKnifeTest, ResultsOfBothKinds) {
  const struct {
    const char* formula;
    double floating;
    int64_t integer;
  } cases[] = {
      {"~255", -256.0, -256},         // bitwise, in double arithmetic too
      {"~0x0F &amp; 0xFF", 240.0, 240},
      {"~X", -8.0, -8},
      {"~X + 0.5", -7.5, -8},
      {"-7.9", -7.9, -8},
      {"7.5", 7.5, 8},
      {"-7.5", -7.5, -8},
      {"7.49", 7.49, 7},
      {"7 / 2", 3.5, 3},
      {"X * 1.5", 10.5, 11},
  };
  // Each formula is built as both element types with the same variable X = 7. Where the integer
  // kind divides integers there is nothing left to round, so "7 / 2" is 3, but "X * 1.5" is 10.5
  // and rounds to 11. The text goes into XML, hence the escaped ampersand.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.formula);
    const std::string variables = "<pVariable Name=\"X\">Seven</pVariable><Formula>" +
                                  std::string(c.formula) + "</Formula>";
    ASSERT_EQ(Build("<Integer Name=\"Seven\"><Value>7</Value></Integer>"
                    "<SwissKnife Name=\"F\">" + variables + "</SwissKnife>"
                    "<IntSwissKnife Name=\"I\">" + variables + "</IntSwissKnife>"),
              0u);
    cValue* value = nullptr;
    ASSERT_EQ(Read("F", &value), 0u);
    EXPECT_EQ(value->GetKind(), cValue::kDouble);
    EXPECT_DOUBLE_EQ(value->AsDouble(), c.floating);
    ASSERT_EQ(Read("I", &value), 0u);
    EXPECT_EQ(value->GetKind(), cValue::kSigned);
    EXPECT_EQ(value->AsInt64(), c.integer);
  }
}

// Formulas are parsed while loading, so a syntax error stops the load, whereas an absent formula
// does not. The trace gives both the formula text and the node.
TEST(SwissKnifeLoad, UnparsableFormulaFailsTheLoad) {
  llk::ScopedPool pool;
  llk::Ref<cRuntime> runtime = cRuntime::Create(false);
  ASSERT_TRUE(runtime);
  std::string xml = Describe("<IntSwissKnife Name=\"Bad\"><Formula>1 +</Formula></IntSwissKnife>");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(runtime->LoadDocument(xml.c_str(), false, nullptr, false), kMalformed);
  std::string trace = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(trace.find("Parsing of '1 +' failed"), std::string::npos);
  EXPECT_NE(trace.find("failed to instantiate node 'Bad' (IntSwissKnife)"), std::string::npos);
}

// A literal is converted while loading, so "abc" fails there. A pVariable is a reference and is
// resolved later, so the second document loads and fails in Finalize.
TEST(SwissKnifeLoad, UnreadableVariableLiteralAndMissingReference) {
  llk::ScopedPool pool;
  llk::Ref<cRuntime> runtime = cRuntime::Create(false);
  ASSERT_TRUE(runtime);
  std::string bad = Describe(
      "<IntSwissKnife Name=\"K\"><Variable Name=\"A\">abc</Variable><Formula>A</Formula>"
      "</IntSwissKnife>");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(runtime->LoadDocument(bad.c_str(), false, nullptr, false), kMalformed);
  ::testing::internal::GetCapturedStderr();

  llk::Ref<cRuntime> second = cRuntime::Create(false);
  std::string missing = Describe(
      "<IntSwissKnife Name=\"K\"><pVariable Name=\"A\">Nowhere</pVariable><Formula>A</Formula>"
      "</IntSwissKnife>");
  ASSERT_EQ(second->LoadDocument(missing.c_str(), false, nullptr, false), 0u);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(second->Finalize(), kUnknownNode);
  ::testing::internal::GetCapturedStderr();
}

}  // namespace
}  // namespace gik::testing
