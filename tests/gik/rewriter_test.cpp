// Rewriting of register descriptions before nodes are built.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "RegisterTestSupport.h"
#include "gik/nodes/cMemoryNode.h"
#include "gik/preprocess/DescriptionRewriter.h"

namespace {

// Rewrites register descriptions so that several address parts become one generated sum, then
// checks that the rewritten registers read from the right place. The first tests parse XML, run
// RewriteDescription on it and inspect the changed tree: the register's children, the added groups
// and the formulas. The later ones build the same kinds of description through the runtime and
// compare device addresses and values. Result 0 means success, and a failing rewrite must stop the
// build before nodes exist. Nodes taken from a parsed document are handles into it, so the
// document has to stay alive while they are used.
pugi::xml_document Parse(const char* xml) {
  pugi::xml_document document;
  EXPECT_TRUE(document.load_string(xml)) << xml;
  return document;
}

// Joins the child names in document order, so one comparison checks which elements remain and
// where they stand.
std::string Children(pugi::xml_node node) {
  std::string names;
  for (pugi::xml_node child : node.children()) {
    if (!names.empty()) names += ",";
    names += child.name();
  }
  return names;
}

pugi::xml_node Description(pugi::xml_document& d) { return d.child("RegisterDescription"); }

// Returns an empty handle when no group matches; callers test it or go on to compare text that
// would then be empty.
pugi::xml_node GroupWithComment(pugi::xml_node description, const char* comment) {
  return description.find_child_by_attribute("Group", "Comment", comment);
}

TEST(AddressSwissKnives, LiteralAndReferenceBecomeOneGeneratedSum) {
  auto d = Parse(R"(<RegisterDescription>
      <IntReg Name="R"><Address>0x1000</Address><pAddress>Base</pAddress><Length>4</Length></IntReg>
    </RegisterDescription>)");
  ASSERT_EQ(gik::RewriteDescription(d), 0u);
  pugi::xml_node reg = Description(d).child("IntReg");
  // Both parts are gone, and a single reference stands in their place ahead of Length.
  EXPECT_EQ(Children(reg), "pAddress,Length");
  const std::string generated = reg.child("pAddress").text().get();
  // The prefix GeneratedNode_ has 14 characters, followed by 32 uppercase hexadecimal digits.
  // Position 14 is where the digit check starts.
  ASSERT_EQ(generated.size(), 14u + 32u);
  EXPECT_EQ(generated.rfind("GeneratedNode_", 0), 0u);
  EXPECT_EQ(generated.find_first_not_of("0123456789ABCDEF", 14), std::string::npos);

  pugi::xml_node group = GroupWithComment(Description(d), "AddressSwissKnifes");
  ASSERT_TRUE(group);
  pugi::xml_node knife = group.find_child_by_attribute("IntSwissKnife", "Name", generated.c_str());
  ASSERT_TRUE(knife);
  // The variable is the referenced name in capitals, while its text keeps the spelling needed to
  // find the node.
  EXPECT_STREQ(knife.child("pVariable").attribute("Name").value(), "BASE");
  EXPECT_STREQ(knife.child("pVariable").text().get(), "Base");
  // Parts keep their document order and literals turn decimal: 0x1000 becomes 4096.
  EXPECT_STREQ(knife.child("Formula").text().get(), "4096 + BASE");
}

TEST(AddressSwissKnives, SinglePartRegistersAreLeftUnchanged) {
  const char* xml = R"(<RegisterDescription>
      <IntReg Name="A"><Address>0x10</Address><Length>4</Length></IntReg>
      <FloatReg Name="B"><pAddress>Base</pAddress><Length>4</Length></FloatReg>
    </RegisterDescription>)";
  auto d = Parse(xml);
  ASSERT_EQ(gik::RewriteDescription(d), 0u);
  // Both trees are saved in the same way, so formatting cancels out and any added group or moved
  // element would show.
  std::ostringstream after, before;
  d.save(after);
  Parse(xml).save(before);
  EXPECT_EQ(after.str(), before.str());
}

