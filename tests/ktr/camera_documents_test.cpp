// The register descriptions the library carries for cameras, and the hooks
// that rewrite a GigE Vision camera's descriptions while they load: each
// check runs through a feature bridge and its runtime, with byte-array ports
// standing in for the camera, the producer's modules and the camera register
// space behind "CameraPort".
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "gik/cRuntime.h"
#include "gik/cValue.h"
#include "gik/pNode.h"
#include "gik/testing/cByteArrayPort.h"
#include "ktr/EmbeddedDocuments.h"
#include "ktr/devices/CameraDocuments.h"
#include "ktr/devices/cFeatures.h"
#include "llk/core/AutoreleasePool.h"
#include "llk/core/Ref.h"

namespace ktr_test {
namespace {

// Status codes as the bridge returns them. The first is expected when a feature cannot be written
// at the moment, the second when a value lies outside the feature's limits. The packet-size patch
// test needs both to tell a locked feature from a wrong value.
constexpr gik::Status kAccessDenied = 106;
constexpr gik::Status kRefused = 15;
// The camera register space: registers up to 0x38, then 32 slots of 16 bytes.
constexpr uint64_t kCameraSpace = 0x38 + 32 * 16;

// Wraps nodes in the smallest description the tests load. Only what `rootFeatures` links, directly
// or through a category, is meant to become a feature. Nodes that appear in `body` alone can still
// be found by name, which several tests use for helper nodes and registers.
std::string Describe(const std::string& rootFeatures, const std::string& body,
                     const char* port) {
  return "<RegisterDescription ModelName=\"Fixture\" VendorName=\"Test\" SchemaMajorVersion=\"1\" "
         "SchemaMinorVersion=\"1\" SchemaSubMinorVersion=\"0\">"
         "<Category Name=\"Root\">" + rootFeatures + "</Category>" + body +
         "<Port Name=\"" + port + "\"/></RegisterDescription>";
}

std::string Link(const std::string& name) { return "<pFeature>" + name + "</pFeature>"; }

// A writable 4-byte register.
std::string IntReg(const std::string& name, uint64_t address, const char* port) {
  // The address goes in as decimal text, so 0x200 is written as 512. Little-endian registers match
  // the host-order bytes that Poke32 and Peek32 exchange on a little-endian host.
  return "<IntReg Name=\"" + name + "\"><Address>" + std::to_string(address) +
         "</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>" + port +
         "</pPort><Sign>Unsigned</Sign><Endianess>LittleEndian</Endianess></IntReg>";
}

// The value is text rather than a number, so that a case can pass hexadecimal digits, surrounding
// blanks or something that is no number, such as "40 003".
std::string Entry(const std::string& name, const std::string& value) {
  return "<EnumEntry Name=\"" + name + "\"><Value>" + value + "</Value></EnumEntry>";
}

// A GigE Vision camera's own description, built from the parts a case needs.
struct cCamera {
  // With an element other than Category, Info only occupies the name: Xml() gives it a plain value
  // and does not link it from Root.
  const char* infoElement = "Category";  // the element named Info; null for none
  bool ownUserId = false;                // DeviceUserID of its own, at 0x100, writable
  bool eventControl = true;
  const char* selectorElement = "Enumeration";  // null for no EventSelector
  bool selectorInGroup = false;
  bool ownEventData = false;  // EventData of its own under EventControl, listing EventOwn
  // Event values count from 40000, so this single default entry belongs to slot 0.
  std::string entries = Entry("Start", "40000");
  std::string packetSize = "<Min>576</Min><Max>9000</Max>";  // GevSCPSPacketSize's limits
  std::string extra;

  // Collects the links for Root and the elements side by side, so that each optional part adds its
  // own link and its own nodes. The switches are independent: leaving out one part does not remove
  // nodes that another part would have linked.
  std::string Xml() const {
    std::string root, body;
    // Null has to be ruled out before the comparison, because strcmp may not be given a null
    // pointer.
    if (infoElement && std::strcmp(infoElement, "Category") == 0) {
      root += Link("Info");
      body += "<Category Name=\"Info\">" + Link("DeviceModelName") +
              (ownUserId ? Link("DeviceUserID") : "") + "</Category>"
              "<StringReg Name=\"DeviceModelName\"><Address>0x48</Address><Length>32</Length>"
              "<AccessMode>RO</AccessMode><pPort>Device</pPort></StringReg>";
    } else if (infoElement) {
      body += "<" + std::string(infoElement) + " Name=\"Info\"><Value>1</Value></" +
              infoElement + ">";
    }
    if (ownUserId) {
      body += "<StringReg Name=\"DeviceUserID\"><Address>0x100</Address><Length>16</Length>"
              "<AccessMode>RW</AccessMode><pPort>Device</pPort></StringReg>";
    }
    if (eventControl) {
      root += Link("EventControl");
      body += "<Category Name=\"EventControl\">" + (selectorElement ? Link("EventSelector") : "") +
              (ownEventData ? Link("EventData") : "") + "</Category>";
    }
    if (ownEventData) {
      body += "<Category Name=\"EventData\">" + Link("EventOwn") + "</Category>"
              "<Integer Name=\"EventOwn\"><Value>7</Value></Integer>";
    }
    // Written even without EventControl. That case then has a complete EventSelector with its
    // entry, and what is missing is only the category under which events would be listed.
    if (selectorElement) {
      std::string selector = "<" + std::string(selectorElement) + " Name=\"EventSelector\">";
      // The entries go only into an enumeration. Any other element keeps just its pValue, which
      // makes it a valid node of the wrong kind.
      if (std::strcmp(selectorElement, "Enumeration") == 0) selector += entries;
      selector += "<pValue>RegEventSelector</pValue></" + std::string(selectorElement) + ">";
      // Inside a group the selector is no longer a direct child of the description, so a lookup
      // among the top-level elements alone would miss it.
      if (selectorInGroup) selector = "<Group Comment=\"Events\">" + selector + "</Group>";
      body += selector + IntReg("RegEventSelector", 0x200, "Device");
    }
    // The limits stand as raw XML, so a case can replace the constants with malformed numbers or a
    // reference. The register at 0x204 follows the selector's four bytes at 0x200.
    body += "<Integer Name=\"GevSCPSPacketSize\"><pValue>RegPacketSize</pValue>" + packetSize +
            "</Integer>" + IntReg("RegPacketSize", 0x204, "Device");
    root += Link("GevSCPSPacketSize");
    return Describe(root, body + extra, "Device");
  }
};

// The producer's stream description: the packet-size limits read from
// StreamPort (100 and 200 there) unless `maxIsRegister`, and its packet size.
std::string Stream(bool maxIsRegister = false, bool withMax = true) {
  // Register layout on StreamPort: the minimum at 0x0, the maximum at 0x4 and the packet size at
  // 0x8. The packet size has a register but no feature here, since the patch document supplies the
  // feature on top of it.
  std::string body =
      "<Integer Name=\"GVSPPacketSizeMin\"><pValue>RegMin</pValue></Integer>" +
      IntReg("RegMin", 0x0, "StreamPort") + IntReg("RegGVSPPacketSize", 0x8, "StreamPort");
  std::string root = Link("GVSPPacketSizeMin");
  if (withMax) {
    root += Link("GVSPPacketSizeMax");
    // As a register itself, the maximum has an address and no pValue, so it offers no reference
    // that a constant could replace.
    body += maxIsRegister ? IntReg("GVSPPacketSizeMax", 0x4, "StreamPort")
                          : "<Integer Name=\"GVSPPacketSizeMax\"><pValue>RegMax</pValue></Integer>" +
                                IntReg("RegMax", 0x4, "StreamPort");
  }
  return Describe(root, body, "StreamPort");
}

// Runs the camera hook, keeping its result and the document it left.
struct cCapture {
  // Must be set before the document is loaded, because Run calls it without a check.
  gik::cRuntime::DocumentHook hook = nullptr;
  ktr::cCameraHookContext context;
  ktr::cCameraEventNames names[ktr::kCameraEventSlots];
  // 99 stands for a hook that has not run, since success is 0.
  gik::Status status = 99;
  std::string rewritten;
  int runs = 0;

