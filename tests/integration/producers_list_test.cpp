// The extension exports KtrStatusText and KtrProducersList, and producer
// files named directly in GENICAM_GENTL64_PATH.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "LibraryTest.h"

namespace ktr_it {
namespace {

// Checks the text of each status, then the records the library keeps about the producer files it
// came across. The producer tests fill a temporary folder, name it in the search path and only
// then start the library, because the search happens at the start. Producers reads the whole list
// and keeps the records under the test's own folders, and Find picks one of them by file name. The
// records must be there after a successful start, a failed one and a shutdown alike.
TEST(StatusText, NamesAndExplainsEveryStatus) {
  struct {
    KtrStatus status;
    const char* name;
  } const statuses[] = {
      {KtrStatusOk, "KtrStatusOk"},
      {KtrStatusFault, "KtrStatusFault"},
      {KtrStatusNotStarted, "KtrStatusNotStarted"},
      {KtrStatusUnknownId, "KtrStatusUnknownId"},
      {KtrStatusInvalidHandle, "KtrStatusInvalidHandle"},
      {KtrStatusNotCamera, "KtrStatusNotCamera"},
      {KtrStatusAccessDenied, "KtrStatusAccessDenied"},
      {KtrStatusNullPointer, "KtrStatusNullPointer"},
      {KtrStatusSizeMismatch, "KtrStatusSizeMismatch"},
      {KtrStatusTruncated, "KtrStatusTruncated"},
      {KtrStatusTypeMismatch, "KtrStatusTypeMismatch"},
      {KtrStatusValueRejected, "KtrStatusValueRejected"},
      {KtrStatusTimedOut, "KtrStatusTimedOut"},
      {KtrStatusFailed, "KtrStatusFailed"},
      {KtrStatusNoResources, "KtrStatusNoResources"},
      {KtrStatusCallNotAllowed, "KtrStatusCallNotAllowed"},
      {KtrStatusNoProducer, "KtrStatusNoProducer"},
      {KtrStatusUnimplemented, "KtrStatusUnimplemented"},
      {KtrStatusIncomplete, "KtrStatusIncomplete"},
      {KtrStatusIoFailure, "KtrStatusIoFailure"},
  };
  // Collects the texts to prove them distinct: two statuses sharing one text would leave the set
  // smaller than the table.
  std::set<std::string> texts;
  for (const auto& s : statuses) {
    const char* text = KtrStatusText(s.status);
    // Must stop the test here, since building a std::string from a null pointer is undefined.
    ASSERT_NE(text, nullptr) << s.name;
    const std::string prefix = std::string(s.name) + " (" + std::to_string(s.status) + "): ";
    // Searching backwards from position 0 can match only at the start, so this is a "starts with"
    // test that does not scan the text.
    EXPECT_EQ(std::string(text).rfind(prefix, 0), 0u) << text;
    // At least four characters must follow the prefix, so a text of name and number alone fails.
    EXPECT_GT(std::strlen(text), prefix.size() + 3) << text;
    texts.insert(text);
  }
  EXPECT_EQ(texts.size(), std::size(statuses));
  for (const KtrStatus other : {-18, 1, -21, -1001, INT32_MIN}) {
    ASSERT_NE(KtrStatusText(other), nullptr);
    EXPECT_STREQ(KtrStatusText(other), "unknown status: not a status of this library") << other;
  }
}

// The records of files under the folders (a failed start of an earlier test
// leaves its entries to the next start, which tries them again).
std::vector<KtrProducerInfo> Producers(const std::vector<std::string>& folders) {
  // The first call passes no list and asks only for the count, which sizes the second call.
  uint32_t count = 0;
  EXPECT_EQ(KtrProducersList(nullptr, 0, &count, 0), KtrStatusOk);
  // The spare record gives the call real storage even when the count is 0. It also exposes a list
  // that grew between the calls: one more entry would fit and make found differ from count.
  std::vector<KtrProducerInfo> records(count + 1);
  uint32_t found = 0;
  EXPECT_EQ(KtrProducersList(records.data(), static_cast<uint32_t>(records.size()), &found,
                             sizeof(KtrProducerInfo)),
            KtrStatusOk);
  EXPECT_EQ(found, count);
  // Drops the spare record, whose null path would otherwise reach the std::string below.
  records.resize(found);
  std::vector<KtrProducerInfo> mine;
  for (const KtrProducerInfo& record : records) {
    for (const std::string& folder : folders) {
      // The added slash keeps a folder from matching a longer sibling: "/tmp/a" must not take
      // "/tmp/ab/x.cti".
      if (std::string(record.path).rfind(folder + "/", 0) == 0) {
        mine.push_back(record);
        // One match is enough. Without the break a record would be added twice when the folders
        // repeat or contain each other.
        break;
      }
    }
  }
  return mine;
}

// Returns a pointer into the given vector, valid only while that vector lives unchanged, or null
// when no name matches. Of several equal names it finds just the first, so the test with two equal
// names goes by index instead.
const KtrProducerInfo* Find(const std::vector<KtrProducerInfo>& records, const char* fileName) {
  for (const KtrProducerInfo& record : records)
    if (std::strcmp(record.fileName, fileName) == 0) return &record;
  return nullptr;
}

using ProducersList = cLibraryTest;

TEST_F(ProducersList, TellsWhatLoadedAndWhyTheOthersDidNot) {
  cProducerFolder folder({"KeltraSim.cti"});
  std::ofstream(folder.Path() + "/empty.cti");
  std::ofstream(folder.Path() + "/text.cti") << "not a library\n";
  cSearchPath path(folder.Path());
  ASSERT_EQ(KtrStartup(), KtrStatusOk);
  const std::vector<KtrProducerInfo> records = Producers({folder.Path()});
  // Files that cannot be loaded are listed too, so all three count.
  ASSERT_EQ(records.size(), 3u);
  const KtrProducerInfo* sim = Find(records, "KeltraSim.cti");
  ASSERT_NE(sim, nullptr);
  EXPECT_EQ(sim->loaded, KtrBoolTrue);
  EXPECT_EQ(sim->status, KtrStatusOk);
  EXPECT_STREQ(sim->reason, "");
  EXPECT_STREQ(sim->transportType, "GEV");
  EXPECT_EQ(sim->gentlVersionMajor, 1u);
  EXPECT_GE(sim->gentlVersionMinor, 3u);
  EXPECT_EQ(std::string(sim->path), folder.Path() + "/KeltraSim.cti");
  for (const char* name : {"empty.cti", "text.cti"}) {
    const KtrProducerInfo* broken = Find(records, name);
    ASSERT_NE(broken, nullptr) << name;
    EXPECT_EQ(broken->loaded, KtrBoolFalse);
    EXPECT_EQ(broken->status, KtrStatusFailed);
    // Only the beginning is compared; what follows the colon may vary.
    EXPECT_EQ(std::string(broken->reason).rfind("cannot be loaded: ", 0), 0u) << broken->reason;
    EXPECT_STREQ(broken->transportType, "");
  }
  // The list stays after the shutdown, until the next start searches.
  KtrShutdown();
  EXPECT_EQ(Producers({folder.Path()}).size(), 3u);
}

TEST_F(ProducersList, ExplainsAFailedStart) {
  cProducerFolder folder({});
  std::ofstream(folder.Path() + "/text.cti") << "not a library\n";
  const std::string config = folder.Path() + "/sim.xml";
  std::ofstream(config) << "<KeltraSim tlType=\"Fancy\"/>";
  folder.AddCopy("KeltraSim_CL.cti", "Fancy.cti");
  setenv("KELTRA_SIM_CONFIG", config.c_str(), 1);
  cSearchPath path(folder.Path());
  const KtrStatus started = KtrStartup();
  // Unset before the assertion, which may leave the test at once and would hand the "Fancy"
  // configuration to later tests in this process.
  unsetenv("KELTRA_SIM_CONFIG");
  ASSERT_EQ(started, KtrStatusNoProducer);
  const std::vector<KtrProducerInfo> records = Producers({folder.Path()});
  // The folder holds three files, but sim.xml is no producer and gets no record.
  ASSERT_EQ(records.size(), 2u);
  const KtrProducerInfo* fancy = Find(records, "Fancy.cti");
  ASSERT_NE(fancy, nullptr);
  EXPECT_EQ(fancy->loaded, KtrBoolFalse);
  // Unlike text.cti, this file is a real library that can be asked for its type. It is refused for
  // that type, so the status is not KtrStatusFailed and transportType is filled although loaded is
  // false.
  EXPECT_EQ(fancy->status, KtrStatusUnimplemented);
  EXPECT_STREQ(fancy->reason, "transport kind not known ('Fancy')");
  EXPECT_STREQ(fancy->transportType, "Fancy");
  ASSERT_NE(Find(records, "text.cti"), nullptr);
}

TEST_F(ProducersList, AFileNamedInTheSearchPathIsLoaded) {
  cProducerFolder first({"KeltraSim.cti"});
  cProducerFolder second({"KeltraSim.cti"});
  // A file entry, then a folder holding a file of the same name.
  const std::string file = first.Path() + "/KeltraSim.cti";
  {
    cSearchPath only(file);
    ASSERT_EQ(KtrStartup(), KtrStatusOk);
    EXPECT_EQ(InterfaceIds().front(), "GEV-0");
    // Shut down inside the block, so that the start below searches again with the new path.
    KtrShutdown();
  }
  cSearchPath path(file + ";" + second.Path());
  ASSERT_EQ(KtrStartup(), KtrStatusOk);
  EXPECT_EQ(InterfaceIds().front(), "GEV-0");
  const std::vector<KtrProducerInfo> records = Producers({first.Path(), second.Path()});
  // Producers keeps the library's order, so index 0 is the file entry and index 1 the copy in the
  // folder. The first one found wins, and the other stays listed with a reason naming the winner's
  // path.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(std::string(records[0].path), file);
  EXPECT_EQ(records[0].loaded, KtrBoolTrue);
  EXPECT_EQ(std::string(records[1].path), second.Path() + "/KeltraSim.cti");
  EXPECT_EQ(records[1].loaded, KtrBoolFalse);
  EXPECT_EQ(std::string(records[1].reason),
            "not loaded: the same file name was found first as " + file);
}

TEST_F(ProducersList, ChecksItsArguments) {
  cProducerFolder folder({"KeltraSim.cti"});
  std::ofstream(folder.Path() + "/text.cti") << "not a library\n";
  cSearchPath path(folder.Path());
  ASSERT_EQ(KtrStartup(), KtrStatusOk);
  KtrProducerInfo records[2] = {};
  uint32_t count = 0;
  ASSERT_EQ(KtrProducersList(nullptr, 0, &count, 0), KtrStatusOk);
  // Counts every record, including any left from earlier tests, hence "at least". Two are needed
  // for the truncated call below.
  ASSERT_GE(count, 2u);
  uint32_t found = 0;
  EXPECT_EQ(KtrProducersList(records, 2, nullptr, sizeof(KtrProducerInfo)), KtrStatusNullPointer);
  EXPECT_EQ(KtrProducersList(records, 2, &found, 47), KtrStatusSizeMismatch);
  // Room for one record with two or more to give: found is 1, the number written and not the
  // total.
  EXPECT_EQ(KtrProducersList(records, 1, &found, sizeof(KtrProducerInfo)), KtrStatusTruncated);
  EXPECT_EQ(found, 1u);
  EXPECT_NE(records[0].path, nullptr);
  // Still null from the initialization, so neither the refused calls nor the truncated one wrote
  // past the given length.
  EXPECT_EQ(records[1].path, nullptr);
}

}  // namespace
}  // namespace ktr_it