TEST(AddressSwissKnives, GeneratedAddressGoesBeforeTheFirstElementAfterTheLastPart) {
  auto d = Parse(R"(<RegisterDescription><Group Comment="G">
      <MaskedIntReg Name="M"><Length>4</Length><pAddress>A</pAddress><Address>8</Address>
        <pIndex Offset="4">Sel</pIndex><Bit>3</Bit></MaskedIntReg>
    </Group></RegisterDescription>)");
  ASSERT_EQ(gik::RewriteDescription(d), 0u);
  pugi::xml_node reg = Description(d).child("Group").child("MaskedIntReg");
  // The last address part is the Address of 8, so the new reference goes in front of pIndex. The
  // index is not part of the sum and stays where it was.
  EXPECT_EQ(Children(reg), "Length,pAddress,pIndex,Bit");
  // The generated group sits directly under the description, although the register is nested in
  // another group.
  pugi::xml_node knife = GroupWithComment(Description(d), "AddressSwissKnifes").child("IntSwissKnife");
  EXPECT_STREQ(knife.child("Formula").text().get(), "A + 8");
}

TEST(AddressSwissKnives, NegativeAndWideLiteralsSumInWrappingArithmetic) {
  auto d = Parse(R"(<RegisterDescription>
      <IntReg Name="C"><pAddress>Chunk</pAddress><Address>-4</Address><Address>0xFFFFFFFFFFFFFFF0</Address></IntReg>
    </RegisterDescription>)");
  ASSERT_EQ(gik::RewriteDescription(d), 0u);
  pugi::xml_node knife = GroupWithComment(Description(d), "AddressSwissKnifes").child("IntSwissKnife");
  // Literals are printed as signed 64-bit numbers: 0xFFFFFFFFFFFFFFF0 is 2^64 - 16 and appears as
  // -16. Modulo 2^64 the sum is the same.
  EXPECT_STREQ(knife.child("Formula").text().get(), "CHUNK + -4 + -16");
}

TEST(AddressSwissKnives, ExistingGroupCommentGetsANumberedOne) {
  auto d = Parse(R"(<RegisterDescription>
      <Group Comment="AddressSwissKnifes"/><Group Comment="AddressSwissKnifes_2"/>
      <IntReg Name="R"><Address>1</Address><Address>2</Address></IntReg>
    </RegisterDescription>)");
  ASSERT_EQ(gik::RewriteDescription(d), 0u);
  // The plain name and the one ending in _2 are both taken, so the next free number is used.
  pugi::xml_node group = GroupWithComment(Description(d), "AddressSwissKnifes_3");
  ASSERT_TRUE(group);
  // Two literals are enough to need a sum, even without a reference, and they are not folded into
  // 3.
  EXPECT_STREQ(group.child("IntSwissKnife").child("Formula").text().get(), "1 + 2");
}

