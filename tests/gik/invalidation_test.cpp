// Change propagation: which nodes a write, an explicit invalidation or a
// memory write reaches, in which order, and what they forget.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "RegisterTestSupport.h"
#include "gik/nodes/cMemoryNode.h"

namespace gik::testing {
namespace {

std::vector<std::string> Names(const NodeList& nodes) {
  std::vector<std::string> names;
  for (pNode* node : nodes) names.push_back(node->Name());
  return names;
}

using Strings = std::vector<std::string>;

const char* const kGraph = R"(
<IntReg Name="Reg"><Address>0x10</Address><Length>1</Length><AccessMode>RW</AccessMode>
  <pPort>Device</pPort></IntReg>
<IntReg Name="Twin"><Address>0x10</Address><Length>1</Length><AccessMode>RW</AccessMode>
  <pPort>Device</pPort></IntReg>
<IntReg Name="Other"><Address>0x20</Address><Length>1</Length><AccessMode>RW</AccessMode>
  <pPort>Device</pPort></IntReg>
<Integer Name="Value"><pValue>Reg</pValue></Integer>
<IntSwissKnife Name="Doubled"><pVariable Name="R">Reg</pVariable><Formula>R * 2</Formula></IntSwissKnife>
<IntSwissKnife Name="TwinPlusOne"><pVariable Name="T">Twin</pVariable><Formula>T + 1</Formula></IntSwissKnife>
<Integer Name="Gated"><Value>5</Value><pIsAvailable>Doubled</pIsAvailable></Integer>
<IntConverter Name="Tenth"><FormulaTo>FROM * 10</FormulaTo><FormulaFrom>TO / 10</FormulaFrom>
  <pValue>Other</pValue></IntConverter>
<IntSwissKnife Name="Hidden"><pVariable Name="R">Reg</pVariable><Formula>R</Formula></IntSwissKnife>
<Register Name="Block"><Address>0x100</Address><Length>4</Length><AccessMode>RW</AccessMode>
  <pPort>Device</pPort></Register>
<IntReg Name="Watcher"><Address>0x30</Address><Length>1</Length><AccessMode>RO</AccessMode>
  <pPort>Device</pPort><pInvalidator>Block</pInvalidator></IntReg>
<IntReg Name="BlockByte"><Address>0x100</Address><Length>1</Length><AccessMode>RO</AccessMode>
  <pPort>Device</pPort></IntReg>
)";

class Invalidation : public RegisterTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(Build(kGraph, {"Reg", "Twin", "Other", "Value", "Doubled", "TwinPlusOne", "Gated",
                             "Tenth", "Block", "Watcher", "BlockByte"}),
              kOk);
    runtime_->ClearTouched();
  }
  int64_t Int(const char* name) {
    int64_t v = -1;
    EXPECT_EQ(ReadInt(name, &v), kOk) << name;
    return v;
  }
  Strings Touched() { return Names(runtime_->GetTouched()); }
};

TEST_F(Invalidation, WriteTouchesDependentsButNeitherTheCallerNorTheWrittenNode) {
  EXPECT_EQ(Int("Doubled"), 0);
  ASSERT_EQ(WriteInt("Value", 21), kOk);
  // Reg changed (only its dependents count); Value wrote on its own behalf.
  // Doubled's change reaches Gated; Hidden is no feature. Every register
  // write also tells the Register block, whose invalidator is Watcher.
  EXPECT_EQ(Touched(), (Strings{"Doubled", "Gated", "Watcher"}));
  EXPECT_EQ(Int("Doubled"), 42);
}

TEST_F(Invalidation, TouchedOrderIsDepthFirstInDependentOrder) {
  ASSERT_EQ(WriteInt("Reg", 1), kOk);
  EXPECT_EQ(Touched(), (Strings{"Value", "Doubled", "Gated", "Watcher"}));
  // Without clearing, a second write reaches nothing new.
  ASSERT_EQ(WriteInt("Reg", 2), kOk);
  EXPECT_EQ(Touched(), (Strings{"Value", "Doubled", "Gated", "Watcher"}));
}

TEST_F(Invalidation, InvalidateTouchesTheNodeItself) {
  ASSERT_EQ(Node("Reg")->Invalidate(runtime_), kOk);
  EXPECT_EQ(Touched(), (Strings{"Reg", "Value", "Doubled", "Gated"}));
}

