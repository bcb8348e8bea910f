// Forms that shipping camera descriptions use and that the engine must read
// as the GenICam semantics give: comments inside text, entry names in
// formulas, structure access, write-only fields, lazily read formula inputs,
// floating formulas, 64-bit register patterns, rounding integers and
// enumeration symbols.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "RegisterTestSupport.h"
#include "gik/nodes/cEnumNode.h"
#include "gik/preprocess/TextRuns.h"

namespace gik::testing {
namespace {

// The tests build small XML descriptions, put known bytes into a simulated port where registers
// are involved, and compare what nodes read, write or refuse with results worked out by hand. Most
// go through Build and then use the runtime_ and port_ it leaves behind, so nodes can be asked for
// only after it. Two tests fill runtime_ step by step instead, one to load from a path and one to
// read before Finalize. The TextRuns test needs no runtime and runs the byte check and the join on
// bare documents. The table below only holds the addresses of node factories, and the used
// attribute keeps it although nothing reads it.
[[gnu::used]] void* const kLinkKinds[] = {
    reinterpret_cast<void*>(&NewSwissKnifeNode), reinterpret_cast<void*>(&NewConverterNode),
    reinterpret_cast<void*>(&NewIntegerNode),    reinterpret_cast<void*>(&NewFloatNode),
    reinterpret_cast<void*>(&NewEnumNode),
};

class RealDescriptions : public RegisterTest {
 protected:
  // An ASSERT can't be used in a function that returns a value, so a failed read is recorded with
  // EXPECT and the test goes on. The result is then -999.0 if no value came back, which no test
  // here expects, so the caller's comparison fails too.
  double ReadDouble(const char* name) {
    cValue* value = nullptr;
    EXPECT_EQ(Read(name, &value), kOk) << name;
    return value ? value->AsDouble() : -999.0;
  }
  // Starts from -999 for the same reason: a read that fails without storing a number can't pass
  // for a real result such as 0.
  int64_t Int(const char* name) {
    int64_t v = -999;
    EXPECT_EQ(ReadInt(name, &v), kOk) << name;
    return v;
  }
};

// Each text is cut into several runs. Sum must give 1 + 2 = 3, where counting the commented term
// would give 7. Split joins the runs 1, 2 and the CDATA 3 into 123, and Through finds its node
// only if "Tar" and "get" are joined before the name is looked up.
TEST_F(RealDescriptions, CommentsAndCdataInsideTextAreNotPartOfIt) {
  ASSERT_EQ(Build(R"(
<IntSwissKnife Name="Sum"><Formula>(1 + <!-- disabled term: 4 + -->2)</Formula></IntSwissKnife>
<Integer Name="Split"><Value>1<!-- a -->2<![CDATA[3]]></Value></Integer>
<Integer Name="Target"><Value>9</Value></Integer>
<Integer Name="Through"><pValue>Tar<!-- b -->get</pValue></Integer>)"),
            kOk);
  EXPECT_EQ(Int("Sum"), 3);
  EXPECT_EQ(Int("Split"), 123);
  EXPECT_EQ(Int("Through"), 9);
}

// A file is parsed in place: its split text must be found all the same.
TEST_F(RealDescriptions, CommentsInsideTextOfAFile) {
  const std::string path = ::testing::TempDir() + "split_text_description.xml";
  {
    // The inner block ends with the file closed, so all buffered bytes are on disk before
    // LoadDocument opens the same path.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    const std::string xml = Describe(
        "<IntSwissKnife Name=\"Sum\"><Formula>(1 + <!-- off: 4 + -->2)</Formula></IntSwissKnife>");
    ASSERT_EQ(std::fwrite(xml.data(), 1, xml.size(), file), xml.size());
    std::fclose(file);
  }
  // Built by hand because the document has to come from a path. The second argument of
  // LoadDocument is true for a path here and false where XML text is passed. Finalize comes last,
  // since formula variables are bound there.
  runtime_ = cRuntime::Create(false);
  port_ = cByteArrayPort::Create(0x100);
  ASSERT_EQ(runtime_->SetPort("Device", port_), kOk);
  ASSERT_EQ(runtime_->LoadDocument(path.c_str(), true, nullptr, false), kOk);
  ASSERT_EQ(runtime_->Finalize(), kOk);
  // The file goes away before the read, so the formula has to be answered from what was loaded and
  // not from the file.
  std::remove(path.c_str());
  EXPECT_EQ(Int("Sum"), 3);
}

// The byte check that spares most documents the join walk must never miss
// a split.
TEST(TextRuns, TheByteCheckFindsEverySplit) {
  // An entry is true when text may be cut into more than one run. The false entries matter as
  // well: they hold comments, sections or a bare > but leave each element with one run, because
  // whitespace alone between markup is not counted as text.
  struct Case {
    const char* xml;
    bool mayBeSplit;
  } cases[] = {
      {"<a>x<!-- c -->y</a>", true},
      {"<a>x<!-- c -->\n  y</a>", true},
      {"<a>x<![CDATA[y]]></a>", true},
      {"<a><![CDATA[y]]>x</a>", true},
      {"<a>x ><![CDATA[y]]></a>", true},
      {"<a><![CDATA[x]]><![CDATA[y]]></a>", true},
      {"<a><b>1</b>\n  <c> <![CDATA[A < B]]> </c></a>", false},
      // Markup-like text inside comments, sections and instructions.
      {"<a>text<!-- x < 5 --><![CDATA[y]]></a>", true},
      {"<a>t<?pi <b?><![CDATA[x]]></a>", true},
      {"<r><?pi <!-- ?><b>one<![CDATA[two]]></b><?pi --><x ?></r>", true},
      {"<r><a x=\"<!--\"/><b>one<![CDATA[two]]></b><c y=\"--><\"/></r>", true},
      {"<r><f><![CDATA[(A<32)?1:0 <!-- ]]></f><g>x</g><!-- c -->\n<h/></r>", false},
      {"<a>x<?pi data?>y</a>", true},
      {"<a>x<!-- c --><!-- d -->y</a>", true},
      {"<a>x<!-- unterminated", true},
      {"<?xml version=\"1.0\"?>\n<a><!-- c -->\n<b>1</b><!-- note! --></a>", false},
      {"<!DOCTYPE a><a>x > y</a>", false},
  };
  for (const Case& c : cases) {
    // Checked before parsing, so input that is not well formed, such as the unterminated comment,
    // is covered too.
    EXPECT_EQ(TextMayBeSplit(c.xml, std::strlen(c.xml)), c.mayBeSplit) << c.xml;
    pugi::xml_document document;
    // Input that pugixml refuses has no tree to join, so only the byte check applies to it.
    if (!document.load_string(c.xml)) continue;
    // The join runs whatever the byte check answered, so documents without a split must also come
    // through it with success.
    ASSERT_TRUE(JoinTextRuns(document));
    // After the join every element has at most one text run.
    for (pugi::xpath_node found : document.select_nodes("//*")) {
      int runs = 0;
      for (pugi::xml_node child : found.node().children()) {
        // Plain text and CDATA both count as runs, since a value may be made of either. The
        // comparison adds 0 or 1.
        runs += child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata;
      }
      EXPECT_LE(runs, 1) << c.xml;
    }
  }
}

// M.Entry.Off stands for the fixed value 4 of that entry, while M is the current value of Mode.
// IsOff therefore compares 1 with 4 at first and gives 0, then 4 with 4 after the write and gives
// 1.
TEST_F(RealDescriptions, DottedEntryNamesStandForTheEntryValue) {
  ASSERT_EQ(Build(R"(
<Enumeration Name="Mode"><EnumEntry Name="On"><Value>1</Value></EnumEntry>
  <EnumEntry Name="Off"><Value>4</Value></EnumEntry><Value>1</Value></Enumeration>
<IntSwissKnife Name="IsOff"><pVariable Name="M">Mode</pVariable>
  <pVariable Name="M.Entry.Off">Mode</pVariable>
  <Formula>(M = M.Entry.Off) ? 1 : 0</Formula></IntSwissKnife>
<IntSwissKnife Name="NoEntry"><pVariable Name="M.Entry.Nope">Mode</pVariable>
  <Formula>M.Entry.Nope</Formula></IntSwissKnife>
<Integer Name="Number"><Value>6</Value></Integer>
<IntSwissKnife Name="Plain"><pVariable Name="A.B">Number</pVariable>
  <pVariable Name="N.Entry.X">Number</pVariable><Formula>A.B + N.Entry.X</Formula></IntSwissKnife>)"),
            kOk);
  EXPECT_EQ(Int("IsOff"), 0);
  ASSERT_EQ(Write("Mode", cValue::FromText("Off")), kOk);
  EXPECT_EQ(Int("IsOff"), 1);
  cValue* value = nullptr;
  // Mode is an enumeration but has no entry called Nope, so the name must not fall back to the
  // current value of Mode, which would read as a plausible number.
  EXPECT_EQ(Read("NoEntry", &value), kNoValue);
  // Over a node that is no enumeration a dotted name is an ordinary variable.
  EXPECT_EQ(Int("Plain"), 12);
}

// The structure is read-only and its entry says nothing: the entry is
// read-only too, and a write reaches no register.
TEST_F(RealDescriptions, StructEntryTakesTheStructureAccessMode) {
  // The structures have no Name, and the node for the first is reached as "$InquiryWord", made
  // from its Comment. SizeLimitField sits on bits 0 to 15 and leaves its access mode out, while
  // OwnMode states one.
  ASSERT_EQ(Build(R"(
<Integer Name="SizeLimit"><pValue>SizeLimitField</pValue></Integer>
<StructReg Comment="InquiryWord"><Address>0x100</Address><Length>4</Length>
  <AccessMode>RO</AccessMode><pPort>Device</pPort><Endianess>LittleEndian</Endianess>
  <StructEntry Name="SizeLimitField"><LSB>0</LSB><MSB>15</MSB></StructEntry>
  <StructEntry Name="OwnMode"><AccessMode>RO</AccessMode><LSB>16</LSB><MSB>17</MSB></StructEntry>
</StructReg>
<StructReg Comment="Control"><Address>0x110</Address><Length>4</Length>
  <AccessMode>RW</AccessMode><pPort>Device</pPort><Endianess>LittleEndian</Endianess>
  <StructEntry Name="Speed"><LSB>0</LSB><MSB>7</MSB></StructEntry>
</StructReg>)",
                  {"SizeLimit", "Speed"}),
            kOk);
  ASSERT_TRUE(port_->Poke(0x100, {0x34, 0x12, 0, 0}));
  // The mode has to travel two steps: from the structure to its entry, and from the entry through
  // pValue to the Integer.
  EXPECT_EQ(Node("SizeLimit")->GetAccessMode(), kAccessRead);
  EXPECT_EQ(Node("SizeLimitField")->GetAccessMode(), kAccessRead);
  EXPECT_EQ(Node("$InquiryWord")->GetAccessMode(), kAccessRead);
  // The bytes 0x34, 0x12 are little-endian, so the low 16 bits are 0x1234.
  EXPECT_EQ(Int("SizeLimit"), 0x1234);
  // Reset here so that the zero below covers exactly the two refused writes.
  port_->ResetCounters();
  EXPECT_EQ(WriteInt("SizeLimit", 5), kAccessDenied);
  EXPECT_EQ(WriteInt("SizeLimitField", 5), kAccessDenied);
  EXPECT_EQ(port_->WriteCount(), 0u);
  // A read-write structure keeps read-write entries.
  EXPECT_EQ(WriteInt("Speed", 7), kOk);
  EXPECT_EQ(Bytes(0x110, 1)[0], 7);
}