TEST(EmbeddedSwissKnives, MovedToAGroupAndReplacedByAReference) {
  auto d = Parse(R"(<RegisterDescription>
      <IntReg Name="R"><IntSwissKnife Name=" Calc "><Formula>4</Formula></IntSwissKnife><Length>4</Length></IntReg>
      <IntReg Name="S"><Address>0x20</Address><IntSwissKnife Name="Off"><Formula>8</Formula></IntSwissKnife></IntReg>
    </RegisterDescription>)");
  ASSERT_EQ(gik::RewriteDescription(d), 0u);
  pugi::xml_node description = Description(d);
  pugi::xml_node r = description.find_child_by_attribute("IntReg", "Name", "R");
  // The moved knife is R's only address part, so a direct reference is enough and no sum is
  // generated.
  EXPECT_EQ(Children(r), "pAddress,Length");
  EXPECT_STREQ(r.child("pAddress").text().get(), "Calc");  // trimmed; the moved element keeps its name
  pugi::xml_node embedded = GroupWithComment(description, "EmbeddedIntSwissKnifes");
  ASSERT_TRUE(embedded);
  EXPECT_TRUE(embedded.find_child_by_attribute("IntSwissKnife", "Name", " Calc "));
  EXPECT_TRUE(embedded.find_child_by_attribute("IntSwissKnife", "Name", "Off"));
  // With the literal, the moved knife is a second address part.
  pugi::xml_node s = description.find_child_by_attribute("IntReg", "Name", "S");
  EXPECT_EQ(Children(s), "pAddress");
  pugi::xml_node sum = GroupWithComment(description, "AddressSwissKnifes").child("IntSwissKnife");
  // 0x20 becomes 32, and the moved knife takes part under its capitalised name.
  EXPECT_STREQ(sum.child("Formula").text().get(), "32 + OFF");
  EXPECT_STREQ(s.child("pAddress").text().get(), sum.attribute("Name").value());
}

TEST(Rewriting, FailuresNameTheirResult) {
  // Result 101 covers literals with trailing letters, no text, no digits after 0x, or more than 64
  // bits, and embedded knives whose name is absent or blank. The Integer row gives 0 because an
  // Address inside a node that is not a register is not examined.
  struct Case {
    const char* xml;
    uint32_t expected;
  } cases[] = {
      {R"(<RegisterDescription><IntReg Name="R"><Address>12ab</Address></IntReg></RegisterDescription>)", 101},
      {R"(<RegisterDescription><IntReg Name="R"><Address></Address><Address>4</Address></IntReg></RegisterDescription>)", 101},
      {R"(<RegisterDescription><IntReg Name="R"><Address>0x</Address></IntReg></RegisterDescription>)", 101},
      {R"(<RegisterDescription><IntReg Name="R"><Address>0x10000000000000000</Address></IntReg></RegisterDescription>)", 101},
      {R"(<RegisterDescription><IntReg Name="R"><IntSwissKnife><Formula>1</Formula></IntSwissKnife></IntReg></RegisterDescription>)", 101},
      {R"(<RegisterDescription><IntReg Name="R"><IntSwissKnife Name="  "/></IntReg></RegisterDescription>)", 101},
      {R"(<RegisterDescription><Integer Name="I"><Address>zz</Address></Integer></RegisterDescription>)", 0},
  };
  for (const Case& c : cases) {
    auto d = Parse(c.xml);
    EXPECT_EQ(gik::RewriteDescription(d), c.expected) << c.xml;
  }
}

// The rewritten registers load and read from the summed address.
class RewrittenLoad : public gik::testing::RegisterTest {
 protected:
  // Base = 0x100 and Idx = 2; the register under test is named R.
  gik::Status BuildWith(const std::string& reg) {
    return Build("<Integer Name=\"Base\"><Value>0x100</Value></Integer>"
                 "<Integer Name=\"Idx\"><Value>2</Value></Integer>" + reg);
  }
};

