// Real descriptions over a zero image: how many features of each file read a
// value, and the indexed and formula nodes that descriptions in the field
// rely on read what their tables say.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "CorpusDir.h"
#include "RegisterTestSupport.h"

namespace gik::testing {
namespace {

struct cOpenedCorpusFile {
  llk::Ref<cRuntime> runtime;
  llk::Ref<cByteArrayPort> port;
};

// Loads a corpus file with every `Port` bound to one zero-filled port that
// accepts any address.
void Open(const std::string& file, cOpenedCorpusFile* out) {
  const std::string path = std::string(KTR_CORPUS_DIR) + "/" + file;
  out->runtime = cRuntime::Create(false);
  out->port = cByteArrayPort::CreateOpen();
  ASSERT_TRUE(out->runtime && out->port);
  pugi::xml_document document;
  ASSERT_TRUE(document.load_file(path.c_str())) << path;
  for (pugi::xpath_node port : document.select_nodes("//Port")) {
    const char* name = port.node().attribute("Name").value();
    if (*name) {
      ASSERT_EQ(out->runtime->SetPort(name, out->port), kOk);
    }
  }
  ASSERT_EQ(out->runtime->LoadDocument(path.c_str(), true, nullptr, false), kOk);
  ASSERT_EQ(out->runtime->Finalize(), kOk);
}

size_t ReadableFeatures(cRuntime* runtime) {
  size_t readable = 0;
  for (pNode* feature : runtime->GetFeatures()) {
    llk::ScopedPool perRead;
    cValue* value = nullptr;
    if (feature->GetValue(runtime, &value, nullptr) == kOk && value) ++readable;
  }
  return readable;
}

struct cCount {
  const char* file;
  size_t readable;
};
// Short case names for test listings (the default prints raw bytes).
void PrintTo(const cCount& c, std::ostream* os) { *os << c.file; }

class CorpusCounts : public ::testing::TestWithParam<cCount> {
 protected:
  void SetUp() override { KTR_REQUIRE_CORPUS(); }
};

TEST_P(CorpusCounts, FeaturesReadOverZeroImage) {
  llk::ScopedPool pool;
  cOpenedCorpusFile opened;
  ASSERT_NO_FATAL_FAILURE(Open(GetParam().file, &opened));
  EXPECT_EQ(ReadableFeatures(opened.runtime), GetParam().readable) << GetParam().file;
}

const cCount kCounts[] = {
    {"Adimec_Q12A180CXP.xml", 127},
    {"Basler_acA2040-35gm.xml", 149},
    {"Basler_scA1400-30gm.xml", 96},
    {"FLIR_BFS_U3_161S7M.xml", 81},
    {"FLIR_ORX_10G_245S8M.xml", 101},
    {"Hikrobot_GigE.xml", 78},
    {"JAI_RM-6740GE.xml", 201},
    {"PGR_GS3_U3_51S5M.xml", 84},
    {"SVS_evo4050.xml", 74},
    {"TIS_dmk_33GX174.xml", 86},
    {"TL_Euresys_Coaxlink_TLDataStream.xml", 47},
    {"TL_Euresys_Coaxlink_TLDevice.xml", 23},
    {"Teledyne_ShadoBox.xml", 120},
    {"Tucsen_CXP_Dhyana6060BSI.xml", 91},
};

INSTANTIATE_TEST_SUITE_P(Files, CorpusCounts, ::testing::ValuesIn(kCounts),
                         [](const ::testing::TestParamInfo<cCount>& info) {
                           std::string name = info.param.file;
                           name.resize(name.size() - 4);
                           for (char& c : name) {
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

// Every node that computes from `Constant` or `Expression` children, and
// every Integer or Float indexed by a selector, evaluates: it reads a value,
// or is refused because an input is not available, but never lacks a
// binding. Returns how many read a value.
size_t ExtendedNodesRead(const std::string& file) {
  llk::ScopedPool pool;
  cOpenedCorpusFile opened;
  Open(file, &opened);
  pugi::xml_document document;
  if (!opened.runtime || !opened.runtime->IsFinalized() ||
      !document.load_file((std::string(KTR_CORPUS_DIR) + "/" + file).c_str())) {
    ADD_FAILURE() << file;
    return 0;
  }
  size_t read = 0;
  for (pugi::xpath_node found :
       document.select_nodes("//*[Constant or Expression or (pIndex and (self::Integer or "
                             "self::Float))]")) {
    const char* name = found.node().attribute("Name").value();
    pNode* node = opened.runtime->FindNode(name);
    if (!node) {
      ADD_FAILURE() << file << ": " << name;
      continue;
    }
    llk::ScopedPool perRead;
    cValue* value = nullptr;
    Status status = node->GetValue(opened.runtime, &value, nullptr);
    EXPECT_TRUE(status == kOk || status == kAccessDenied) << file << ": " << name << " " << status;
    if (status == kOk && value && value->HasNumber()) ++read;
  }
  return read;
}

TEST(CorpusExtended, FormulaConstantsAndIndexedValuesRead) {
  KTR_REQUIRE_CORPUS();
  EXPECT_EQ(ExtendedNodesRead("Teledyne_ShadoBox.xml"), 4u);
  EXPECT_EQ(ExtendedNodesRead("TL_Euresys_Coaxlink_TLDevice.xml"), 42u);
  EXPECT_EQ(ExtendedNodesRead("TL_Euresys_Coaxlink_TLDataStream.xml"), 32u);
}

int64_t ReadInt(cRuntime* runtime, const char* name) {
  pNode* node = runtime->FindNode(name);
  EXPECT_NE(node, nullptr) << name;
  cValue* value = nullptr;
  if (!node || node->GetValue(runtime, &value, nullptr) != kOk || !value) return -1;
  return value->AsInt64();
}

// The pixel size follows the pixel format through an indexed table; the
// register addresses of the selected channel come from address tables.
TEST(CorpusExtended, IndexedTablesFollowTheirSelectors) {
  KTR_REQUIRE_CORPUS();
  llk::ScopedPool pool;
  cOpenedCorpusFile opened;
  ASSERT_NO_FATAL_FAILURE(Open("Teledyne_ShadoBox.xml", &opened));
  cRuntime* runtime = opened.runtime;
  EXPECT_EQ(ReadInt(runtime, "GevLinkSpeedRegister_addr"), 0x0670);
  EXPECT_EQ(ReadInt(runtime, "GevCurrentIPConfigurationRegister_addr"), 0x0014);
  // A zero pixel format is in no table entry: the default.
  EXPECT_EQ(ReadInt(runtime, "pPixelSizeValue"), 4);
  EXPECT_EQ(ReadInt(runtime, "pPixelSize"), 4);

  pNode* format = runtime->FindNode("pPixelFormatReg");
  ASSERT_NE(format, nullptr);
  ASSERT_EQ(format->SetValue(runtime, cValue::FromInt64(0x01100005), nullptr), kOk);
  EXPECT_EQ(ReadInt(runtime, "pPixelSizeValue"), 3);
  EXPECT_EQ(ReadInt(runtime, "pPixelSize"), 3);
}

// One write-only switch fans out to every event's enable register.
TEST(CorpusExtended, ValueCopiesReachEveryRegister) {
  KTR_REQUIRE_CORPUS();
  llk::ScopedPool pool;
  cOpenedCorpusFile opened;
  ASSERT_NO_FATAL_FAILURE(Open("TL_Euresys_Coaxlink_TLDevice.xml", &opened));
  pNode* all = opened.runtime->FindNode("EventNotificationAll");
  ASSERT_NE(all, nullptr);
  opened.port->ResetCounters();
  ASSERT_EQ(all->SetValue(opened.runtime, cValue::FromBool(true), nullptr), kOk);
  EXPECT_EQ(opened.port->WriteCount(), 25u);
}

}  // namespace
}  // namespace gik::testing
