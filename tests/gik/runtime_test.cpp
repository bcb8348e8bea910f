// The node map: loading documents, common properties, categories and the
// feature list, references, prefixes, ports and change propagation.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "gik/EngineStatus.h"
#include "gik/nodes/cEnumNode.h"
#include "gik/testing/cByteArrayPort.h"
#include "llk/core/AutoreleasePool.h"
#include "llk/core/Ref.h"
#include "runtime_fixture.h"

using gik_test::Description;

namespace {

// Builds small XML descriptions in memory, loads them into a runtime and checks what the runtime
// and its nodes answer. The fixture hands each Runtime test a fresh runtime with caching on. A
// test normally loads, finalizes and then finds nodes by name, because names become nodes on
// loading while references between them are resolved on finalizing. Tests that need several
// runtimes call Make again, which replaces the old one and its nodes. The thread and teardown
// tests stand outside the fixture and manage their own pools and runtimes. Checks on trace text
// capture stderr before the call that writes it.
class Runtime : public gik_test::RuntimeTest {};

// The name and the inner XML are pasted in unescaped, so both must already be valid XML. With no
// inner text the node has no Value, yet it still loads, is readable and writable, and reads 0.
std::string IntegerNamed(const char* name, const std::string& inner = "") {
  return std::string("<Integer Name=\"") + name + "\">" + inner + "</Integer>";
}

// Root comes first in the document, so Sub is named before it is defined, as is Deeper inside Sub.
// The paths must come out right all the same. Root adds nothing to a path: Mid is "/Sub", not
// "/Root/Sub".
TEST_F(Runtime, CategoryPathsAndSortedFeatureList) {
  Build(Description(IntegerNamed("Zeta") + IntegerNamed("Alpha") + IntegerNamed("Mid") +
                        IntegerNamed("Loose") +
                        "<Category Name=\"Sub\"><pFeature>Mid</pFeature>"
                        "<pFeature>Deeper</pFeature></Category>"
                        "<Category Name=\"Deeper\"><pFeature>Alpha</pFeature></Category>",
                    "Zeta,Sub"));
  EXPECT_STREQ(Node("Zeta")->CategoryPath(), "");
  EXPECT_STREQ(Node("Mid")->CategoryPath(), "/Sub");
  EXPECT_STREQ(Node("Alpha")->CategoryPath(), "/Sub/Deeper");
  // Null means that no category lists the node. An empty string, as for Zeta, means that Root
  // lists it directly.
  EXPECT_EQ(Node("Loose")->CategoryPath(), nullptr);

  // The order is by name. The document defines Zeta, Alpha, Mid, and the category walk meets Zeta
  // first, so neither order would pass. Nodes from nested categories count as features too.
  const gik::NodeList& features = runtime_->GetFeatures();
  ASSERT_EQ(features.size(), 3u);
  EXPECT_STREQ(features[0]->Name(), "Alpha");
  EXPECT_STREQ(features[1]->Name(), "Mid");
  EXPECT_STREQ(features[2]->Name(), "Zeta");
  EXPECT_TRUE(features[0]->IsExposed());

  EXPECT_NE(runtime_->FindNode("Loose"), nullptr);
  // The second argument limits the lookup to features, so the same name is found without it and
  // gives null with it.
  EXPECT_EQ(runtime_->FindNode("Loose", true), nullptr);
  EXPECT_EQ(runtime_->FindNode("Zeta", true), Node("Zeta"));
  EXPECT_EQ(runtime_->FindNode("Nope"), nullptr);
}

// Both definitions of A sit in one document, so the rule applies within a single load. Neither
// mode treats the duplicate as an error: without replace the first value, 1, stays, and with
// replace the later value, 2, wins.
TEST_F(Runtime, DuplicateNamesKeepFirstUnlessReplacing) {
  const std::string xml = Description(IntegerNamed("A", "<Value>1</Value>") +
                                      IntegerNamed("A", "<Value>2</Value>"));
  ASSERT_EQ(Load(xml), 0u);
  ASSERT_EQ(runtime_->Finalize(), 0u);
  EXPECT_EQ(ReadInt("A"), 1);

  // A new runtime is needed here, since the first already holds an A and has been finalized.
  Make(false);
  ASSERT_EQ(Load(xml, nullptr, true), 0u);
  ASSERT_EQ(runtime_->Finalize(), 0u);
  EXPECT_EQ(ReadInt("A"), 2);
}

// A Name or a Comment attribute is what makes an unsupported element an error. An element with
// neither is skipped, like an XML comment, and the nodes after it still load.
TEST_F(Runtime, UnknownElementsFailOnlyWhenNamed) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(Load(Description("<Widget Name=\"W\"/>")), gik::kMalformed);
  std::string trace = testing::internal::GetCapturedStderr();
  EXPECT_NE(trace.find("cRuntime - node type 'Widget' is unsupported"), std::string::npos)
      << trace;
  EXPECT_NE(trace.find("cRuntime - failed to process document (101)"), std::string::npos);

