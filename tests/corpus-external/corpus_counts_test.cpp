// The real descriptions of the external corpus over a zero image: how many
// features of each file read a value, and the indexed and formula nodes that
// descriptions in the field rely on read what their tables say.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "CorpusFiles.h"
#include "RegisterTestSupport.h"

namespace gik::testing {
namespace {

std::string Path(const std::string& file) { return std::string(KTR_DESCRIPTIONS_DIR) + "/" + file; }

// Loads a corpus file by its name.
void Open(const std::string& file, cOpenedDescription* out) { OpenDescription(Path(file), out); }

struct cCount {
  const char* file;
  size_t readable;
};
// Short case names for test listings (the default prints raw bytes).
void PrintTo(const cCount& c, std::ostream* os) { *os << c.file; }

class CorpusCounts : public ::testing::TestWithParam<cCount> {};

TEST_P(CorpusCounts, FeaturesReadOverZeroImage) {
  llk::ScopedPool pool;
  cOpenedDescription opened;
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

TEST(CorpusExtended, FormulaConstantsAndIndexedValuesRead) {
  EXPECT_EQ(ExtendedNodesRead(Path("Teledyne_ShadoBox.xml")), 4u);
  EXPECT_EQ(ExtendedNodesRead(Path("TL_Euresys_Coaxlink_TLDevice.xml")), 42u);
  EXPECT_EQ(ExtendedNodesRead(Path("TL_Euresys_Coaxlink_TLDataStream.xml")), 32u);
}

// The pixel size follows the pixel format through an indexed table; the
// register addresses of the selected channel come from address tables.
TEST(CorpusExtended, IndexedTablesFollowTheirSelectors) {
  llk::ScopedPool pool;
  cOpenedDescription opened;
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
  llk::ScopedPool pool;
  cOpenedDescription opened;
  ASSERT_NO_FATAL_FAILURE(Open("TL_Euresys_Coaxlink_TLDevice.xml", &opened));
  pNode* all = opened.runtime->FindNode("EventNotificationAll");
  ASSERT_NE(all, nullptr);
  opened.port->ResetCounters();
  ASSERT_EQ(all->SetValue(opened.runtime, cValue::FromBool(true), nullptr), kOk);
  EXPECT_EQ(opened.port->WriteCount(), 25u);
}

TEST(CorpusFiles, AllFourteenArePresent) {
  EXPECT_EQ(DescriptionFiles().size(), 14u);
  for (const cCount& count : kCounts) {
    EXPECT_EQ(DescriptionPath(count.file), Path(count.file));
  }
}

}  // namespace
}  // namespace gik::testing