  cCapture() {
    // Stale entries that the device hook must clear.
    for (auto& n : names) n = {"stale", "stale", "stale"};
    // The context points into this same object. A copied context therefore still refers to the
    // names of the capture it came from, and that capture has to outlive the copy.
    context.eventNames = names;
  }

  // Static because the runtime takes a plain function and an untyped pointer; `self` is the
  // capture that Load handed over with it.
  static gik::Status Run(gik::cRuntime* runtime, pugi::xml_node description, void* self) {
    auto* capture = static_cast<cCapture*>(self);
    ++capture->runs;
    capture->status = capture->hook(runtime, description, &capture->context);
    std::ostringstream out;
    // The description has to be written out here, after the hook changed it and while the runtime
    // still holds the document. Keeping text rather than the node lets the tests look at it after
    // loading.
    description.print(out, "", pugi::format_raw);
    capture->rewritten = out.str();
    // Passing the hook's own status on lets the runtime react just as it would with the hook
    // installed directly.
    return capture->status;
  }

  // The rewritten document, parsed again.
  pugi::xml_node Parsed() {
    // Each call parses the text again and replaces the earlier document, so nodes from a previous
    // call become invalid. Count goes through here as well and must not be called while such a
    // node is in use.
    parsed_.load_string(rewritten.c_str());
    return parsed_.child("RegisterDescription");
  }
  // Elements of that kind and Name anywhere in the rewritten document.
  int Count(const char* element, const char* name) {
    // The XPath starts with "//", so elements inside groups are counted too. For DeviceUserID it
    // reads //StringReg[@Name='DeviceUserID'], and a result of 2 would reveal a duplicate.
    return int(Parsed().select_nodes(
                   ("//" + std::string(element) + "[@Name='" + name + "']").c_str()).size());
  }

 private:
  pugi::xml_document parsed_;
};

// Each test gets a bridge that is still loading. It loads one or more descriptions, calls
// Finalize, and then reads and writes features while checking the bytes behind them in the ports.
class CameraDocuments : public ::testing::Test {
 protected:
  // Tests that walk a table call Reset again for each case, so that nodes, ports and cached values
  // of one case cannot reach the next.
  void SetUp() override { Reset(); }

  // A fresh bridge, loading, and fresh ports (for each case of a table).
  void Reset() {
    // Replacing the bridge also replaces its runtime, so `runtime_` has to be fetched again
    // afterwards. A failed ASSERT leaves only this function, not the test that called it.
    features_ = ktr::cFeatures::Create();
    ASSERT_TRUE(features_);
    ASSERT_EQ(features_->BeginLoading(), 0u);
    runtime_ = features_->Runtime();
    // The sizes cover the highest address used: the camera space ends with the last event slot,
    // and the camera's own registers end at 0x208, inside the 0x400 bytes.
    cameraPort_ = gik::cByteArrayPort::Create(kCameraSpace);
    devicePort_ = gik::cByteArrayPort::Create(0x400);
    streamPort_ = gik::cByteArrayPort::Create(0x10);
    devicePortModule_ = gik::cByteArrayPort::Create(0x10);
    ASSERT_TRUE(cameraPort_ && devicePort_ && streamPort_ && devicePortModule_);
    // 100 and 200 differ from the camera's usual 576 and 9000, so a limit read later shows whose
    // value it is.
    Poke32(streamPort_, 0x0, 100);
    Poke32(streamPort_, 0x4, 200);
  }

  static void Poke32(gik::cByteArrayPort* port, uint64_t address, uint32_t value) {
    // Writes behind the runtime's back: a value that a node has already cached stays as it was
    // until a test invalidates the node.
    ASSERT_TRUE(port->Poke(address, &value, sizeof value));
  }
  static void Poke64(gik::cByteArrayPort* port, uint64_t address, uint64_t value) {
    ASSERT_TRUE(port->Poke(address, &value, sizeof value));
  }
  static uint32_t Peek32(gik::cByteArrayPort* port, uint64_t address) {
    uint32_t value = 0;
    EXPECT_TRUE(port->Peek(address, &value, sizeof value));
    return value;
  }

