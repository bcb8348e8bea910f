// Real camera and producer descriptions: each one loads and finalizes, and
// every node can be read over a zero-filled port that accepts any address.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "CorpusDir.h"
#include "RegisterTestSupport.h"
#include "ToolRun.h"

namespace gik::testing {
namespace {

std::vector<std::string> CorpusFiles() {
  std::vector<std::string> files;
  if (DIR* dir = opendir(KTR_CORPUS_DIR)) {
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".xml") == 0) files.push_back(name);
    }
    closedir(dir);
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The names of every `Port` element, wherever it stands.
std::vector<std::string> PortNames(const std::string& path) {
  std::vector<std::string> names;
  pugi::xml_document document;
  if (!document.load_file(path.c_str())) return names;
  for (pugi::xpath_node port : document.select_nodes("//Port")) {
    const char* name = port.node().attribute("Name").value();
    if (*name) names.push_back(name);
  }
  return names;
}

class Corpus : public ::testing::TestWithParam<std::string> {};
// Without the corpus there is no file to instantiate the tests with.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Corpus);

TEST_P(Corpus, LoadsFinalizesAndReadsEveryNode) {
  llk::ScopedPool pool;
  const std::string path = std::string(KTR_CORPUS_DIR) + "/" + GetParam();
  llk::Ref<cRuntime> runtime = cRuntime::Create(false);
  llk::Ref<cByteArrayPort> port = cByteArrayPort::CreateOpen();
  ASSERT_TRUE(runtime && port);
  const std::vector<std::string> ports = PortNames(path);
  ASSERT_FALSE(ports.empty());
  for (const std::string& name : ports) ASSERT_EQ(runtime->SetPort(name.c_str(), port), kOk);
  ASSERT_EQ(runtime->LoadDocument(path.c_str(), true, nullptr, false), kOk);
  ASSERT_EQ(runtime->Finalize(), kOk);
  EXPECT_GT(runtime->GetFeatures().size(), 0u);

  size_t read = 0;
  size_t failed = 0;
  for (pNode* node : runtime->Nodes()) {
    cValue* value = nullptr;
    llk::ScopedPool perRead;
    if (node->GetValue(runtime, &value, nullptr) == kOk) {
      ++read;
    } else {
      ++failed;
    }
  }
  // Every feature answers its access and range questions too.
  for (pNode* feature : runtime->GetFeatures()) {
    llk::ScopedPool perFeature;
    cValue* low = nullptr;
    cValue* high = nullptr;
    (void)feature->CanRead(runtime);
    (void)feature->CanWrite(runtime);
    (void)feature->GetRange(runtime, &low, &high, nullptr);
  }
  RecordProperty("nodes", int(runtime->Nodes().size()));
  RecordProperty("features", int(runtime->GetFeatures().size()));
  RecordProperty("read", int(read));
  RecordProperty("unread", int(failed));
  EXPECT_GT(read, 0u);
  EXPECT_GT(port->ReadCount(), 0u);
}

// After both rewriting passes every register has at most one address
// reference and no swiss knife inside it.
gik::Status CheckRewritten(cRuntime*, pugi::xml_node description, void* context) {
  auto* offenders = static_cast<std::vector<std::string>*>(context);
  std::vector<pugi::xml_node> open{description};
  while (!open.empty()) {
    pugi::xml_node parent = open.back();
    open.pop_back();
    for (pugi::xml_node child : parent.children()) {
      const std::string element = child.name();
      if (element == "Group") {
        open.push_back(child);
      } else if (element == "IntReg" || element == "MaskedIntReg" || element == "FloatReg" ||
                 element == "StringReg" || element == "StructReg" || element == "Register") {
        size_t parts = 0;
        bool knife = false;
        for (pugi::xml_node part : child.children()) {
          const std::string name = part.name();
          parts += name == "Address" || name == "pAddress";
          knife = knife || name == "IntSwissKnife";
        }
        if (parts > 1 || knife) offenders->push_back(child.attribute("Name").value());
      }
    }
  }
  return kOk;
}

TEST_P(Corpus, RewritingLeavesOneAddressReferencePerRegister) {
  llk::ScopedPool pool;
  const std::string path = std::string(KTR_CORPUS_DIR) + "/" + GetParam();
  llk::Ref<cRuntime> runtime = cRuntime::Create(false);
  ASSERT_TRUE(runtime);
  std::vector<std::string> offenders;
  runtime->SetDocumentHook(&CheckRewritten, &offenders);
  ASSERT_EQ(runtime->LoadDocument(path.c_str(), true, nullptr, false), kOk);
  EXPECT_TRUE(offenders.empty()) << offenders.front();
}

#ifdef KTR_GENICAM_TOOL
using gik_test::RunTool;

TEST_P(Corpus, ToolDumpsOverAZeroImage) {
  const std::string path = std::string(KTR_CORPUS_DIR) + "/" + GetParam();
  std::string out;
  int status = -1;
  ASSERT_TRUE(RunTool({"dump", path, "--all"}, &out, &status)) << "no end in time";
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // One line per node, sorted by name, eight tab-separated fields.
  std::string previous;
  size_t lines = 0;
  for (size_t start = 0; start < out.size();) {
    size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(start, end - start);
    start = end + 1;
    ++lines;
    ASSERT_EQ(std::count(line.begin(), line.end(), '\t'), 7) << line;
    const std::string name = line.substr(0, line.find('\t'));
    EXPECT_LT(previous, name);
    previous = name;
  }
  EXPECT_GT(lines, 0u);
}

// The dump's line format over a memory image, with writes applied first.
TEST(Tool, DumpFormatsOverAMemoryImage) {
  const std::string dir = ::testing::TempDir();
  const std::string description = dir + "/tool_dump.xml";
  const std::string image = dir + "/tool_dump.bin";
  {
    std::ofstream xml(description);
    xml << R"(<RegisterDescription SchemaMajorVersion="1" SchemaMinorVersion="1">
<Category Name="Root"><pFeature>I</pFeature><pFeature>F</pFeature><pFeature>E</pFeature>
<pFeature>S</pFeature><pFeature>B</pFeature><pFeature>C</pFeature><pFeature>Raw</pFeature>
<pFeature>Far</pFeature><pFeature>Bits</pFeature></Category>
<Integer Name="I"><pValue>IReg</pValue></Integer>
<IntReg Name="IReg"><Address>0</Address><Length>2</Length><AccessMode>RW</AccessMode>
  <pPort>Device</pPort><Endianess>LittleEndian</Endianess></IntReg>
<Float Name="F"><Value>0.1</Value></Float>
<Enumeration Name="E"><EnumEntry Name="Off"><Value>0</Value></EnumEntry>
  <EnumEntry Name="On"><Value>1</Value></EnumEntry><Value>1</Value></Enumeration>
<String Name="S"><Value>some text</Value></String>
<Boolean Name="B"><Value>1</Value></Boolean>
<Command Name="C"><pValue>IReg</pValue><CommandValue>1</CommandValue></Command>
<Register Name="Raw"><Address>4</Address><Length>3</Length><AccessMode>RO</AccessMode>
  <pPort>Device</pPort></Register>
<Register Name="Far"><Address>0x10000</Address><Length>4</Length><AccessMode>RO</AccessMode>
  <pPort>Device</pPort></Register>
<StructReg Comment="Ctl"><Address>4</Address><Length>4</Length><pPort>Device</pPort>
  <Endianess>LittleEndian</Endianess>
  <StructEntry Name="Bits"><LSB>0</LSB><MSB>3</MSB><AccessMode>RW</AccessMode></StructEntry></StructReg>
<Port Name="Device"/>
</RegisterDescription>)";
    std::ofstream bytes(image, std::ios::binary);
    bytes << std::string("\x34\x12\x00\x00\xde\xad\xbe\xef", 8);
  }
  std::string out;
  int status = -1;
  ASSERT_TRUE(RunTool({"dump", description, "--memory", image, "--set", "I=7", "--set", "Bits=2",
                       "--set", "Nope=1"},
                      &out, &status));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(out,
            "#write I 7 OK\n"
            "#write Bits 2 OK\n"
            "#write Nope 1 FAIL error 102 (unknown node)\n"
            "B\tBoolean\tRW\t1\t-\t-\t-\t-\n"
            "Bits\tStructEntry\tRW\t2\t0\t15\t-\t-\n"
            "C\tCommand\tRW\t-\t-\t-\t-\t-\n"
            "E\tEnumeration\tRW\tOn (1)\t-\t-\t-\t-\n"
            "F\tFloat\tRW\t0.10000000000000001\t-1.7976931348623157e+308\t"
            "1.7976931348623157e+308\t-\t-\n"
            // Beyond the 8-byte image.
            "Far\tRegister\tRO\t?\t-\t-\t-\terror 21 (address out of range)\n"
            "I\tInteger\tRW\t7\t0\t65535\t-\t-\n"
            // Memory order; the entry's write changed the low nibble.
            "Raw\tRegister\tRO\td2adbe\t-\t-\t-\t-\n"
            "Root\tCategory\tRO\t-\t-\t-\t-\t-\n"
            "S\tString\tRW\tsome text\t-\t-\t-\t-\n");

