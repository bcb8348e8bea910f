// Kernel state, clock, error mapping, byte order, memory helpers and process
// queries.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "llk/platform/Library.h"
#include "llk/platform/SystemError.h"
#include "llk/system/Trace.h"
#include "llk/system/ByteOrder.h"
#include "llk/system/Clock.h"
#include "llk/system/Kernel.h"
#include "llk/system/Memory.h"
#include "llk/system/Random.h"
#include "llk/system/SystemQueries.h"
#include "llk/system/SystemStatus.h"

namespace {

// Owns a text handed out by the queries.
struct Text {
  char* text;
  // Runs on every way out of a test, including the early return of a failed ASSERT, so the text is
  // released there too. The pointer has one owner: copying a Text would free the same block twice,
  // which is why each one is a named local.
  ~Text() { llk::FreeWiped(text, 0); }
};

// The rows are grouped by status. Numbers without a meaning of their own, such as 1234 and -1,
// must end as kFailure instead of passing for success.
TEST(SystemStatusTest, SystemErrorsMapToStatusesOfTheSameMeaning) {
  const struct {
    int error;
    llk::Status status;
  } cases[] = {
      {0, llk::kOk},
      {EPERM, llk::kRejected},      {EACCES, llk::kRejected},   {EINVAL, llk::kRejected},
      {EBUSY, llk::kRejected},      {EIO, llk::kRejected},      {ENODEV, llk::kRejected},
      {ENOSYS, llk::kRejected},     {ERANGE, llk::kRejected},
      {ENOENT, llk::kNotFound},     {ENOTDIR, llk::kNotFound},
      {ENOMEM, llk::kNoMemory},
      {EFAULT, llk::kClosed},       {ETXTBSY, llk::kClosed},
      {ECANCELED, llk::kAborted},   {EINTR, llk::kAborted},
      {EINPROGRESS, llk::kPending},
      {EAGAIN, llk::kNoResources},  {EMFILE, llk::kNoResources},
      {ETIMEDOUT, llk::kTimedOut},
      {EEXIST, llk::kFailure},      {EPIPE, llk::kFailure},     {1234, llk::kFailure},
      {-1, llk::kFailure},
  };
  // EXPECT lets the loop go on after a mismatch, and the streamed number tells which row failed.
  for (const auto& c : cases) EXPECT_EQ(llk::StatusFromSystemError(c.error), c.status) << c.error;

  // The status is derived from the last system error, first set by hand and then by a real failing
  // call. Nothing that may change errno belongs between the failing call and the query.
  llk::platform::SetLastSystemError(ENOENT);
  EXPECT_EQ(llk::LastSystemStatus(), llk::kNotFound);
  EXPECT_NE(access("/this/path/does/not/exist", F_OK), 0);
  EXPECT_EQ(llk::LastSystemStatus(), llk::kNotFound);
}

TEST(ByteOrderTest, ConversionsReverseTheBytesInPlace) {
  // Each value has distinct bytes, so a wrong swap shows. The expected results assume a
  // little-endian host, where 0x1234 becomes 0x3412.
  uint16_t a = 0x1234;
  uint32_t b = 0x12345678u;
  uint64_t c = 0x0102030405060708ull;
  llk::NetToHost16(&a);
  llk::NetToHost32(&b);
  llk::NetToHost64(&c);
  EXPECT_EQ(a, 0x3412);
  EXPECT_EQ(b, 0x78563412u);
  EXPECT_EQ(c, 0x0807060504030201ull);
  // Swapping twice restores the value, so the opposite conversion must bring back the starting
  // numbers.
  llk::HostToNet16(&a);
  llk::HostToNet32(&b);
  llk::HostToNet64(&c);
  EXPECT_EQ(a, 0x1234);
  EXPECT_EQ(b, 0x12345678u);
  EXPECT_EQ(c, 0x0102030405060708ull);
  const unsigned char wire[4] = {0xDE, 0xAD, 0xBE, 0xEF};
  uint32_t value;
  // memcpy avoids an unaligned or wrongly typed read. A little-endian load gives 0xEFBEADDE, which
  // the conversion turns into 0xDEADBEEF.
  std::memcpy(&value, wire, 4);
  llk::NetToHost32(&value);
  EXPECT_EQ(value, 0xDEADBEEFu);
  llk::NetToHost64(nullptr);  // ignored
}

TEST(MemoryTest, ZeroedBlocksAndZeroFilledGrowth) {
  EXPECT_EQ(llk::AllocZeroed(0), nullptr);
  auto* bytes = static_cast<unsigned char*>(llk::AllocZeroed(16));
  ASSERT_NE(bytes, nullptr);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(bytes[i], 0);
  // The non-zero fill makes kept bytes differ from fresh ones. Reallocate takes the new size and
  // then the old one; the old size of 16 marks where zero filling starts, so bytes 16 to 4095 must
  // be 0.
  std::memset(bytes, 0xAB, 16);
  bytes = static_cast<unsigned char*>(llk::Reallocate(bytes, 4096, 16));
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(bytes[15], 0xAB);
  for (int i = 16; i < 4096; ++i) ASSERT_EQ(bytes[i], 0) << i;
  bytes = static_cast<unsigned char*>(llk::Reallocate(bytes, 8, 4096));  // shrinking keeps the front
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(bytes[0], 0xAB);
  // The size passed is that of the block as it is now, 8 bytes after shrinking, not the earlier
  // 4096.
  llk::FreeWiped(bytes, 8);
  EXPECT_EQ(llk::Reallocate(llk::AllocZeroed(8), 0, 8), nullptr);  // frees
  llk::FreeWiped(nullptr, 100);
}

TEST(RandomTest, DrawsStayInTheirRange) {
  for (int i = 0; i < 2000; ++i) {
    const uint32_t key = llk::RandomInRange(100, 10000);
    ASSERT_GE(key, 100u);
    ASSERT_LE(key, 10000u);
  }
  // Both bounds belong to the range, so equal bounds leave a single possible result.
  EXPECT_EQ(llk::RandomInRange(7, 7), 7u);
  EXPECT_EQ(llk::RandomInRange(9, 3), 9u);  // an empty range gives its low end
  llk::RandomInRange(0, UINT32_MAX);        // the whole range: no division by zero
  // Two values are possible at the very top of the type. A sum that overflowed would wrap to a
  // small number and fail here.
  EXPECT_GE(llk::RandomInRange(UINT32_MAX - 1, UINT32_MAX), UINT32_MAX - 1);
}

TEST(ClockTest, SecondsSinceStartAndTicksAdvanceWithSleep) {
  const double before = llk::SecondsSinceStart();
  const uint32_t ticks = llk::TickCount();
  EXPECT_GE(before, 0.0);
  llk::SleepFor(20);
  // The bound lies 1 ms under the requested 20 ms to allow for rounding. There is no upper bound,
  // because a loaded machine may sleep much longer.
  EXPECT_GE(llk::SecondsSinceStart() - before, 0.019);
  // Unsigned subtraction stays right when the counter wraps: from 0xFFFFFFF0 to 0x00000004 it
  // gives 20.
  EXPECT_GE(static_cast<uint32_t>(llk::TickCount() - ticks), 19u);
}

TEST(SystemQueriesTest, EnvironmentTempFolderFilesAndModulePath) {
  // The last argument overwrites an inherited value, and the unsetenv below removes one, so the
  // result doesn't depend on the calling shell.
  setenv("KTR_TEST_VARIABLE", "value", 1);
  setenv("KTR_TEST_EMPTY", "", 1);
  unsetenv("KTR_TEST_MISSING");
  Text value{llk::EnvironmentValue("KTR_TEST_VARIABLE")};
  ASSERT_NE(value.text, nullptr);
  EXPECT_STREQ(value.text, "value");
  // A variable set to an empty text reads as null, just like a missing one, so callers can't tell
  // the two apart.
  EXPECT_EQ(llk::EnvironmentValue("KTR_TEST_EMPTY"), nullptr);
  EXPECT_EQ(llk::EnvironmentValue("KTR_TEST_MISSING"), nullptr);
  EXPECT_EQ(llk::EnvironmentValue(nullptr), nullptr);

  Text temp{llk::TempFolder()};
  ASSERT_NE(temp.text, nullptr);
  const size_t length = std::strlen(temp.text);
  // A length above 1 rules out a bare "/" and keeps the index below in range. The closing slash
  // lets a file name be appended directly.
  ASSERT_GT(length, 1u);
  EXPECT_EQ(temp.text[length - 1], '/');
  // The argument is a folder, so FileExists accepts more than regular files.
  EXPECT_TRUE(llk::FileExists(temp.text));

  EXPECT_TRUE(llk::FileExists(KTR_SOURCE_DIR "/CMakeLists.txt"));
  EXPECT_FALSE(llk::FileExists(KTR_SOURCE_DIR "/no-such-file"));
  EXPECT_FALSE(llk::FileExists(""));
  EXPECT_FALSE(llk::FileExists(nullptr));

  // This test lives in the main program, whose module is the executable.
  char exe[PATH_MAX + 1];
  // readlink adds no terminator. The buffer has one byte more than the limit, so even a result of
  // PATH_MAX bytes leaves room for it.
  const ssize_t n = readlink("/proc/self/exe", exe, PATH_MAX);
  ASSERT_GT(n, 0);
  exe[n] = '\0';
  Text self{llk::ModulePathOf(reinterpret_cast<const void*>(&llk::ModulePathOf))};
  ASSERT_NE(self.text, nullptr);
  EXPECT_STREQ(self.text, exe);
  // A function of a shared library lives in another module, named by full path.
  Text library{llk::ModulePathOf(reinterpret_cast<const void*>(&std::strlen))};
  ASSERT_NE(library.text, nullptr);
  EXPECT_EQ(library.text[0], '/');
  EXPECT_STRNE(library.text, exe);
  // Shared libraries often carry a version after the suffix, as libm.so.6 does, so ".so" is looked
  // for anywhere in the path.
  EXPECT_NE(std::string(library.text).find(".so"), std::string::npos);
  EXPECT_EQ(llk::ModulePathOf(nullptr), nullptr);
}

TEST(KernelTest, ThreadMarkersArePerThread) {
  ASSERT_TRUE(llk::KernelIsUp());
  EXPECT_EQ(llk::GetThreadMarker(), 0u);
  llk::SetThreadMarker(0xf00d0001u);
  // Starts at 1 so that the 0 seen later must have been written by the other thread.
  uint64_t seenElsewhere = 1;
  std::thread other([&] {
    seenElsewhere = llk::GetThreadMarker();
    llk::SetThreadMarker(0xf00d0002u);
  });
  other.join();
  EXPECT_EQ(seenElsewhere, 0u);
  EXPECT_EQ(llk::GetThreadMarker(), 0xf00d0001u);
  llk::SetThreadMarker(0x123456789abcdef0ull);  // all 64 bits are kept
  EXPECT_EQ(llk::GetThreadMarker(), 0x123456789abcdef0ull);
  // Tests run on the same main thread, so the marker is put back to the 0 that this test expects
  // at its start.
  llk::SetThreadMarker(0);
}

// Atomic because the hook stores into it while another thread ends, and at namespace scope so the
// hook needs no capture.
std::atomic<void*> gCleanedUp{nullptr};

TEST(KernelTest, ThreadObjectSlotRunsTheCleanupHookForEndingThreads) {
  int object = 0;
  llk::SetThreadObjectCleanup([](void* ended) { gCleanedUp = ended; });
  std::thread other([&] {
    EXPECT_EQ(llk::GetThreadObject(), nullptr);
    EXPECT_TRUE(llk::SetThreadObject(&object));
    EXPECT_EQ(llk::GetThreadObject(), &object);
  });
  // The thread must end while the hook is still installed, hence the join before the hook is
  // removed.
  other.join();
  llk::SetThreadObjectCleanup(nullptr);
  EXPECT_EQ(gCleanedUp.load(), &object);
  EXPECT_EQ(llk::GetThreadObject(), nullptr);
}

TEST(KernelTest, AfterShutdownMarkersAndSlotsAreInertUntilRestarted) {
  // A non-zero marker makes the 0 read after the shutdown meaningful: the value was dropped, not
  // merely unset.
  llk::SetThreadMarker(0xf00d0001u);
  const double before = llk::SecondsSinceStart();
  llk::KernelShutdown();
  EXPECT_FALSE(llk::KernelIsUp());
  EXPECT_EQ(llk::GetThreadMarker(), 0u);
  llk::SetThreadMarker(5);
  EXPECT_EQ(llk::GetThreadMarker(), 0u);
  int object = 0;
  EXPECT_FALSE(llk::SetThreadObject(&object));
  EXPECT_EQ(llk::GetThreadObject(), nullptr);
  llk::KernelShutdown();  // twice is harmless

  // The kernel is started again for the tests that follow in this process. The second call shows
  // that starting a running kernel also answers kOk.
  ASSERT_EQ(llk::KernelStartup(), llk::kOk);
  ASSERT_EQ(llk::KernelStartup(), llk::kOk);
  EXPECT_TRUE(llk::KernelIsUp());
  EXPECT_EQ(llk::GetThreadMarker(), 0u);  // values did not survive the restart
  EXPECT_GE(llk::SecondsSinceStart(), before);  // the time base is kept
}

TEST(PlatformTest, LibrariesLoadAndBindByName) {
  llk::platform::LibraryHandle library = llk::platform::OpenLibrary("libm.so.6");
  ASSERT_NE(library, nullptr) << llk::platform::LastLibraryError();
  auto cosine = reinterpret_cast<double (*)(double)>(llk::platform::LibrarySymbol(library, "cos"));
  ASSERT_NE(cosine, nullptr);
  // The pointer is usable only while the library stays open, so the call comes before
  // CloseLibrary.
  EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
  EXPECT_EQ(llk::platform::LibrarySymbol(library, "NoSuchFunction"), nullptr);
  llk::platform::CloseLibrary(library);

  EXPECT_EQ(llk::platform::OpenLibrary(KTR_SOURCE_DIR "/no-such-producer.cti"), nullptr);
  // The text is fetched before the next OpenLibrary call, since a later failure may replace it.
  const char* why = llk::platform::LastLibraryError();
  ASSERT_NE(why, nullptr);
  EXPECT_NE(std::string(why).find("no-such-producer.cti"), std::string::npos);
  EXPECT_EQ(llk::platform::OpenLibrary(KTR_SOURCE_DIR "/CMakeLists.txt"), nullptr);  // not a library
  EXPECT_EQ(llk::platform::OpenLibrary(nullptr), nullptr);
}

TEST(TraceTest, LinesKeepPercentSignsAndEndEvenWhenCut) {
  testing::internal::CaptureStderr();
  llk::Trace("%s", "100% done");
  llk::TraceError("%s", std::string(2000, 'y').c_str());
  llk::Trace("%s %d", (std::string(300, 'f') + "%").c_str(), 7);
  const std::string out = testing::internal::GetCapturedStderr();
  std::vector<std::string> lines;
  // Only text that ends in a newline becomes a line. If a cut message lost its newline, it would
  // merge with the next and the count would fall below 3.
  for (size_t start = 0, end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(out.substr(start, end - start));
  ASSERT_EQ(lines.size(), 3u) << out;
  // "MM-DD-YYYY HH:MM:SS.mmm [T] " is 28 bytes.
  EXPECT_EQ(lines[0].substr(23), " [T] 100% done");
  EXPECT_EQ(lines[1].substr(23, 5), " [E] ");
  EXPECT_EQ(lines[1].size() + 1, 511u);  // cut, with its newline
  EXPECT_EQ(lines[2].substr(28), std::string(300, 'f') + "% 7");
}

}  // namespace