  Make(false);
  EXPECT_EQ(Load(Description("<Widget Comment=\"W\"/>")), gik::kMalformed);
  Make(false);
  EXPECT_EQ(Load(Description("<Widget Other=\"W\"/><!-- note -->" + IntegerNamed("I"))), 0u);
  EXPECT_NE(runtime_->FindNode("I"), nullptr);
}

// What a group holds is handled as if it stood at the top level, at any of the two depths here:
// the path is "/InGroup" with no trace of g1 or g2, and Root can list a category defined inside a
// group.
TEST_F(Runtime, GroupsAreTransparentAndCategoriesAreNoNodes) {
  Build(Description("<Group Comment=\"g1\"><Group Comment=\"g2\">" + IntegerNamed("Inner") +
                        "<Category Name=\"InGroup\"><pFeature>Inner</pFeature></Category>"
                        "</Group></Group>",
                    "InGroup"));
  EXPECT_STREQ(Node("Inner")->CategoryPath(), "/InGroup");
  // Categories shape paths and the feature list but cannot be found by name, so Inner is the one
  // entry in Nodes().
  EXPECT_EQ(runtime_->FindNode("InGroup"), nullptr);
  EXPECT_EQ(runtime_->Nodes().size(), 1u);
}

// Text that does not parse, a document lacking a required part and a file that cannot be opened
// share one status. The trace is what tells a parse error from the rest.
TEST_F(Runtime, ParseErrorsAndMissingPartsAreMalformed) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(Load("<RegisterDescription><Integer Name=\"A\">"), gik::kMalformed);
  std::string trace = testing::internal::GetCapturedStderr();
  EXPECT_NE(trace.find("cRuntime - failed to parse document ("), std::string::npos) << trace;

  struct Case {
    const char* what;
    std::string xml;
  } cases[] = {
      {"no RegisterDescription", "<Other/>"},
      {"no Root category", "<RegisterDescription>" + IntegerNamed("A") +
                               "</RegisterDescription>"},
      {"node without Name or Comment", Description("<Integer><Value>1</Value></Integer>")},
      {"unreadable literal", Description(IntegerNamed("A", "<Value>abc</Value>"))},
  };
  // Each case gets its own runtime, because a failed load can leave nodes behind that would affect
  // the next one.
  for (const Case& c : cases) {
    Make(false);
    EXPECT_EQ(Load(c.xml), gik::kMalformed) << c.what;
  }
  Make(false);
  // With true as the second argument the first is a file path, not XML text as in the fixture's
  // Load.
  EXPECT_EQ(runtime_->LoadDocument("/nonexistent/file.xml", true, nullptr, false),
            gik::kMalformed);
}

// A failed load is not rolled back. Nodes built before the bad one stay, and the runtime can still
// be finalized, so a caller has to act on the load status and not on whether nodes exist.
TEST_F(Runtime, LoadFailureTracesTheNodeAndKeepsEarlierNodes) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(Load(Description(IntegerNamed("Good") +
                             IntegerNamed("Bad", "<AccessMode>XX</AccessMode>"))),
            gik::kMalformed);
  std::string trace = testing::internal::GetCapturedStderr();
  EXPECT_NE(trace.find("cRuntime - failed to instantiate node 'Bad' (Integer)"),
            std::string::npos)
      << trace;
  EXPECT_NE(runtime_->FindNode("Good"), nullptr);
  EXPECT_EQ(runtime_->Finalize(), 0u);
}

