// Folder listing, log file and XML bundle.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "llk/core/AutoreleasePool.h"
#include "llk/core/Ref.h"
#include "llk/platform/Files.h"
#include "llk/system/cDirectory.h"
#include "llk/system/cLogFile.h"
#include "llk/system/cMutex.h"
#include "llk/system/cXMLBundle.h"
#include "llk/text/cString.h"
#include "tests/support/CommaLocale.h"

namespace {

namespace fs = std::filesystem;
using llk::Ref;

// A fresh folder under the temporary folder, removed with everything in it.
class FilesTest : public ::testing::Test {
 protected:
  // A fatal assertion in SetUp makes gtest skip the test body but still run TearDown. folder_ is
  // therefore assigned only once mkdtemp has succeeded; after a failure it stays an empty path,
  // for which remove_all finds nothing to delete.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "ktr-files-XXXXXX").string();
    // mkdtemp replaces the six X characters in place with a unique ending, so it needs the
    // string's own writable buffer; pattern holds the real name afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  // gtest calls this before the fixture's members are destroyed, so pool_ is still alive here. A
  // file that a pooled object still has open can be unlinked all the same on POSIX.
  void TearDown() override { fs::remove_all(folder_); }

  // Creates the file or replaces one of the same name, and returns its full path. The temporary
  // stream is destroyed at the end of its statement, so the content has been flushed and the file
  // closed before the path is handed out.
  std::string Write(const std::string& name, const std::string& content) {
    const std::string path = (folder_ / name).string();
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  // Reads the whole file byte for byte. A file that is missing or empty gives an empty string, so
  // a check that some text is absent holds for those too.
  static std::string Read(const std::string& path) {
    std::stringstream text;
    text << std::ifstream(path, std::ios::binary).rdbuf();
    return text.str();
  }
  // getline drops the newline, and a final newline adds no empty element: "a\nb\n" gives two
  // lines, as does "a\nb".
  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
  }
  // Writes through a fresh log and closes it again.
  template <class Writer>
  void WithLog(const std::string& path, bool append, Writer write) {
    {
      // The Ref lives in its own block so that its reference is dropped before the pool is
      // drained.
      Ref<llk::cLogFile> log = llk::cLogFile::Create(path.c_str(), append);
      // A failed ASSERT leaves only this helper: the writer and the drain are skipped, but the
      // calling test goes on and fails at its own checks of the file.
      ASSERT_TRUE(log);
      write(log.get());
    }
    // Drops what the pool still holds on the log. The tests read the file right after this call,
    // so the log must not linger with the file open.
    pool_.Drain();
  }
  // The part of a log line behind "YYYY-MM-DD HH:MM:SS.mmm: ", or "<bad stamp>".
  static std::string AfterStamp(const std::string& line) {
    // Each 'd' stands for one digit and every other character must match itself. The shape is 25
    // characters long and includes the blank after the last colon, so a further blank in front of
    // the message is left in the result.
    const char* shape = "dddd-dd-dd dd:dd:dd.ddd: ";
    const size_t length = std::strlen(shape);
    if (line.size() < length) return "<bad stamp>";
    for (size_t i = 0; i < length; ++i) {
      // isdigit is undefined for negative values, which a plain char may hold for bytes above 127;
      // hence the cast.
      const bool ok = shape[i] == 'd' ? std::isdigit(static_cast<unsigned char>(line[i])) != 0
                                      : line[i] == shape[i];
      if (!ok) return "<bad stamp>";
    }
    return line.substr(length);
  }
  // Opens the folder anew on each call, so every listing starts at the first entry. A null suffix
  // lists all names. The "<null>" element keeps a failed Create apart from a folder in which
  // nothing matches.
  std::vector<std::string> List(const char* suffix) {
    std::vector<std::string> names;
    llk::cDirectory* directory = llk::cDirectory::Create(folder_.c_str());
    if (!directory) return {"<null>"};
    while (llk::cString* name = directory->NextEntry(suffix)) names.push_back(name->Text());
    return names;
  }

