// Finding producer files: the folders searched, their order, and which file
// wins a name. Only names and paths matter here, nothing is loaded.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ktr/actors/cGenTL.h"
#include "llk/containers/cObjectMap.h"
#include "llk/core/AutoreleasePool.h"

namespace ktr_test {
namespace {

namespace fs = std::filesystem;

// Both separators end a piece, and empty pieces are dropped: ";;/opt/a::" gives the single folder
// "/opt/a". Null and empty text give an empty list rather than an error. Blanks are part of a
// piece, so " /opt/a ; b" gives two names that still hold theirs.
TEST(SearchPath, SplitsAtSemicolonsAndColons) {
  struct {
    const char* value;
    std::vector<std::string> folders;
  } cases[] = {
      {nullptr, {}},
      {"", {}},
      {"/opt/a", {"/opt/a"}},
      {"/opt/a;/opt/b", {"/opt/a", "/opt/b"}},
      {"/opt/a:/opt/b;/opt/c", {"/opt/a", "/opt/b", "/opt/c"}},
      {";;/opt/a::", {"/opt/a"}},
      {" /opt/a ; b", {" /opt/a ", " b"}},  // kept as given
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ktr::SplitSearchPath(c.value), c.folders) << (c.value ? c.value : "(null)");
  }
}

// A scratch tree of folders with (empty) producer files, the current folder
// moved into one of them, and the producer map and search variable restored
// afterwards.
class ProducerSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps runs of the test binary at the same time apart. The remove_all below
    // clears what an earlier run with the same id may have left.
    root_ = fs::path(::testing::TempDir()) / ("ktr-search-" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
    // Taken before a test moves the current folder, so that TearDown can go back to it.
    previous_ = fs::current_path();
    // An unset variable and one set to "" both leave saved_ empty, and TearDown then unsets it in
    // either case.
    if (const char* value = std::getenv("GENICAM_GENTL64_PATH")) saved_ = value;
    // The map outlives a single test. An entry left in it would win its name against the files of
    // the next test.
    ktr::ProducerMap()->RemoveAll();
  }
  void TearDown() override {
    ktr::ProducerMap()->RemoveAll();
    // Leave the scratch tree before it is deleted: a process whose current folder is gone makes
    // fs::current_path() throw in the next SetUp.
    fs::current_path(previous_);
    if (saved_.empty()) {
      unsetenv("GENICAM_GENTL64_PATH");
    } else {
      setenv("GENICAM_GENTL64_PATH", saved_.c_str(), 1);
    }
    fs::remove_all(root_);
  }

  std::string Folder(const std::string& name, std::initializer_list<const char*> files) {
    const fs::path folder = root_ / name;
    fs::create_directories(folder);
    // The temporary stream creates the file and closes it at the end of the statement. Zero bytes
    // are enough because the search goes by name.
    for (const char* file : files) std::ofstream(folder / file) << "";
    return folder.string();
  }

  // Name → path, in map order.
  std::vector<std::pair<std::string, std::string>> Entries() {
    std::vector<std::pair<std::string, std::string>> entries;
    llk::cObjectMap* map = ktr::ProducerMap();
    for (uint32_t i = 0; i < map->Count(); ++i) {
      // The cast is unchecked: it relies on the producer map holding cGenTL entries.
      auto* entry = static_cast<ktr::cGenTL*>(map->ObjectAt(i, nullptr));
      entries.emplace_back(map->NameAt(i), entry->Path());
    }
    return entries;
  }

  fs::path root_, previous_;
  std::string saved_;
  // Built with the fixture, so it spans SetUp, the test body and TearDown.
  llk::ScopedPool pool_;
};