// A sets each property, B tests the other spellings and the unset ones, and C has a polling time
// that is no number.
TEST_F(Runtime, CommonProperties) {
  Build(Description(
      "<Integer Name=\"A\" NameSpace=\"\"><ToolTip>tip</ToolTip><Description>desc</Description>"
      "<DisplayName>Alpha</DisplayName><Unit>ms</Unit><Representation>Linear</Representation>"
      "<Visibility>Guru</Visibility><PollingTime>0x10</PollingTime>"
      "<Streamable>Yes</Streamable></Integer>"
      "<Integer Name=\"B\" NameSpace=\"Standard\"><Visibility>Novice</Visibility>"
      "<PollingTime>500</PollingTime><Streamable>yes</Streamable></Integer>"
      "<Integer Name=\"C\"><PollingTime>soon</PollingTime></Integer>"));
  gik::pNode* a = Node("A");
  // An empty NameSpace attribute reads as "Custom", not as an empty string.
  EXPECT_STREQ(a->GetNameSpace(), "Custom");
  EXPECT_STREQ(a->GetName(false), "A");
  EXPECT_STREQ(a->GetName(true), "Alpha");
  // True asks for the tooltip and false for the long description.
  EXPECT_STREQ(a->GetDescription(true), "tip");
  EXPECT_STREQ(a->GetDescription(false), "desc");
  EXPECT_STREQ(a->GetUnit(), "ms");
  EXPECT_STREQ(a->GetRepresentation(), "Linear");
  EXPECT_EQ(a->GetVisibility(), 3u);
  // Polling times may be hexadecimal: 0x10 is 16. Text that is no number, as in C, gives 0 and
  // does not fail the load, unlike an unreadable Value.
  EXPECT_EQ(a->GetPollingTime(), 16u);
  EXPECT_TRUE(a->IsStreamable());

  gik::pNode* b = Node("B");
  EXPECT_STREQ(b->GetNameSpace(), "Standard");
  EXPECT_EQ(b->GetVisibility(), 0u);
  EXPECT_EQ(b->GetPollingTime(), 500u);
  // The comparison is case sensitive: "Yes" in A counts, "yes" here does not.
  EXPECT_FALSE(b->IsStreamable());
  // Asking for the display name does not fall back to the node's name, so a caller must handle
  // null.
  EXPECT_EQ(b->GetName(true), nullptr);
  EXPECT_EQ(b->GetUnit(), nullptr);

  gik::pNode* c = Node("C");
  // An unset Visibility is 1, one step above Novice, which is 0.
  EXPECT_EQ(c->GetVisibility(), 1u);
  EXPECT_EQ(c->GetPollingTime(), 0u);
}

// Bit 1 is read and bit 2 is write. The mode is what both elements allow, and an absent element
// allows both: RO with RW is 1 & 3 = 1, while WO with RO is 2 & 1 = 0, a node that can be neither
// read nor written.
TEST_F(Runtime, AccessModes) {
  struct Case {
    const char* inner;
    uint32_t mode;
  } cases[] = {
      {"", 3},
      {"<ImposedAccessMode>RO</ImposedAccessMode><AccessMode>RW</AccessMode>", 1},
      {"<ImposedAccessMode>WO</ImposedAccessMode>", 2},
      {"<AccessMode>RO</AccessMode>", 1},
      {"<AccessMode>WO</AccessMode>", 2},
      {"<ImposedAccessMode>RW</ImposedAccessMode><AccessMode>RW</AccessMode>", 3},
      {"<ImposedAccessMode>WO</ImposedAccessMode><AccessMode>RO</AccessMode>", 0},
  };
  for (const Case& c : cases) {
    Make(false);
    Build(Description(IntegerNamed("A", c.inner)));
    EXPECT_EQ(Node("A")->GetAccessMode(), c.mode) << c.inner;
    EXPECT_EQ(Node("A")->IsReadable(), (c.mode & 1) != 0);
    EXPECT_EQ(Node("A")->IsWritable(), (c.mode & 2) != 0);
  }
  Make(false);
  // An unknown mode fails the load; it does not fall back to read-write.
  EXPECT_EQ(Load(Description(IntegerNamed("A", "<ImposedAccessMode>R</ImposedAccessMode>"))),
            gik::kMalformed);
}

// The two flags are separate, and WriteThrough sets neither of them.
TEST_F(Runtime, CachableFlags) {
  Build(Description(IntegerNamed("N", "<Cachable>NoCache</Cachable>") +
                    IntegerNamed("W", "<Cachable>WriteAround</Cachable>") +
                    IntegerNamed("T", "<Cachable>WriteThrough</Cachable>")));
  EXPECT_TRUE(Node("N")->IsNoCache());
  EXPECT_FALSE(Node("N")->IsWriteAround());
  EXPECT_TRUE(Node("W")->IsWriteAround());
  EXPECT_FALSE(Node("T")->IsNoCache());
  EXPECT_FALSE(Node("T")->IsWriteAround());
}

