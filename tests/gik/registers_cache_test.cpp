// Register caches: when a read is served from the cache, write-through and
// write-around, and how writes drop the caches of other registers.
#include <gtest/gtest.h>

#include <string>
#include <ostream>
#include <vector>

#include "RegisterTestSupport.h"
#include "gik/nodes/pRegisterNode.h"

namespace gik::testing {
namespace {

// The tests tell a cached answer from a device access by the read counter of a simulated port, or
// by changing its bytes with Poke and looking for the stale value. A register has to be read once
// before a write or an invalidation, or there is no cache to drop and the test proves nothing.
// Counters and the touched list are cleared just before the step under test. Reg supplies the XML
// of a read-write IntReg, four bytes long unless told otherwise, and puts extra in as raw XML.
std::string Reg(const std::string& name, const std::string& address,
                const std::string& extra = "", int length = 4) {
  return "<IntReg Name='" + name + "'><Address>" + address + "</Address><Length>" +
         std::to_string(length) + "</Length><AccessMode>RW</AccessMode>" + extra +
         "<pPort>Device</pPort></IntReg>";
}

// One caching rule with the device reads it should cost. The same numbers must hold for integer,
// float and string registers.
struct CacheCase {
  const char* cachable;  // Cachable element or ""
  bool disableCaching;
  // Counted from an empty cache: 1 means the second read was served from it, 2 that both went to
  // the device.
  uint32_t readsForTwoReads;
  uint32_t readsAfterWrite;  // device reads of one read right after a write
};
// Short case names for test listings (the default prints raw bytes).
void PrintTo(const CacheCase& c, std::ostream* os) { *os << (*c.cachable ? c.cachable : "default") << (c.disableCaching ? " uncached" : ""); }

class RegisterCaching : public RegisterTest, public ::testing::WithParamInterface<CacheCase> {};

TEST_P(RegisterCaching, ReadsReachTheDeviceAsTheRulesSay) {
  const CacheCase& c = GetParam();
  // The three registers lie apart, at bytes 0 to 3, 8 to 15 and 16 to 23, so a write to one can't
  // affect the counts of another.
  ASSERT_EQ(Build(Reg("R", "0", c.cachable) +
                      "<FloatReg Name='F'><Address>8</Address><Length>8</Length>"
                      "<AccessMode>RW</AccessMode>" + std::string(c.cachable) +
                      "<pPort>Device</pPort></FloatReg>"
                      "<StringReg Name='S'><Address>16</Address><Length>8</Length>"
                      "<AccessMode>RW</AccessMode>" + std::string(c.cachable) +
                      "<pPort>Device</pPort></StringReg>",
                  {}, c.disableCaching),
            kOk);
  for (const char* name : {"R", "F", "S"}) {
    port_->ResetCounters();
    cValue* value = nullptr;
    ASSERT_EQ(Read(name, &value), kOk);
    ASSERT_EQ(Read(name, &value), kOk);
    EXPECT_EQ(port_->ReadCount(), c.readsForTwoReads) << name;
    cValue* written = std::string(name) == "S" ? cValue::FromText("ab") : cValue::FromInt64(3);
    ASSERT_EQ(Write(name, written), kOk);
    // Reset after the write, so device reads made by the write itself are not counted.
    port_->ResetCounters();
    ASSERT_EQ(Read(name, &value), kOk);
    EXPECT_EQ(port_->ReadCount(), c.readsAfterWrite) << name;
    // The float register is written with the integer 3, so Equals has to match numbers of
    // different kinds.
    EXPECT_TRUE(value->Equals(written)) << name;
  }
}

// After a write, WriteThrough answers from the cache with no device read, while WriteAround needs
// one to fetch the new value. Turning caching off for the runtime makes a register without a
// Cachable element behave like NoCache.
INSTANTIATE_TEST_SUITE_P(Cases, RegisterCaching,
                         ::testing::Values(CacheCase{"", false, 1, 0},
                                           CacheCase{"<Cachable>WriteThrough</Cachable>", false, 1, 0},
                                           CacheCase{"<Cachable>WriteAround</Cachable>", false, 1, 1},
                                           CacheCase{"<Cachable>NoCache</Cachable>", false, 2, 1},
                                           CacheCase{"", true, 2, 1}));

// A covers bytes 0x10 to 0x13 and Overlap 0x12 to 0x15, so they share two bytes. Only an equal
// address drops the other cache, so Overlap keeps its old 0.
TEST_F(RegisterTest, WriteDropsCacheOfRegisterAtTheSameAddressOnly) {
  ASSERT_EQ(Build(Reg("A", "0x10") + Reg("Same", "0x10") + Reg("Overlap", "0x12") +
                  "<Integer Name='UsesSame'><pValue>Same</pValue></Integer>"
                  "<IntSwissKnife Name='K'><pVariable Name='X'>Same</pVariable>"
                  "<Formula>X</Formula></IntSwissKnife>",
                  {"UsesSame", "K"}),
            kOk);
  int64_t v = 0;
  ASSERT_EQ(ReadInt("Same", &v), kOk);
  ASSERT_EQ(ReadInt("Overlap", &v), kOk);
  port_->ResetCounters();
  runtime_->ClearTouched();
  ASSERT_EQ(WriteInt("A", 0x01020304), kOk);
  // The dependents of the other register are told.
  const NodeList& touched = runtime_->GetTouched();
  // UsesSame refers to Same and not to A, so it can be in the list only if the write to A also
  // reached the dependents of Same.
  EXPECT_NE(std::find(touched.begin(), touched.end(), Node("UsesSame")), touched.end());
  ASSERT_EQ(ReadInt("Same", &v), kOk);
  EXPECT_EQ(v, 0x01020304);
  EXPECT_EQ(port_->ReadCount(), 1u);
  ASSERT_EQ(ReadInt("Overlap", &v), kOk);
  EXPECT_EQ(v, 0);  // still the cached value from before
  // Still the one read that Same needed, so Overlap was answered from its cache.
  EXPECT_EQ(port_->ReadCount(), 1u);
}

TEST_F(RegisterTest, InvalidateDropsTheCache) {
  ASSERT_EQ(Build(Reg("R", "0")), kOk);
  int64_t v = 0;
  ASSERT_EQ(ReadInt("R", &v), kOk);
  // Poke changes the port memory without telling the runtime, so the next read still gives the
  // cached 0.
  port_->Poke(0, {9, 0, 0, 0});
  ASSERT_EQ(ReadInt("R", &v), kOk);
  EXPECT_EQ(v, 0);
  ASSERT_EQ(runtime_->Invalidate(kNotifyValueChanged, nullptr, Node("R")), kOk);
  ASSERT_EQ(ReadInt("R", &v), kOk);
  EXPECT_EQ(v, 9);
}

TEST_F(RegisterTest, RawRegisterAccessUsesTheEffectiveAddress) {
  ASSERT_EQ(Build(Reg("R", "0x20") + Reg("Twin", "0x20") +
                  "<Integer Name='I'><pValue>R</pValue></Integer>",
                  {"I"}),
            kOk);
  auto* reg = static_cast<pRegisterNode*>(Node("R"));
  int64_t v = 0;
  // Both caches are filled first, so the new values read at the end show that WriteRegister
  // dropped them.
  ASSERT_EQ(ReadInt("R", &v), kOk);
  ASSERT_EQ(ReadInt("Twin", &v), kOk);
  const uint8_t bytes[4] = {1, 2, 3, 4};
  runtime_->ClearTouched();
  ASSERT_EQ(reg->WriteRegister(runtime_, 4, bytes, nullptr), kOk);
  EXPECT_EQ(port_->LastAddress(), 0x20u);
  const NodeList& touched = runtime_->GetTouched();
  EXPECT_NE(std::find(touched.begin(), touched.end(), Node("I")), touched.end());
  uint8_t back[4] = {};
  ASSERT_EQ(reg->ReadRegister(runtime_, 4, back, nullptr), kOk);
  EXPECT_EQ(std::vector<uint8_t>(back, back + 4), std::vector<uint8_t>(bytes, bytes + 4));
  // Both the register itself and its twin read the new bytes.
  ASSERT_EQ(ReadInt("R", &v), kOk);
  // Without an Endianess element the bytes 1, 2, 3, 4 are read as little-endian.
  EXPECT_EQ(v, 0x04030201);
  ASSERT_EQ(ReadInt("Twin", &v), kOk);
  EXPECT_EQ(v, 0x04030201);
}

TEST_F(RegisterTest, IntegerOverIntRegIsServedFromTheRegisterCache) {
  ASSERT_EQ(Build(Reg("R", "0", "", 2) + "<Integer Name='I'><pValue>R</pValue></Integer>",
                  {"I"}),
            kOk);
  port_->Poke(0, {0x34, 0x12});
  int64_t v = 0;
  ASSERT_EQ(ReadInt("I", &v), kOk);
  ASSERT_EQ(ReadInt("I", &v), kOk);
  EXPECT_EQ(v, 0x1234);
  // Two reads of the Integer cost one device read, because the register below holds the cached
  // value.
  EXPECT_EQ(port_->ReadCount(), 1u);
  cValue* low = nullptr;
  cValue* high = nullptr;
  ASSERT_EQ(Node("I")->GetRange(runtime_, &low, &high, nullptr), kOk);
  // Two unsigned bytes hold at most 65535, and the Integer takes over that limit, so 70000 is
  // refused and not cut to 16 bits.
  EXPECT_EQ(high->AsInt64(), 65535);
  EXPECT_EQ(WriteInt("I", 70000), kValueRefused);
  ASSERT_EQ(WriteInt("I", 7), kOk);
  EXPECT_EQ(Bytes(0, 2), (std::vector<uint8_t>{7, 0}));
}

}  // namespace
}  // namespace gik::testing
