// Call-log values, lines and configuration.
#include "CallLog.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "llk/core/AutoreleasePool.h"
#include "llk/core/Ref.h"
#include "llk/system/cLogFile.h"
#include "llk/system/cXMLBundle.h"

namespace {

namespace fs = std::filesystem;

// The buffer is filled with '#' first, so a formatter that forgot its terminator would leave
// visible marks in the compared text instead of passing on leftover zeros.
std::string Format(const ktr::LogValue& value) {
  char text[256];
  std::memset(text, '#', sizeof text);
  ktr::FormatLogValue(value, text, sizeof text);
  return text;
}

// Builds the expected form of an address: a lowercase 0x and 16 uppercase digits, padded with
// zeros. Expected texts need it because the addresses of local variables differ from run to run.
std::string Hex(const void* p) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%016llX",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
  return text;
}

// Strings that end at the last byte of a readable page, in front of a page
// that cannot be touched: reading one byte past a terminator faults.
class GuardedStrings {
 public:
  GuardedStrings() {
    page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // Two pages are mapped in one piece, so that the second is certain to lie directly behind the
    // first.
    void* area = mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED) return;
    base_ = static_cast<char*>(area);
    // Without the protected page an overrun would go unnoticed, so a failure here gives the memory
    // back and leaves base_ null, which Ready reports as false.
    if (mprotect(base_ + page_, page_, PROT_NONE) != 0) {
      munmap(base_, 2 * page_);
      base_ = nullptr;
    }
  }
  ~GuardedStrings() {
    if (base_) munmap(base_, 2 * page_);
  }
  bool Ready() const { return base_ != nullptr; }
  // Each call moves the string to the page's end, so only the latest is valid.
  const char* At(const char* text) {
    // The length includes the terminator. With a page of 4096 bytes, "ab" takes 3 bytes and starts
    // at offset 4093, which puts its terminator at 4095, the last readable byte.
    const size_t length = std::strlen(text) + 1;
    char* start = base_ + page_ - length;
    std::memcpy(start, text, length);
    return start;
  }

 private:
  size_t page_ = 0;
  char* base_ = nullptr;
};