  // The tests keep many results of Create as bare pointers and never release them; this pool spans
  // the whole test body so that they stay valid until the fixture goes.
  llk::ScopedPool pool_;
  fs::path folder_;
};

TEST_F(FilesTest, KindCodesAndClassNames) {
  // The bundle is built from an existing document, so this file must be written before the array
  // below is filled.
  Write("settings.xml", "<Settings/>");
  const llk::pObject* objects[] = {llk::cDirectory::Create(folder_.c_str()),
                                   llk::cLogFile::Create((folder_ / "log.txt").c_str(), false),
                                   llk::cXMLBundle::Create((folder_ / "settings.xml").c_str(), nullptr)};
  const struct {
    uint32_t kind;
    const char* name;
  } expected[] = {{0x46, "cDirectory"}, {0x47, "cLogFile"}, {0x48, "cXMLBundle"}};
  for (size_t i = 0; i < std::size(objects); ++i) {
    // Fatal, because the next two lines call through the pointer. The rows of expected must stay
    // in the order of objects.
    ASSERT_NE(objects[i], nullptr) << expected[i].name;
    EXPECT_EQ(objects[i]->KindCode(), expected[i].kind);
    EXPECT_STREQ(objects[i]->ClassName(), expected[i].name);
  }
}

TEST_F(FilesTest, DirectoryListsNamesSortedWithACaseSensitiveSuffix) {
  Write("b.CTI", "");
  Write("c.txt", "");
  Write("a.cti", "");
  Write(".cti", "");
  // A folder among the files: entries are selected by name alone, whatever their type.
  fs::create_directory(folder_ / "d.cti");
  // A name equal to the suffix counts as a match, and "b.CTI" stays out because of its case. The
  // order is by byte value, which puts '.' before the letters.
  EXPECT_EQ(List(".cti"), (std::vector<std::string>{".cti", "a.cti", "d.cti"}));
  // The listing holds neither "." nor "..", though the system reports both for a folder.
  EXPECT_EQ(List(nullptr), (std::vector<std::string>{".cti", "a.cti", "b.CTI", "c.txt", "d.cti"}));
  // ".tx" occurs inside "c.txt" but not at its end, so it does not match.
  EXPECT_EQ(List(".tx"), std::vector<std::string>{});
  // A suffix longer than the names themselves must simply fail to match, without a comparison that
  // starts before the name's first byte.
  EXPECT_EQ(List("a.cti.longer-than-any-name"), std::vector<std::string>{});
}

TEST_F(FilesTest, DirectoryOfAMissingFolderOrAFileIsNull) {
  // An empty folder still gives an object, whose first NextEntry is null. Null from Create is kept
  // for paths that cannot be listed.
  llk::cDirectory* empty = llk::cDirectory::Create(folder_.c_str());
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->NextEntry(nullptr), nullptr);
  EXPECT_EQ(llk::cDirectory::Create((folder_ / "missing").c_str()), nullptr);
  EXPECT_EQ(llk::cDirectory::Create(Write("plain", "").c_str()), nullptr);
  EXPECT_EQ(llk::cDirectory::Create(""), nullptr);
  EXPECT_EQ(llk::cDirectory::Create(nullptr), nullptr);
}

TEST_F(FilesTest, LogLinesCarryTheTimeStampAndTag) {
  const std::string path = (folder_ / "call.log").string();
  WithLog(path, false, [](llk::cLogFile* log) {
    log->WriteLine("KtrStartup called");
    // The format is expanded as printf does it: 42 is 2A in hexadecimal, padded to eight digits,
    // and "%%" comes out as a single percent sign.
    log->WriteIndentedLine("value %d (0x%08X) 100%%", 42, 42u);
    // The percent signs are in the argument, not in the format, so they must reach the file
    // unchanged.
    log->WriteLine("%s", "text with % and %s inside");
  });
  const std::vector<std::string> lines = Lines(Read(path));
  ASSERT_EQ(lines.size(), 3u);
  // AfterStamp has already removed the blank that ends the stamp. What remains in front of the
  // text is the method's own: one blank from WriteLine, four from WriteIndentedLine.
  const char* messages[] = {" KtrStartup called", "    value 42 (0x0000002A) 100%",
                            " text with % and %s inside"};
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(AfterStamp(lines[i]), messages[i]);
}

