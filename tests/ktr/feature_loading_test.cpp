// The bridge's life: its states with the status of every call out of turn,
// and loading descriptions from ports that misbehave.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ZipBuilder.h"
#include "ktr/ProductStatus.h"
#include "ktr/devices/cFeatures.h"
#include "ktr/devices/pPort.h"
#include "llk/core/AutoreleasePool.h"

namespace ktr_test {
namespace {

// Status for a loading step called in the wrong state. BeginLoading, LoadFromPort and Finalize
// answer with it, while feature access before kReady answers kNotReady, so the two constants tell
// a wrong order of loading from a bridge that is not finished.
constexpr llk::Status kOutOfTurn = llk::kRejected;
constexpr llk::Status kNotReady = llk::kClosed;
// Expected when the bytes arrive but hold no usable XML: an announced size of 0, an empty read, or
// a truncated text. A port's own failure comes back unchanged instead, and a bad ZIP gives 1.
constexpr llk::Status kMalformed = 101;

// The feature name fills both pFeature and the register's Name, so the reference resolves for
// whatever name is passed. The register sits at address 0 with four bytes each time, so two
// documents with different features on one port share the same storage.
std::string Document(const std::string& feature, const std::string& port = "Device") {
  return "<RegisterDescription SchemaMajorVersion=\"1\" SchemaMinorVersion=\"1\">"
         "<Category Name=\"Root\"><pFeature>" + feature + "</pFeature></Category>"
         "<IntReg Name=\"" + feature + "\"><Address>0</Address><Length>4</Length>"
         "<AccessMode>RW</AccessMode><pPort>" + port + "</pPort><Sign>Unsigned</Sign>"
         "<Endianess>LittleEndian</Endianess></IntReg><Port Name=\"" + port + "\"/>"
         "</RegisterDescription>";
}

// A port serving a description from memory and a four-byte register, with
// the ways a port can get its description wrong.
class cFakePort final : public ktr::pPort {
 public:
  // Sets the announced size apart from the bytes, so a test can make them disagree. A test that
  // swaps the bytes for a consistent document must set announced again as well.
  static cFakePort* Create(const std::string& text) {
    auto* port = llk::CreateAutoreleased<cFakePort>();
    port->bytes.assign(text.begin(), text.end());
    port->announced = text.size();
    return port;
  }
  llk::Status Init() override { return llk::kOk; }
  // Ignores the address, so every read sees the one register. The buffer is zeroed first because
  // at most four bytes are copied: a read of 8 gives the value followed by four zero bytes.
  llk::Status Read(uint64_t, uint64_t length, void* buffer, uint64_t* done) override {
    std::memset(buffer, 0, length);
    std::memcpy(buffer, &value, std::min<uint64_t>(length, sizeof value));
    if (done) *done = length;
    return 0;
  }
  llk::Status Write(uint64_t, uint64_t length, const void* buffer, uint64_t*) override {
    std::memcpy(&value, buffer, std::min<uint64_t>(length, sizeof value));
    return 0;
  }
  // Works in two calls: a null buffer asks for the size, and a second call takes *size as the
  // capacity and returns the count read in it. Both calls are counted and both set isZipped, even
  // when they then fail.
  llk::Status ReadDescription(void* buffer, uint64_t* size, bool* isZipped) override {
    ++calls;
    *isZipped = zipped;
    if (!buffer) {
      if (sizeFailure) return sizeFailure;
      *size = announced;
      return 0;
    }
    if (readFailure) return readFailure;
    // Copies no more than the caller's buffer or the stored bytes allow. When announced is 500 too
    // high, the buffer is larger than the text and the returned count is the smaller, true length.
    const uint64_t n = std::min<uint64_t>(*size, bytes.size());
    std::memcpy(buffer, bytes.data(), n);
    *size = claimsMore ? *size + 1000 : n;
    return 0;
  }