// The conditions act at different times. pIsImplemented decides whether a node becomes a feature
// at all, while pIsAvailable and pIsLocked are evaluated when the node is used and leave it in the
// list.
TEST_F(Runtime, ConditionsDecideFeaturesAndAccess) {
  Build(Description(IntegerNamed("Ghostly", "<pIsImplemented>Missing</pIsImplemented>") +
                        IntegerNamed("Off", "<pIsImplemented>Zero</pIsImplemented>") +
                        IntegerNamed("Gated", "<pIsAvailable>Gate</pIsAvailable>") +
                        IntegerNamed("Held", "<pIsLocked>Lock</pIsLocked>") +
                        IntegerNamed("Zero", "<Value>0</Value>") +
                        IntegerNamed("Gate", "<Value>0</Value>") +
                        IntegerNamed("Lock", "<Value>1</Value>"),
                    "Ghostly,Off,Gated,Held"));
  EXPECT_FALSE(Node("Ghostly")->IsImplemented(runtime_));
  EXPECT_FALSE(Node("Off")->IsImplemented(runtime_));
  EXPECT_EQ(runtime_->FindNode("Ghostly", true), nullptr);
  // Four nodes are listed in Root. Ghostly and Off are not implemented, which leaves Gated and
  // Held, although Gated cannot be read yet.
  EXPECT_EQ(runtime_->GetFeatures().size(), 2u);

  gik::cValue* value = nullptr;
  EXPECT_FALSE(Node("Gated")->CanRead(runtime_));
  EXPECT_EQ(Read("Gated", &value), gik::kAccessDenied);
  // Writing the condition node takes effect at once, with no second Finalize. A result kept from
  // the refused read above would make the next check fail.
  EXPECT_EQ(WriteInt("Gate", 1), 0u);
  EXPECT_TRUE(Node("Gated")->CanRead(runtime_));

  // A lock blocks writes and leaves reads alone, whereas an unavailable node refuses reads too.
  EXPECT_TRUE(Node("Held")->CanRead(runtime_));
  EXPECT_FALSE(Node("Held")->CanWrite(runtime_));
  EXPECT_EQ(WriteInt("Held", 5), gik::kAccessDenied);
  EXPECT_EQ(WriteInt("Lock", 0), 0u);
  EXPECT_EQ(WriteInt("Held", 5), 0u);
}

// Loading accepts a reference to an unknown node, since its target might still come from a later
// document. Finalize is where it must resolve, and there a value reference is fatal, unlike a
// condition.
TEST_F(Runtime, MissingValueNodeFailsFinalizeNamingNodeAndReference) {
  for (const char* inner : {"<pValue>Nope</pValue>", "<pMin>Nope</pMin>"}) {
    Make(false);
    ASSERT_EQ(Load(Description(IntegerNamed("A", inner))), 0u);
    testing::internal::CaptureStderr();
    EXPECT_EQ(runtime_->Finalize(), gik::kUnknownNode) << inner;
    std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_NE(trace.find("cRuntime - node 'A' refers to 'Nope', which names no node"),
              std::string::npos)
        << trace;
    EXPECT_NE(trace.find("cRuntime - failed to finalize node 'A'"), std::string::npos);
    // After the failure the runtime must not report itself as finalized.
    EXPECT_FALSE(runtime_->IsFinalized());
  }
  // A register's port is a value reference too.
  Make(false);
  ASSERT_EQ(Load(Description("<IntReg Name=\"R\"><Address>0</Address><Length>4</Length>"
                             "<pPort>NoPort</pPort></IntReg>")),
            0u);
  testing::internal::CaptureStderr();
  EXPECT_EQ(runtime_->Finalize(), gik::kUnknownNode);
  std::string trace = testing::internal::GetCapturedStderr();
  EXPECT_NE(trace.find("node 'R' refers to 'NoPort'"), std::string::npos) << trace;
}

// Conditions and category entries that name no node are leftovers that
// shipping descriptions carry: each is traced and reads false (a pFeature is
// left out), and the rest of the document works.
TEST_F(Runtime, DanglingConditionsAndFeaturesAreTracedAndFalse) {
  testing::internal::CaptureStderr();
  Build(Description(IntegerNamed("Unimpl", "<pIsImplemented>Gone1</pIsImplemented>") +
                        IntegerNamed("Unavail", "<pIsAvailable>Gone2</pIsAvailable>") +
                        IntegerNamed("Unlocked", "<pIsLocked>Gone3</pIsLocked>") +
                        "<Enumeration Name=\"E\"><EnumEntry Name=\"A\"><Value>0</Value>"
                        "</EnumEntry><EnumEntry Name=\"B\"><Value>1</Value>"
                        "<pIsAvailable>Gone4</pIsAvailable></EnumEntry><Value>0</Value>"
                        "</Enumeration>" +
                        IntegerNamed("Kept", "<Value>5</Value>"),
                    "Unimpl,Unavail,Unlocked,Ghost,E,Kept"));
  std::string trace = testing::internal::GetCapturedStderr();
  // Each line names the node that holds the reference, its kind and the name not found. For an
  // enum entry the node named is the enumeration E, not the entry B.
  for (const char* line :
       {"node 'Unimpl': pIsImplemented 'Gone1' names no node, taken as false",
        "node 'Unavail': pIsAvailable 'Gone2' names no node, taken as false",
        "node 'Unlocked': pIsLocked 'Gone3' names no node, taken as false",
        "node 'E': pIsAvailable 'Gone4' names no node, taken as false",
        "category 'Root': pFeature 'Ghost' names no node, skipped"}) {
    EXPECT_NE(trace.find(line), std::string::npos) << line << "\n" << trace;
  }
  EXPECT_EQ(runtime_->FindNode("Unimpl", true), nullptr);
  EXPECT_FALSE(Node("Unavail")->IsAvailable(runtime_));
  // False has opposite effects by kind: Unavail becomes unusable, but a lock taken as false leaves
  // Unlocked writable, as the write below shows.
  EXPECT_FALSE(Node("Unlocked")->IsLocked(runtime_));
  EXPECT_EQ(WriteInt("Unlocked", 3), 0u);
  auto* e = static_cast<gik::cEnumNode*>(Node("E"));
  // Starting from true proves that the call itself stored false. An entry that is not available is
  // an answer and not an error, so the status stays 0.
  bool available = true;
  EXPECT_EQ(e->IsEntryAvailable(runtime_, gik::cValue::FromText("B"), &available), 0u);
  EXPECT_FALSE(available);
  EXPECT_EQ(ReadInt("Kept"), 5);
  EXPECT_NE(runtime_->FindNode("Kept", true), nullptr);
}