// Write-only must hold for callers even though a masked write depends on the other bits of the
// register. Writing 5 to bits 0 to 3 over 0xf0 has to give 0xf5, so the upper four bits are kept,
// while Read is still denied.
TEST_F(RealDescriptions, WriteOnlyMaskedIntRegStaysWriteOnly) {
  ASSERT_EQ(Build(R"(
<MaskedIntReg Name="Trigger"><Address>0x40</Address><Length>4</Length><AccessMode>WO</AccessMode>
  <pPort>Device</pPort><LSB>0</LSB><MSB>3</MSB><Endianess>LittleEndian</Endianess></MaskedIntReg>)",
                  {"Trigger"}),
            kOk);
  EXPECT_EQ(Node("Trigger")->GetAccessMode(), kAccessWrite);
  EXPECT_FALSE(Node("Trigger")->CanRead(runtime_));
  cValue* value = nullptr;
  EXPECT_EQ(Read("Trigger", &value), kAccessDenied);
  ASSERT_TRUE(port_->Poke(0x40, {0xf0, 0, 0, 0}));
  EXPECT_EQ(WriteInt("Trigger", 5), kOk);
  EXPECT_EQ(Bytes(0x40, 1)[0], 0xf5);
}

// A formula reads only the inputs it uses: those of its own direction, and
// of the branch taken.
TEST_F(RealDescriptions, FormulasReadOnlyTheInputsTheyUse) {
  // Extra is never available, because pIsAvailable points to a node with value 0. Any formula that
  // touches it must therefore fail, which shows which inputs were really read.
  ASSERT_EQ(Build(R"(
<Integer Name="Never"><Value>0</Value></Integer>
<IntReg Name="Raw"><Address>0x10</Address><Length>4</Length><AccessMode>RW</AccessMode>
  <pPort>Device</pPort><Endianess>LittleEndian</Endianess></IntReg>
<IntReg Name="Extra"><pIsAvailable>Never</pIsAvailable><Address>0x20</Address><Length>4</Length>
  <AccessMode>RW</AccessMode><pPort>Device</pPort></IntReg>
<Converter Name="Conv"><pVariable Name="EXTRA">Extra</pVariable>
  <FormulaTo>FROM + EXTRA</FormulaTo><FormulaFrom>TO * 2</FormulaFrom><pValue>Raw</pValue></Converter>
<SwissKnife Name="Branch"><pVariable Name="EXTRA">Extra</pVariable>
  <Formula>(1 = 1) ? 100 : EXTRA</Formula></SwissKnife>
<SwissKnife Name="Uses"><pVariable Name="EXTRA">Extra</pVariable>
  <Formula>EXTRA + 1</Formula></SwissKnife>)",
                  {"Conv", "Branch", "Uses"}),
            kOk);
  ASSERT_TRUE(port_->Poke(0x10, {21, 0, 0, 0}));
  EXPECT_TRUE(Node("Conv")->CanRead(runtime_));
  // Reading Conv uses FormulaFrom, 21 * 2 = 42, which doesn't mention EXTRA. CanRead above has to
  // agree, or a caller would skip a node that reads well.
  EXPECT_EQ(ReadDouble("Conv"), 42.0);
  EXPECT_EQ(ReadDouble("Branch"), 100.0);
  // A formula that does use the input answers as its read does.
  cValue* value = nullptr;
  EXPECT_EQ(Read("Uses", &value), kAccessDenied);
  // Writing uses FormulaTo, which adds EXTRA, so the same converter that reads is refused here.
  EXPECT_EQ(Write("Conv", cValue::FromDouble(4.0)), kAccessDenied);
}