// Hex values have at least 8 digits and grow when the value needs more, so 42 gives 0x0000002A and
// 0x123456789A keeps its 10 digits. Negative 64-bit values show their two's complement in 16
// digits. A null pointer to a number, Bool or Handle prints as a plain zero of that type, without
// the "Pointer ... to" part.
TEST(FormatLogValue, EveryKindAndItsNullPointer) {
  using ktr::LogValue;
  const uint32_t u32 = 2;
  const int64_t i64 = -5;
  const uint64_t u64 = 0x123456789ull;
  const double f64 = 1.5;
  const uint8_t flag = 1;
  // This address and the one in record are made up, so the formatter may print them but must not
  // read what they point to.
  const KtrHandle handle = reinterpret_cast<KtrHandle>(uintptr_t{0x00007FFC12345678});
  const char* const text = "KtrCamera";
  const char* const nullText = nullptr;
  const void* const record = reinterpret_cast<const void*>(uintptr_t{0xABCDEF});
  const struct {
    LogValue value;
    std::string expected;
  } cases[] = {
      {LogValue::UInt32(5), "UInt32 5 (0x00000005)"},
      {LogValue::UInt32(0xFFFFFFFFu), "UInt32 4294967295 (0xFFFFFFFF)"},
      {LogValue::UInt32Ptr(&u32), "Pointer " + Hex(&u32) + " to UInt32 2 (0x00000002)"},
      {LogValue::UInt32Ptr(nullptr), "UInt32 0 (0x00000000)"},
      {LogValue::Int64(42), "Int64 42 (0x0000002A)"},
      {LogValue::Int64(-1), "Int64 -1 (0xFFFFFFFFFFFFFFFF)"},
      {LogValue::Int64(0x123456789A), "Int64 78187493530 (0x123456789A)"},
      {LogValue::Int64Ptr(&i64), "Pointer " + Hex(&i64) + " to Int64 -5 (0xFFFFFFFFFFFFFFFB)"},
      {LogValue::Int64Ptr(nullptr), "Int64 0 (0x00000000)"},
      {LogValue::UInt64(7), "UInt64 7 (0x00000007)"},
      {LogValue::UInt64(~0ull), "UInt64 18446744073709551615 (0xFFFFFFFFFFFFFFFF)"},
      {LogValue::UInt64Ptr(&u64), "Pointer " + Hex(&u64) + " to UInt64 4886718345 (0x123456789)"},
      {LogValue::UInt64Ptr(nullptr), "UInt64 0 (0x00000000)"},
      {LogValue::Double(0.25), "Double 0.25 "},
      {LogValue::Double(1e300), "Double 1e+300 "},
      {LogValue::DoublePtr(&f64), "Pointer " + Hex(&f64) + " to Double 1.5 "},
      {LogValue::DoublePtr(nullptr), "Double 0 "},
      {LogValue::Bool(KtrBoolTrue), "Bool 1"},
      {LogValue::Bool(KtrBoolFalse), "Bool 0"},
      {LogValue::Bool(7), "Bool 7"},
      {LogValue::BoolPtr(&flag), "Pointer " + Hex(&flag) + " to Bool 1"},
      {LogValue::BoolPtr(nullptr), "Bool 0"},
      {LogValue::Handle(handle), "Handle 0x00007FFC12345678"},
      {LogValue::Handle(KtrSystemHandle), "Handle 0x0000000000000001"},
      {LogValue::Handle(nullptr), "Handle 0x0000000000000000"},
      {LogValue::HandlePtr(&handle), "Pointer " + Hex(&handle) + " to Handle 0x00007FFC12345678"},
      {LogValue::HandlePtr(nullptr), "Handle 0x0000000000000000"},
      {LogValue::String(text), "Pointer " + Hex(text) + " to Char (Ktr...)"},
      {LogValue::String(nullptr), "Pointer 0x0000000000000000 to Char (???...)"},
      {LogValue::StringPtr(&text),
       "Pointer " + Hex(&text) + " to Pointer " + Hex(text) + " to Char (Ktr...)"},
      {LogValue::StringPtr(&nullText),
       "Pointer " + Hex(&nullText) + " to Pointer 0x0000000000000000 to Char (???...)"},
      {LogValue::StringPtr(nullptr), "Pointer 0x0000000000000000 to Char* "},
      {LogValue::Pointer(record), "Pointer 0x0000000000ABCDEF"},
      {LogValue::Pointer(nullptr), "Pointer 0x0000000000000000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Format(c.value), c.expected) << "kind " << int{c.value.kind};
  }
}

// At most three characters of a string are shown, so "Camera" gives (Cam...) and "ab" is shown
// whole. The guard page turns a read past the terminator into a crash, which a comparison of the
// output alone would not reveal.
TEST(FormatLogValue, ShortStringsAreNeverReadPastTheirEnd) {
  GuardedStrings guarded;
  ASSERT_TRUE(guarded.Ready());
  const struct {
    const char* text;
    const char* shown;
  } cases[] = {{"", "(...)"}, {"a", "(a...)"}, {"ab", "(ab...)"}, {"abc", "(abc...)"},
               {"abcd", "(abc...)"}, {"Camera", "(Cam...)"}};
  for (const auto& c : cases) {
    // The string is valid only until the next call of At, so both checks on it are made within the
    // same round.
    const char* s = guarded.At(c.text);
    EXPECT_EQ(Format(ktr::LogValue::String(s)), "Pointer " + Hex(s) + " to Char " + c.shown)
        << '"' << c.text << '"';
    EXPECT_EQ(Format(ktr::LogValue::StringPtr(&s)),
              "Pointer " + Hex(&s) + " to Pointer " + Hex(s) + " to Char " + c.shown)
        << '"' << c.text << '"';
  }
}

// Eight bytes hold seven characters and the terminator, so "UInt32 5 ..." is cut to "UInt32 ". A
// size of 1 leaves room for the terminator alone, and a size of 0 must leave the buffer untouched.
// The last call has no result to compare: it passes if a null buffer is survived despite its
// non-zero size.
TEST(FormatLogValue, CutsToTheBufferAndAlwaysTerminates) {
  char text[8];
  std::memset(text, '#', sizeof text);
  ktr::FormatLogValue(ktr::LogValue::UInt32(5), text, sizeof text);
  EXPECT_STREQ(text, "UInt32 ");
  text[0] = '#';
  ktr::FormatLogValue(ktr::LogValue::UInt32(5), text, 1);
  EXPECT_EQ(text[0], '\0');
  text[0] = '#';
  ktr::FormatLogValue(ktr::LogValue::UInt32(5), text, 0);  // nothing to write into
  EXPECT_EQ(text[0], '#');
  ktr::FormatLogValue(ktr::LogValue::UInt32(5), nullptr, 16);
}

// A fresh folder; the library's call log is cleared before and after each test.
class CallLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "ktr-calllog-XXXXXX").string();
    // mkdtemp replaces the X's inside the string's own buffer, so pattern holds the real folder
    // name afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    ktr::SetCallLog(nullptr);
  }
  void TearDown() override {
    // The order matters: the library gives up its log first, then the pool drops the objects it
    // still holds, and only then is the folder with their files deleted.
    ktr::SetCallLog(nullptr);
    pool_.Drain();
    fs::remove_all(folder_);
  }

  std::string Path(const std::string& name) const { return (folder_ / name).string(); }
  void Write(const std::string& name, const std::string& content) {
    std::ofstream(Path(name), std::ios::binary) << content;
  }
  std::string Read(const std::string& name) const {
    std::stringstream text;
    // A file that cannot be opened adds no characters, so it reads as an empty string, the same as
    // an empty file.
    text << std::ifstream(Path(name), std::ios::binary).rdbuf();
    return text.str();
  }
  // The messages of a log's lines, behind "YYYY-MM-DD HH:MM:SS.mmm:  ".
  std::vector<std::string> Messages(const std::string& name) const {
    std::vector<std::string> messages;
    std::stringstream stream(Read(name));
    // In this pattern 'd' stands for any digit and every other character must match itself. A line
    // that is too short or differs is kept and marked "<unstamped>", so that a test can tell old
    // content or a malformed stamp from a proper log line.
    const char* shape = "dddd-dd-dd dd:dd:dd.ddd:  ";
    const size_t length = std::strlen(shape);
    for (std::string line; std::getline(stream, line);) {
      bool stamped = line.size() >= length;
      for (size_t i = 0; stamped && i < length; ++i) {
        // The cast is needed because isdigit is undefined for negative values, which a plain char
        // can hold.
        stamped = shape[i] == 'd' ? std::isdigit(static_cast<unsigned char>(line[i])) != 0
                                  : line[i] == shape[i];
      }
      messages.push_back(stamped ? line.substr(length) : "<unstamped> " + line);
    }
    return messages;
  }

  llk::ScopedPool pool_;
  fs::path folder_;
};