// Nothing has been loaded here. A loaded document needs a Root category, but Finalize on an empty
// runtime does not.
TEST_F(Runtime, EmptyMapFinalizes) {
  EXPECT_EQ(runtime_->Finalize(), 0u);
  EXPECT_TRUE(runtime_->IsFinalized());
  EXPECT_TRUE(runtime_->GetFeatures().empty());
}

// The match is on characters, not on whole path parts: "/A" hides "/A" and also "/AB", but not
// "/B". Hidden nodes drop out of the feature list, so one of three is left.
TEST_F(Runtime, HideCategoryIsAPlainPrefixBeforeFinalize) {
  ASSERT_EQ(Load(Description(IntegerNamed("InA") + IntegerNamed("InAB") + IntegerNamed("InB") +
                                 "<Category Name=\"A\"><pFeature>InA</pFeature></Category>"
                                 "<Category Name=\"AB\"><pFeature>InAB</pFeature></Category>"
                                 "<Category Name=\"B\"><pFeature>InB</pFeature></Category>",
                             "A,AB,B")),
            0u);
  runtime_->HideCategory("/A");
  ASSERT_EQ(runtime_->Finalize(), 0u);
  EXPECT_TRUE(Node("InA")->IsHidden());
  EXPECT_TRUE(Node("InAB")->IsHidden());
  EXPECT_FALSE(Node("InB")->IsHidden());
  ASSERT_EQ(runtime_->GetFeatures().size(), 1u);
  EXPECT_STREQ(runtime_->GetFeatures()[0]->Name(), "InB");
  // The hiding rules are applied during Finalize, so a call after it changes nothing.
  runtime_->HideCategory("/B");
  EXPECT_FALSE(Node("InB")->IsHidden());
  // A hidden node keeps working.
  EXPECT_EQ(ReadInt("InA"), 0);
}

// A lists B and B lists A again. Walking A a second time would not just risk an endless loop: as
// the last category wins, X would end up with "/A/B/A".
TEST_F(Runtime, CategoryCycleIsWalkedOnce) {
  Build(Description(IntegerNamed("X") + IntegerNamed("Y") +
                        "<Category Name=\"A\"><pFeature>X</pFeature><pFeature>B</pFeature>"
                        "</Category>"
                        "<Category Name=\"B\"><pFeature>Y</pFeature><pFeature>A</pFeature>"
                        "</Category>",
                    "A"));
  EXPECT_STREQ(Node("X")->CategoryPath(), "/A");
  EXPECT_STREQ(Node("Y")->CategoryPath(), "/A/B");
}

// X is in both categories and takes its path from the one Root lists last. SetCategory works on a
// finalized runtime and returns false for an unknown name.
TEST_F(Runtime, SetCategoryAndLastCategoryWins) {
  Build(Description(IntegerNamed("X") + IntegerNamed("Y") +
                        "<Category Name=\"C1\"><pFeature>X</pFeature></Category>"
                        "<Category Name=\"C2\"><pFeature>X</pFeature></Category>",
                    "C1,C2"));
  EXPECT_STREQ(Node("X")->CategoryPath(), "/C2");
  EXPECT_TRUE(runtime_->SetCategory("Y", "/Late"));
  EXPECT_STREQ(Node("Y")->CategoryPath(), "/Late");
  EXPECT_FALSE(runtime_->SetCategory("Nope", "/Late"));
}