TEST_F(FilesTest, LogTruncatesOrAppends) {
  const std::string path = Write("call.log", "old line\n");
  WithLog(path, true, [](llk::cLogFile* log) { log->WriteLine("first"); });
  std::vector<std::string> lines = Lines(Read(path));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "old line");
  // Two blanks follow the colon, one ending the stamp and one starting the message.
  EXPECT_NE(lines[1].find(":  first"), std::string::npos);
  WithLog(path, false, [](llk::cLogFile* log) { log->WriteLine("second"); });
  lines = Lines(Read(path));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(":  second"), std::string::npos);

  // The log creates its file but not the folder above it.
  EXPECT_EQ(llk::cLogFile::Create((folder_ / "missing" / "x.log").c_str(), false), nullptr);
  EXPECT_EQ(llk::cLogFile::Create(nullptr, false), nullptr);
}

TEST_F(FilesTest, LogRefusesASymbolicLinkAtItsPath) {
  const std::string target = Write("target.txt", "keep\n");
  const std::string link = (folder_ / "call.log").string();
  fs::create_symlink(target, link);
  // Both modes are tried because each could harm the target in its own way: truncating would empty
  // it, appending would add to it.
  for (const bool append : {false, true}) {
    EXPECT_EQ(llk::cLogFile::Create(link.c_str(), append), nullptr) << append;
  }
  EXPECT_EQ(Read(target), "keep\n");
  // A link to a missing file would otherwise create it.
  fs::create_symlink(folder_ / "absent.txt", folder_ / "dangling.log");
  EXPECT_EQ(llk::cLogFile::Create((folder_ / "dangling.log").c_str(), false), nullptr);
  EXPECT_FALSE(fs::exists(folder_ / "absent.txt"));
  // A pipe nobody reads from is refused at once instead of hanging the open.
  const std::string pipe = (folder_ / "pipe.log").string();
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_EQ(llk::cLogFile::Create(pipe.c_str(), true), nullptr);
}

// A private log: owner-only, truncated, and refused for anything at its
// name that is no regular file of the caller's alone.
TEST_F(FilesTest, PrivateLogIsTheCallersAlone) {
  // The test's own pool lets the log be drained away in mid-test, before the file's mode and
  // content are examined.
  llk::ScopedPool pool;
  const std::string path = Write("settings.log", "old content\n");
  // Sets a wider mode explicitly, whatever the umask gave. The 0600 found later must then come
  // from CreatePrivate tightening an existing file, not merely from the mode given to a new one.
  ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  // Starts with the opposite of the expected result, so the check below also proves that
  // CreatePrivate wrote to it. The later cases preset the flag in the same way.
  bool refused = true;
  {
    Ref<llk::cLogFile> log = llk::cLogFile::CreatePrivate(path.c_str(), &refused);
    ASSERT_TRUE(log);
    EXPECT_FALSE(refused);
    log->WriteLine("fresh");
  }
  pool.Drain();
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  // st_mode also carries the file type; the mask keeps only the permission bits.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(Read(path).find("old content"), std::string::npos);

  const std::string target = Write("target.txt", "keep\n");
  fs::create_symlink(target, folder_ / "link.log");
  // A hard link is a regular file and no symbolic link, so only its link count of two tells that
  // another name shares the content.
  fs::create_hard_link(target, folder_ / "hard.log");
  fs::create_directory(folder_ / "folder.log");
  ASSERT_EQ(mkfifo((folder_ / "pipe.log").c_str(), 0600), 0);
  for (const char* name : {"link.log", "hard.log", "folder.log", "pipe.log"}) {
    refused = false;
    EXPECT_EQ(llk::cLogFile::CreatePrivate((folder_ / name).c_str(), &refused), nullptr) << name;
    EXPECT_TRUE(refused) << name;
  }
  EXPECT_EQ(Read(target), "keep\n");
  refused = true;
  EXPECT_EQ(llk::cLogFile::CreatePrivate((folder_ / "missing" / "x.log").c_str(), &refused), nullptr);
  EXPECT_FALSE(refused);  // an ordinary failure
}