TEST_F(Invalidation, SameAddressRegisterDropsItsCacheAndTouchesItsDependents) {
  EXPECT_EQ(Int("Twin"), 0);
  EXPECT_EQ(Int("TwinPlusOne"), 1);
  ASSERT_EQ(WriteInt("Reg", 7), kOk);
  EXPECT_EQ(Int("Twin"), 7);
  EXPECT_EQ(Int("TwinPlusOne"), 8);
  const Strings touched = Touched();
  EXPECT_NE(std::find(touched.begin(), touched.end(), "TwinPlusOne"), touched.end());
  // An uncached twin stays quiet: nothing of its old value can be stale.
  runtime_->ClearTouched();
  ASSERT_EQ(Node("Twin")->Invalidate(runtime_), kOk);
  runtime_->ClearTouched();
  ASSERT_EQ(WriteInt("Reg", 8), kOk);
  EXPECT_EQ(Touched(), (Strings{"Value", "Doubled", "Gated", "Watcher"}));
}

TEST_F(Invalidation, ConverterKeepsTheValueItWrote) {
  EXPECT_EQ(Int("Tenth"), 0);
  ASSERT_EQ(WriteInt("Tenth", 5), kOk);
  EXPECT_EQ(Bytes(0x20, 1)[0], 50);
  EXPECT_EQ(Touched(), (Strings{"Watcher"}));
  port_->ResetCounters();
  EXPECT_EQ(Int("Tenth"), 5);
  EXPECT_EQ(port_->ReadCount(), 0u);
}

TEST_F(Invalidation, MemoryWritesReachRegisterBlocksAndTheirInvalidators) {
  EXPECT_EQ(Int("Watcher"), 0);
  EXPECT_EQ(Int("BlockByte"), 0);
  // Any register write tells every Register block, which passes it on.
  port_->Poke(0x30, {3});
  ASSERT_EQ(WriteInt("Other", 1), kOk);
  EXPECT_EQ(Touched(), (Strings{"Tenth", "Watcher"}));
  EXPECT_EQ(Int("Watcher"), 3);

  // A raw block write reaches the integer register at its address.
  runtime_->ClearTouched();
  auto* block = dynamic_cast<cMemoryNode*>(Node("Block"));
  ASSERT_NE(block, nullptr);
  const uint8_t bytes[4] = {9, 0, 0, 0};
  ASSERT_EQ(block->WriteRegister(runtime_, 4, bytes, nullptr), kOk);
  EXPECT_EQ(Int("BlockByte"), 9);
  EXPECT_EQ(Touched(), (Strings{"Watcher"}));
}

TEST_F(Invalidation, NotifySkipsTheSenderAndHonoursTheMask) {
  EXPECT_EQ(Int("Twin"), 0);
  EXPECT_EQ(Int("Reg"), 0);
  port_->Poke(0x10, {4});
  cValue* address = cValue::FromUInt64(0x10);
  // A mask no node kind shares reaches nobody.
  ASSERT_EQ(runtime_->Notify(0x00000001, kNotifyMemoryWritten, address, nullptr), kOk);
  EXPECT_EQ(Int("Twin"), 0);
  ASSERT_EQ(runtime_->Notify(0x10000100, kNotifyMemoryWritten, address, Node("Reg")), kOk);
  EXPECT_EQ(Int("Twin"), 4);
  EXPECT_EQ(Int("Reg"), 0);  // the sender keeps its cache
}

TEST_F(Invalidation, CollectAffectedPassesThroughHiddenNodes) {
  NodeList affected;
  ASSERT_EQ(Node("Reg")->CollectAffected(runtime_, &affected), kOk);
  // A swiss knife is listed but not walked through.
  EXPECT_EQ(Names(affected), (Strings{"Value", "Doubled", "Hidden"}));
}

// Hidden nodes that invalidate each other in a cycle, between a source and
// a visible node.
TEST_F(RegisterTest, HiddenCyclesEndCollectionAndInvalidation) {
  const std::string body = R"(
<Category Name="Secret"><pFeature>A</pFeature><pFeature>B</pFeature></Category>
<Integer Name="Source"><Value>1</Value></Integer>
<Integer Name="A"><Value>0</Value><pInvalidator>Source</pInvalidator><pInvalidator>B</pInvalidator></Integer>
<Integer Name="B"><Value>0</Value><pInvalidator>A</pInvalidator></Integer>
<Integer Name="Seen"><Value>0</Value><pInvalidator>B</pInvalidator></Integer>)";
  runtime_ = cRuntime::Create(false);
  port_ = cByteArrayPort::Create(16);
  ASSERT_EQ(runtime_->SetPort("Device", port_), kOk);
  ASSERT_EQ(runtime_->LoadDocument(Describe(body, {"Secret", "Source", "Seen"}).c_str(), false,
                                   nullptr, false),
            kOk);
  runtime_->HideCategory("/Secret");
  ASSERT_EQ(runtime_->Finalize(), kOk);
  ASSERT_TRUE(Node("A")->IsHidden());

  NodeList affected;
  ASSERT_EQ(Node("Source")->CollectAffected(runtime_, &affected), kOk);
  EXPECT_EQ(Names(affected), (Strings{"Seen"}));
  affected.clear();
  ASSERT_EQ(Node("A")->CollectAffected(runtime_, &affected), kOk);
  EXPECT_EQ(Names(affected), (Strings{"Seen"}));

  runtime_->ClearTouched();
  ASSERT_EQ(WriteInt("Source", 2), kOk);
  EXPECT_EQ(Names(runtime_->GetTouched()), (Strings{"Seen"}));
}