// Two documents that both define A share one runtime. In the first, the prefix goes onto node
// names and onto what they refer to: A becomes Dev_A and its pValue B becomes Dev_B, or reading
// Dev_A could not give 42. The second load has no prefix, so its A stays plain. EnablePrefixes has
// to come before the first prefixed load.
TEST_F(Runtime, PrefixAppliesToNamesAndReferences) {
  ASSERT_EQ(runtime_->EnablePrefixes(), 0u);
  ASSERT_EQ(Load(Description(IntegerNamed("A", "<pValue>B</pValue>") +
                                 IntegerNamed("B", "<Value>42</Value>"),
                             "A"),
                 "Dev_"),
            0u);
  ASSERT_EQ(Load(Description(IntegerNamed("A", "<Value>7</Value>"), "A")), 0u);
  ASSERT_EQ(runtime_->Finalize(), 0u);
  EXPECT_EQ(runtime_->FindNode("B"), nullptr);
  EXPECT_EQ(ReadInt("Dev_A"), 42);
  EXPECT_EQ(ReadInt("A"), 7);
  EXPECT_STREQ(Node("Dev_A")->CategoryPath(), "");
  // The Root categories of both documents add to one feature list: Dev_A and A.
  EXPECT_EQ(runtime_->GetFeatures().size(), 2u);
}

// The length that counts is that of prefix and name together. 200 + 5 = 205 characters are
// accepted, 200 + 60 = 260 are refused, and no node is added under a cut-off name.
TEST_F(Runtime, OverlongPrefixedNameIsAnError) {
  ASSERT_EQ(runtime_->EnablePrefixes(), 0u);
  const std::string prefix(200, 'p');
  EXPECT_EQ(Load(Description(IntegerNamed("Short")), prefix.c_str()), 0u);
  Make(false);
  ASSERT_EQ(runtime_->EnablePrefixes(), 0u);
  const std::string longName(60, 'n');
  testing::internal::CaptureStderr();
  EXPECT_EQ(Load(Description(IntegerNamed(longName.c_str())), prefix.c_str()),
            gik::kNameTooLong);
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(runtime_->Nodes().empty());
  // Without EnablePrefixes a prefix cannot be applied at all.
  Make(false);
  testing::internal::CaptureStderr();
  EXPECT_EQ(Load(Description(IntegerNamed("A")), "P_"), gik::kNameTooLong);
  testing::internal::GetCapturedStderr();
}

// The hook runs after parsing and before nodes are built. A status other than 0 stops the load and
// is returned unchanged, as 77 is below.
TEST_F(Runtime, DocumentHookSeesTheDescriptionAndCanStopTheLoad) {
  struct Seen {
    std::string root;
    gik::Status answer = 0;
  } seen;
  // The hook is a lambda without captures, so its state travels through the context pointer. That
  // object has to outlive the loads that use it.
  runtime_->SetDocumentHook(
      [](gik::cRuntime*, pugi::xml_node description, void* context) -> gik::Status {
        auto* s = static_cast<Seen*>(context);
        s->root = description.name();
        // The hook may change the document before nodes are built.
        description.append_child("Integer").append_attribute("Name") = "Hooked";
        return s->answer;
      },
      &seen);
  // The description holds no nodes of its own, so Hooked can have come from nowhere but the hook.
  ASSERT_EQ(Load(Description("")), 0u);
  EXPECT_EQ(seen.root, "RegisterDescription");
  EXPECT_NE(runtime_->FindNode("Hooked"), nullptr);

  Make(false);
  seen.answer = 77;
  runtime_->SetDocumentHook(
      [](gik::cRuntime*, pugi::xml_node, void* context) -> gik::Status {
        return static_cast<Seen*>(context)->answer;
      },
      &seen);
  EXPECT_EQ(Load(Description(IntegerNamed("A"))), 77u);
  EXPECT_EQ(runtime_->FindNode("A"), nullptr);
  // Clearing the hook lets the same runtime load again, so a stopped load does not spoil it.
  runtime_->SetDocumentHook(nullptr, nullptr);
  EXPECT_EQ(Load(Description(IntegerNamed("A"))), 0u);
}