// Each case names the one file that may change, or none. The presence of LogFileName decides even
// when it is empty: "<LogFileName/>" in front of a complete newer block still opens no log. In the
// newer block "true" and "True" both count, but "1" does not enable the log, and its keys have no
// effect outside <Log>. A path that is a symbolic link or lies in a missing folder gives no log.
TEST_F(CallLogTest, ConfigurationPicksTheFileAndTheMode) {
  const std::string a = Path("a.log"), b = Path("b.log"), link = Path("link.log");
  const std::string older = "<LogFileName>" + a + "</LogFileName>";
  const std::string newer = "<Log><Enable>true</Enable><FileName>" + b + "</FileName></Log>";
  const std::string newerAppending =
      "<Log><Enable>true</Enable><FileName>" + b + "</FileName><Append>true</Append></Log>";
  const struct {
    std::string settings;  // inside <Settings>
    const char* opened;    // null: no log
    bool kept;             // the file's old content stays in front of the new line
  } cases[] = {
      {"", nullptr, false},
      {older, "a.log", false},
      {older + "<AppendLog>true</AppendLog>", "a.log", true},
      {older + "<AppendLog>false</AppendLog>", "a.log", false},
      {older + "<AppendLog>yes</AppendLog>", "a.log", false},
      {older + newerAppending, "a.log", false},  // the older key wins
      {"<LogFileName/>" + newer, nullptr, false},
      {newer, "b.log", false},
      {newerAppending, "b.log", true},
      {"<Log><Enable>True</Enable><FileName>" + b + "</FileName><Append>True</Append></Log>",
       "b.log", true},
      {"<Log><Enable>false</Enable><FileName>" + b + "</FileName></Log>", nullptr, false},
      {"<Log><Enable>1</Enable><FileName>" + b + "</FileName></Log>", nullptr, false},
      {"<Log><FileName>" + b + "</FileName></Log>", nullptr, false},
      {"<Log><Enable>true</Enable></Log>", nullptr, false},
      {"<Log><Enable>true</Enable><FileName/></Log>", nullptr, false},
      {"<Enable>true</Enable><FileName>" + b + "</FileName>", nullptr, false},
      {"<LogFileName>" + Path("missing/x.log") + "</LogFileName>", nullptr, false},
      {"<LogFileName>" + link + "</LogFileName>", nullptr, false},
      {"<LogFileName>" + link + "</LogFileName><AppendLog>true</AppendLog>", nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings);
    // All three files are written anew for each case, since the case before may have emptied or
    // extended one of them.
    for (const char* name : {"a.log", "b.log", "target.log"}) Write(name, "old\n");
    // This removes the link itself, not its target. It has to go first because create_symlink
    // fails on an existing name.
    fs::remove(link);
    fs::create_symlink(Path("target.log"), link);
    Write("settings.xml", "<Settings>" + c.settings + "</Settings>");
    {
      llk::ScopedPool pool;
      llk::cXMLBundle* bundle = llk::cXMLBundle::Create(Path("settings.xml").c_str(), nullptr);
      ASSERT_NE(bundle, nullptr);
      llk::cLogFile* log = ktr::OpenConfiguredCallLog(bundle);
      // Compares only whether a log exists. The assertion stops the test on a mismatch, before the
      // file checks below could report misleading follow-on errors.
      ASSERT_EQ(log != nullptr, c.opened != nullptr);
      if (log) log->WriteLine("probe");
    }  // the pool closes the log
    // Looking at the files that should not be opened matters as much as the probe line: target.log
    // would show a write that went through the link.
    for (const char* name : {"a.log", "b.log", "target.log"}) {
      if (c.opened && std::strcmp(name, c.opened) == 0) {
        const std::vector<std::string> lines = Messages(name);
        // An appended file has the old line, which carries no time stamp, and then the probe. A
        // file opened afresh has the probe alone.
        ASSERT_EQ(lines.size(), c.kept ? 2u : 1u) << name;
        if (c.kept) {
          EXPECT_EQ(lines[0], "<unstamped> old");
        }
        EXPECT_EQ(lines.back(), "probe");
      } else {
        EXPECT_EQ(Read(name), "old\n") << name;
      }
    }
  }
  EXPECT_EQ(ktr::OpenConfiguredCallLog(nullptr), nullptr);
}