// A ladder of hidden nodes, each invalidated by the two before it: the
// paths through it double per rung, yet each node is expanded once.
TEST_F(RegisterTest, HiddenLaddersAreCollectedOncePerNode) {
  std::string body = "<Category Name=\"Secret\">";
  for (int i = 0; i < 48; ++i) body += "<pFeature>H" + std::to_string(i) + "</pFeature>";
  body += "</Category><Integer Name=\"Source\"><Value>1</Value></Integer>";
  for (int i = 0; i < 48; ++i) {
    const std::string a = i < 1 ? "Source" : "H" + std::to_string(i - 1);
    const std::string b = i < 2 ? "Source" : "H" + std::to_string(i - 2);
    body += "<Integer Name=\"H" + std::to_string(i) + "\"><Value>0</Value><pInvalidator>" + a +
            "</pInvalidator><pInvalidator>" + b + "</pInvalidator></Integer>";
  }
  body += "<Integer Name=\"Seen\"><Value>0</Value><pInvalidator>H47</pInvalidator></Integer>";
  runtime_ = cRuntime::Create(false);
  port_ = cByteArrayPort::Create(16);
  ASSERT_EQ(runtime_->SetPort("Device", port_), kOk);
  ASSERT_EQ(runtime_->LoadDocument(Describe(body, {"Secret", "Source", "Seen"}).c_str(), false,
                                   nullptr, false),
            kOk);
  runtime_->HideCategory("/Secret");
  ASSERT_EQ(runtime_->Finalize(), kOk);
  for (int round = 0; round < 2; ++round) {  // a second walk expands them again
    NodeList affected;
    ASSERT_EQ(Node("Source")->CollectAffected(runtime_, &affected), kOk);
    EXPECT_EQ(Names(affected), (Strings{"Seen"}));
  }
}

// References that run in a cycle fail the read instead of nesting without
// end; so does a write, and invalidation still ends.
TEST_F(RegisterTest, ReferenceCyclesFailInsteadOfRecursing) {
  ASSERT_EQ(Build("<IntReg Name='R'><Address>4</Address><IntSwissKnife Name='R'>"
                  "<Formula>0</Formula></IntSwissKnife><Length>1</Length><AccessMode>RW</AccessMode>"
                  "<pPort>Device</pPort></IntReg>"
                  "<Integer Name='A'><Value>1</Value><pIsAvailable>B</pIsAvailable></Integer>"
                  "<Integer Name='B'><Value>1</Value><pIsAvailable>A</pIsAvailable></Integer>",
                  {"R", "A", "B"}),
            kOk);
  int64_t v = 0;
  // The moved knife kept the register's name, so the register's address
  // reads the register itself.
  EXPECT_NE(ReadInt("R", &v), kOk);
  EXPECT_NE(WriteInt("R", 1), kOk);
  // Availability conditions that name each other: the innermost read fails,
  // so the node at the bottom counts as not available.
  (void)Node("A")->IsAvailable(runtime_);
  (void)ReadInt("B", &v);
  runtime_->ClearTouched();
  EXPECT_EQ(Node("A")->Invalidate(runtime_), kOk);
  EXPECT_EQ(Names(runtime_->GetTouched()), (Strings{"A", "B"}));
}