// Before Finalize (or after a failed one) a formula's variables are not
// bound yet: a read has no value, it does not reach into the table.
TEST_F(RealDescriptions, FormulaReadBeforeItsVariablesAreResolvedHasNoValue) {
  // The steps are done by hand because the first read has to fall between LoadDocument and
  // Finalize. No port is set, since no register is involved.
  runtime_ = cRuntime::Create(false);
  ASSERT_EQ(runtime_->LoadDocument(Describe(R"(
<Integer Name="Seven"><Value>7</Value></Integer>
<SwissKnife Name="Early"><pVariable Name="S">Seven</pVariable><Formula>S + 1</Formula></SwissKnife>
<SwissKnife Name="Broken"><pVariable Name="S">Seven</pVariable><pVariable Name="M">Missing</pVariable>
  <Formula>S + M</Formula></SwissKnife>)")
                                       .c_str(),
                                   false, nullptr, false),
            kOk);
  cValue* value = nullptr;
  EXPECT_NE(Read("Early", &value), kOk);
  ::testing::internal::CaptureStderr();
  // Missing names no node, so Finalize fails. Its stderr output is captured to keep the test log
  // quiet, and the capture has to be ended again before the test goes on.
  EXPECT_EQ(runtime_->Finalize(), kUnknownNode);
  ::testing::internal::GetCapturedStderr();
  // S names a node that exists but M doesn't. One variable without a node is enough for the whole
  // formula to have no value.
  EXPECT_NE(Read("Broken", &value), kOk);
}