  // A description through the runtime, its port registered, with a hook.
  gik::Status Load(const std::string& xml, const char* portName, gik::cByteArrayPort* port,
                   cCapture* capture = nullptr, bool replace = true) {
    // A port name is registered once. Loading a second description under the same name keeps the
    // first port, whatever `port` then is.
    if (portName && !runtime_->HasPort(portName)) {
      const gik::Status status = runtime_->SetPort(portName, port);
      if (status != 0) return status;
    }
    // The hook is installed for this one document and removed again whether loading succeeded or
    // not, so later documents are not rewritten and no pointer to the caller's capture stays
    // behind.
    runtime_->SetDocumentHook(capture ? &cCapture::Run : nullptr, capture);
    const gik::Status status = runtime_->LoadDocument(xml.c_str(), false, nullptr, replace);
    runtime_->SetDocumentHook(nullptr, nullptr);
    return status;
  }
  // An embedded document the way the camera loads it.
  gik::Status LoadEmbedded(const char* name, bool cameraPort) {
    const char* text = ktr::EmbeddedDocument(name);
    // An unknown name gives a status other than 0, which the callers' checks for 0 turn into a
    // failure.
    if (!text) return 5;
    return features_->LoadFromText(cameraPort ? "CameraPort" : nullptr,
                                   cameraPort ? cameraPort_.get() : nullptr, text);
  }
  // The camera's description with the device hook, then the IP
  // configuration that every GigE Vision camera gets (it brings the port
  // element "CameraPort" the generated registers use), then Finalize.
  void LoadCamera(const cCamera& camera, cCapture* capture) {
    // The order matters. The generated event registers refer to "CameraPort", whose element
    // arrives only with the second document, so Finalize has to wait for both.
    capture->hook = &ktr::CameraDeviceHook;
    ASSERT_EQ(Load(camera.Xml(), "Device", devicePort_, capture), 0u);
    // Exactly one run: the hook must see the camera's description and must not be called for the
    // IP configuration.
    ASSERT_EQ(capture->runs, 1);
    ASSERT_EQ(LoadEmbedded(ktr::kIPConfigReadOnlyDocument, true), 0u);
    ASSERT_EQ(features_->Finalize(), 0u);
  }

  // A failed read is recorded and the test goes on with -1.
  int64_t Int(const char* name) {
    int64_t value = -1;
    EXPECT_EQ(features_->GetInt(name, &value), 0u) << name;
    return value;
  }
  std::string Text(const char* name) {
    // Zero-filled and longer than the 16-byte registers read through it, so the result ends
    // properly even when the text fills its register.
    char buffer[64] = {};
    uint32_t size = sizeof buffer;
    EXPECT_EQ(features_->GetString(name, buffer, &size), 0u) << name;
    return buffer;
  }
  std::string Symbol(const char* name) {
    const char* symbol = nullptr;
    EXPECT_EQ(features_->GetEnum(name, &symbol), 0u) << name;
    // A null symbol becomes an empty string, because building a string from null is undefined.
    return symbol ? symbol : "";
  }
  bool Writable(const char* name) {
    bool readable = false, writable = false;
    EXPECT_EQ(features_->QueryAccess(name, &readable, &writable), 0u) << name;
    // Readability is expected as well, so a result of false means read-only and not a feature
    // without any access.
    EXPECT_TRUE(readable) << name;
    return writable;
  }
  std::string CategoryOf(const char* name) {
    // The second argument limits the search to features: a node that exists without being one
    // gives "(no feature)".
    gik::pNode* node = runtime_->FindNode(name, true);
    return node && node->CategoryPath() ? node->CategoryPath() : "(no feature)";
  }
  std::vector<std::string> FeatureNames() {
    std::vector<std::string> names;
    // Names come in the order the runtime lists them. The embedded-document test compares them
    // with sorted lists and so depends on that order too.
    for (gik::pNode* node : runtime_->GetFeatures()) names.emplace_back(node->Name());
    return names;
  }

  // Declared first and therefore destroyed last, after every reference below has been released.
  llk::ScopedPool pool_;
  llk::Ref<ktr::cFeatures> features_;
  // Borrowed from `features_` and valid only as long as that bridge lives.
  gik::cRuntime* runtime_ = nullptr;
  llk::Ref<gik::cByteArrayPort> cameraPort_, devicePort_, streamPort_, devicePortModule_;
};

// ---- the embedded documents ----

struct cDocumentCase {
  const char* name;
  const char* modelName;
  const char* schemaMinor;
  bool standalone;  // loads on its own (TLPatch needs the producer's nodes)
  std::vector<std::string> features;  // sorted
  std::vector<std::string> writable;
};

// Works in two passes: the text is first parsed as plain XML to check its identifying attributes,
// then loaded through the bridge to check the features and access that come of it.
TEST_F(CameraDocuments, EachEmbeddedDocumentLoadsWithItsFeaturesAndAccess) {
  const std::vector<std::string> current = {"GevCurrentDefaultGateway", "GevCurrentIPAddress",
                                            "GevCurrentSubnetMask"};
  const std::vector<std::string> persistent = {
      "GevPersistentDefaultGateway", "GevPersistentIPAddress", "GevPersistentSubnetMask"};
  // Takes the first list by value, so the shared lists stay unchanged, and sorts after each merge.
  // The writable configuration thus expects 6 addresses plus 2 more features, 8 in all, of which 5
  // can be written.
  auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    std::sort(a.begin(), a.end());
    return a;
  };
  const cDocumentCase cases[] = {
      {ktr::kEventsDocument, "KeltraEvents", "0", true,
       {"EventErrorFrameID", "EventErrorTimestamp", "EventOverflowFrameID",
        "EventOverflowTimestamp", "EventsLost"},
       {}},
      {ktr::kIPConfigDocument, "KeltraGigEIPConfig", "1", true,
       join(join(current, persistent), {"GevIPConfigurationApply", "GevIPConfigurationMode"}),
       join(persistent, {"GevIPConfigurationApply", "GevIPConfigurationMode"})},
      {ktr::kIPConfigReadOnlyDocument, "KeltraGigEIPConfig", "1", true,
       join(join(current, persistent), {"GevIPConfigurationMode"}),
       {}},
      {ktr::kPacketSizePatchDocument, "TLPatch", "1", false, {}, {}},
      {ktr::kTLParamDocument, "TLParam", "1", true, {}, {}},
  };
  for (const cDocumentCase& c : cases) {
    SCOPED_TRACE(c.name);
    const char* text = ktr::EmbeddedDocument(c.name);
    ASSERT_NE(text, nullptr);
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(text));
    pugi::xml_node description = document.child("RegisterDescription");
    EXPECT_STREQ(description.attribute("ModelName").value(), c.modelName);
    EXPECT_STREQ(description.attribute("VendorName").value(), "Tolvane");
    EXPECT_STREQ(description.attribute("StandardNameSpace").value(), "GEV");
    EXPECT_STREQ(description.attribute("SchemaMajorVersion").value(), "1");
    EXPECT_STREQ(description.attribute("SchemaMinorVersion").value(), c.schemaMinor);
    EXPECT_STREQ(description.find_child_by_attribute("Category", "Name", "Root")
                     .attribute("NameSpace").value(),
                 "Custom");
    // The patch ends here with its attributes checked. Its behaviour is tested further down, with
    // the nodes it needs in place.
    if (!c.standalone) continue;

