// Integer and Float values chosen by a selector: literal and node entries,
// the default, writes into the selected entry, invalidation by the selector
// and the answers taken from the entry in use.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "RegisterTestSupport.h"

namespace gik::testing {
namespace {

// Sel selects; Table has literal entries for 0 and 1 and a default; Strict
// has no default; Regs maps 0 and 1 to two registers, 2 to a read-only one
// and 3 to a literal; Gains is a Float table; Twice reads Table through a
// swiss knife.
const char* const kFixture = R"(
<Integer Name="Sel"><Value>0</Value></Integer>
<Integer Name="Table"><pIndex>Sel</pIndex>
  <ValueIndexed Index="0">10</ValueIndexed><ValueIndexed Index="0x1">20</ValueIndexed>
  <ValueDefault>99</ValueDefault></Integer>
<Integer Name="Strict"><pIndex>Sel</pIndex><ValueIndexed Index="0">7</ValueIndexed></Integer>
<IntReg Name="RegA"><Address>0x10</Address><Length>1</Length><AccessMode>RW</AccessMode>
  <pPort>Device</pPort><PollingTime>100</PollingTime></IntReg>
<IntReg Name="RegB"><Address>0x20</Address><Length>1</Length><AccessMode>RW</AccessMode>
  <pPort>Device</pPort><Cachable>NoCache</Cachable></IntReg>
<IntReg Name="RegRO"><Address>0x30</Address><Length>1</Length><AccessMode>RO</AccessMode>
  <pPort>Device</pPort></IntReg>
<Integer Name="Regs"><pIndex>Sel</pIndex>
  <pValueIndexed Index="0">RegA</pValueIndexed><pValueIndexed Index="1">RegB</pValueIndexed>
  <pValueIndexed Index="2">RegRO</pValueIndexed><ValueIndexed Index="3">0</ValueIndexed></Integer>
<Float Name="Gains"><pIndex>Sel</pIndex>
  <ValueIndexed Index="1">1.5</ValueIndexed><ValueDefault>0.25</ValueDefault></Float>
<IntSwissKnife Name="Twice"><pVariable Name="T">Table</pVariable><Formula>T * 2</Formula></IntSwissKnife>
)";

// Each fixture test moves the selector Sel with Select and then checks what the nodes indexed by
// it read, write, report or touch. SetUp rebuilds the description for each of them, so Sel starts
// at 0 and a test that doesn't call Select works on entry 0. The load test at the end stands apart
// and builds a runtime of its own for each faulty description.
class IndexedValues : public RegisterTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(Build(kFixture, {"Sel", "Table", "Strict", "Regs", "Gains", "Twice"}), kOk);
  }
  // A failed read is recorded under the node's name without ending the test, and the caller gets
  // the preset -1 if nothing was stored.
  int64_t Int(const char* name) {
    int64_t v = -1;
    EXPECT_EQ(ReadInt(name, &v), kOk) << name;
    return v;
  }
  double Double(const char* name) {
    cValue* value = nullptr;
    EXPECT_EQ(Read(name, &value), kOk) << name;
    return value ? value->AsDouble() : -1.0;
  }
  void Select(int64_t index) { ASSERT_EQ(WriteInt("Sel", index), kOk); }
  // Sorted, so the tests fix which nodes were touched but not the order in which the change
  // reached them.
  std::vector<std::string> Touched() {
    std::vector<std::string> names;
    for (pNode* node : runtime_->GetTouched()) names.push_back(node->Name());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(IndexedValues, ReadsTheMatchingEntryElseTheDefault) {
  // Index 1 finds the Table entry written as 0x1, so index texts may be hexadecimal. Gains has no
  // entry for 0 and gives its default 0.25 there, while Table gives 10.
  struct {
    int64_t index;
    int64_t table;
    double gain;
  } const cases[] = {{0, 10, 0.25}, {1, 20, 1.5}, {5, 99, 0.25}, {-1, 99, 0.25}};
  for (const auto& c : cases) {
    Select(c.index);
    EXPECT_EQ(Int("Table"), c.table) << c.index;
    EXPECT_DOUBLE_EQ(Double("Gains"), c.gain) << c.index;
  }
}

TEST_F(IndexedValues, NoMatchAndNoDefaultIsAMissingOperand) {
  EXPECT_EQ(Int("Strict"), 7);
  Select(3);
  cValue* value = nullptr;
  EXPECT_EQ(Read("Strict", &value), kMissingOperand);
  // A write without a matching entry fails like the read; it doesn't add an entry for index 3.
  EXPECT_EQ(WriteInt("Strict", 1), kMissingOperand);
}

TEST_F(IndexedValues, WritesGoToTheSelectedEntry) {
  ASSERT_EQ(WriteInt("Table", 11), kOk);  // entry 0, replaced in place
  Select(4);
  ASSERT_EQ(WriteInt("Table", 44), kOk);  // the default
  EXPECT_EQ(Int("Table"), 44);
  Select(1);
  EXPECT_EQ(Int("Table"), 20);
  Select(0);
  EXPECT_EQ(Int("Table"), 11);
  Select(9);
  // Index 9 shows the 44 written under index 4, because all indexes without an entry share the one
  // default.
  EXPECT_EQ(Int("Table"), 44);
}

TEST_F(IndexedValues, NodeEntriesAreReadAndWrittenThroughTheirNodes) {
  // The bytes are put into the port before the first read of Regs, so no cached register value can
  // hide them.
  ASSERT_TRUE(port_->Poke(0x10, {0x05}));
  ASSERT_TRUE(port_->Poke(0x20, {0x06}));
  EXPECT_EQ(Int("Regs"), 5);
  Select(1);
  EXPECT_EQ(Int("Regs"), 6);
  ASSERT_EQ(WriteInt("Regs", 0x42), kOk);
  EXPECT_EQ(Bytes(0x20, 1), std::vector<uint8_t>{0x42});
  EXPECT_EQ(Bytes(0x10, 1), std::vector<uint8_t>{0x05});
  // The range is the selected register's (one unsigned byte).
  EXPECT_EQ(WriteInt("Regs", 0x100), kValueRefused);
  // A literal entry among node entries has the full range.
  Select(3);
  ASSERT_EQ(WriteInt("Regs", -5000), kOk);
  EXPECT_EQ(Int("Regs"), -5000);
}

TEST_F(IndexedValues, AnswersFollowTheEntryInUse) {
  pNode* regs = Node("Regs");
  EXPECT_EQ(regs->GetPollingTime(), 100u);
  EXPECT_FALSE(regs->IsNoCache());
  EXPECT_TRUE(regs->CanWrite(runtime_));
  EXPECT_EQ(regs->GetImplementation(), Node("RegA"));
  Select(1);
  // RegB declares no polling time, so the answer is 0 and not the 100 of the entry used before.
  EXPECT_EQ(regs->GetPollingTime(), 0u);
  EXPECT_TRUE(regs->IsNoCache());
  EXPECT_EQ(regs->GetImplementation(), Node("RegB"));
  Select(2);
  EXPECT_FALSE(regs->CanWrite(runtime_));
  EXPECT_EQ(regs->GetAccessMode() & kAccessWrite, 0u);
  // The value 1 would fit the register, so the refusal comes from the read-only access mode and
  // not from the range.
  EXPECT_EQ(WriteInt("Regs", 1), kAccessDenied);
}

TEST_F(IndexedValues, SelectorChangeTouchesTheIndexedNodeAndItsReaders) {
  // This read matters for the end of the test: it leaves 10 * 2 = 20 cached, and the final 40 can
  // only appear if the selector change drops it.
  EXPECT_EQ(Int("Twice"), 20);  // cached by the swiss knife
  runtime_->ClearTouched();
  Select(1);
  // Four nodes name Sel as their index, and Twice is reached through Table. Sel itself is absent,
  // as the node written isn't counted.
  EXPECT_EQ(Touched(), (std::vector<std::string>{"Gains", "Regs", "Strict", "Table", "Twice"}));
  EXPECT_EQ(Int("Twice"), 40);
}

TEST_F(IndexedValues, EntryNodeChangeTouchesTheIndexedNode) {
  runtime_->ClearTouched();
  // Sel is still 0, so RegA is the entry in use, yet writing RegB touches Regs: the dependency
  // covers entries that aren't selected.
  ASSERT_EQ(WriteInt("RegB", 3), kOk);
  EXPECT_EQ(Touched(), (std::vector<std::string>{"Regs"}));
}

// The bodies hold, in order, an index that is no number, a literal that is no number, an entry
// naming an unknown node and a selector naming an unknown node.
TEST(IndexedValuesLoad, UnreadableIndexOrLiteralOrUnknownEntryFails) {
  const char* const bodies[] = {
      R"(<Integer Name="S"/><Integer Name="X"><pIndex>S</pIndex>
         <ValueIndexed Index="one">1</ValueIndexed></Integer>)",
      R"(<Integer Name="S"/><Integer Name="X"><pIndex>S</pIndex>
         <ValueIndexed Index="1">x</ValueIndexed></Integer>)",
      R"(<Integer Name="S"/><Integer Name="X"><pIndex>S</pIndex>
         <pValueIndexed Index="1">Missing</pValueIndexed></Integer>)",
      R"(<Integer Name="X"><pIndex>Missing</pIndex><ValueDefault>1</ValueDefault></Integer>)",
  };
  for (const char* body : bodies) {
    llk::ScopedPool pool;
    llk::Ref<cRuntime> runtime = cRuntime::Create(false);
    ASSERT_TRUE(runtime);
    Status status = runtime->LoadDocument(Describe(body).c_str(), false, nullptr, false);
    // The error may surface while loading or while finalizing. Finalize runs only after a good
    // load, so an earlier failure isn't overwritten.
    if (status == kOk) status = runtime->Finalize();
    EXPECT_NE(status, kOk) << body;
  }
}

}  // namespace
}  // namespace gik::testing