TEST_F(FilesTest, ReplacingAFileWritesItWholeOrNotAtAll) {
  const std::string path = Write("settings.xml", "old");
  // 12 is the length of "new contents" without its terminating zero.
  ASSERT_EQ(llk::platform::ReplaceFileContents(path.c_str(), "new contents", 12), llk::kOk);
  EXPECT_EQ(Read(path), "new contents");
  const std::string target = Write("target.txt", "keep");
  fs::create_symlink(target, folder_ / "link.xml");
  ASSERT_EQ(llk::platform::ReplaceFileContents((folder_ / "link.xml").c_str(), "x", 1), llk::kOk);
  // The new file takes over the name itself instead of being written through the link: link.xml
  // becomes a regular file and the target keeps its text.
  EXPECT_FALSE(fs::is_symlink(folder_ / "link.xml"));
  EXPECT_EQ(Read(target), "keep");
  // A folder that is not empty cannot be replaced by a file. This is reported as kFailure, while a
  // missing parent folder gives kNotFound.
  fs::create_directories(folder_ / "folder.xml" / "inside");
  EXPECT_EQ(llk::platform::ReplaceFileContents((folder_ / "folder.xml").c_str(), "x", 1), llk::kFailure);
  EXPECT_EQ(llk::platform::ReplaceFileContents((folder_ / "missing" / "a.xml").c_str(), "x", 1), llk::kNotFound);
  size_t entries = 0;
  // Adds 0 or 1 per entry. folder.xml does not count, so a temporary file left by one of the
  // failed calls would raise the sum above three.
  for (const auto& entry : fs::directory_iterator(folder_)) entries += entry.is_regular_file();
  EXPECT_EQ(entries, 3u);  // settings.xml, target.txt, link.xml: no temporary file left
}

TEST_F(FilesTest, LongLogMessageIsCutButEndsItsLine) {
  const std::string path = (folder_ / "long.log").string();
  const std::string big(3000, 'x');
  WithLog(path, false, [&big](llk::cLogFile* log) {
    log->WriteLine("%s", big.c_str());
    log->WriteLine("next");
  });
  const std::vector<std::string> lines = Lines(Read(path));
  ASSERT_EQ(lines.size(), 2u);
  // Lines has stripped the newline, so one is added back: stamp, message and newline together fill
  // kLineSize - 1 bytes.
  EXPECT_EQ(lines[0].size() + 1, llk::cLogFile::kLineSize - 1);  // with its newline
  // The cut falls within the message; the newline survives it, which keeps the next entry on a
  // line of its own.
  EXPECT_EQ(lines[0].back(), 'x');
  EXPECT_NE(lines[1].find(":  next"), std::string::npos);
}

TEST_F(FilesTest, LogLinesFromManyThreadsStayWhole) {
  const std::string path = (folder_ / "threads.log").string();
  constexpr int kThreads = 4, kLines = 200;
  WithLog(path, false, [](llk::cLogFile* log) {
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
      writers.emplace_back([log, t] {
        for (int i = 0; i < kLines; ++i) log->WriteLine("thread %d line %03d %s", t, i, "payload");
      });
    }
    // The threads use the bare log pointer that WithLog's Ref keeps alive, so they must all end
    // before this function returns. Destroying an unjoined std::thread would also terminate the
    // process.
    for (auto& w : writers) w.join();
  });
  const std::vector<std::string> lines = Lines(Read(path));
  ASSERT_EQ(lines.size(), size_t{kThreads * kLines});
  // Holds the line number expected next from each thread. The threads may interleave in any order,
  // so only the order within one thread can be checked.
  int next[kThreads] = {};
  for (const std::string& line : lines) {
    int t = -1, i = -1;
    char end[16] = {};
    const std::string message = AfterStamp(line);
    // A torn line shows up here: AfterStamp returns "<bad stamp>" or the three fields do not all
    // match. The width 15 leaves room for the terminating zero in end.
    ASSERT_EQ(std::sscanf(message.c_str(), " thread %d line %d %15s", &t, &i, end), 3) << line;
    // Must be fatal, since t is used as an index just below.
    ASSERT_TRUE(t >= 0 && t < kThreads) << line;
    EXPECT_STREQ(end, "payload");
    EXPECT_EQ(i, next[t]++);  // each thread's lines in call order
  }
}

class BundleTest : public FilesTest {
 protected:
  // Every call overwrites the same bundle.xml, so only the latest document is on disk. The caller
  // gets a bare pointer that it does not release.
  llk::cXMLBundle* Load(const std::string& xml, llk::cMutex* lock = nullptr) {
    return llk::cXMLBundle::Create(Write("bundle.xml", xml).c_str(), lock);
  }
};