    Reset();
    ASSERT_EQ(LoadEmbedded(c.name, true), 0u);
    ASSERT_EQ(features_->Finalize(), 0u);
    EXPECT_EQ(FeatureNames(), c.features);
    for (const std::string& feature : c.features) {
      // Whatever is not listed as writable must be read-only, so a feature that gains write access
      // by mistake fails as well.
      const bool expected =
          std::find(c.writable.begin(), c.writable.end(), feature) != c.writable.end();
      EXPECT_EQ(Writable(feature.c_str()), expected) << feature;
    }
    gik::pNode* port = runtime_->FindNode("CameraPort");
    // This compares pointers, not text, which works because the table holds the constant itself.
    // The parameter document gets the camera port like the others but declares no port element, so
    // no such node appears.
    if (c.name == ktr::kTLParamDocument) {
      EXPECT_EQ(port, nullptr);
    } else {
      ASSERT_NE(port, nullptr);
      EXPECT_EQ(port->GetVisibility(), 4u);  // Invisible
    }
  }
}

// The lock has to be reachable by name for other nodes while staying out of the feature list,
// hence the two lookups with opposite results.
TEST_F(CameraDocuments, TLParamsLockedIsANodeButNoFeature) {
  ASSERT_EQ(LoadEmbedded(ktr::kTLParamDocument, false), 0u);
  ASSERT_EQ(features_->Finalize(), 0u);
  gik::pNode* locked = runtime_->FindNode("TLParamsLocked");
  ASSERT_NE(locked, nullptr);
  EXPECT_EQ(runtime_->FindNode("TLParamsLocked", true), nullptr);
  gik::cValue* value = nullptr;
  ASSERT_EQ(locked->GetValue(runtime_, &value, nullptr), 0u);
  EXPECT_EQ(value->AsInt64(), 0);
  // The bridge changes the node's value itself, with no port involved. The value is fetched again
  // afterwards, since the earlier pointer need not show the change.
  ASSERT_EQ(features_->SetTLParamsLocked(true), 0u);
  ASSERT_EQ(locked->GetValue(runtime_, &value, nullptr), 0u);
  EXPECT_EQ(value->AsInt64(), 1);
}

TEST_F(CameraDocuments, WritableIPConfigurationReachesTheCameraRegisters) {
  ASSERT_EQ(LoadEmbedded(ktr::kIPConfigDocument, true), 0u);
  ASSERT_EQ(features_->Finalize(), 0u);
  // Both values have the top bit set. They must come back as positive 64-bit numbers, 3232238085
  // for the first; a signed 32-bit reading would make them negative.
  Poke32(cameraPort_, 0x00, 0xC0A80A05);
  Poke32(cameraPort_, 0x04, 0xFFFFFF00);
  EXPECT_EQ(Int("GevCurrentIPAddress"), 0xC0A80A05);
  EXPECT_EQ(Int("GevCurrentSubnetMask"), 0xFFFFFF00);
  EXPECT_EQ(features_->SetInt("GevCurrentIPAddress", 1), kAccessDenied);

  int64_t low = -1, high = -1;
  ASSERT_EQ(features_->QueryIntRange("GevPersistentIPAddress", &low, &high), 0u);
  EXPECT_EQ(low, 0);
  EXPECT_EQ(high, 0xFFFFFFFF);
  const std::pair<const char*, uint64_t> persistent[] = {
      {"GevPersistentIPAddress", 0x0C}, {"GevPersistentSubnetMask", 0x10},
      {"GevPersistentDefaultGateway", 0x14}};
  // Each feature gets a different value, from 0x0A000001 to 0x0A000003, so two features that share
  // or swap registers would be noticed.
  uint32_t value = 0x0A000001;
  for (const auto& [name, address] : persistent) {
    ASSERT_EQ(features_->SetInt(name, value), 0u) << name;
    EXPECT_EQ(Peek32(cameraPort_, address), value) << name;
    ++value;
  }
  // Writing the symbol stores the entry's number, 5 for Persistent, and not its position in the
  // list.
  ASSERT_EQ(features_->SetEnum("GevIPConfigurationMode", "Persistent"), 0u);
  EXPECT_EQ(Peek32(cameraPort_, 0x18), 5u);
  EXPECT_EQ(runtime_->FindNode("GevIPConfigurationApply")->GetVisibility(), 1u);  // Beginner
  // The command takes effect by writing 1 to its own register; the addresses and the mode were
  // already written above.
  ASSERT_EQ(features_->RunCommand("GevIPConfigurationApply"), 0u);
  EXPECT_EQ(Peek32(cameraPort_, 0x1C), 1u);
}