TEST_F(RealDescriptions, FloatingFormulasComputeInDoubles) {
  // The constants show which arithmetic is used. 25 / 10 is 2.5 in doubles, so Scaled reads 10 /
  // 2.5 = 4, where integer division would give 10 / 2 = 5. Only IntSwissKnife truncates 7 / 2 to
  // 3.
  ASSERT_EQ(Build(R"(
<IntReg Name="Raw"><Address>0x10</Address><Length>4</Length><AccessMode>RW</AccessMode>
  <pPort>Device</pPort><Endianess>LittleEndian</Endianess></IntReg>
<Float Name="Period"><Value>5e-7</Value></Float>
<SwissKnife Name="Half"><Formula>7 / 2</Formula></SwissKnife>
<IntSwissKnife Name="IntHalf"><Formula>7 / 2</Formula></IntSwissKnife>
<Converter Name="Scaled"><FormulaTo>FROM * (25 / 10)</FormulaTo>
  <FormulaFrom>TO / (25 / 10)</FormulaFrom><pValue>Raw</pValue></Converter>
<SwissKnife Name="Rate"><pVariable Name="PERIOD">Period</pVariable>
  <Formula>(PERIOD &lt;&gt; 0) ? 1 / PERIOD : 0</Formula></SwissKnife>
<Converter Name="Tiny"><FormulaTo>FROM</FormulaTo><FormulaFrom>TO / (2 ** 2000)</FormulaFrom>
  <pValue>Raw</pValue></Converter>
<SwissKnife Name="Pole"><Formula>1 / 0</Formula></SwissKnife>
<SwissKnife Name="Huge"><Formula>2 ** 2000</Formula></SwissKnife>)"),
            kOk);
  ASSERT_TRUE(port_->Poke(0x10, {10, 0, 0, 0}));
  EXPECT_EQ(ReadDouble("Half"), 3.5);
  EXPECT_EQ(Int("IntHalf"), 3);
  EXPECT_EQ(ReadDouble("Scaled"), 4.0);
  EXPECT_EQ(ReadDouble("Rate"), 2000000.0);
  // 2 ** 2000 is beyond the range of a double and becomes infinity, and 10 divided by infinity is
  // 0. Overflow is thus a usable value, as Huge shows too, while the division by zero in Pole
  // gives no value at all.
  EXPECT_EQ(ReadDouble("Tiny"), 0.0);
  EXPECT_EQ(ReadDouble("Huge"), HUGE_VAL);
  cValue* value = nullptr;
  EXPECT_EQ(Read("Pole", &value), kNoValue);
}