TEST_F(BundleTest, BooleansAcceptOnlyFourWords) {
  const struct {
    const char* text;
    bool found;
    bool value;
  } cases[] = {{"True", true, true},   {"true", true, true},    {"False", true, false},
               {"false", true, false}, {"1", false, false},     {"TRUE", false, false},
               {"yes", false, false},  {" true ", true, true},  {"", false, false}};
  for (const auto& c : cases) {
    llk::cXMLBundle* bundle =
        Load(std::string("<Settings><Log><Enable>") + c.text + "</Enable></Log></Settings>");
    ASSERT_NE(bundle, nullptr) << c.text;
    // Starts with the opposite of the expected value. A word that is found must flip it, and one
    // that is refused must leave it alone: for "yes" it starts as true and has to stay true.
    bool value = !c.value;
    const bool unchanged = value;
    EXPECT_EQ(bundle->GetBool("Settings/Log/Enable", &value), c.found) << '"' << c.text << '"';
    EXPECT_EQ(value, c.found ? c.value : unchanged) << '"' << c.text << '"';
  }
}

TEST_F(BundleTest, NumbersAndTextsByPath) {
  // The document is built for its edge cases: an Enable that is a number but no boolean, a
  // repeated Scheduler, blanks around a number, a word where a number is asked for, an empty
  // element and a CDATA section.
  llk::cXMLBundle* bundle = Load(
      "<?xml version=\"1.0\"?>\n"
      "<Settings>\n"
      "  <!-- Scheduler -->\n"
      "  <Log Mode=\"x\"><Enable>1</Enable><FileName>calls.log</FileName><Empty/></Log>\n"
      "  <Scheduler><Stride>0x20</Stride><Timeout>  150 </Timeout><Min>many</Min></Scheduler>\n"
      "  <Scheduler><Stride>7</Stride></Scheduler>\n"
      "  <Raw><![CDATA[a<b]]></Raw>\n"
      "</Settings>\n");
  ASSERT_NE(bundle, nullptr);

  uint32_t number = 99;
  bool flag = true;
  EXPECT_FALSE(bundle->GetBool("Settings/Log/Enable", &flag));
  EXPECT_TRUE(flag);
  EXPECT_TRUE(bundle->GetUInt32("Settings/Log/Enable", &number));
  EXPECT_EQ(number, 1u);
  EXPECT_TRUE(bundle->GetUInt32("Settings/Scheduler/Stride", &number));
  EXPECT_EQ(number, 32u);  // hexadecimal; the first Scheduler wins
  EXPECT_TRUE(bundle->GetUInt32("Settings/Scheduler/Timeout", &number));
  EXPECT_EQ(number, 150u);
  // Set back to a value that no element holds, so that the check after the three failing reads
  // shows none of them wrote to it.
  number = 99;
  // Min exists but does not start with a number; Max does not exist at all. Both are reported
  // alike, as not found.
  EXPECT_FALSE(bundle->GetUInt32("Settings/Scheduler/Min", &number));
  EXPECT_FALSE(bundle->GetUInt32("Settings/Scheduler/Max", &number));
  EXPECT_FALSE(bundle->GetUInt32("Settings/Log", &number));  // holds elements, no text
  EXPECT_EQ(number, 99u);

  llk::cString* text = nullptr;
  ASSERT_TRUE(bundle->GetString("Settings/Log/FileName", &text));
  EXPECT_STREQ(text->Text(), "calls.log");
  ASSERT_TRUE(bundle->GetString("Settings/Raw", &text));
  // The content of a CDATA section arrives as plain text, with its '<' intact.
  EXPECT_STREQ(text->Text(), "a<b");
  text = nullptr;
  // An element without text has no string to give, yet Has still finds it below.
  EXPECT_FALSE(bundle->GetString("Settings/Log/Empty", &text));
  EXPECT_EQ(text, nullptr);

  EXPECT_TRUE(bundle->Has("Settings/Log", nullptr));
  // The second argument names an attribute that the element must carry; null asks for the element
  // alone.
  EXPECT_TRUE(bundle->Has("Settings/Log", "Mode"));
  EXPECT_FALSE(bundle->Has("Settings/Log", "Other"));
  EXPECT_TRUE(bundle->Has("Settings/Log/Empty", nullptr));
}