TEST_F(CameraDocuments, ReadOnlyIPConfigurationRefusesWrites) {
  ASSERT_EQ(LoadEmbedded(ktr::kIPConfigReadOnlyDocument, true), 0u);
  ASSERT_EQ(features_->Finalize(), 0u);
  Poke32(cameraPort_, 0x0C, 0xC0A80001);
  EXPECT_EQ(Int("GevPersistentIPAddress"), 0xC0A80001);
  EXPECT_EQ(features_->SetInt("GevPersistentIPAddress", 0x0A000001), kAccessDenied);
  EXPECT_EQ(features_->SetEnum("GevIPConfigurationMode", "DHCP"), kAccessDenied);
  // A refusal alone is not enough: the bytes must show that nothing reached the port. The mode
  // register still has the 0 it started with.
  EXPECT_EQ(Peek32(cameraPort_, 0x0C), 0xC0A80001u);
  EXPECT_EQ(Peek32(cameraPort_, 0x18), 0u);
  // Both the command and the register behind it must be absent, so that no node is left through
  // which the configuration could be applied.
  EXPECT_EQ(runtime_->FindNode("GevIPConfigurationApply"), nullptr);
  EXPECT_EQ(runtime_->FindNode("RegGevIPConfigurationApply"), nullptr);
}

TEST_F(CameraDocuments, ConfigurationModeNamesTheCameraRegisterValue) {
  const std::pair<uint32_t, const char*> modes[] = {{4, "LLA"}, {5, "Persistent"}, {6, "DHCP"}};
  for (const char* document : {ktr::kIPConfigDocument, ktr::kIPConfigReadOnlyDocument}) {
    SCOPED_TRACE(document);
    Reset();
    ASSERT_EQ(LoadEmbedded(document, true), 0u);
    ASSERT_EQ(features_->Finalize(), 0u);
    for (const auto& [value, symbol] : modes) {
      Poke32(cameraPort_, 0x18, value);
      // The mode read in the previous round is cached. Without invalidating the register, the
      // second and third rounds would still report the first symbol.
      ASSERT_EQ(features_->InvalidateNode("RegGevIPConfigurationMode"), 0u);
      EXPECT_EQ(Symbol("GevIPConfigurationMode"), symbol) << value;
    }
  }
}

TEST_F(CameraDocuments, EventDataFollowsItsEventNode) {
  // The camera's own event nodes, which the camera actor invalidates.
  ASSERT_EQ(Load(Describe("", "<Integer Name=\"EventOverflow\"><Value>1</Value></Integer>"
                              "<Integer Name=\"EventError\"><Value>2</Value></Integer>",
                          "Device"),
                 "Device", devicePort_),
            0u);
  ASSERT_EQ(LoadEmbedded(ktr::kEventsDocument, true), 0u);
  ASSERT_EQ(features_->Finalize(), 0u);
  struct {
    const char* feature;
    uint64_t address;
    bool wide;
  } const data[] = {{"EventOverflowTimestamp", 0x20, true}, {"EventOverflowFrameID", 0x28, false},
                    {"EventErrorTimestamp", 0x2C, true}, {"EventErrorFrameID", 0x34, false}};
  // Each value fills its register; a wider read would take the next one's bytes.
  auto fill = [&](uint64_t base) {
    // Each register receives the base plus its own address. With the first base, the timestamp at
    // 0x20 holds 0x1122334455660020, while the 4-byte frame id at 0x28 keeps only the low half,
    // 0x55660028.
    for (const auto& d : data) {
      if (d.wide) {
        Poke64(cameraPort_, d.address, base + d.address);
      } else {
        Poke32(cameraPort_, d.address, uint32_t(base + d.address));
      }
    }
  };
  fill(0x1122334455660000);
  for (const auto& d : data) {
    // This read also fills the cache, which the second half of the test relies on.
    EXPECT_EQ(uint64_t(Int(d.feature)), d.wide ? 0x1122334455660000 + d.address
                                               : uint32_t(0x55660000 + d.address))
        << d.feature;
    EXPECT_EQ(CategoryOf(d.feature), "/EventControl/EventData");
    EXPECT_FALSE(Writable(d.feature));
  }
  // The low half of this base is zero, so each frame id is now simply its address. Invalidating
  // one event must refresh that event's two values and leave the other event's old ones in place.
  fill(0x0AAA000000000000);
  ASSERT_EQ(features_->InvalidateNode("EventOverflow"), 0u);
  EXPECT_EQ(uint64_t(Int("EventOverflowTimestamp")), 0x0AAA000000000020u);
  EXPECT_EQ(Int("EventOverflowFrameID"), 0x28);
  EXPECT_EQ(uint64_t(Int("EventErrorTimestamp")), 0x112233445566002Cu);  // still cached
  ASSERT_EQ(features_->InvalidateNode("EventError"), 0u);
  EXPECT_EQ(uint64_t(Int("EventErrorTimestamp")), 0x0AAA00000000002Cu);
  EXPECT_EQ(Int("EventErrorFrameID"), 0x34);
}

// ---- the device hook ----

struct cEventCase {
  const char* what;
  std::string entries;
  // The slot is the entry's value minus 40000.
  std::vector<std::pair<uint32_t, const char*>> generated;  // slot, entry name
  std::vector<const char*> skipped;                          // entry names without features
};