// The six numbers are the schema version followed by the document version, each as major, minor,
// sub-minor. The schema's sub-minor is absent and reads 0, and negative numbers are kept.
TEST_F(Runtime, DocumentVersion) {
  ASSERT_EQ(Load("<RegisterDescription SchemaMajorVersion=\"1\" SchemaMinorVersion=\"1\" "
                 "MajorVersion=\"3\" MinorVersion=\"-2\" SubMinorVersion=\"9\">"
                 "<Category Name=\"Root\"/></RegisterDescription>"),
            0u);
  const int32_t* v = runtime_->DocumentVersion();
  EXPECT_EQ(v[0], 1);
  EXPECT_EQ(v[1], 1);
  EXPECT_EQ(v[2], 0);
  EXPECT_EQ(v[3], 3);
  EXPECT_EQ(v[4], -2);
  EXPECT_EQ(v[5], 9);
  ASSERT_EQ(Load("<RegisterDescription MajorVersion=\"3\"><Category Name=\"Root\"/>"
                 "</RegisterDescription>"),
            0u);
  // This description gives MajorVersion alone, and the slot reads 0. The 3 from the earlier load
  // must not linger either.
  EXPECT_EQ(runtime_->DocumentVersion()[3], 0);
}

// RemovePort tells whether there was a port to remove, so the second call returns false. A null
// port is refused with an error and is not a way to clear an entry.
TEST_F(Runtime, PortTable) {
  llk::Ref<gik::cByteArrayPort> port = gik::cByteArrayPort::Create(16);
  ASSERT_TRUE(port);
  EXPECT_FALSE(runtime_->HasPort("Device"));
  EXPECT_EQ(runtime_->SetPort("Device", port), 0u);
  EXPECT_TRUE(runtime_->HasPort("Device"));
  EXPECT_EQ(runtime_->GetPort("Device"), port.get());
  EXPECT_EQ(runtime_->GetPort("Other"), nullptr);
  EXPECT_TRUE(runtime_->RemovePort("Device"));
  EXPECT_FALSE(runtime_->RemovePort("Device"));
  EXPECT_EQ(runtime_->SetPort("Device", nullptr), gik::kMissingOperand);
}

// Runtimes built on several threads at once share the process-wide name
// and formula caches; formulas new to the cache are parsed concurrently.
TEST(RuntimeThreads, ParallelLoadsShareTheEngineCaches) {
  constexpr int kThreads = 4;
  constexpr int kLoads = 10;
  std::vector<std::thread> threads;
  std::vector<int> failures(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is copied because the loop goes on changing it. The failures are shared by
    // reference, which needs no lock since each thread writes its own slot.
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < kLoads; ++i) {
        // The pool is declared before the runtime, so it is destroyed after it in each pass.
        llk::ScopedPool pool;
        // Different in each pass of each thread, as i stays below 1000. Thread 2, pass 5 gives
        // 2005, so the formula "A + 2005" is new to the cache and yields 2008, while "A * 2" is
        // the same text for all threads.
        const int64_t k = t * 1000 + i;
        const std::string body =
            "<IntSwissKnife Name=\"Shared\"><Variable Name=\"A\">21</Variable>"
            "<Formula>A * 2</Formula></IntSwissKnife>"
            "<IntSwissKnife Name=\"Own\"><Variable Name=\"A\">3</Variable><Formula>A + " +
            std::to_string(k) + "</Formula></IntSwissKnife>";
        llk::Ref<gik::cRuntime> runtime = gik::cRuntime::Create(false);
        gik::cValue* shared = nullptr;
        gik::cValue* own = nullptr;
        // The order matters: each test guards the ones after it, so the values are not touched
        // unless both reads succeeded.
        if (!runtime ||
            runtime->LoadDocument(Description(body, "Shared,Own").c_str(), false, nullptr,
                                  false) != 0 ||
            runtime->Finalize() != 0 ||
            runtime->FindNode("Shared")->GetValue(runtime, &shared, nullptr) != 0 ||
            runtime->FindNode("Own")->GetValue(runtime, &own, nullptr) != 0 ||
            shared->AsInt64() != 42 || own->AsInt64() != 3 + k) {
          ++failures[t];
        }
      }
    });
  }
  // All threads must have ended before their counts are read.
  for (std::thread& thread : threads) thread.join();
  for (int f : failures) EXPECT_EQ(f, 0);
}

// A node that many others depend on lists each of them once, in the order
// they first came, however often and in whatever order they are added.
TEST_F(Runtime, ManyDependentsAreListedOnceInOrder) {
  std::string body = IntegerNamed("Source", "<Value>1</Value>");
  const int kCount = 40;
  for (int i = 0; i < kCount; ++i) {
    // Each node refers to Source twice, by value and by minimum, so Finalize alone already meets
    // each dependent two times.
    body += IntegerNamed(("D" + std::to_string(i)).c_str(),
                         "<pValue>Source</pValue><pMin>Source</pMin>");
  }
  Build(Description(body, "Source"));
  gik::pNode* source = Node("Source");
  // Adding them again in reverse must neither lengthen the list nor reorder it. The call is made
  // on the dependent and takes the node it depends on as its argument.
  for (int i = kCount - 1; i >= 0; --i) {
    EXPECT_EQ(Node(("D" + std::to_string(i)).c_str())->AddDependent(runtime_, source), 0u);
  }
  const gik::NodeList& dependents = source->Dependents();
  ASSERT_EQ(dependents.size(), size_t(kCount));
  for (int i = 0; i < kCount; ++i) {
    EXPECT_EQ(dependents[i], Node(("D" + std::to_string(i)).c_str())) << i;
  }
}

