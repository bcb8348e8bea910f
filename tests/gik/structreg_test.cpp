// Structure registers: the "$" register, its entries, their names, bit
// numbering, access and the caches they share.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RegisterTestSupport.h"
#include "gik/nodes/cIntRegNode.h"
#include "gik/nodes/cMaskedIntNode.h"

namespace gik::testing {
namespace {

// Loads small XML descriptions against a byte-array port and checks that a StructReg becomes one
// register node plus one masked node per entry. The tests poke raw bytes into the port, read or
// write through the entries, then look at the bytes and at the port's access counters, so caching
// shows up as a number of device reads. A poke goes round the engine, so a cached value outlives
// it until a write or an Invalidate drops it. The helper here builds the common layout: a one-bit
// flag, a 4-bit unsigned field and an 8-bit signed field, with extra placed ahead of the entries.
std::string Ctrl(const std::string& endian = "LittleEndian", int length = 4,
                 const std::string& address = "0x80", const std::string& extra = "") {
  return "<StructReg Comment='Ctrl'><Address>" + address + "</Address><Length>" +
         std::to_string(length) + "</Length><pPort>Device</pPort><Endianess>" + endian +
         "</Endianess>" + extra +
         "<StructEntry Name='Enable'><Bit>0</Bit><AccessMode>RW</AccessMode></StructEntry>"
         "<StructEntry Name='Mode'><LSB>4</LSB><MSB>7</MSB><AccessMode>RW</AccessMode>"
         "</StructEntry>"
         "<StructEntry Name='Level'><LSB>8</LSB><MSB>15</MSB><Sign>Signed</Sign>"
         "<AccessMode>RW</AccessMode></StructEntry></StructReg>";
}

// The entries must share a single register node, found under the StructReg's Comment with a "$" in
// front. That sharing is what lets three entry reads cost one device read.
TEST_F(RegisterTest, StructRegBuildsItsRegisterAndEntries) {
  ASSERT_EQ(Build(Ctrl(), {"Enable", "Mode", "Level"}), kOk);
  pNode* reg = Node("$Ctrl");
  ASSERT_NE(reg, nullptr);
  EXPECT_EQ(reg->KindCode(), cIntRegNode::kKind);
  for (const char* name : {"Enable", "Mode", "Level"}) {
    pNode* entry = Node(name);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->KindCode(), cMaskedIntNode::kKind);
    EXPECT_EQ(static_cast<cMaskedIntNode*>(entry)->Register(), reg);
  }
  // The register starts read-only but becomes writable through its entries.
  EXPECT_TRUE(reg->IsWritable());
  // Little-endian, these bytes form 0x0000fea1: bit 0 is 1, bits 4 to 7 are 0xa, and bits 8 to 15
  // are 0xfe, which is -2 as a signed byte.
  port_->Poke(0x80, {0xa1, 0xfe, 0, 0});
  cValue* value = nullptr;
  ASSERT_EQ(Read("Enable", &value), kOk);
  // An entry declared with Bit comes back as a boolean, not as an integer 1.
  EXPECT_EQ(value->GetKind(), cValue::kBoolean);
  EXPECT_TRUE(value->AsBool());
  int64_t v = 0;
  ASSERT_EQ(ReadInt("Mode", &v), kOk);
  EXPECT_EQ(v, 0xa);
  ASSERT_EQ(ReadInt("Level", &v), kOk);
  EXPECT_EQ(v, -2);
  // One device read for the whole structure.
  EXPECT_EQ(port_->ReadCount(), 1u);
}

// Comments need not be unique in a document, so the register name takes a suffix on a collision.
// The entry must bind to its own register: going by the plain name would send Other to address
// 0x80 instead of 0x90.
TEST_F(RegisterTest, SecondStructRegWithTheSameCommentGetsANumberedRegister) {
  ASSERT_EQ(Build(Ctrl() + "<StructReg Comment='Ctrl'><Address>0x90</Address><Length>4</Length>"
                           "<pPort>Device</pPort><StructEntry Name='Other'><Bit>3</Bit>"
                           "</StructEntry></StructReg>"),
            kOk);
  EXPECT_NE(Node("$Ctrl"), nullptr);
  ASSERT_NE(Node("$Ctrl_2"), nullptr);
  EXPECT_EQ(static_cast<cMaskedIntNode*>(Node("Other"))->Register(), Node("$Ctrl_2"));
}

// The runtime is set up by hand here because prefixes are enabled before the document is loaded.
// The port is registered under its prefixed name, since the pPort text "Device" resolves to
// Dev_Device. The "$" stays in front of the prefix.
TEST_F(RegisterTest, StructRegWithPrefixNamesEverythingWithIt) {
  runtime_ = cRuntime::Create(false);
  port_ = cByteArrayPort::Create(0x100);
  ASSERT_EQ(runtime_->SetPort("Dev_Device", port_), kOk);
  ASSERT_EQ(runtime_->EnablePrefixes(), kOk);
  ASSERT_EQ(runtime_->LoadDocument(Describe(Ctrl(), {"Mode"}).c_str(), false, "Dev_", false), kOk);
  ASSERT_EQ(runtime_->Finalize(), kOk);
  ASSERT_NE(runtime_->FindNode("$Dev_Ctrl"), nullptr);
  EXPECT_EQ(runtime_->FindNode("$Ctrl"), nullptr);
  ASSERT_NE(Node("Dev_Mode"), nullptr);
  ASSERT_EQ(Write("Dev_Mode", cValue::FromInt64(5)), kOk);
  // Mode starts at bit 4, so 5 is stored as 5 << 4 = 0x50.
  EXPECT_EQ(Bytes(0x80, 1)[0], 0x50);
  int64_t v = 0;
  port_->Poke(0x80, {0x30});
  // Invalidating the register must also drop what its entry has cached. Otherwise the read below
  // could still give the 5 written earlier instead of 0x30 >> 4 = 3.
  ASSERT_EQ(runtime_->Invalidate(kNotifyValueChanged, nullptr, runtime_->FindNode("$Dev_Ctrl")),
            kOk);
  ASSERT_EQ(ReadInt("Dev_Mode", &v), kOk);
  EXPECT_EQ(v, 3);
}

TEST_F(RegisterTest, WritingAnEntryDropsTheRegisterAndSiblingCaches) {
  ASSERT_EQ(Build(Ctrl(), {"Enable", "Mode", "Level"}), kOk);
  port_->Poke(0x80, {0x00, 0x05, 0, 0});
  int64_t v = 0;
  // Both entries are read first so that there are cached values to drop; without them a later
  // device read would prove nothing.
  ASSERT_EQ(ReadInt("Level", &v), kOk);
  ASSERT_EQ(ReadInt("Mode", &v), kOk);
  // Emptying the list leaves only the nodes touched by the write of Mode.
  runtime_->ClearTouched();
  ASSERT_EQ(WriteInt("Mode", 0xc), kOk);
  // The field is merged into the register: 0xc lands in bits 4 to 7 as 0xc0, while Level's 0x05 in
  // the next byte has to survive.
  EXPECT_EQ(Bytes(0x80, 2), (std::vector<uint8_t>{0xc0, 0x05}));
  const NodeList& touched = runtime_->GetTouched();
  EXPECT_NE(std::find(touched.begin(), touched.end(), Node("Level")), touched.end());
  EXPECT_NE(std::find(touched.begin(), touched.end(), Node("Enable")), touched.end());
  // The sibling reads the device again.
  port_->ResetCounters();
  // Changes Level's byte only, so a stale cache would show as 5 instead of 7.
  port_->Poke(0x81, {0x07});
  ASSERT_EQ(ReadInt("Level", &v), kOk);
  EXPECT_EQ(v, 7);
  EXPECT_EQ(port_->ReadCount(), 1u);
  // The written entry keeps its value as a read gives it.
  ASSERT_EQ(ReadInt("Mode", &v), kOk);
  EXPECT_EQ(v, 0xc);
}

// Limits follow from width and sign: Mode has 4 unsigned bits and takes 0 to 15, Level has 8
// signed bits and takes -128 to 127. A refused value must not cause a device write.
TEST_F(RegisterTest, EntryWritesFromOutsideAreRangeChecked) {
  ASSERT_EQ(Build(Ctrl(), {"Mode", "Level"}), kOk);
  EXPECT_EQ(WriteInt("Mode", 16), kValueRefused);
  EXPECT_EQ(WriteInt("Mode", -1), kValueRefused);
  EXPECT_EQ(WriteInt("Level", -129), kValueRefused);
  EXPECT_EQ(port_->WriteCount(), 0u);
  ASSERT_EQ(WriteInt("Level", -128), kOk);
  EXPECT_EQ(Bytes(0x81, 1)[0], 0x80);
  // On behalf of another node only the field's bits are taken.
  ASSERT_EQ(Write("Mode", cValue::FromInt64(0x1f), Node("Level")), kOk);
  EXPECT_EQ(Bytes(0x80, 1)[0], 0xf0);
  cValue* low = nullptr;
  cValue* high = nullptr;
  ASSERT_EQ(Node("Level")->GetRange(runtime_, &low, &high, nullptr), kOk);
  EXPECT_EQ(low->AsInt64(), -128);
  EXPECT_EQ(high->AsInt64(), 127);
}

// Bit n of a big-endian structure is bit 8 * length - 1 - n counted from the least significant
// end. With length 4, bit 0 becomes 31, and LSB 15 with MSB 8 become 16 and 23, which is the
// second byte. This is why LSB is the larger number here. Mirroring over a fixed width would fail
// for some of the three lengths.
TEST_F(RegisterTest, BigEndianStructMirrorsWithinItsLength) {
  for (int length : {2, 4, 8}) {
    ASSERT_EQ(Build("<StructReg Comment='B'><Address>0</Address><Length>" +
                    std::to_string(length) +
                    "</Length><pPort>Device</pPort><Endianess>BigEndian</Endianess>"
                    "<StructEntry Name='First'><Bit>0</Bit></StructEntry>"
                    "<StructEntry Name='Byte'><LSB>15</LSB><MSB>8</MSB></StructEntry>"
                    "</StructReg>"),
              kOk)
        << length;
    // Bit 0 of a big-endian register is its most significant bit.
    port_->Poke(0, {0x80, 0x5a, 0, 0, 0, 0, 0, 0});
    int64_t v = 0;
    ASSERT_EQ(ReadInt("First", &v), kOk);
    EXPECT_EQ(v, 1) << length;
    ASSERT_EQ(ReadInt("Byte", &v), kOk);
    EXPECT_EQ(v, 0x5a) << length;
  }
}

// The field covers bytes 4 to 7, which give 0x92345678 in little-endian order, so masks and shifts
// have to work on 64 bits.
TEST_F(RegisterTest, LittleEndianEightByteStructReachesBitsAboveThirtyOne) {
  ASSERT_EQ(Build("<StructReg Comment='Caps'><Address>0</Address><Length>8</Length>"
                  "<pPort>Device</pPort><Endianess>LittleEndian</Endianess>"
                  "<StructEntry Name='High'><LSB>32</LSB><MSB>63</MSB></StructEntry>"
                  "<StructEntry Name='Top'><Bit>63</Bit></StructEntry></StructReg>"),
            kOk);
  port_->Poke(0, {0, 0, 0, 0, 0x78, 0x56, 0x34, 0x92});
  int64_t v = 0;
  ASSERT_EQ(ReadInt("High", &v), kOk);
  // The top bit of the field is set, yet the result is positive because the entry has no Sign
  // element and is not sign-extended.
  EXPECT_EQ(v, 0x92345678);
  ASSERT_EQ(ReadInt("Top", &v), kOk);
  EXPECT_EQ(v, 1);
}

// Three descriptions that must fail to load: an entry with a Comment but no Name, a bit outside
// the register, and a length of 9 bytes.
TEST_F(RegisterTest, StructEntryFailures) {
  EXPECT_EQ(Build("<StructReg Comment='S'><Address>0</Address><Length>4</Length>"
                  "<pPort>Device</pPort><StructEntry Comment='NoName'><Bit>1</Bit></StructEntry>"
                  "</StructReg>"),
            kMalformed);
  // The failing entry is named in the trace; the entries before it stay.
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  // A 4-byte register has bits 0 to 31, so bit 32 is the first one that does not fit.
  EXPECT_EQ(Build("<StructReg Comment='S'><Address>0</Address><Length>4</Length>"
                  "<pPort>Device</pPort><StructEntry Name='Fine'><Bit>3</Bit></StructEntry>"
                  "<StructEntry Name='Wide'><Bit>32</Bit></StructEntry></StructReg>"),
            kMalformed);
  // Both streams are joined, so the check holds whichever of them the trace goes to.
  const std::string trace = ::testing::internal::GetCapturedStdout() +
                            ::testing::internal::GetCapturedStderr();
  EXPECT_NE(trace.find("cRuntime - failed to instantiate node 'Wide' (StructEntry)"),
            std::string::npos)
      << trace;
  EXPECT_NE(runtime_->FindNode("Fine"), nullptr);
  EXPECT_EQ(runtime_->FindNode("Wide"), nullptr);
  EXPECT_EQ(Build("<StructReg Comment='S'><Address>0</Address><Length>9</Length>"
                  "<pPort>Device</pPort><StructEntry Name='A'><Bit>1</Bit></StructEntry>"
                  "</StructReg>"),
            kMalformed);
}

// NoCache on one entry has to spread to the register and from there to its siblings. B does not
// ask for it itself, yet its two reads and the one of A make three device reads.
TEST_F(RegisterTest, NoCacheEntryMakesTheStructureUncached) {
  ASSERT_EQ(Build("<StructReg Comment='S'><Address>0</Address><Length>4</Length>"
                  "<pPort>Device</pPort>"
                  "<StructEntry Name='A'><Bit>0</Bit><Cachable>NoCache</Cachable></StructEntry>"
                  "<StructEntry Name='B'><Bit>1</Bit></StructEntry></StructReg>"),
            kOk);
  EXPECT_TRUE(Node("$S")->IsNoCache());
  int64_t v = 0;
  ASSERT_EQ(ReadInt("B", &v), kOk);
  ASSERT_EQ(ReadInt("B", &v), kOk);
  // An entry is uncached when its register is: every read reaches the device.
  ASSERT_EQ(ReadInt("A", &v), kOk);
  EXPECT_EQ(port_->ReadCount(), 3u);
}

}  // namespace
}  // namespace gik::testing