TEST_F(CameraDocuments, DeviceHookGivesEachEventInRangeItsSlot) {
  // The range is 40000 to 40031. 0x9C43 is 40003 and gives slot 3; " 0X9c44 " is 40004 and gives
  // slot 4, blanks and capital X included. In the last case only 40010 survives: the others lack a
  // constant value, a name, a name made of usable characters or a proper number.
  const cEventCase cases[] = {
      {"first and last slot", Entry("Start", "40000") + Entry("Last", "40031"),
       {{0, "Start"}, {31, "Last"}}, {}},
      {"just outside the range", Entry("Below", "39999") + Entry("Above", "40032"), {},
       {"Below", "Above"}},
      {"hexadecimal values", Entry("Hex", "0x9C43") + Entry("Upper", " 0X9c44 "),
       {{3, "Hex"}, {4, "Upper"}}, {}},
      {"the first entry of a value wins", Entry("First", "40005") + Entry("Second", "40005"),
       {{5, "First"}}, {"Second"}},
      {"entries without a value or a usable name",
       "<EnumEntry Name=\"NoValue\"/>"
       "<EnumEntry Name=\"Referenced\"><pValue>RegEventSelector</pValue></EnumEntry>"
       "<EnumEntry><Value>40001</Value></EnumEntry>" +
           Entry("Bad-Name", "40002") + Entry("Spaced", "40 003") + Entry("Kept_2", "40010"),
       {{10, "Kept_2"}}, {"NoValue", "Referenced", "Bad-Name", "Spaced"}},
  };
  for (const cEventCase& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    cCamera camera;
    camera.entries = c.entries;
    cCapture capture;
    LoadCamera(camera, &capture);
    EXPECT_EQ(capture.status, 0u);

    // Turns the expected pairs into one entry per slot, so that the loop also checks the slots
    // that must stay empty. Those started with stale names, which the hook has to reset to null.
    std::vector<const char*> bySlot(ktr::kCameraEventSlots, nullptr);
    for (const auto& [slot, name] : c.generated) bySlot[slot] = name;
    for (uint32_t slot = 0; slot < ktr::kCameraEventSlots; ++slot) {
      SCOPED_TRACE(slot);
      const ktr::cCameraEventNames& names = capture.names[slot];
      if (!bySlot[slot]) {
        EXPECT_EQ(names.eventNode, nullptr);
        EXPECT_EQ(names.timestampRegister, nullptr);
        EXPECT_EQ(names.frameIdRegister, nullptr);
        continue;
      }
      const std::string n = bySlot[slot];
      // Interned: the same pointers the engine hands out for the names.
      EXPECT_EQ(names.eventNode, gik::cRuntime::Intern("Event" + n));
      EXPECT_EQ(names.timestampRegister, gik::cRuntime::Intern("RegEvent" + n + "Timestamp"));
      EXPECT_EQ(names.frameIdRegister, gik::cRuntime::Intern("RegEvent" + n + "FrameID"));

      // The slot's values through the camera register space; the bytes
      // after the 4-byte frame id must not be read.
      const uint64_t base = 0x38 + 16 * slot;
      // A slot is 16 bytes: an 8-byte timestamp, a 4-byte frame id and 4 unused bytes. Slot 31
      // starts at 0x228 and ends exactly at the end of the space. An 8-byte read of its frame id
      // would give 0xEEEEEEEE0000A01F instead of 0xA01F.
      Poke64(cameraPort_, base, 0x0102030405060700 + slot);
      Poke64(cameraPort_, base + 8, 0xEEEEEEEE00000000 | (0xA000 + slot));
      const std::string timestamp = "Event" + n + "Timestamp";
      const std::string frameId = "Event" + n + "FrameID";
      EXPECT_EQ(uint64_t(Int(timestamp.c_str())), 0x0102030405060700u + slot);
      EXPECT_EQ(Int(frameId.c_str()), 0xA000 + slot);
      EXPECT_EQ(CategoryOf(timestamp.c_str()), "/EventControl/EventData");
      EXPECT_EQ(CategoryOf(frameId.c_str()), "/EventControl/EventData");
      EXPECT_FALSE(Writable(timestamp.c_str()));
      EXPECT_EQ(features_->SetInt(frameId.c_str(), 1), kAccessDenied);
    }
    for (const char* n : c.skipped) {
      EXPECT_EQ(runtime_->FindNode("Event" + std::string(n) + "Timestamp"), nullptr) << n;
      EXPECT_EQ(runtime_->FindNode("Event" + std::string(n) + "FrameID"), nullptr) << n;
    }
    // Nothing else was generated: two features per kept entry.
    int listed = 0;
    // Counting by category also finds features under names the case does not list, for example one
    // made from the entry without a name.
    for (gik::pNode* node : runtime_->GetFeatures()) {
      if (CategoryOf(node->Name()) == "/EventControl/EventData") ++listed;
    }
    EXPECT_EQ(listed, int(2 * c.generated.size()));
  }
}

TEST_F(CameraDocuments, GeneratedEventFeaturesFollowTheEventEntry) {
  cCamera camera;
  // The availability condition stands on the entry itself, and the features generated for that
  // entry have to take it over. The nodes still exist, they only report that they are not
  // implemented.
  camera.entries =
      "<EnumEntry Name=\"Hidden\"><pIsImplemented>Never</pIsImplemented>"
      "<Value>40001</Value></EnumEntry>" +
      Entry("Start", "40000");
  // `Never` is 0, which switches the hidden entry off. EventStart is the camera's event node; the
  // generated registers are refreshed when it is invalidated.
  camera.extra = "<Integer Name=\"Never\"><Value>0</Value></Integer>"
                 "<Integer Name=\"EventStart\"><Value>40000</Value></Integer>";
  cCapture capture;
  LoadCamera(camera, &capture);
  ASSERT_EQ(capture.status, 0u);

  gik::pNode* hidden = runtime_->FindNode("EventHiddenTimestamp");
  ASSERT_NE(hidden, nullptr);
  EXPECT_FALSE(hidden->IsImplemented(runtime_));
  EXPECT_FALSE(runtime_->FindNode("EventHiddenFrameID")->IsImplemented(runtime_));
  EXPECT_TRUE(runtime_->FindNode("EventStartTimestamp")->IsImplemented(runtime_));

  // Cached until the event node is invalidated, as the camera actor does
  // when the event arrives.
  Poke64(cameraPort_, 0x38, 111);
  Poke32(cameraPort_, 0x40, 5);
  EXPECT_EQ(Int("EventStartTimestamp"), 111);
  EXPECT_EQ(Int("EventStartFrameID"), 5);
  Poke64(cameraPort_, 0x38, 222);
  Poke32(cameraPort_, 0x40, 6);
  EXPECT_EQ(Int("EventStartTimestamp"), 111);
  // Uses the name the hook reported for slot 0, so the test covers the link from that name to the
  // cached values as well.
  ASSERT_EQ(features_->InvalidateNode(capture.names[0].eventNode), 0u);
  EXPECT_EQ(Int("EventStartTimestamp"), 222);
  EXPECT_EQ(Int("EventStartFrameID"), 6);
}

struct cShapeCase {
  const char* what;
  // A plain function pointer is enough, as the lambdas in the table capture nothing.
  void (*shape)(cCamera& camera);
  // Where DeviceUserID comes from: nowhere, the hook, or the camera's own description.
  enum eUserId { kNone, kGenerated, kOwn } userId;
  bool events;  // the entry Start got its features
};