// 0x8000000000000001 in an 8-byte unsigned register: the features over it
// hold that bit pattern as a signed 64-bit number.
TEST_F(RealDescriptions, SixtyFourBitPatternsAreNotClamped) {
  ASSERT_EQ(Build(R"(
<IntReg Name="Wide"><Address>0x80</Address><Length>8</Length><AccessMode>RW</AccessMode>
  <pPort>Device</pPort><Sign>Unsigned</Sign><Endianess>LittleEndian</Endianess></IntReg>
<Integer Name="WideInt"><pValue>Wide</pValue></Integer>
<Integer Name="Below"><pValue>Wide</pValue><Min>-10</Min><Max>10</Max></Integer>
<Enumeration Name="WideEnum"><EnumEntry Name="Low"><Value>1</Value></EnumEntry>
  <EnumEntry Name="High"><Value>0x8000000000000001</Value></EnumEntry><pValue>Wide</pValue>
</Enumeration>)",
                  {"WideInt", "WideEnum"}),
            kOk);
  ASSERT_TRUE(port_->Poke(0x80, {1, 0, 0, 0, 0, 0, 0, 0x80}));
  // As a signed number this is INT64_MIN + 1, so clamping to the signed range would show up as
  // INT64_MAX instead.
  constexpr int64_t kPattern = int64_t(0x8000000000000001u);
  EXPECT_EQ(Int("WideInt"), kPattern);
  EXPECT_EQ(Int("WideEnum"), kPattern);
  // The cast is unchecked and holds only because WideEnum is declared as an Enumeration.
  auto* e = static_cast<cEnumNode*>(Node("WideEnum"));
  cValue* value = nullptr;
  ASSERT_EQ(Read("WideEnum", &value), kOk);
  const char* symbol = nullptr;
  ASSERT_EQ(e->GetEntryName(runtime_, value, &symbol), kOk);
  EXPECT_STREQ(symbol, "High");
  // The entry writes the same bits back.
  ASSERT_EQ(Write("WideEnum", cValue::FromText("Low")), kOk);
  // The top byte goes from 0x80 to 0 here, so the full pattern found after writing High must come
  // from that write and not from the bytes poked earlier.
  EXPECT_EQ(Bytes(0x87, 1)[0], 0);
  ASSERT_EQ(Write("WideEnum", cValue::FromText("High")), kOk);
  EXPECT_EQ(Bytes(0x80, 8), (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0x80}));
  // Only an enumeration's entry writes bits: a negative number from any
  // other node is out of the register's range.
  EXPECT_EQ(WriteInt("Below", -1), kValueRefused);
  EXPECT_EQ(Bytes(0x80, 8), (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0x80}));
  // The range of a signed feature over the register stays [0, INT64_MAX].
  cValue* low = nullptr;
  cValue* high = nullptr;
  ASSERT_EQ(Node("WideInt")->GetRange(runtime_, &low, &high, nullptr), kOk);
  EXPECT_EQ(low->AsInt64(), 0);
  EXPECT_EQ(high->AsInt64(), INT64_MAX);
}