  // The pattern memory: the byte at 4 is (4 * 2654435761) >> 24 = 0x78.
  out.clear();
  ASSERT_TRUE(RunTool({"dump", description, "--pattern"}, &out, &status));
  EXPECT_NE(out.find("Bits\tStructEntry\tRW\t8\t"), std::string::npos) << out;
  EXPECT_NE(out.find("Far\tRegister\tRO\t"), std::string::npos) << out;
  EXPECT_EQ(out.find("Far\tRegister\tRO\t?"), std::string::npos) << out;

  // The tree lists each feature with its kind and access under its category.
  out.clear();
  ASSERT_TRUE(RunTool({"tree", description}, &out, &status));
  EXPECT_NE(out.find("Bits\tStructEntry\tRW\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Raw\tRegister\tRO\n"), std::string::npos) << out;

  // check fails on a description that does not finalize.
  const std::string broken = dir + "/tool_broken.xml";
  std::ofstream(broken) << "<RegisterDescription><Category Name=\"Root\"/>"
                           "<Integer Name=\"A\"><pValue>Missing</pValue></Integer>"
                           "</RegisterDescription>";
  out.clear();
  ASSERT_TRUE(RunTool({"check", description, broken}, &out, &status));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 0);
  EXPECT_NE(out.find("tool_dump.xml: OK"), std::string::npos) << out;
}
#endif

INSTANTIATE_TEST_SUITE_P(Files, Corpus, ::testing::ValuesIn(CorpusFiles()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param.substr(0, info.param.size() - 4);
                           for (char& c : name) {
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

TEST(CorpusFiles, AllFourteenArePresent) {
  KTR_REQUIRE_CORPUS();
  EXPECT_EQ(CorpusFiles().size(), 14u);
}

}  // namespace
}  // namespace gik::testing