TEST_F(CallLogTest, LinesOfOneCallInOrder) {
  const uint32_t found = 2;
  {
    llk::Ref<llk::cLogFile> log = llk::cLogFile::Create(Path("call.log").c_str(), false);
    ASSERT_TRUE(log);
    // The starting count is taken as a baseline because the pool may own a reference besides this
    // one. The checks below compare differences, not absolute counts.
    const uint32_t owners = log->RetainCount();
    ktr::SetCallLog(log);
    EXPECT_EQ(ktr::CallLog(), log.get());
    EXPECT_EQ(log->RetainCount(), owners + 1);

    // The constructor itself writes the "called" line, which is why no call for it appears here.
    ktr::cCallLogLines lines("KtrCamerasList");
    EXPECT_TRUE(lines.IsOpen());
    lines.Input("listLength", ktr::LogValue::UInt32(5));
    lines.Input("pList", ktr::LogValue::Pointer(nullptr));
    lines.Returned(KtrStatusOk);
    lines.Output("pNumFound", ktr::LogValue::UInt32Ptr(&found));
    ktr::cCallLogLines failed("KtrStartup");
    failed.Returned(KtrStatusNullPointer);

    ktr::SetCallLog(nullptr);
    EXPECT_EQ(ktr::CallLog(), nullptr);
    // The count is back at its baseline while both line writers still exist, so they hold no
    // reference of their own. They are declared after log and therefore destroyed before it.
    EXPECT_EQ(log->RetainCount(), owners);
    // Drops the references the pool still holds, so that the end of this block releases the last
    // one and the file is complete before it is read.
    pool_.Drain();
  }  // the last owner closes the log
  // Statuses are printed as 32-bit values: -7 is 2^32 - 7, hence 0xFFFFFFF9 with 8 digits, where
  // an Int64 would show 16. The address of found appears in the text, so the variable lives
  // outside the block above.
  const std::vector<std::string> expected = {
      "KtrCamerasList called",
      "  KtrCamerasList: Input Parameter listLength = UInt32 5 (0x00000005)",
      "  KtrCamerasList: Input Parameter pList = Pointer 0x0000000000000000",
      "  KtrCamerasList returned Int32 0 (0x00000000)",
      "  KtrCamerasList: Output Parameter pNumFound = Pointer " + Hex(&found) +
          " to UInt32 2 (0x00000002)",
      "KtrStartup called",
      "  KtrStartup returned Int32 -7 (0xFFFFFFF9)",
  };
  EXPECT_EQ(Messages("call.log"), expected);
}

// SetUp has cleared the log, so each call must do nothing, and the folder stays empty.
TEST_F(CallLogTest, NoLogNoLines) {
  ktr::cCallLogLines lines("KtrStartup");
  EXPECT_FALSE(lines.IsOpen());
  lines.Input("path", ktr::LogValue::String("x"));
  lines.Returned(KtrStatusOk);
  lines.Output("pHandle", ktr::LogValue::HandlePtr(nullptr));
  EXPECT_TRUE(fs::is_empty(folder_));
}

}  // namespace