TEST_F(RegisterTest, StructEntryWriteDropsTheRegisterAndTheOtherEntries) {
  ASSERT_EQ(Build("<StructReg Comment='Ctrl'><Address>0x40</Address><Length>4</Length>"
                  "<pPort>Device</pPort><Endianess>LittleEndian</Endianess>"
                  "<StructEntry Name='Low'><LSB>0</LSB><MSB>7</MSB><AccessMode>RW</AccessMode></StructEntry>"
                  "<StructEntry Name='High'><LSB>8</LSB><MSB>15</MSB><AccessMode>RW</AccessMode></StructEntry>"
                  "</StructReg>",
                  {"Low", "High"}),
            kOk);
  int64_t v = -1;
  ASSERT_EQ(ReadInt("High", &v), kOk);
  EXPECT_EQ(v, 0);
  ASSERT_EQ(ReadInt("$Ctrl", &v), kOk);
  runtime_->ClearTouched();
  port_->Poke(0x41, {6});  // changed behind the engine's back
  ASSERT_EQ(Node("$Ctrl")->Invalidate(runtime_), kOk);
  EXPECT_EQ(Names(runtime_->GetTouched()), (Strings{"Low", "High"}));
  ASSERT_EQ(WriteInt("Low", 5), kOk);
  EXPECT_EQ(Bytes(0x40, 2), (std::vector<uint8_t>{5, 6}));
  ASSERT_EQ(ReadInt("High", &v), kOk);
  EXPECT_EQ(v, 6);
  runtime_->ClearTouched();
  ASSERT_EQ(WriteInt("Low", 1), kOk);
  EXPECT_EQ(Names(runtime_->GetTouched()), (Strings{"High"}));
  port_->Poke(0x41, {7});
  ASSERT_EQ(ReadInt("High", &v), kOk);
  EXPECT_EQ(v, 7);  // its cache was dropped, so it reads the device
}

// Memory written around the node graph (raw access): the registers of that
// port whose bytes it may overlap, and what depends on them.
const char* const kMemoryMap = R"(
<IntReg Name="Wide"><Address>0x10</Address><Length>4</Length><AccessMode>RW</AccessMode>
  <pPort>Device</pPort></IntReg>
<IntReg Name="Narrow"><Address>0x14</Address><Length>2</Length><AccessMode>RW</AccessMode>
  <pPort>Device</pPort></IntReg>
<IntSwissKnife Name="Twice"><pVariable Name="W">Wide</pVariable><Formula>W * 2</Formula></IntSwissKnife>
<StringReg Name="Text"><Address>0x20</Address><Length>8</Length><AccessMode>RW</AccessMode>
  <pPort>Device</pPort></StringReg>
<MaskedIntReg Name="Bits"><Address>0x30</Address><Length>4</Length><AccessMode>RW</AccessMode>
  <pPort>Device</pPort><LSB>0</LSB><MSB>3</MSB></MaskedIntReg>
<IntReg Name="Sel"><Address>0x40</Address><Length>4</Length><AccessMode>RW</AccessMode>
  <pPort>Device</pPort></IntReg>
<IntReg Name="Indexed"><Address>0x50</Address><pIndex Offset="4">Sel</pIndex><Length>4</Length>
  <AccessMode>RW</AccessMode><pPort>Device</pPort></IntReg>
<IntReg Name="Pointer"><Address>0x44</Address><Length>4</Length><AccessMode>RW</AccessMode>
  <pPort>Device</pPort></IntReg>
<IntReg Name="Pointed"><pAddress>Pointer</pAddress><Length>2</Length><AccessMode>RW</AccessMode>
  <pPort>Device</pPort></IntReg>
<Register Name="Block"><Address>0x80</Address><Length>16</Length><AccessMode>RW</AccessMode>
  <pPort>Device</pPort></Register>
<IntReg Name="Top"><Address>0xFFFFFFFFFFFFFFFC</Address><Length>4</Length><AccessMode>RW</AccessMode>
  <pPort>Device</pPort></IntReg>
<IntReg Name="Elsewhere"><Address>0x10</Address><Length>4</Length><AccessMode>RW</AccessMode>
  <pPort>Second</pPort></IntReg>
<Port Name="Second"/>
)";

class MemoryInvalidation : public RegisterTest {
 protected:
  void SetUp() override {
    runtime_ = cRuntime::Create(false);
    port_ = cByteArrayPort::Create(0x1000);
    second_ = cByteArrayPort::Create(0x100);
    ASSERT_TRUE(runtime_ && port_ && second_);
    ASSERT_EQ(runtime_->SetPort("Device", port_), kOk);
    ASSERT_EQ(runtime_->SetPort("Second", second_), kOk);
    const std::string xml = Describe(kMemoryMap, {"Wide", "Narrow", "Twice", "Text", "Bits", "Sel",
                                                  "Indexed", "Pointer", "Pointed", "Block", "Top",
                                                  "Elsewhere"});
    ASSERT_EQ(runtime_->LoadDocument(xml.c_str(), false, nullptr, false), kOk);
    ASSERT_EQ(runtime_->Finalize(), kOk);
  }
  // The features a write of blocks of `length` bytes at the addresses
  // reaches, sorted.
  Strings Reached(pPort* port, std::vector<uint64_t> addresses, uint64_t length) {
    runtime_->ClearTouched();
    EXPECT_EQ(runtime_->InvalidateMemory(port, addresses.data(),
                                         static_cast<uint32_t>(addresses.size()), length),
              kOk);
    Strings names = Names(runtime_->GetTouched());
    std::sort(names.begin(), names.end());
    return names;
  }
  int64_t Int(const char* name) {
    int64_t v = -1;
    EXPECT_EQ(ReadInt(name, &v), kOk) << name;
    return v;
  }

