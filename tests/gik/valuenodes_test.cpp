// Integer, Float, Boolean, String, Command and Enumeration nodes.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "gik/EngineStatus.h"
#include "gik/nodes/cCommandNode.h"
#include "gik/nodes/cEnumNode.h"
#include "llk/text/cString.h"
#include "runtime_fixture.h"
#include "tests/support/CommaLocale.h"

using gik_test::Description;

namespace {

// Build is used for descriptions that must load, Load where the status itself is tested. A test
// that loads a further description calls Make(false) first, so that nodes and values of the one
// before do not carry over.
class ValueNodes : public gik_test::RuntimeTest {
 protected:
  gik::cValue* Text(const char* text) { return gik::cValue::FromText(text); }
  // The cast is not checked at run time, so the name must be that of an Enumeration.
  gik::cEnumNode* Enum(const char* name) { return static_cast<gik::cEnumNode*>(Node(name)); }
};

TEST_F(ValueNodes, LiteralIntegerWithoutLimitsTakesAnyValue) {
  Build(Description("<Integer Name=\"I\"><Value>0x10</Value></Integer>"));
  EXPECT_EQ(ReadInt("I"), 16);
  EXPECT_EQ(WriteInt("I", std::numeric_limits<int64_t>::min()), 0u);
  EXPECT_EQ(ReadInt("I"), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(WriteInt("I", std::numeric_limits<int64_t>::max()), 0u);
  EXPECT_EQ(ReadInt("I"), std::numeric_limits<int64_t>::max());
  gik::cValue* minimum = nullptr;
  gik::cValue* maximum = nullptr;
  // Without Min and Max the range is the whole of int64_t, which is why both extreme values could
  // be written above.
  ASSERT_EQ(Node("I")->GetRange(runtime_, &minimum, &maximum, nullptr), 0u);
  EXPECT_EQ(minimum->AsInt64(), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(maximum->AsInt64(), std::numeric_limits<int64_t>::max());
  // Starts as a non-null pointer, so that the null found afterwards proves that GetIncrement
  // stored it: no Inc means a null increment with status 0, not an error.
  gik::cValue* increment = minimum;
  EXPECT_EQ(Node("I")->GetIncrement(runtime_, &increment), 0u);
  EXPECT_EQ(increment, nullptr);
}

// Hexadecimal text is taken as a 64-bit pattern, so sixteen f digits give -1, while a decimal
// number that is too large is clamped to the maximum. Reading stops at the first character that
// does not fit, so "12abc" gives 12.
TEST_F(ValueNodes, IntegerLiteralForms) {
  struct Case {
    const char* text;
    int64_t value;
  } cases[] = {{"42", 42},          {"-17", -17},        {"0x1F", 31},
               {"0xffffffffffffffff", -1}, {"12abc", 12}, {"+5", 5},
               {"99999999999999999999", std::numeric_limits<int64_t>::max()},
               {"0x", 0}};
  for (const Case& c : cases) {
    Make(false);
    Build(Description(std::string("<Integer Name=\"I\"><Value>") + c.text +
                      "</Value></Integer>"));
    EXPECT_EQ(ReadInt("I"), c.value) << c.text;
  }
  // Text without a leading number makes the whole load fail. The line is a fine one: "0x" alone
  // reads as 0 above, but "0xg" is malformed.
  for (const char* bad : {"", "abc", "-", "0xg"}) {
    Make(false);
    EXPECT_EQ(Load(Description(std::string("<Integer Name=\"I\"><Value>") + bad +
                               "</Value></Integer>")),
              gik::kMalformed)
        << bad;
  }
}

// Valid values are counted in steps from Min, not from 0: with Min 1 and Inc 3 they are 1, 4, 7
// and so on up to 100, which is 1 + 33 * 3. So 8 is refused although it lies in the range, and 0
// and 101 are refused by the limits.
TEST_F(ValueNodes, IntegerRangeAndIncrement) {
  Build(Description(
      "<Integer Name=\"I\"><Value>1</Value><Min>1</Min><Max>100</Max><Inc>3</Inc></Integer>"
      "<Integer Name=\"Z\"><Value>0</Value><Inc>0</Inc></Integer>"));
  struct Case {
    int64_t value;
    gik::Status status;
  } cases[] = {{7, 0}, {8, gik::kValueRefused}, {1, 0}, {100, 0}, {0, gik::kValueRefused},
               {101, gik::kValueRefused}, {4, 0}};
  for (const Case& c : cases) EXPECT_EQ(WriteInt("I", c.value), c.status) << c.value;
  // The rows share one node, so this is the 4 written by the last row.
  EXPECT_EQ(ReadInt("I"), 4);
  // An increment of 0 does not refuse anything.
  EXPECT_EQ(WriteInt("Z", 5), 0u);
}

// The distance from Min to the largest int64_t is 2^64 - 1, which does not fit a signed 64-bit
// integer but fits an unsigned one. It is odd, so a step of 2 refuses the maximum. One less gives
// the even distance 2^64 - 2 and is accepted.
TEST_F(ValueNodes, IntegerStepFromTheLowestMinimumDoesNotOverflow) {
  Build(Description("<Integer Name=\"I\"><Value>0</Value><Min>-9223372036854775808</Min>"
                    "<Inc>2</Inc></Integer>"));
  EXPECT_EQ(WriteInt("I", std::numeric_limits<int64_t>::max()), gik::kValueRefused);
  EXPECT_EQ(WriteInt("I", std::numeric_limits<int64_t>::max() - 1), 0u);
}

// A limit that a node does not state comes from its pValue node. Plain gets 0 to 10 from Target,
// Floor has its own 3 with Target's 10, and Own has both limits itself, the lower one read from
// the node Low.
TEST_F(ValueNodes, IntegerRangeFromThePValueNode) {
  Build(Description(
      "<Integer Name=\"Target\"><Value>5</Value><Min>0</Min><Max>10</Max></Integer>"
      "<Integer Name=\"Plain\"><pValue>Target</pValue></Integer>"
      "<Integer Name=\"Floor\"><pValue>Target</pValue><Min>3</Min></Integer>"
      "<Integer Name=\"Own\"><pValue>Target</pValue><pMin>Low</pMin><Max>8</Max></Integer>"
      "<Integer Name=\"Low\"><Value>2</Value></Integer>"));
  struct Case {
    const char* node;
    int64_t low, high;
  } cases[] = {{"Plain", 0, 10}, {"Floor", 3, 10}, {"Own", 2, 8}};
  for (const Case& c : cases) {
    gik::cValue* minimum = nullptr;
    gik::cValue* maximum = nullptr;
    ASSERT_EQ(Node(c.node)->GetRange(runtime_, &minimum, &maximum, nullptr), 0u);
    EXPECT_EQ(minimum->AsInt64(), c.low) << c.node;
    EXPECT_EQ(maximum->AsInt64(), c.high) << c.node;
  }
  EXPECT_EQ(ReadInt("Plain"), 5);
  // Target alone would accept 2, so the refusal comes from Floor's own Min. The 9 that follows
  // satisfies both nodes and ends up in Target.
  EXPECT_EQ(WriteInt("Floor", 2), gik::kValueRefused);
  EXPECT_EQ(WriteInt("Floor", 9), 0u);
  EXPECT_EQ(ReadInt("Target"), 9);
  // Refused by Own's Max of 8, although Target allows up to 10.
  EXPECT_EQ(WriteInt("Own", 9), gik::kValueRefused);
}

// An Integer holds whole numbers: a fraction written to it is rounded half
// away from zero before it is checked and stored, also when a floating
// converter writes it, so that a formula reading it sees the integer.
TEST_F(ValueNodes, IntegerHoldsAFractionRoundedHalfAwayFromZero) {
  Build(Description(
      "<Integer Name=\"I\"><Value>0</Value></Integer>"
      "<Integer Name=\"Ranged\"><Value>0</Value><Min>-3</Min><Max>3</Max></Integer>"
      "<Integer Name=\"Even\"><Value>0</Value><Min>0</Min><Inc>2</Inc></Integer>"
      "<Converter Name=\"Scaled\"><FormulaTo>FROM * 1.5</FormulaTo><FormulaFrom>TO / 1.5</FormulaFrom>"
      "<pValue>I</pValue></Converter>"
      "<IntSwissKnife Name=\"Tenfold\"><pVariable Name=\"X\">I</pVariable><Formula>X * 10</Formula>"
      "</IntSwissKnife>"));
  // The rows run in order on the same nodes, and held is what the node contains afterwards, so a
  // refused write shows the value of an earlier row. For Ranged, 3.5 rounds to 4, exceeds Max 3
  // and leaves 3, while -3.49 rounds to -3 and just fits. For Even, 3.9 becomes 4, but 3.2 becomes
  // 3, which is off the step of 2, and 4 stays.
  const struct {
    const char* node;
    double written;
    gik::Status status;
    int64_t held;
  } cases[] = {
      {"I", 3.7, 0, 4},        {"I", 0.4, 0, 0},      {"I", 2.5, 0, 3},
      {"I", -2.5, 0, -3},      {"I", -0.4, 0, 0},     {"I", -7.6, 0, -8},
      {"Ranged", 3.4, 0, 3},   {"Ranged", 3.5, gik::kValueRefused, 3},
      {"Ranged", -3.5, gik::kValueRefused, 3},        {"Ranged", -3.49, 0, -3},
      {"Even", 3.9, 0, 4},     {"Even", 3.2, gik::kValueRefused, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.node) + " = " + std::to_string(c.written));
    EXPECT_EQ(WriteDouble(c.node, c.written), c.status);
    gik::cValue* value = nullptr;
    ASSERT_EQ(Read(c.node, &value), 0u);
    EXPECT_EQ(value->GetKind(), gik::cValue::kSigned);
    EXPECT_EQ(value->AsInt64(), c.held);
  }
  runtime_->ClearTouched();  // each write starts a new spread, as in the product layer
  ASSERT_EQ(WriteDouble("I", 7.9), 0u);
  // 7.9 is stored as 8, so the formula gives 80; had the fraction survived in I, the product would
  // be 79.
  EXPECT_EQ(ReadInt("Tenfold"), 80);
  runtime_->ClearTouched();
  ASSERT_EQ(WriteDouble("Scaled", 2.5), 0u);  // 3.75 written to I
  gik::cValue* value = nullptr;
  ASSERT_EQ(Read("I", &value), 0u);
  EXPECT_EQ(value->GetKind(), gik::cValue::kSigned);
  EXPECT_EQ(value->AsInt64(), 4);
  // Computed from the stored 4, not from 3.75, which would give 37.5.
  EXPECT_EQ(ReadInt("Tenfold"), 40);
}

// R can be read but not written, W the other way round. Via states no mode of its own, so its
// refusal can only come from R, and the value 3 survives both refused writes.
TEST_F(ValueNodes, ReadOnlyAndLiteralAccess) {
  Build(Description("<Integer Name=\"R\"><ImposedAccessMode>RO</ImposedAccessMode>"
                    "<Value>3</Value></Integer>"
                    "<Integer Name=\"W\"><AccessMode>WO</AccessMode></Integer>"
                    "<Integer Name=\"Via\"><pValue>R</pValue></Integer>"));
  EXPECT_EQ(WriteInt("R", 4), gik::kAccessDenied);
  gik::cValue* value = nullptr;
  EXPECT_EQ(Read("W", &value), gik::kAccessDenied);
  EXPECT_EQ(WriteInt("W", 4), 0u);
  // The access mode of a value node is combined with its pValue node's.
  EXPECT_EQ(Node("Via")->GetAccessMode(), 1u);
  EXPECT_EQ(WriteInt("Via", 4), gik::kAccessDenied);
  EXPECT_EQ(ReadInt("Via"), 3);
}

TEST_F(ValueNodes, FloatRangeWithTolerance) {
  Build(Description("<Float Name=\"F\"><Value>1.5</Value><Min>0</Min><Max>10.0</Max></Float>"
                    "<Float Name=\"Free\"></Float>"));
  EXPECT_DOUBLE_EQ(ReadDouble("F"), 1.5);
  // Doubles near 10 are about 1.8e-15 apart, so this sum is exactly 10.0 and tests the upper limit
  // itself. The value that really lies beyond a limit is the 0.0 written to T further down.
  EXPECT_EQ(WriteDouble("F", 10.0 + 1e-17), 0u);
  EXPECT_DOUBLE_EQ(ReadDouble("F"), 10.0);
  EXPECT_EQ(WriteDouble("F", 10.001), gik::kValueRefused);
  EXPECT_EQ(WriteDouble("F", -0.5), gik::kValueRefused);
  EXPECT_EQ(WriteInt("F", 4), 0u);
  EXPECT_DOUBLE_EQ(ReadDouble("F"), 4.0);
  // The limit itself is written when the value is just beyond it.
  Make(false);
  Build(Description("<Float Name=\"T\"><Value>0.5</Value><Min>1e-20</Min><Max>1</Max></Float>"));
  EXPECT_EQ(WriteDouble("T", 0.0), 0u);
  // EXPECT_DOUBLE_EQ allows only four representable steps, so a stored 0.0 would not pass for
  // 1e-20. This shows that the limit was stored and not the number written.
  EXPECT_DOUBLE_EQ(ReadDouble("T"), 1e-20);

  Make(false);
  Build(Description("<Float Name=\"Free\"></Float>"));
  gik::cValue* minimum = nullptr;
  gik::cValue* maximum = nullptr;
  ASSERT_EQ(Node("Free")->GetRange(runtime_, &minimum, &maximum, nullptr), 0u);
  // The lowest finite double is -DBL_MAX; DBL_MIN would be the smallest positive normal number.
  EXPECT_EQ(minimum->AsDouble(), -DBL_MAX);
  EXPECT_EQ(maximum->AsDouble(), DBL_MAX);
  EXPECT_EQ(ReadDouble("Free"), 0.0);
  Make(false);
  EXPECT_EQ(Load(Description("<Float Name=\"F\"><Value>x</Value></Float>")), gik::kMalformed);
}

// A description is read the same in a process whose locale has a decimal
// comma: float literals of nodes, of variables and of formulas.
TEST_F(ValueNodes, NumberLiteralsDoNotFollowTheLocale) {
  // Must stand before Build so that the description is loaded under the comma locale. A reader
  // that followed the locale would stop 2.5 at the point and yield 2.
  KTR_USE_COMMA_LOCALE(locale);
  Build(Description(
      "<Float Name=\"F\"><Value>2.5</Value><Min>0.1</Min><Max>1.5e3</Max></Float>"
      "<SwissKnife Name=\"K\"><pVariable Name=\"F\">F</pVariable><Variable Name=\"H\">0.5</Variable>"
      "<Formula>F * H + 0.25</Formula></SwissKnife>"
      "<Float Name=\"Table\"><pIndex>Index</pIndex><ValueIndexed Index=\"1\">0.75</ValueIndexed>"
      "<ValueDefault>-0.125</ValueDefault></Float>"
      "<Integer Name=\"Index\"><Value>1</Value></Integer>"));
  EXPECT_EQ(ReadDouble("F"), 2.5);
  gik::cValue* minimum = nullptr;
  gik::cValue* maximum = nullptr;
  ASSERT_EQ(Node("F")->GetRange(runtime_, &minimum, &maximum, nullptr), 0u);
  // Exact comparison on purpose: the reader has to arrive at the same nearest double for 0.1 as
  // the C++ literal does.
  EXPECT_EQ(minimum->AsDouble(), 0.1);
  EXPECT_EQ(maximum->AsDouble(), 1500.0);
  // Were Min cut to 0 at the point, 0.05 would be accepted.
  EXPECT_EQ(WriteDouble("F", 0.05), gik::kValueRefused);
  // 2.5 * 0.5 + 0.25 is exactly 1.5, and the result is right only if the node, the variable and
  // the formula literal are all read correctly.
  EXPECT_EQ(ReadDouble("K"), 1.5);
  EXPECT_EQ(ReadDouble("Table"), 0.75);
  EXPECT_EQ(WriteInt("Index", 2), 0u);
  // No ValueIndexed entry has index 2, so the default applies.
  EXPECT_EQ(ReadDouble("Table"), -0.125);
}

// Reading compares the raw number with OnValue, so anything else is false, even a number that is
// not OffValue either: Raw starts at 5 while B knows 1 and 0. Writing goes the other way and
// stores OnValue or OffValue in Raw, which B and Odd share.
TEST_F(ValueNodes, BooleanComparesWithTheOnValue) {
  Build(Description("<Boolean Name=\"B\"><pValue>Raw</pValue><OnValue>1</OnValue>"
                    "<OffValue>0</OffValue></Boolean>"
                    "<Integer Name=\"Raw\"><Value>5</Value></Integer>"
                    "<Boolean Name=\"Plain\"/>"
                    "<Boolean Name=\"Odd\"><pValue>Raw</pValue><OnValue>7</OnValue>"
                    "<OffValue>3</OffValue></Boolean>"));
  gik::cValue* value = nullptr;
  ASSERT_EQ(Read("B", &value), 0u);
  EXPECT_EQ(value->GetKind(), gik::cValue::kBoolean);
  EXPECT_FALSE(value->AsBool());
  ASSERT_EQ(Node("B")->SetValue(runtime_, gik::cValue::FromBool(true), nullptr), 0u);
  EXPECT_EQ(ReadInt("Raw"), 1);
  ASSERT_EQ(Read("B", &value), 0u);
  EXPECT_TRUE(value->AsBool());

  ASSERT_EQ(Node("Odd")->SetValue(runtime_, gik::cValue::FromBool(false), nullptr), 0u);
  EXPECT_EQ(ReadInt("Raw"), 3);
  // An integer is first turned into a truth value: 2 counts as true, so Raw receives Odd's OnValue
  // 7 and not 2.
  ASSERT_EQ(Node("Odd")->SetValue(runtime_, gik::cValue::FromInt64(2), nullptr), 0u);
  EXPECT_EQ(ReadInt("Raw"), 7);

  // Without a pValue the node keeps its state itself, starting as false.
  ASSERT_EQ(Read("Plain", &value), 0u);
  EXPECT_FALSE(value->AsBool());
  ASSERT_EQ(Node("Plain")->SetValue(runtime_, gik::cValue::FromBool(true), nullptr), 0u);
  ASSERT_EQ(Read("Plain", &value), 0u);
  EXPECT_TRUE(value->AsBool());
}

TEST_F(ValueNodes, StringLiteral) {
  Build(Description("<String Name=\"S\"><Value>hello</Value></String><String Name=\"E\"/>"));
  gik::cValue* value = nullptr;
  ASSERT_EQ(Read("S", &value), 0u);
  EXPECT_STREQ(value->TextOrNull(), "hello");
  ASSERT_EQ(Read("E", &value), 0u);
  // A String without a Value still reads successfully and yields a value of the string kind.
  EXPECT_TRUE(value->IsString());
  ASSERT_EQ(Node("S")->SetValue(runtime_, Text("world"), nullptr), 0u);
  ASSERT_EQ(Read("S", &value), 0u);
  EXPECT_STREQ(value->TextOrNull(), "world");
}

// A command counts as done when its target no longer holds CommandValue. Reg starts at 0, so C is
// done before it ever ran; Execute stores 1 and makes it pending, and it stays so until Reg
// changes.
TEST_F(ValueNodes, CommandExecutesAndReportsDone) {
  Build(Description("<Command Name=\"C\"><pValue>Reg</pValue><CommandValue>1</CommandValue>"
                    "</Command>"
                    "<Integer Name=\"Reg\"><Value>0</Value></Integer>"
                    "<Command Name=\"L\"><CommandValue>9</CommandValue></Command>"));
  auto* command = static_cast<gik::cCommandNode*>(Node("C"));
  bool done = false;
  ASSERT_EQ(command->IsDone(runtime_, &done), 0u);
  EXPECT_TRUE(done);
  ASSERT_EQ(command->Execute(runtime_), 0u);
  EXPECT_EQ(ReadInt("Reg"), 1);
  ASSERT_EQ(command->IsDone(runtime_, &done), 0u);
  EXPECT_FALSE(done);
  ASSERT_EQ(WriteInt("Reg", 0), 0u);  // the device clears it
  ASSERT_EQ(command->IsDone(runtime_, &done), 0u);
  EXPECT_TRUE(done);
  gik::cValue* value = nullptr;
  EXPECT_EQ(Read("C", &value), gik::kAccessDenied);

  // L has no pValue, so there is no register that could be cleared, and after Execute it stays
  // pending.
  auto* literal = static_cast<gik::cCommandNode*>(Node("L"));
  ASSERT_EQ(literal->Execute(runtime_), 0u);
  ASSERT_EQ(literal->IsDone(runtime_, &done), 0u);
  EXPECT_FALSE(done);

  Make(false);
  // CommandValue is required, as L shows by loading with nothing else; a plain Value does not
  // stand in for it.
  EXPECT_EQ(Load(Description("<Command Name=\"C\"><Value>0</Value></Command>")),
            gik::kMalformed);
}

// The integers at the end are switches that the entries refer to, and all start at 0. On is
// therefore implemented but not available, Late is not implemented until LateOn is set, and Ghost
// stays unimplemented because no test writes Never. Off depends on no switch.
const char* const kEnumXml =
    "<Enumeration Name=\"Mode\"><pValue>ModeReg</pValue>"
    "<EnumEntry Name=\"Off\"><Value>0</Value><DisplayName>Switched off</DisplayName>"
    "<Description>Nothing runs</Description><Visibility>Expert</Visibility></EnumEntry>"
    "<EnumEntry Name=\"On\" NameSpace=\"Standard\"><Value>0x1</Value>"
    "<pIsAvailable>OnAvailable</pIsAvailable><ToolTip>runs</ToolTip></EnumEntry>"
    "<EnumEntry Name=\"Ghost\"><Value>2</Value><pIsImplemented>Never</pIsImplemented>"
    "</EnumEntry>"
    "<EnumEntry Name=\"Late\"><Value>3</Value><pIsImplemented>LateOn</pIsImplemented>"
    "</EnumEntry>"
    "</Enumeration>"
    "<Integer Name=\"ModeReg\"><Value>0</Value></Integer>"
    "<Integer Name=\"OnAvailable\"><Value>0</Value></Integer>"
    "<Integer Name=\"Never\"><Value>0</Value></Integer>"
    "<Integer Name=\"LateOn\"><Value>0</Value></Integer>";

TEST_F(ValueNodes, EnumerationEntriesByNameAndValue) {
  Build(Description(kEnumXml, "Mode"));
  gik::cEnumNode* mode = Enum("Mode");
  EXPECT_EQ(mode->KindCode(), 0x10000212u);
  EXPECT_TRUE(mode->IsImplemented(runtime_));

  // Not available: writing by name is refused, the value can still be asked.
  EXPECT_EQ(mode->SetValue(runtime_, Text("On"), nullptr), gik::kValueRefused);
  int64_t number = -1;
  EXPECT_EQ(mode->GetEntryValue(runtime_, Text("On"), &number), 0u);
  EXPECT_EQ(number, 1);
  // Starts as true, so that the false below must come from the call.
  bool available = true;
  EXPECT_EQ(mode->IsEntryAvailable(runtime_, Text("On"), &available), 0u);
  EXPECT_FALSE(available);
  // Availability is evaluated at the time of use: after this write the same SetValue that was
  // refused above succeeds.
  ASSERT_EQ(WriteInt("OnAvailable", 1), 0u);
  EXPECT_EQ(mode->SetValue(runtime_, Text("On"), nullptr), 0u);
  EXPECT_EQ(ReadInt("Mode"), 1);
  EXPECT_EQ(ReadInt("ModeReg"), 1);
  // An entry can be chosen by number as well as by name, and either way the number ends up in
  // ModeReg.
  EXPECT_EQ(mode->SetValue(runtime_, gik::cValue::FromInt64(0), nullptr), 0u);
  EXPECT_EQ(ReadInt("ModeReg"), 0);

  // An entry that is not implemented is found by no lookup by name.
  EXPECT_EQ(mode->SetValue(runtime_, Text("Ghost"), nullptr), gik::kValueRefused);
  EXPECT_EQ(mode->GetEntryValue(runtime_, Text("Ghost"), &number), gik::kValueRefused);
  EXPECT_EQ(mode->SetValue(runtime_, Text("Nope"), nullptr), gik::kValueRefused);
  const char* name = nullptr;
  // The symbol of a value does not depend on its entry being implemented.
  EXPECT_EQ(mode->GetEntryName(runtime_, gik::cValue::FromInt64(2), &name), 0u);
  EXPECT_STREQ(name, "Ghost");
  EXPECT_EQ(mode->GetEntryName(runtime_, gik::cValue::FromInt64(1), &name), 0u);
  EXPECT_STREQ(name, "On");
  // 9 belongs to no entry, unlike 2, which has a name although Ghost is not implemented.
  EXPECT_EQ(mode->GetEntryName(runtime_, gik::cValue::FromInt64(9), &name), gik::kValueRefused);

  const char* description = nullptr;
  const char* displayName = nullptr;
  ASSERT_EQ(mode->GetEntryTexts(runtime_, Text("Off"), &name, &description, &displayName), 0u);
  EXPECT_STREQ(name, "Off");
  EXPECT_STREQ(description, "Nothing runs");
  EXPECT_STREQ(displayName, "Switched off");
  ASSERT_EQ(mode->GetEntryTexts(runtime_, Text("On"), &name, &description, &displayName), 0u);
  // The variable still held the text of Off, so null proves that the call overwrites it. A missing
  // description is reported as null, while a missing display name falls back to the entry's name.
  EXPECT_EQ(description, nullptr);
  EXPECT_STREQ(displayName, "On");
  uint32_t visibility = 0;
  const char* toolTip = nullptr;
  const char* nameSpace = nullptr;
  ASSERT_EQ(mode->GetEntryDetails(runtime_, Text("Off"), &visibility, &toolTip, &nameSpace), 0u);
  EXPECT_EQ(visibility, 2u);
  EXPECT_EQ(toolTip, nullptr);
  // Off states no NameSpace and gets Custom. In the same way On, which states no Visibility, gets
  // 1 below.
  EXPECT_STREQ(nameSpace, "Custom");
  ASSERT_EQ(mode->GetEntryDetails(runtime_, Text("On"), &visibility, &toolTip, &nameSpace), 0u);
  EXPECT_EQ(visibility, 1u);
  EXPECT_STREQ(toolTip, "runs");
  EXPECT_STREQ(nameSpace, "Standard");
}

TEST_F(ValueNodes, EnumerationNamesAreBuiltOnce) {
  Build(Description(kEnumXml, "Mode"));
  gik::cEnumNode* mode = Enum("Mode");
  const std::vector<gik::cValue*>* names = nullptr;
  ASSERT_EQ(mode->GetEntryNames(runtime_, &names), 0u);
  // The list contains implemented entries whether or not they are available: On is in it while
  // OnAvailable is 0, but Ghost and Late are left out.
  ASSERT_EQ(names->size(), 2u);
  EXPECT_STREQ((*names)[0]->TextOrNull(), "Off");
  EXPECT_STREQ((*names)[1]->TextOrNull(), "On");
  ASSERT_EQ(WriteInt("LateOn", 1), 0u);
  const std::vector<gik::cValue*>* again = nullptr;
  ASSERT_EQ(mode->GetEntryNames(runtime_, &again), 0u);
  // The same vector is handed out again, so the list keeps the state of the first call even though
  // LateOn has changed since. Code that needs the current state has to ask for the entry itself.
  EXPECT_EQ(again, names);
  EXPECT_EQ(again->size(), 2u);
  // The late entry is usable now, though it is not listed.
  EXPECT_EQ(mode->SetValue(runtime_, Text("Late"), nullptr), 0u);
}

// An Enumeration needs a value source, at least one entry, and entry values that are numbers. In
// the first row the missing Value of the enumeration is what counts: the test of the kind codes
// loads an entry that has no Value.
TEST_F(ValueNodes, EnumerationLoadRules) {
  struct Case {
    const char* what;
    const char* xml;
  } cases[] = {
      {"no value", "<Enumeration Name=\"E\"><EnumEntry Name=\"A\"/></Enumeration>"},
      {"no entry", "<Enumeration Name=\"E\"><Value>0</Value></Enumeration>"},
      {"bad entry value",
       "<Enumeration Name=\"E\"><Value>0</Value><EnumEntry Name=\"A\"><Value>x</Value>"
       "</EnumEntry></Enumeration>"},
  };
  for (const Case& c : cases) {
    Make(false);
    EXPECT_EQ(Load(Description(c.xml)), gik::kMalformed) << c.what;
  }
  // Without implemented entries the enumeration is no feature.
  Make(false);
  Build(Description("<Enumeration Name=\"E\"><Value>0</Value><EnumEntry Name=\"A\">"
                    "<pIsImplemented>No</pIsImplemented></EnumEntry></Enumeration>"
                    "<Integer Name=\"No\"><Value>0</Value></Integer>",
                    "E"));
  // The description loads, because an entry that is not implemented still satisfies the rule of at
  // least one entry. Its effect shows only here: E counts as not implemented and is missing from
  // the features.
  EXPECT_FALSE(Node("E")->IsImplemented(runtime_));
  EXPECT_TRUE(runtime_->GetFeatures().empty());
}

// The nodes are as bare as loading permits: Integer, Float, Boolean and String need no content,
// whereas Command and Enumeration carry what they require. The codes do not follow the order in
// the description, as String has the highest one.
TEST_F(ValueNodes, KindCodesAndClassNames) {
  Build(Description("<Integer Name=\"I\"/><Float Name=\"F\"/><Boolean Name=\"B\"/>"
                    "<String Name=\"S\"/><Command Name=\"C\"><CommandValue>1</CommandValue>"
                    "</Command><Enumeration Name=\"E\"><Value>0</Value><EnumEntry Name=\"A\"/>"
                    "</Enumeration>"));
  struct Case {
    const char* node;
    uint32_t kind;
    const char* className;
  } cases[] = {{"I", 0x1000020e, "cIntegerNode"}, {"F", 0x1000020f, "cFloatNode"},
               {"B", 0x10000210, "cBoolNode"},    {"C", 0x10000211, "cCommandNode"},
               {"E", 0x10000212, "cEnumNode"},    {"S", 0x10000213, "cStringNode"}};
  for (const Case& c : cases) {
    EXPECT_EQ(Node(c.node)->KindCode(), c.kind) << c.node;
    EXPECT_STREQ(Node(c.node)->ClassName(), c.className);
  }
}

}  // namespace