TEST_F(CameraDocuments, DeviceHookAdaptsToTheCameraDescription) {
  using C = cShapeCase;
  // The user id depends on Info being a category, and the events on both EventControl and an
  // EventSelector that is an enumeration. The two are independent: missing events do not keep the
  // user id from being added, nor the other way round.
  const cShapeCase cases[] = {
      {"plain camera", [](cCamera&) {}, C::kGenerated, true},
      {"own DeviceUserID", [](cCamera& c) { c.ownUserId = true; }, C::kOwn, true},
      {"no Info", [](cCamera& c) { c.infoElement = nullptr; }, C::kNone, true},
      {"Info that is no category", [](cCamera& c) { c.infoElement = "Integer"; }, C::kNone, true},
      {"own EventData", [](cCamera& c) { c.ownEventData = true; }, C::kGenerated, true},
      {"EventSelector inside a group", [](cCamera& c) { c.selectorInGroup = true; },
       C::kGenerated, true},
      {"no EventSelector", [](cCamera& c) { c.selectorElement = nullptr; }, C::kGenerated, false},
      {"EventSelector that is no enumeration", [](cCamera& c) { c.selectorElement = "Integer"; },
       C::kGenerated, false},
      {"no EventControl", [](cCamera& c) { c.eventControl = false; }, C::kGenerated, false},
  };
  for (const cShapeCase& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    cCamera camera;
    c.shape(camera);
    cCapture capture;
    LoadCamera(camera, &capture);
    EXPECT_EQ(capture.status, 0u);

    // Both places are filled in every case, so the text read back tells which register is in use:
    // byte 232 for the generated feature, 0x100 for the camera's own. The 9 bytes of "own name"
    // include the terminator.
    const char userId[16] = "front-left";
    ASSERT_TRUE(devicePort_->Poke(232, userId, sizeof userId));
    ASSERT_TRUE(devicePort_->Poke(0x100, "own name", 9));
    switch (c.userId) {
      case C::kNone:
        EXPECT_EQ(runtime_->FindNode("DeviceUserID"), nullptr);
        break;
      case C::kGenerated:
        EXPECT_EQ(Text("DeviceUserID"), "front-left");
        EXPECT_EQ(CategoryOf("DeviceUserID"), "/Info");
        EXPECT_FALSE(Writable("DeviceUserID"));
        EXPECT_EQ(capture.Count("StringReg", "DeviceUserID"), 1);
        break;
      case C::kOwn:
        // The camera's own feature wins: the hook must neither add a second one nor make this one
        // read-only.
        EXPECT_EQ(capture.Count("StringReg", "DeviceUserID"), 1);
        EXPECT_EQ(Text("DeviceUserID"), "own name");
        EXPECT_TRUE(Writable("DeviceUserID"));
        break;
    }

    // One EventData category, linked once from EventControl.
    const int eventData = capture.Count("Category", "EventData");
    // The category appears when events were generated or the camera had one already. With both
    // there is still just one, and with neither no empty category is added.
    EXPECT_EQ(eventData, c.events || camera.ownEventData ? 1 : 0);
    if (camera.eventControl) {
      int links = 0;
      for (pugi::xml_node link :
           capture.Parsed().find_child_by_attribute("Category", "Name", "EventControl")
               .children("pFeature")) {
        // Adds 1 for each link to EventData. A second link would list the category twice, and a
        // missing one would leave its features out of the tree.
        links += std::string(link.text().get()) == "EventData";
      }
      EXPECT_EQ(links, eventData);
    }
    if (camera.ownEventData) {
      // The camera's own event feature must stay in the category after the generated ones have
      // been added to it.
      EXPECT_EQ(CategoryOf("EventOwn"), "/EventControl/EventData");
    }
    EXPECT_EQ(runtime_->FindNode("EventStartTimestamp") != nullptr, c.events);
    EXPECT_EQ(runtime_->FindNode("RegEventStartFrameID") != nullptr, c.events);
    EXPECT_EQ(capture.names[0].eventNode != nullptr, c.events);
    for (uint32_t slot = 1; slot < ktr::kCameraEventSlots; ++slot) {
      EXPECT_EQ(capture.names[slot].eventNode, nullptr) << slot;
    }
  }
}

TEST_F(CameraDocuments, DeviceHookReadsThePacketSizeLimits) {
  // 0 stands for an unknown limit. Blanks around a number are accepted, but unlike event values a
  // hexadecimal limit is not. A negative number, one beyond 32 bits and a reference to another
  // node give 0 too, each without affecting the other limit.
  const struct {
    const char* limits;
    uint32_t min, max;
  } cases[] = {
      {"<Min>576</Min><Max>9000</Max>", 576, 9000},
      {"<Min> 1500 </Min><Max>16000</Max>", 1500, 16000},
      {"<Min>0x240</Min><Max>-5</Max>", 0, 0},
      {"<Min>576</Min><Max>99999999999</Max>", 576, 0},
      {"<pMin>RegPacketSize</pMin><Max>9000</Max>", 0, 9000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limits);
    Reset();
    cCamera camera;
    camera.packetSize = c.limits;
    cCapture capture;
    // Starting from 1 shows that the hook really writes 0 for a limit it cannot read, rather than
    // leaving the old value.
    capture.context.packetSizeMin = capture.context.packetSizeMax = 1;
    LoadCamera(camera, &capture);
    EXPECT_EQ(capture.context.packetSizeMin, c.min);
    EXPECT_EQ(capture.context.packetSizeMax, c.max);
  }
}

// ---- the stream hook and the packet-size patch ----