  std::vector<uint8_t> bytes;
  uint64_t announced = 0;
  bool zipped = false;
  // Makes the read report 1000 bytes more than the buffer can hold, though only the bytes that fit
  // were copied. The load must still succeed, so the loader cannot take the reported count as it
  // is.
  bool claimsMore = false;
  llk::Status sizeFailure = 0, readFailure = 0;
  uint32_t value = 0;
  int calls = 0;
};

TEST(FeatureBridgeLife, AnswersEveryCallOutOfTurnWithItsStatus) {
  llk::ScopedPool pool;
  llk::Ref<ktr::cFeatures> features = ktr::cFeatures::Create();
  ASSERT_TRUE(features);
  EXPECT_STREQ(features->ClassName(), "cFeatures");
  EXPECT_EQ(features->KindCode(), 0x20000005u);
  llk::Ref<cFakePort> port = cFakePort::Create(Document("Value"));
  int64_t value = 0;
  uint32_t count = 0;

  // Empty.
  EXPECT_EQ(features->State(), ktr::cFeatures::kEmpty);
  EXPECT_EQ(features->LoadFromPort("Device", port, false, nullptr, nullptr), kOutOfTurn);
  // The state check comes before the port is touched: a refused load has not even asked for the
  // size.
  EXPECT_EQ(port->calls, 0);
  EXPECT_EQ(features->Finalize(), kOutOfTurn);
  EXPECT_EQ(features->GetInt("Value", &value), kNotReady);
  EXPECT_EQ(features->ListFeatures(nullptr, sizeof(KtrFeatureInfo), 0, &count), kNotReady);
  EXPECT_EQ(features->InvalidateNode("Value"), kNotReady);
  EXPECT_EQ(features->SetTLParamsLocked(true), kNotReady);

  // Loading.
  ASSERT_EQ(features->BeginLoading(), 0u);
  EXPECT_EQ(features->State(), ktr::cFeatures::kLoading);
  EXPECT_EQ(features->BeginLoading(), kOutOfTurn);
  ASSERT_EQ(features->LoadFromPort("Device", port, false, nullptr, nullptr), 0u);
  EXPECT_EQ(features->GetInt("Value", &value), kNotReady);
  EXPECT_EQ(features->SetInt("Value", 1), kNotReady);

  // Ready.
  ASSERT_EQ(features->Finalize(), 0u);
  EXPECT_EQ(features->State(), ktr::cFeatures::kReady);
  EXPECT_EQ(features->BeginLoading(), kOutOfTurn);
  EXPECT_EQ(features->LoadFromPort("Device", port, false, nullptr, nullptr), kOutOfTurn);
  EXPECT_EQ(features->Finalize(), kOutOfTurn);
  ASSERT_EQ(features->SetInt("Value", 42), 0u);
  ASSERT_EQ(features->GetInt("Value", &value), 0u);
  EXPECT_EQ(value, 42);
  EXPECT_EQ(port->value, 42u);
  // The state no longer stands in the way, so the answer changes from kNotReady to kNotFound: this
  // description has only its Root category, the Value register and the port.
  EXPECT_EQ(features->SetTLParamsLocked(true), llk::kNotFound);
}

TEST(FeatureBridgeLife, AFailedFinalizeStillEndsInReady) {
  llk::ScopedPool pool;
  llk::Ref<ktr::cFeatures> features = ktr::cFeatures::Create();
  llk::Ref<cFakePort> port = cFakePort::Create(Document("Value"));
  ASSERT_EQ(features->BeginLoading(), 0u);
  // The pValue names a node that is not defined. Loading accepts such a text, and the broken
  // reference comes to light only in Finalize, once the documents are complete.
  const std::string dangling =
      "<RegisterDescription SchemaMajorVersion=\"1\" SchemaMinorVersion=\"1\">"
      "<Category Name=\"Root\"><pFeature>Broken</pFeature></Category>"
      "<Integer Name=\"Broken\"><pValue>Missing</pValue></Integer></RegisterDescription>";
  ASSERT_EQ(features->LoadFromText("Device", port, dangling.c_str()), 0u);
  EXPECT_NE(features->Finalize(), 0u);
  EXPECT_EQ(features->State(), ktr::cFeatures::kReady);
}

struct cBadPortCase {
  const char* what;
  // A plain function pointer, so the lambdas in the table cannot capture. That is why the ZIP case
  // builds its document anew instead of using the local one.
  void (*prepare)(cFakePort& port);
  llk::Status status;
};

TEST(FeatureBridgeLoading, PortsThatGetTheirDescriptionWrong) {
  const std::string good = Document("Value");
  const cBadPortCase cases[] = {
      {"size query fails", [](cFakePort& p) { p.sizeFailure = 4; }, 4},
      {"read fails", [](cFakePort& p) { p.readFailure = ktr::FromSigned(-1010); },
       ktr::FromSigned(-1010)},
      {"announces nothing", [](cFakePort& p) { p.announced = 0; }, kMalformed},
      {"reads nothing", [](cFakePort& p) { p.bytes.clear(); }, kMalformed},
      {"announces more than it has", [](cFakePort& p) { p.announced += 500; }, 0},
      {"claims to have read more than it was given", [](cFakePort& p) { p.claimsMore = true; }, 0},
      {"is no ZIP", [](cFakePort& p) { p.zipped = true; }, 1},
      {"is a broken ZIP",
       [](cFakePort& p) {
         p.zipped = true;
         std::vector<uint8_t> zip = DeviceZip("<RegisterDescription/>");
         // Cuts into the record at the end of the archive, which a ZIP reader needs to find the
         // entries. The announced size is set to the shortened length, so the damage is the only
         // thing wrong.
         zip.resize(zip.size() - 4);
         p.bytes = zip;
         p.announced = zip.size();
       },
       1},
      {"is a ZIP",
       [](cFakePort& p) {
         p.zipped = true;
         p.bytes = DeviceZip(Document("Value"));
         p.announced = p.bytes.size();
       },
       0},
      {"is truncated XML",
       [](cFakePort& p) {
         // Bytes and announced size shrink together, so the port itself behaves correctly and only
         // the XML parser can object.
         p.bytes.resize(p.bytes.size() / 2);
         p.announced = p.bytes.size();
       },
       kMalformed},
  };
  for (const cBadPortCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own pool, bridge and port, since a bridge accepts BeginLoading only once
    // and a prepared port keeps its defect.
    llk::ScopedPool pool;
    llk::Ref<ktr::cFeatures> features = ktr::cFeatures::Create();
    llk::Ref<cFakePort> port = cFakePort::Create(good);
    c.prepare(*port);
    ASSERT_EQ(features->BeginLoading(), 0u);
    EXPECT_EQ(features->LoadFromPort("Device", port, false, nullptr, nullptr), c.status);
    // The port name is registered only by a load that succeeds; every failing case must leave the
    // runtime without it.
    EXPECT_EQ(features->Runtime()->HasPort("Device"), c.status == 0);
  }
}

TEST(FeatureBridgeLoading, AFailingDocumentLeavesThePortsOfEarlierOnes) {
  llk::ScopedPool pool;
  llk::Ref<ktr::cFeatures> features = ktr::cFeatures::Create();
  llk::Ref<cFakePort> first = cFakePort::Create(Document("Value"));
  llk::Ref<cFakePort> broken = cFakePort::Create("<RegisterDescription><Integer");
  ASSERT_EQ(features->BeginLoading(), 0u);
  ASSERT_EQ(features->LoadFromPort("Device", first, false, nullptr, nullptr), 0u);
  EXPECT_EQ(features->LoadFromPort("Device", broken, true, nullptr, nullptr), kMalformed);
  EXPECT_EQ(features->Runtime()->GetPort("Device"), first.get());
  EXPECT_EQ(features->LoadFromText("Device", broken, "<RegisterDescription><Integer"), kMalformed);
  EXPECT_EQ(features->Runtime()->GetPort("Device"), first.get());
  EXPECT_EQ(features->LoadFromText("Other", broken, "<RegisterDescription><Integer"), kMalformed);
  EXPECT_FALSE(features->Runtime()->HasPort("Other"));
  // An embedded document over a port already registered uses that port.
  ASSERT_EQ(features->LoadFromText("Device", broken, Document("Second").c_str()), 0u);
  EXPECT_EQ(features->Runtime()->GetPort("Device"), first.get());
  ASSERT_EQ(features->Finalize(), 0u);
  ASSERT_EQ(features->SetInt("Second", 7), 0u);
  // The write to Second arrives in the first port although the load was given the broken one,
  // which shows that the registered port really serves the new document.
  EXPECT_EQ(first->value, 7u);
}

TEST(FeatureBridgeLoading, TheDocumentHookSeesOnlyThePortsDocument) {
  llk::ScopedPool pool;
  llk::Ref<ktr::cFeatures> features = ktr::cFeatures::Create();
  llk::Ref<cFakePort> port = cFakePort::Create(Document("Value"));
  struct cSeen {
    int calls = 0;
    std::string root;
  } seen;
  // Keeps its results in the context pointer rather than in captures. The node it is given is the
  // RegisterDescription element, so its first child is the Category named Root.
  auto hook = [](gik::cRuntime*, pugi::xml_node description, void* context) -> gik::Status {
    auto* s = static_cast<cSeen*>(context);
    ++s->calls;
    s->root = description.first_child().attribute("Name").value();
    return 0;
  };
  ASSERT_EQ(features->BeginLoading(), 0u);
  ASSERT_EQ(features->LoadFromPort("Device", port, false, hook, &seen), 0u);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.root, "Root");
  ASSERT_EQ(features->LoadFromText("Device", port, Document("Other").c_str()), 0u);
  // Still one call: a document loaded from text does not run the hook given to the earlier
  // LoadFromPort.
  EXPECT_EQ(seen.calls, 1);
  // A hook's refusal stops the load with its status.
  auto refuse = [](gik::cRuntime*, pugi::xml_node, void*) -> gik::Status { return 77; };
  EXPECT_EQ(features->LoadFromPort("Device", port, false, refuse, nullptr), 77u);
}

}  // namespace
}  // namespace ktr_test