// The configuration document is read the same in a process whose locale
// has a decimal comma and groups digits with a point.
TEST_F(BundleTest, NumbersDoNotFollowTheLocale) {
  KTR_USE_COMMA_LOCALE(locale);
  llk::cXMLBundle* bundle = Load(
      "<Settings><Scheduler><Stride>0x20</Stride><Timeout> 1500 </Timeout><Min>2,5</Min>"
      "<Max>1.000</Max></Scheduler></Settings>");
  ASSERT_NE(bundle, nullptr);
  const struct {
    const char* path;
    uint32_t value;
  } cases[] = {{"Settings/Scheduler/Stride", 32},
               {"Settings/Scheduler/Timeout", 1500},
               {"Settings/Scheduler/Min", 2},   // read up to the comma
               {"Settings/Scheduler/Max", 1}};  // a point groups nothing
  for (const auto& c : cases) {
    uint32_t number = 99;
    // Trailing characters do not make the read fail: "2,5" counts as found with the value 2,
    // whereas text without a leading number is refused.
    EXPECT_TRUE(bundle->GetUInt32(c.path, &number)) << c.path;
    EXPECT_EQ(number, c.value) << c.path;
  }
}

TEST_F(BundleTest, PathsStartAtTheRootElement) {
  llk::cXMLBundle* bundle = Load("<Settings><Log><Enable>true</Enable></Log></Settings>");
  ASSERT_NE(bundle, nullptr);
  // The first part of a path must name the root element itself, and every part must match exactly,
  // case included. Empty parts from a leading, doubled or trailing slash match nothing, and a null
  // path is answered with false.
  const struct {
    const char* path;
    bool found;
  } cases[] = {{"Settings/Log/Enable", true}, {"Log/Enable", false},         {"Enable", false},
               {"Settings/Enable", false},    {"/Settings/Log/Enable", false}, {"Settings//Log", false},
               {"Settings/Log/", false},      {"settings/log/enable", false},  {"", false},
               {nullptr, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(bundle->Has(c.path, nullptr), c.found) << (c.path ? c.path : "null");
  }
  // A part far longer than any name in the document must just not be found.
  const std::string longName(128, 'a');
  EXPECT_FALSE(bundle->Has(("Settings/" + longName).c_str(), nullptr));

  // The root's name is not fixed: the path must start with whatever the document uses.
  llk::cXMLBundle* other = Load("<Config><Log><Enable>true</Enable></Log></Config>");
  ASSERT_NE(other, nullptr);
  bool value = false;
  EXPECT_FALSE(other->GetBool("Settings/Log/Enable", &value));
  EXPECT_TRUE(other->GetBool("Config/Log/Enable", &value));
}

TEST_F(BundleTest, MissingOrBrokenFilesGiveNoBundle) {
  EXPECT_EQ(llk::cXMLBundle::Create((folder_ / "missing.xml").c_str(), nullptr), nullptr);
  // Log is never closed, so the document is not well-formed and no partly read bundle is returned.
  EXPECT_EQ(Load("<Settings><Log></Settings>"), nullptr);
  EXPECT_EQ(llk::cXMLBundle::Create(nullptr, nullptr), nullptr);
}

TEST_F(BundleTest, ReadsTakeTheCreatorsLock) {
  Ref<llk::cMutex> lock = llk::cMutex::Create();
  ASSERT_TRUE(lock);
  // Taken before the bundle exists, as the base for the check that the bundle holds exactly one
  // reference of its own to the lock.
  const uint32_t owners = lock->RetainCount();
  llk::cXMLBundle* bundle = Load("<Settings><Value>5</Value></Settings>", lock);
  ASSERT_NE(bundle, nullptr);
  EXPECT_EQ(lock->RetainCount(), owners + 1);
  // While another thread holds the lock, a read waits for it.
  lock->Lock();
  // Atomic because the reader thread sets it while this thread looks at it.
  std::atomic<bool> done{false};
  uint32_t value = 0;
  std::thread reader([&] {
    bundle->GetUInt32("Settings/Value", &value);
    done = true;
  });
  // Gives the reader 20 milliseconds to reach the lock. If it starts later than that, the next
  // check still passes, so a slow machine cannot make the test fail.
  usleep(20000);
  // Not fatal on purpose: returning here would leave the lock held and destroy a joinable thread.
  EXPECT_FALSE(done);
  // Must come before the join, or both threads would wait for each other.
  lock->Unlock();
  reader.join();
  // value is a plain variable; reading it is free of a race only because the join has ended the
  // writer.
  EXPECT_EQ(value, 5u);
}

}  // namespace