// A name already in the map is neither replaced nor counted. Folder a supplies A.cti and B.cti (2
// added), b only C.cti because A.cti is taken (1 added), and a once more nothing (0 added).
// "A.cti.bak" shows that ".cti" has to end the name.
TEST_F(ProducerSearch, TheFirstFolderThatSuppliesANameWins) {
  const std::string a = Folder("a", {"B.cti", "A.cti", "readme.txt", "A.cti.bak"});
  const std::string b = Folder("b", {"A.cti", "C.cti"});
  uint32_t added = 0;
  ASSERT_EQ(ktr::SearchProducers(a.c_str(), &added), 0u);
  EXPECT_EQ(added, 2u);
  ASSERT_EQ(ktr::SearchProducers(b.c_str(), &added), 0u);
  EXPECT_EQ(added, 1u);
  ASSERT_EQ(ktr::SearchProducers(a.c_str(), &added), 0u);  // a folder listed twice
  EXPECT_EQ(added, 0u);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"A.cti", a + "/A.cti"}, {"B.cti", a + "/B.cti"}, {"C.cti", b + "/C.cti"}};
  EXPECT_EQ(Entries(), expected);
  // A folder that does not exist is told apart from one without producers, which would answer 0.
  EXPECT_EQ(ktr::SearchProducers((root_ / "missing").c_str(), &added), llk::kNotFound);
}

TEST_F(ProducerSearch, APathTooLongForItsTextIsSkippedNotCut) {
  // A folder whose joined paths land just below and just above the limit.
  std::string name(200, 'x');
  const std::string folder = Folder(name, {"ok.cti"});
  const size_t room = ktr::cGenTL::kMaxPath - folder.size() - 1;  // what fits after the "/"
  // The lengths below are unsigned: room - 4 would wrap to a huge number if room were smaller than
  // the extension.
  ASSERT_GT(room, 8u);
  // (room - 4) + 4 characters plus the folder and the "/" make exactly kMaxPath, the longest path
  // still accepted. The "g" name is one character longer and so one over the limit.
  const std::string fits = std::string(room - 4, 'f') + ".cti";
  const std::string tooLong = std::string(room - 3, 'g') + ".cti";
  std::ofstream(fs::path(folder) / fits) << "";
  std::ofstream(fs::path(folder) / tooLong) << "";
  // The file that is too long does not fail the search: it is left out and the other two are still
  // added.
  ASSERT_EQ(ktr::SearchProducers(folder.c_str()), 0u);
  const auto entries = Entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].first, fits);
  EXPECT_EQ(entries[0].second.size(), ktr::cGenTL::kMaxPath);
  EXPECT_EQ(entries[1].first, "ok.cti");
}

// A.cti lies in "here" and in "one", B.cti in "one" and in "two". The expected paths show that the
// current folder beats the variable and that an earlier folder in the variable beats a later one.
TEST_F(ProducerSearch, TheCurrentFolderComesFirstThenTheVariableInOrder) {
  const std::string here = Folder("here", {"A.cti"});
  const std::string one = Folder("one", {"A.cti", "B.cti"});
  const std::string two = Folder("two", {"B.cti", "C.cti"});
  const std::string three = Folder("three", {"D.cti"});
  fs::current_path(here);
  // Mixes both separators in one value, so the three folders are found only if each of them
  // splits.
  const std::string value = one + ";" + two + ":" + three;
  setenv("GENICAM_GENTL64_PATH", value.c_str(), 1);
  ktr::SearchAllProducers();
  const std::vector<std::pair<std::string, std::string>> expected = {{"A.cti", ".//A.cti"},
                                                                     {"B.cti", one + "/B.cti"},
                                                                     {"C.cti", two + "/C.cti"},
                                                                     {"D.cti", three + "/D.cti"}};
  EXPECT_EQ(Entries(), expected);
}

TEST_F(ProducerSearch, WithoutTheVariableOnlyTheCurrentFolderIsSearched) {
  const std::string here = Folder("here", {"A.cti"});
  fs::current_path(here);
  // The environment of the test run may set the variable, so it is removed here; TearDown puts the
  // saved value back.
  unsetenv("GENICAM_GENTL64_PATH");
  ktr::SearchAllProducers();
  const std::vector<std::pair<std::string, std::string>> expected = {{"A.cti", ".//A.cti"}};
  EXPECT_EQ(Entries(), expected);
}

}  // namespace
}  // namespace ktr_test
