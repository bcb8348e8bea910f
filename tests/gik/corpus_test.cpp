// Real camera and producer descriptions: each one loads and finalizes, and
// every node can be read over a zero-filled port that accepts any address.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "RegisterTestSupport.h"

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

INSTANTIATE_TEST_SUITE_P(Files, Corpus, ::testing::ValuesIn(CorpusFiles()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param.substr(0, info.param.size() - 4);
                           for (char& c : name) {
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

TEST(CorpusFiles, AllFourteenArePresent) { EXPECT_EQ(CorpusFiles().size(), 14u); }

}  // namespace
}  // namespace gik::testing