// Picker selects Source, which makes Source depend on Picker and not the reverse. A write to
// Source therefore touches Mirror and Gated, but neither Picker nor Source itself.
TEST_F(Runtime, WritesTouchDependentsOnce) {
  Build(Description(IntegerNamed("Source", "<Value>1</Value>") +
                        IntegerNamed("Mirror", "<pValue>Source</pValue>") +
                        IntegerNamed("Gated", "<pIsAvailable>Source</pIsAvailable>") +
                        IntegerNamed("Picker", "<pSelected>Source</pSelected>"),
                    "Source,Mirror,Gated,Picker"));
  runtime_->ClearTouched();
  ASSERT_EQ(WriteInt("Source", 2), 0u);
  const gik::NodeList& touched = runtime_->GetTouched();
  ASSERT_EQ(touched.size(), 2u);
  EXPECT_STREQ(touched[0]->Name(), "Mirror");
  EXPECT_STREQ(touched[1]->Name(), "Gated");

  // The selector lists what it selects; the selected node is its dependent.
  gik::NodeList selected;
  EXPECT_EQ(Node("Picker")->CollectSelected(runtime_, &selected), 0u);
  ASSERT_EQ(selected.size(), 1u);
  EXPECT_STREQ(selected[0]->Name(), "Source");

  gik::NodeList affected;
  EXPECT_EQ(Node("Source")->CollectAffected(runtime_, &affected), 0u);
  EXPECT_EQ(affected.size(), 2u);

  // Without clearing, a second write touches nothing new.
  ASSERT_EQ(WriteInt("Mirror", 3), 0u);
  EXPECT_EQ(runtime_->GetTouched().size(), 2u);

  // Invalidating a node touches the node itself.
  runtime_->ClearTouched();
  EXPECT_EQ(Node("Source")->Invalidate(runtime_), 0u);
  // Source itself, then Mirror and Gated.
  EXPECT_EQ(runtime_->GetTouched().size(), 3u);
}

// The runtime owns its nodes: a selector's links, even one selecting itself
// or a pair selecting each other, keep no node alive once the runtime is
// gone (a leak of every such node per camera open before).
TEST(RuntimeTeardown, SelectedLinksKeepNoNodeAlive) {
  llk::ScopedPool outer;
  const char* const names[] = {"Sel", "A", "B", "Picker", "Source"};
  std::vector<llk::Ref<gik::pNode>> kept;
  {
    // Leaving this block destroys the runtime first and the pool after it, so references the pool
    // still held are gone before the counts are read.
    llk::ScopedPool pool;
    llk::Ref<gik::cRuntime> runtime = gik::cRuntime::Create(false);
    ASSERT_TRUE(runtime);
    const std::string xml = Description(
        IntegerNamed("Sel", "<Value>1</Value><pSelected>Sel</pSelected>") +
            IntegerNamed("A", "<Value>1</Value><pSelected>B</pSelected>") +
            IntegerNamed("B", "<Value>2</Value><pSelected>A</pSelected>") +
            IntegerNamed("Picker", "<Value>0</Value><pSelected>Source</pSelected>") +
            IntegerNamed("Source", "<Value>3</Value>"),
        "Sel,A,B,Picker,Source");
    ASSERT_EQ(runtime->LoadDocument(xml.c_str(), false, nullptr, false), 0u);
    ASSERT_EQ(runtime->Finalize(), 0u);
    // The links still work while the runtime lives.
    gik::NodeList selected;
    ASSERT_EQ(runtime->FindNode("A")->CollectSelected(runtime, &selected), 0u);
    // Selection is followed through the links: A selects B, B selects A, and there it stops. The
    // starting node appears in its own result because the cycle leads back to it.
    ASSERT_EQ(selected.size(), 2u);
    EXPECT_STREQ(selected[0]->Name(), "B");
    EXPECT_STREQ(selected[1]->Name(), "A");
    for (const char* name : names) {
      gik::pNode* node = runtime->FindNode(name);
      ASSERT_NE(node, nullptr) << name;
      // One reference per node, taken in the order of the names, so that the nodes outlive the
      // runtime and can be counted.
      kept.emplace_back(node);
    }
  }
  // Only this test's references are left.
  for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(kept[i]->RetainCount(), 1u) << names[i];
}

}  // namespace
