// Descriptions whose references run in a cycle, nest without end or ask for
// absurd sizes: they load, finalize and answer with failures or
// conservative answers instead of exhausting the stack or the memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <malloc.h>
#include <string>
#include <vector>

#include "RegisterTestSupport.h"

namespace gik::testing {
namespace {

[[gnu::used]] void* const kLinkValueKinds[] = {
    reinterpret_cast<void*>(&NewIntegerNode),
    reinterpret_cast<void*>(&NewSwissKnifeNode),
    reinterpret_cast<void*>(&NewConverterNode),
};

struct CycleCase {
  const char* label;
  const char* body;
  const char* probe;       // a node on the cycle, listed as a feature
  Status read;             // what reading it gives
};

const CycleCase kCycles[] = {
    {"ValueThroughKnifeVariable",
     "<Integer Name='A'><pValue>B</pValue></Integer>"
     "<IntSwissKnife Name='B'><pVariable Name='X'>A</pVariable><Formula>X</Formula>"
     "</IntSwissKnife>",
     "A", kNoValue},
    {"ValueRing",
     "<Integer Name='A'><pValue>B</pValue></Integer>"
     "<Integer Name='B'><pValue>A</pValue></Integer>",
     "A", kAccessDenied},
    {"ConverterRing",
     "<Converter Name='C'><pValue>I</pValue><FormulaTo>FROM</FormulaTo>"
     "<FormulaFrom>TO</FormulaFrom></Converter>"
     "<Integer Name='I'><pValue>C</pValue></Integer>",
     "C", kAccessDenied},
    {"RegisterAddressedByItself",
     "<IntReg Name='R'><pAddress>X</pAddress><Length>4</Length><AccessMode>RW</AccessMode>"
     "<pPort>Device</pPort></IntReg>"
     "<Integer Name='X'><pValue>R</pValue></Integer>",
     "R", kNoValue},
    {"AvailableThroughItsOwnValue",
     "<Integer Name='A'><Value>1</Value><pIsAvailable>K</pIsAvailable></Integer>"
     "<IntSwissKnife Name='K'><pVariable Name='V'>A</pVariable><Formula>V</Formula>"
     "</IntSwissKnife>",
     "A", kAccessDenied},
    {"KnifeRangeThroughItsInput",
     "<IntSwissKnife Name='K'><pVariable Name='V'>A</pVariable><Formula>V</Formula>"
     "</IntSwissKnife>"
     "<Integer Name='A'><pValue>K</pValue><Min>0</Min><Max>9</Max></Integer>",
     "K", kNoValue},
    {"IndexSelectedByItsOwnValue",
     "<Integer Name='T'><pIndex>T</pIndex><pValueIndexed Index='0'>T</pValueIndexed>"
     "<pValueDefault>T</pValueDefault></Integer>",
     "T", kNoValue},
    // Every input leads back into the cycle: a query that walked each input
    // to the nesting limit again would never finish.
    {"KnifeWithManyInputsInTheCycle",
     "<IntSwissKnife Name='K'><pVariable Name='X'>X</pVariable><pVariable Name='Y'>Y</pVariable>"
     "<pVariable Name='Z'>Z</pVariable><Formula>X+Y+Z</Formula></IntSwissKnife>"
     "<Integer Name='X'><pValue>K</pValue></Integer>"
     "<Integer Name='Y'><pValue>K</pValue></Integer>"
     "<Integer Name='Z'><pValue>K</pValue></Integer>",
     "K", kNoValue},
};

class CycleTest : public RegisterTest, public ::testing::WithParamInterface<CycleCase> {};

// Asks every node every question that follows references; none may crash.
void AskEverything(cRuntime* runtime, pNode* node) {
  node->IsImplemented(runtime);
  node->IsAvailable(runtime);
  node->IsLocked(runtime);
  node->CanRead(runtime);
  node->CanWrite(runtime);
  node->IsNoCache();
  node->IsWriteAround();
  node->HasInvalidators();
  node->GetPollingTime();
  node->GetAccessMode();
  EXPECT_NE(node->GetImplementation(), nullptr);
  node->GetLength(runtime);
  cValue* low = nullptr;
  cValue* high = nullptr;
  node->GetRange(runtime, &low, &high, nullptr);
  node->GetIncrement(runtime, &low);
  cValue* value = nullptr;
  node->GetValue(runtime, &value, nullptr);
  node->SetValue(runtime, cValue::FromInt64(1), nullptr);
  NodeList list;
  node->CollectAffected(runtime, &list);
  node->CollectSelected(runtime, &list);
  node->Invalidate(runtime);
  node->SetExposed(true);
}

TEST_P(CycleTest, FinalizesAndFailsCleanly) {
  const CycleCase& c = GetParam();
  ASSERT_EQ(Build(c.body, {c.probe}), 0u);
  for (bool caching : {true, false}) {
    if (!caching) {
      ASSERT_EQ(Build(c.body, {c.probe}, true), 0u);
    }
    cValue* value = nullptr;
    EXPECT_EQ(Read(c.probe, &value), c.read);
    EXPECT_EQ(value, nullptr);
    for (pNode* node : runtime_->Nodes()) AskEverything(runtime_, node);
    // Exposing every node makes more of them check their cycle, so the
    // failure may now be a refused access.
    EXPECT_NE(Read(c.probe, &value), kOk);
  }
}

INSTANTIATE_TEST_SUITE_P(Malformed, CycleTest, ::testing::ValuesIn(kCycles),
                         [](const auto& info) { return std::string(info.param.label); });

// On a cycle the queries give the answers that keep a caller safe: not
// implemented (so not a feature), no access, not cached, no polling, no range.
TEST_F(RegisterTest, CycleAnswersConservatively) {
  ASSERT_EQ(Build("<Integer Name='A'><pValue>B</pValue><PollingTime>0</PollingTime></Integer>"
                  "<Integer Name='B'><pValue>A</pValue></Integer>",
                  {"A"}),
            0u);
  pNode* a = Node("A");
  EXPECT_FALSE(a->IsImplemented(runtime_));
  EXPECT_EQ(runtime_->FindNode("A", true), nullptr);
  EXPECT_EQ(a->GetAccessMode(), 0u);
  EXPECT_FALSE(a->CanRead(runtime_));
  EXPECT_FALSE(a->CanWrite(runtime_));
  EXPECT_TRUE(a->IsNoCache());
  EXPECT_TRUE(a->HasInvalidators());
  EXPECT_EQ(a->GetPollingTime(), 0u);
  cValue* low = nullptr;
  cValue* high = nullptr;
  EXPECT_EQ(a->GetRange(runtime_, &low, &high, nullptr), kNoValue);
  pNode* implementation = a->GetImplementation();
  EXPECT_TRUE(implementation == a || implementation == Node("B"));
}

// A chain of references that is long but ends is not a cycle: it still reads.
TEST_F(RegisterTest, LongChainWithinTheLimitReads) {
  std::string body = "<Integer Name='N0'><Value>42</Value></Integer>";
  constexpr int kLength = 100;
  for (int i = 1; i <= kLength; ++i) {
    body += "<Integer Name='N" + std::to_string(i) + "'><pValue>N" + std::to_string(i - 1) +
            "</pValue></Integer>";
  }
  const std::string top = "N" + std::to_string(kLength);
  ASSERT_EQ(Build(body, {top}), 0u);
  EXPECT_NE(runtime_->FindNode(top, true), nullptr);
  int64_t value = 0;
  ASSERT_EQ(ReadInt(top.c_str(), &value), 0u);
  EXPECT_EQ(value, 42);
}

// Categories nested deeper than any real tree are refused at load; a
// category that contains itself is walked once.
TEST_F(RegisterTest, CategoryNesting) {
  auto chain = [](int depth) {
    std::string body;
    for (int i = 0; i < depth; ++i) {
      body += "<Category Name='C" + std::to_string(i) + "'><pFeature>C" +
              std::to_string(i + 1) + "</pFeature></Category>";
    }
    return body + "<Category Name='C" + std::to_string(depth) +
           "'><pFeature>Leaf</pFeature><pFeature>C0</pFeature></Category>"
           "<Integer Name='Leaf'><Value>1</Value></Integer>";
  };
  ASSERT_EQ(Build(chain(20), {"C0"}), 0u);
  ASSERT_NE(Node("Leaf")->CategoryPath(), nullptr);
  EXPECT_NE(runtime_->FindNode("Leaf", true), nullptr);
  EXPECT_EQ(Build(chain(5000), {"C0"}), kMalformed);
}

// A text register's length is only a number until the register is read:
// a description that gives gigabytes loads, and writes short texts.
TEST_F(RegisterTest, HugeStringRegisterLoadsWithoutItsBuffer) {
  std::string body;
  for (int i = 0; i < 16; ++i) {
    body += "<StringReg Name='S" + std::to_string(i) + "'><Address>0x10</Address>"
            "<Length>0xFFFFFFFF</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>"
            "</StringReg>";
  }
  // Large blocks are mapped on their own and counted here (zero under a
  // sanitizer's allocator, where the check says nothing).
  const int64_t mappedBefore = int64_t(mallinfo2().hblkhd);
  ASSERT_EQ(Build(body, {"S0"}), 0u);
  EXPECT_LT(int64_t(mallinfo2().hblkhd) - mappedBefore, int64_t(1) << 30);
  EXPECT_EQ(Node("S0")->GetLength(runtime_), 0xFFFFFFFFu);
  ASSERT_EQ(Write("S0", cValue::FromText("AB")), 0u);
  EXPECT_EQ(Bytes(0x10, 3), (std::vector<uint8_t>{'A', 'B', 0}));
  cValue* value = nullptr;
  ASSERT_EQ(Read("S0", &value), 0u);  // from the cache: no device read
  EXPECT_STREQ(value->TextOrNull(), "AB");
}

// A normal text register reads as before: the whole length from the device.
TEST_F(RegisterTest, StringRegisterReadsAfterWrite) {
  ASSERT_EQ(Build("<StringReg Name='S'><Address>0x10</Address><Length>8</Length>"
                  "<AccessMode>RW</AccessMode><pPort>Device</pPort>"
                  "<Cachable>NoCache</Cachable></StringReg>",
                  {"S"}),
            0u);
  ASSERT_EQ(Write("S", cValue::FromText("ABC")), 0u);
  port_->Poke(0x13, {'D', 'E', 'F', 'G', 'H'});
  cValue* value = nullptr;
  ASSERT_EQ(Read("S", &value), 0u);
  EXPECT_STREQ(value->TextOrNull(), "ABCDEFGH");
}

}  // namespace
}  // namespace gik::testing