  llk::Ref<cByteArrayPort> second_;
};

TEST_F(MemoryInvalidation, ReachesTheRegistersARangeOverlapsAndTheirDependents) {
  ASSERT_EQ(WriteInt("Sel", 1), kOk);    // Indexed at 0x54
  ASSERT_EQ(WriteInt("Pointer", 0x60), kOk);
  EXPECT_EQ(Int("Indexed"), 0);
  EXPECT_EQ(Int("Pointed"), 0);
  const struct {
    const char* what;
    std::vector<uint64_t> addresses;
    uint64_t length;
    Strings reached;
  } cases[] = {
      {"inside", {0x12}, 1, {"Twice", "Wide"}},
      {"just below", {0x0E}, 2, {}},
      {"across two", {0x13}, 2, {"Narrow", "Twice", "Wide"}},
      {"between", {0x16}, 10, {}},
      {"last byte", {0x27}, 1, {"Text"}},
      {"bit field", {0x31}, 1, {"Bits"}},
      {"selected index", {0x54}, 4, {"Indexed"}},
      {"other index", {0x50}, 4, {}},
      {"selector", {0x40}, 4, {"Indexed", "Sel"}},
      {"pointed at", {0x61}, 1, {"Pointed"}},
      {"block", {0x8F}, 1, {"Block"}},
      {"wrapping", {0xFFFFFFFFFFFFFFFE}, 4, {"Top"}},
      {"nothing", {0x12}, 0, {}},
      {"no blocks", {}, 4, {}},
      {"a batch", {0x27, 0x0E, 0x54, 0x12, 0x61}, 1, {"Indexed", "Pointed", "Text", "Twice", "Wide"}},
      {"everything", {0}, 0x1000,
       {"Bits", "Block", "Indexed", "Narrow", "Pointed", "Pointer", "Sel", "Text", "Twice",
        "Wide"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Reached(port_, c.addresses, c.length), c.reached) << c.what;
  }
  EXPECT_EQ(Reached(second_, {0x10}, 4), (Strings{"Elsewhere"}));
}

TEST_F(MemoryInvalidation, ReadsAfterwardsGoToTheDevice) {
  EXPECT_EQ(Int("Wide"), 0);
  EXPECT_EQ(Int("Twice"), 0);
  port_->Poke(0x10, {21});
  EXPECT_EQ(Int("Wide"), 0);  // cached
  EXPECT_EQ(Reached(port_, {0x10}, 1), (Strings{"Twice", "Wide"}));
  EXPECT_EQ(Int("Wide"), 21);
  EXPECT_EQ(Int("Twice"), 42);
}

// A register at an address that follows a volatile selector: its cache came
// from the address it last used, which the selector no longer shows.
TEST_F(RegisterTest, MemoryInvalidationCountsTheAddressARegisterLastUsed) {
  ASSERT_EQ(Build("<IntReg Name='Sel'><Address>0x40</Address><Length>4</Length><AccessMode>RW</AccessMode>"
                  "<pPort>Device</pPort><Cachable>NoCache</Cachable></IntReg>"
                  "<IntReg Name='Indexed'><Address>0x50</Address><pIndex Offset='4'>Sel</pIndex>"
                  "<Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort></IntReg>",
                  {"Sel", "Indexed"}),
            kOk);
  const auto reached = [&](uint64_t address) {
    runtime_->ClearTouched();
    EXPECT_EQ(runtime_->InvalidateMemory(port_, &address, 1, 4), kOk);
    return Names(runtime_->GetTouched());
  };
  int64_t v = -1;
  ASSERT_EQ(ReadInt("Indexed", &v), kOk);  // cached from 0x50
  port_->Poke(0x40, {1});                  // now at 0x54
  EXPECT_EQ(reached(0x50), (Strings{"Indexed"}));
  // Read again, from 0x54: only that address counts now.
  ASSERT_EQ(ReadInt("Indexed", &v), kOk);
  EXPECT_EQ(reached(0x50), Strings{});
  EXPECT_EQ(reached(0x54), (Strings{"Indexed"}));
  EXPECT_EQ(reached(0x58), Strings{});
}

}  // namespace
}  // namespace gik::testing
