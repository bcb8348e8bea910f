// Rewriting of register descriptions before nodes are built.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "gik/preprocess/DescriptionRewriter.h"

namespace {

pugi::xml_document Parse(const char* xml) {
  pugi::xml_document document;
  EXPECT_TRUE(document.load_string(xml)) << xml;
  return document;
}

std::string Children(pugi::xml_node node) {
  std::string names;
  for (pugi::xml_node child : node.children()) {
    if (!names.empty()) names += ",";
    names += child.name();
  }
  return names;
}

pugi::xml_node Description(pugi::xml_document& d) { return d.child("RegisterDescription"); }

pugi::xml_node GroupWithComment(pugi::xml_node description, const char* comment) {
  return description.find_child_by_attribute("Group", "Comment", comment);
}

TEST(AddressSwissKnives, LiteralAndReferenceBecomeOneGeneratedSum) {
  auto d = Parse(R"(<RegisterDescription>
      <IntReg Name="R"><Address>0x1000</Address><pAddress>Base</pAddress><Length>4</Length></IntReg>
    </RegisterDescription>)");
  ASSERT_EQ(gik::RewriteDescription(d), 0u);
  pugi::xml_node reg = Description(d).child("IntReg");
  EXPECT_EQ(Children(reg), "pAddress,Length");
  const std::string generated = reg.child("pAddress").text().get();
  ASSERT_EQ(generated.size(), 14u + 32u);
  EXPECT_EQ(generated.rfind("GeneratedNode_", 0), 0u);
  EXPECT_EQ(generated.find_first_not_of("0123456789ABCDEF", 14), std::string::npos);

  pugi::xml_node group = GroupWithComment(Description(d), "AddressSwissKnifes");
  ASSERT_TRUE(group);
  pugi::xml_node knife = group.find_child_by_attribute("IntSwissKnife", "Name", generated.c_str());
  ASSERT_TRUE(knife);
  EXPECT_STREQ(knife.child("pVariable").attribute("Name").value(), "BASE");
  EXPECT_STREQ(knife.child("pVariable").text().get(), "Base");
  EXPECT_STREQ(knife.child("Formula").text().get(), "4096 + BASE");
}

TEST(AddressSwissKnives, SinglePartRegistersAreLeftUnchanged) {
  const char* xml = R"(<RegisterDescription>
      <IntReg Name="A"><Address>0x10</Address><Length>4</Length></IntReg>
      <FloatReg Name="B"><pAddress>Base</pAddress><Length>4</Length></FloatReg>
    </RegisterDescription>)";
  auto d = Parse(xml);
  ASSERT_EQ(gik::RewriteDescription(d), 0u);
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
  EXPECT_EQ(Children(reg), "Length,pAddress,pIndex,Bit");
  pugi::xml_node knife = GroupWithComment(Description(d), "AddressSwissKnifes").child("IntSwissKnife");
  EXPECT_STREQ(knife.child("Formula").text().get(), "A + 8");
}

TEST(AddressSwissKnives, NegativeAndWideLiteralsSumInWrappingArithmetic) {
  auto d = Parse(R"(<RegisterDescription>
      <IntReg Name="C"><pAddress>Chunk</pAddress><Address>-4</Address><Address>0xFFFFFFFFFFFFFFF0</Address></IntReg>
    </RegisterDescription>)");
  ASSERT_EQ(gik::RewriteDescription(d), 0u);
  pugi::xml_node knife = GroupWithComment(Description(d), "AddressSwissKnifes").child("IntSwissKnife");
  EXPECT_STREQ(knife.child("Formula").text().get(), "CHUNK + -4 + -16");
}

TEST(AddressSwissKnives, ExistingGroupCommentGetsANumberedOne) {
  auto d = Parse(R"(<RegisterDescription>
      <Group Comment="AddressSwissKnifes"/><Group Comment="AddressSwissKnifes_2"/>
      <IntReg Name="R"><Address>1</Address><Address>2</Address></IntReg>
    </RegisterDescription>)");
  ASSERT_EQ(gik::RewriteDescription(d), 0u);
  pugi::xml_node group = GroupWithComment(Description(d), "AddressSwissKnifes_3");
  ASSERT_TRUE(group);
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
  EXPECT_STREQ(sum.child("Formula").text().get(), "32 + OFF");
  EXPECT_STREQ(s.child("pAddress").text().get(), sum.attribute("Name").value());
}

TEST(Rewriting, FailuresNameTheirResult) {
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

}  // namespace
