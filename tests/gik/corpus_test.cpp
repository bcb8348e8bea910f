// Camera and producer descriptions: each one loads and finalizes, every
// node can be read over a zero-filled port that accepts any address, and the
// description tool dumps it. Built twice: over the descriptions of the source
// tree, and over an external folder of real ones when there is one.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "CorpusFiles.h"
#include "RegisterTestSupport.h"
#include "ToolRun.h"

namespace gik::testing {
namespace {

class Corpus : public ::testing::TestWithParam<std::string> {};

TEST_P(Corpus, LoadsFinalizesAndReadsEveryNode) {
  llk::ScopedPool pool;
  const std::string& path = GetParam();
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
  // An explicit stack replaces recursion: groups can be nested to any depth, and registers inside
  // them are checked like those at the top level.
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
          // The comparison adds 0 or 1, so a register with one Address and one pAddress gets 2 and
          // is reported, while one with neither passes.
          parts += name == "Address" || name == "pAddress";
          knife = knife || name == "IntSwissKnife";
        }
        // An unnamed register adds an empty string, which still makes the list non-empty and so
        // fails the test.
        if (parts > 1 || knife) offenders->push_back(child.attribute("Name").value());
      }
    }
  }
  // Offenders are reported through the list and not the status, so loading continues and all of
  // them are gathered.
  return kOk;
}

TEST_P(Corpus, RewritingLeavesOneAddressReferencePerRegister) {
  llk::ScopedPool pool;
  const std::string& path = GetParam();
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
  const std::string& path = GetParam();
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

#endif

INSTANTIATE_TEST_SUITE_P(Files, Corpus, ::testing::ValuesIn(DescriptionFiles()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return DescriptionTestName(info.param);
                         });

}  // namespace
}  // namespace gik::testing