TEST_F(RewrittenLoad, EveryRegisterKindReadsAtTheSumOfItsParts) {
  // 0x10 + 0x100 = 0x110, which is where the loop places its bytes.
  const std::string parts = "<Address>0x10</Address><pAddress>Base</pAddress>";
  const std::string common = "<pPort>Device</pPort><Endianess>LittleEndian</Endianess><Length>4</Length>";
  // The bytes ABCD read in little-endian order are 0x44434241 = 1145258561. Bits 8 to 15 are 0x42
  // = 66, and bits 16 to 23 are 0x43 = 67. The struct register is read through its entry E, since
  // it has no Name of its own.
  struct Case {
    std::string reg;
    const char* read;  // node whose value is checked
    const char* expected;
  } cases[] = {
      {"<IntReg Name=\"R\">" + parts + common + "</IntReg>", "R", "1145258561"},
      {"<MaskedIntReg Name=\"R\">" + parts + common + "<LSB>8</LSB><MSB>15</MSB></MaskedIntReg>", "R", "66"},
      {"<FloatReg Name=\"R\">" + parts + common + "</FloatReg>", "R", "float"},
      {"<StringReg Name=\"R\">" + parts + common + "</StringReg>", "R", "ABCD"},
      {"<StructReg Comment=\"R\">" + parts + common +
           "<StructEntry Name=\"E\"><LSB>16</LSB><MSB>23</MSB></StructEntry></StructReg>",
       "E", "67"},
      {"<Register Name=\"R\">" + parts + common + "</Register>", nullptr, "ABCD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reg);
    ASSERT_EQ(BuildWith(c.reg), gik::kOk);
    const bool isFloat = std::string(c.expected) == "float";
    const float f = 2.5f;
    if (isFloat) {
      // The float is copied in host byte order, which matches the LittleEndian register on a
      // little-endian host.
      ASSERT_TRUE(port_->Poke(0x110, &f, 4));
    } else {
      ASSERT_TRUE(port_->Poke(0x110, {'A', 'B', 'C', 'D'}));
    }
    // A null read name marks the raw memory node, which has no typed value and is read as bytes.
    if (!c.read) {
      auto* memory = dynamic_cast<gik::cMemoryNode*>(Node("R"));
      ASSERT_NE(memory, nullptr);
      // The fifth byte stays zero and ends the string for the comparison.
      char bytes[5] = {};
      ASSERT_EQ(memory->ReadRegister(runtime_, 4, bytes, nullptr), gik::kOk);
      EXPECT_STREQ(bytes, c.expected);
      continue;
    }
    gik::cValue* value = nullptr;
    ASSERT_EQ(Read(c.read, &value), gik::kOk);
    if (isFloat) {
      EXPECT_EQ(value->AsDouble(), 2.5);
    } else if (value->IsString()) {
      EXPECT_STREQ(value->TextOrNull(), c.expected);
    } else {
      EXPECT_EQ(std::to_string(value->AsInt64()), c.expected);
    }
  }
}

TEST_F(RewrittenLoad, AddressArithmetic) {
  const std::string tail = "<pPort>Device</pPort><Length>1</Length></IntReg>";
  // Base is 0x100 and Idx is 2. The rows give 0x100 - 4 = 0xfc, then 2^64 - 16 + 0x20 = 0x10 after
  // wrapping, then 0x100 + 8 + 2 * 4 = 0x110, and finally 1 + 2 + 0x100 + 2 = 0x105.
  struct Case {
    const char* parts;
    uint64_t address;
  } cases[] = {
      // A signed literal, as chunk registers are written relative to their base.
      {"<pAddress>Base</pAddress><Address>-4</Address>", 0xfc},
      // Literals sum in wrapping 64-bit arithmetic.
      {"<Address>0xFFFFFFFFFFFFFFF0</Address><Address>0x20</Address>", 0x10},
      // The index still adds index times offset after the generated sum.
      {"<pAddress>Base</pAddress><Address>8</Address><pIndex Offset=\"4\">Idx</pIndex>", 0x110},
      {"<Address>1</Address><Address>2</Address><pAddress>Base</pAddress><pAddress>Idx</pAddress>", 0x105},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parts);
    ASSERT_EQ(BuildWith(std::string("<IntReg Name=\"R\">") + c.parts + tail), gik::kOk);
    ASSERT_TRUE(port_->Poke(c.address, {0x5a}));
    int64_t value = 0;
    ASSERT_EQ(ReadInt("R", &value), gik::kOk);
    EXPECT_EQ(value, 0x5a);
    // The value alone could match a byte from elsewhere; the port's last address confirms where
    // the read went.
    EXPECT_EQ(port_->LastAddress(), c.address);
  }
}