TEST_F(CameraDocuments, StreamHookMakesTheCameraLimitsConstants) {
  // The limits are replaced together or not at all. With a known minimum of 576 but no maximum,
  // the stream keeps its own 100 and 200, and the same holds if either node is missing or has no
  // pValue to replace.
  const struct {
    const char* what;
    uint32_t min, max;
    bool maxIsRegister, withMax;
    int64_t expectMin, expectMax;
  } cases[] = {
      {"both limits", 576, 9000, false, true, 576, 9000},
      {"a limit without pValue", 576, 9000, true, true, 100, 200},
      {"no maximum node", 576, 9000, false, false, 100, -1},
      {"no minimum known", 0, 9000, false, true, 100, 200},
      {"no maximum known", 576, 0, false, true, 100, 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    cCapture capture;
    capture.hook = &ktr::CameraStreamHook;
    capture.context.packetSizeMin = c.min;
    capture.context.packetSizeMax = c.max;
    ASSERT_EQ(Load(Stream(c.maxIsRegister, c.withMax), "StreamPort", streamPort_, &capture,
                   false),
              0u);
    EXPECT_EQ(capture.status, 0u);
    ASSERT_EQ(features_->Finalize(), 0u);
    EXPECT_EQ(Int("GVSPPacketSizeMin"), c.expectMin);
    // Without a maximum node there is nothing to read; the -1 in the table is only a placeholder.
    if (c.withMax) {
      EXPECT_EQ(Int("GVSPPacketSizeMax"), c.expectMax);
    }
    // The minimum's pValue gave way to a Value, or stayed.
    const bool changed = c.expectMin == 576;
    pugi::xml_node min = capture.Parsed().find_child_by_attribute("Name", "GVSPPacketSizeMin");
    // Exactly one of the two elements may remain: a constant left beside the reference would give
    // the node two sources for its value.
    EXPECT_EQ(!min.child("pValue").empty(), !changed);
    EXPECT_EQ(!min.child("Value").empty(), changed);
  }
}

TEST_F(CameraDocuments, PacketSizePatchAppliesOnlyWithEveryNodeItNeeds) {
  const char* const needed[] = {"DeviceReadOnlyOrStreaming", "GVSPPacketSizeMin",
                                "GVSPPacketSizeMax", "RegGVSPPacketSize"};
  // A missing runtime counts as a patch that does not apply.
  EXPECT_FALSE(ktr::PacketSizePatchApplies(nullptr));
  // -1 leaves nothing out and is the only round in which the patch applies. The others drop one
  // node each, so a check that forgot one of the four names would fail in its round.
  for (int missing = -1; missing < 4; ++missing) {
    SCOPED_TRACE(missing);
    Reset();
    std::string body;
    for (int i = 0; i < 4; ++i) {
      if (i != missing) body += "<Integer Name=\"" + std::string(needed[i]) + "\"><Value>1</Value></Integer>";
    }
    ASSERT_EQ(Load(Describe("", body, "Device"), "Device", devicePort_), 0u);
    EXPECT_EQ(ktr::PacketSizePatchApplies(runtime_), missing < 0);
  }
}

TEST_F(CameraDocuments, PatchedPacketSizeIsTheStreamsBoundedByTheCamera) {
  // The producer's device module, the camera (device hook), the stream
  // (stream hook), then the patch, in the camera's order.
  ASSERT_EQ(Load(Describe("", IntReg("DeviceReadOnlyOrStreaming", 0x0, "DevicePort"), "DevicePort"),
                 "DevicePort", devicePortModule_),
            0u);
  cCapture device;
  device.hook = &ktr::CameraDeviceHook;
  ASSERT_EQ(Load(cCamera().Xml(), "Device", devicePort_, &device), 0u);
  ASSERT_EQ(device.status, 0u);
  cCapture stream;
  stream.hook = &ktr::CameraStreamHook;
  // Carries the 576 and 9000 read from the camera over to the stream hook. The pointer to the
  // event names is copied too and still refers to `device`.
  stream.context = device.context;
  ASSERT_EQ(Load(Stream(), "StreamPort", streamPort_, &stream, false), 0u);
  ASSERT_EQ(stream.status, 0u);
  ASSERT_EQ(LoadEmbedded(ktr::kIPConfigReadOnlyDocument, true), 0u);
  // Asked before Finalize and after the device module, camera and stream are loaded, because the
  // nodes it looks for come from more than one of them.
  ASSERT_TRUE(ktr::PacketSizePatchApplies(runtime_));
  ASSERT_EQ(LoadEmbedded(ktr::kPacketSizePatchDocument, false), 0u);
  ASSERT_EQ(features_->Finalize(), 0u);

  // The camera listed this feature directly under Root; the new category shows that the patch's
  // definition has taken its place.
  EXPECT_EQ(CategoryOf("GevSCPSPacketSize"), "/GigE");
  EXPECT_EQ(runtime_->FindNode("GevSCPSPacketSize")->GetVisibility(), 2u);  // Expert
  EXPECT_TRUE(runtime_->FindNode("GevSCPSPacketSize")->IsStreamable());
  int64_t low = 0, high = 0;
  ASSERT_EQ(features_->QueryIntRange("GevSCPSPacketSize", &low, &high), 0u);
  // These are the camera's limits, reached through the stream nodes that the hook turned into
  // constants. Without the hook they would be 100 and 200.
  EXPECT_EQ(low, 576);
  EXPECT_EQ(high, 9000);
  ASSERT_EQ(features_->SetInt("GevSCPSPacketSize", 1500), 0u);
  EXPECT_EQ(Peek32(streamPort_, 0x8), 1500u);
  EXPECT_EQ(Peek32(devicePort_, 0x204), 0u);  // the camera's own register is left alone
  EXPECT_EQ(Int("GevSCPSPacketSize"), 1500);
  // One step beyond either limit is refused as a bad value while the feature is still writable.
  EXPECT_EQ(features_->SetInt("GevSCPSPacketSize", 9001), kRefused);
  EXPECT_EQ(features_->SetInt("GevSCPSPacketSize", 575), kRefused);

  Poke32(devicePortModule_, 0x0, 1);
  // The lock's old value of 0 is cached, so the poked 1 counts only after this call.
  ASSERT_EQ(features_->InvalidateNode("DeviceReadOnlyOrStreaming"), 0u);
  EXPECT_FALSE(Writable("GevSCPSPacketSize"));
  // 2000 lies within the limits, so the refusal comes from the lock and carries the access status,
  // not the range one. The register keeps the 1500 written before.
  EXPECT_EQ(features_->SetInt("GevSCPSPacketSize", 2000), kAccessDenied);
  EXPECT_EQ(Peek32(streamPort_, 0x8), 1500u);
}

}  // namespace
}  // namespace ktr_test
