// The camera's event queue: its length from the configuration document, and
// a full queue that drops its oldest entries and counts them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "ktr/devices/cCameraEventQueue.h"
#include "llk/core/AutoreleasePool.h"
#include "llk/core/Ref.h"
#include "llk/system/cXMLBundle.h"

namespace ktr_test {
namespace {

using ktr::cCameraEventQueue;

// Checks the length setting and the overflow rule of the event queue separately. The first test
// writes small configuration documents to a temporary file, loads each one and compares the length
// derived from it. The second uses a queue of the minimum length, over-fills and drains it in
// passes, and keeps a running total of losses beside the queue's own. Stamps rise across all
// passes, so the drained stamps show which entries survived and in what order.
TEST(CameraEventQueue, LengthFromTheConfiguration) {
  llk::ScopedPool pool;
  const std::string path =
      ::testing::TempDir() + "ktr_event_queue_" + std::to_string(getpid()) + ".xml";
  // A number is clamped to 16 through 65536, so 3 gives 16 and 1000000 gives 65536. Text that is
  // no number falls back to 1024, as a missing element does, while a plain 0 is a number and is
  // raised to 16.
  const struct {
    const char* camera;  // inside <Camera>, or null: no document
    uint32_t length;
  } cases[] = {
      {nullptr, 1024},
      {"", 1024},
      {"<EventQueueLength>4096</EventQueueLength>", 4096},
      {"<EventQueueLength>0x40</EventQueueLength>", 64},
      {"<EventQueueLength>0</EventQueueLength>", 16},
      {"<EventQueueLength>3</EventQueueLength>", 16},
      {"<EventQueueLength>1000000</EventQueueLength>", 65536},
      {"<EventQueueLength>many</EventQueueLength>", 1024},
  };
  for (const auto& c : cases) {
    llk::Ref<llk::cXMLBundle> configuration;
    if (c.camera) {
      // The temporary stream is flushed and closed at the end of this statement, so the document
      // is complete before Create reads it.
      std::ofstream(path) << "<Settings><Camera>" << c.camera << "</Camera></Settings>";
      configuration = llk::cXMLBundle::Create(path.c_str(), nullptr);
      ASSERT_TRUE(configuration);
    }
    EXPECT_EQ(cCameraEventQueue::LengthFrom(configuration), c.length)
        << (c.camera ? c.camera : "none");
  }
  std::remove(path.c_str());
}

TEST(CameraEventQueue, KeepsEachEntryAndDropsTheOldestWhenFull) {
  cCameraEventQueue queue;
  ASSERT_TRUE(queue.Init(cCameraEventQueue::kMinimumLength));
  const uint32_t length = queue.Length();
  std::vector<uint64_t> stamps;
  cCameraEventQueue::cEntry entry;
  // Round the ring several times, each pass over-filling it by a few.
  uint64_t next = 1;
  uint64_t lost = 0;
  for (uint32_t extra : {0u, 1u, 5u, length}) {
    SCOPED_TRACE(extra);
    for (uint32_t i = 0; i < length + extra; ++i) {
      entry.stamp = next;
      entry.frame = static_cast<uint16_t>(next++);
      // Push returns true when it had to drop an entry, which starts once the queue already holds
      // its full length.
      EXPECT_EQ(queue.Push(entry), i >= length);
    }
    lost += extra;
    EXPECT_EQ(queue.Count(), length);
    EXPECT_EQ(queue.Lost(), lost);
    stamps.clear();
    while (queue.Pop(&entry)) {
      EXPECT_EQ(entry.frame, static_cast<uint16_t>(entry.stamp));
      stamps.push_back(entry.stamp);
    }
    std::vector<uint64_t> expected;
    // With length L, the first pass leaves stamps 1 to L. The second pushes L+1 to 2L+1, loses L+1
    // and must hand back L+2 to 2L+1, the last L stamps before next.
    for (uint64_t stamp = next - length; stamp < next; ++stamp) expected.push_back(stamp);
    EXPECT_EQ(stamps, expected);
    EXPECT_EQ(queue.Count(), 0u);
  }
  // Clearing forgets without counting.
  queue.Push(entry);
  queue.Clear();
  EXPECT_FALSE(queue.Pop(&entry));
  EXPECT_EQ(queue.Lost(), lost);
}

}  // namespace
}  // namespace ktr_test