TEST_F(RewrittenLoad, EmbeddedSwissKnifeBecomesANodeAndAnAddressPart) {
  ASSERT_EQ(BuildWith(R"(<IntReg Name="R"><Address>0x10</Address>
      <IntSwissKnife Name="At"><pVariable Name="B">Base</pVariable><Formula>B * 2</Formula></IntSwissKnife>
      <pPort>Device</pPort><Length>1</Length></IntReg>
      <IntReg Name="S"><IntSwissKnife Name="Only"><Formula>0x30</Formula></IntSwissKnife>
      <pPort>Device</pPort><Length>1</Length></IntReg>)"),
            gik::kOk);
  int64_t value = 0;
  // The embedded knife is now a node of its own and can be read by name: 0x100 * 2 = 0x200.
  ASSERT_EQ(ReadInt("At", &value), gik::kOk);
  EXPECT_EQ(value, 0x200);
  // The literal is added to the knife's result: 0x10 + 0x200 = 0x210.
  ASSERT_TRUE(port_->Poke(0x210, {7}));
  ASSERT_EQ(ReadInt("R", &value), gik::kOk);
  EXPECT_EQ(value, 7);
  // S has no other part, so the knife's 0x30 is its whole address.
  ASSERT_TRUE(port_->Poke(0x30, {9}));
  ASSERT_EQ(ReadInt("S", &value), gik::kOk);
  EXPECT_EQ(value, 9);
  // A change of the knife's variable moves the register.
  ASSERT_EQ(WriteInt("Base", 0x300), gik::kOk);
  // Base at 0x300 gives 0x600 + 0x10 = 0x610. The change has to pass through the knife and the
  // generated sum to drop R's cached 7.
  ASSERT_TRUE(port_->Poke(0x610, {11}));
  ASSERT_EQ(ReadInt("R", &value), gik::kOk);
  EXPECT_EQ(value, 11);
}

TEST_F(RewrittenLoad, GeneratedVariablesReadWithTheDocumentPrefix) {
  // The fixture's runtime and port are replaced because the port must be registered under its
  // prefixed name and prefixes enabled before the document loads.
  runtime_ = gik::cRuntime::Create(false);
  port_ = gik::cByteArrayPort::Create(0x1000);
  ASSERT_EQ(runtime_->SetPort("Dev_Device", port_), gik::kOk);
  ASSERT_EQ(runtime_->EnablePrefixes(), gik::kOk);
  const std::string body = R"(<Integer Name="Base"><Value>0x40</Value></Integer>
      <IntReg Name="R"><pAddress>Base</pAddress><Address>2</Address><pPort>Device</pPort><Length>1</Length></IntReg>)";
  // The body uses bare names. The generated sum's variable refers to Base, so it has to resolve to
  // the prefixed node like the references written by hand.
  ASSERT_EQ(runtime_->LoadDocument(gik::testing::Describe(body).c_str(), false, "Dev_", false), gik::kOk);
  ASSERT_EQ(runtime_->Finalize(), gik::kOk);
  // 0x40 + 2 = 0x42.
  ASSERT_TRUE(port_->Poke(0x42, {3}));
  int64_t value = 0;
  ASSERT_EQ(ReadInt("Dev_R", &value), gik::kOk);
  EXPECT_EQ(value, 3);
}

TEST_F(RewrittenLoad, AFailingPassBuildsNothing) {
  EXPECT_EQ(BuildWith("<IntReg Name=\"R\"><Address>12ab</Address><Length>1</Length></IntReg>"),
            gik::kMalformed);
  // Base is valid and comes before the bad register, so its absence shows that the rewrite fails
  // before any node is built.
  EXPECT_EQ(runtime_->FindNode("Base"), nullptr);
  EXPECT_EQ(BuildWith("<IntReg Name=\"R\"><IntSwissKnife><Formula>1</Formula></IntSwissKnife></IntReg>"),
            gik::kMalformed);
  EXPECT_EQ(runtime_->FindNode("Base"), nullptr);
}

}  // namespace