TEST_F(RealDescriptions, IntegerOverAFloatRoundsHalfAwayFromZero) {
  ASSERT_EQ(Build(R"(
<SwissKnife Name="Product"><Formula>1.3 * 2</Formula></SwissKnife>
<Integer Name="Rounded"><pValue>Product</pValue></Integer>
<Float Name="F"><Value>2.5</Value><Min>-2.5</Min><Max>7.5</Max></Float>
<Integer Name="OverF"><pValue>F</pValue></Integer>)"),
            kOk);
  EXPECT_EQ(Int("Rounded"), 3);
  EXPECT_EQ(Int("OverF"), 3);
  cValue* low = nullptr;
  cValue* high = nullptr;
  // The limits are rounded like the value, so -2.5 to 7.5 becomes -3 to 8. Otherwise a value at
  // the edge, such as -2.5 read as -3, would fall outside its own range.
  ASSERT_EQ(Node("OverF")->GetRange(runtime_, &low, &high, nullptr), kOk);
  EXPECT_EQ(low->AsInt64(), -3);
  EXPECT_EQ(high->AsInt64(), 8);
  EXPECT_EQ(low->GetKind(), cValue::kSigned);
  ASSERT_EQ(Write("F", cValue::FromDouble(-2.5)), kOk);
  EXPECT_EQ(Int("OverF"), -3);
  ASSERT_EQ(Write("F", cValue::FromDouble(-2.4)), kOk);
  EXPECT_EQ(Int("OverF"), -2);
}

// The current value names its entry even when the description says the
// entry is not implemented; listing and writing still leave it out.
TEST_F(RealDescriptions, CurrentEntrySymbolDoesNotDependOnItBeingImplemented) {
  // The current value is 1, the entry Rear, and RearFitted is 0, so that entry counts as not
  // implemented.
  ASSERT_EQ(Build(R"(
<Enumeration Name="SensorSelector"><EnumEntry Name="Front"><Value>0</Value></EnumEntry>
  <EnumEntry Name="Rear"><pIsImplemented>RearFitted</pIsImplemented><Value>1</Value></EnumEntry>
  <Value>1</Value></Enumeration>
<Integer Name="RearFitted"><Value>0</Value></Integer>)",
                  {"SensorSelector"}),
            kOk);
  auto* e = static_cast<cEnumNode*>(Node("SensorSelector"));
  cValue* value = nullptr;
  ASSERT_EQ(Read("SensorSelector", &value), kOk);
  EXPECT_EQ(value->AsInt64(), 1);
  const char* symbol = nullptr;
  ASSERT_EQ(e->GetEntryName(runtime_, value, &symbol), kOk);
  EXPECT_STREQ(symbol, "Rear");
  const std::vector<cValue*>* names = nullptr;
  ASSERT_EQ(e->GetEntryNames(runtime_, &names), kOk);
  // Fatal on purpose, because the next line indexes the first element.
  ASSERT_EQ(names->size(), 1u);
  EXPECT_STREQ((*names)[0]->TextOrNull(), "Front");
  EXPECT_EQ(Write("SensorSelector", cValue::FromText("Rear")), kValueRefused);
  EXPECT_EQ(Write("SensorSelector", cValue::FromText("Front")), kOk);
}

}  // namespace
}  // namespace gik::testing
