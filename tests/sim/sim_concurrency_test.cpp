// Calls from several threads at once: streaming, infos, ports, events and the
// control interface. Meant to run under ThreadSanitizer as well.
#include <atomic>
#include <thread>

#include "SimTest.h"
#include "sim/SimCameraRegisters.h"

namespace simtest {
namespace {

class SimConcurrency : public SimTest {};

// Runs four workers and a drain thread against one session while a camera streams. The workers
// count failures in an atomic, which is judged once they have all been joined.
TEST_F(SimConcurrency, EveryKindOfCallAtOnce) {
  cCamera gev = OpenCamera(kGevInterface, kGevCamera1);
  cCamera u3v = OpenCamera(kU3vInterface, kU3vCamera, DEVICE_ACCESS_CONTROL, false);
  ASSERT_NE(gev.ds, nullptr);
  ASSERT_EQ(L.KSimSetCameraFreeRunning(kGevCamera1, 1), GC_ERR_SUCCESS);
  // The frame size is set before the announcement, because the buffers take the payload size the
  // stream reports at that moment.
  ASSERT_EQ(Write32(gev.remote, sim::kRegWidth, 64, true), GC_ERR_SUCCESS);
  ASSERT_EQ(Write32(gev.remote, sim::kRegHeight, 64, true), GC_ERR_SUCCESS);
  EVENT_HANDLE camEvent = nullptr;
  ASSERT_EQ(L.GCRegisterEvent(gev.dev, EVENT_REMOTE_DEVICE, &camEvent), GC_ERR_SUCCESS);
  cStreamRig rig(L, gev.ds);
  // The rig's buffer list doesn't change again until the threads are joined, so the info thread
  // reads it without a lock.
  rig.Announce(4);
  rig.QueueAll();
  ASSERT_EQ(rig.Start(), GC_ERR_SUCCESS);

  constexpr int kFrames = 300, kRounds = 200;
  std::atomic<int> failures{0};
  auto check = [&](bool ok) {
    if (!ok)
      ++failures;
  };
  std::vector<std::thread> threads;
  // The consumer: wait, check, queue again.
  threads.emplace_back([&] {
    // Starting from zero requires the first frame ID to be at least 1. IDs may skip but must rise:
    // 1, 2, 5 passes, while 1, 1 or 2, 1 counts as a failure.
    uint64_t last = 0;
    for (int i = 0; i < kFrames; ++i) {
      EVENT_NEW_BUFFER_DATA data{};
      size_t size = sizeof data;
      if (L.EventGetData(rig.newBuffer, &data, &size, kWait) != GC_ERR_SUCCESS) {
        ++failures;
        // Gives up on the first failed wait; going on could cost five seconds for each of the 300
        // frames.
        return;
      }
      uint64_t id = 0;
      size = sizeof id;
      INFO_DATATYPE type = 0;
      check(L.DSGetBufferInfo(gev.ds, data.BufferHandle, BUFFER_INFO_FRAMEID, &type, &id, &size) == GC_ERR_SUCCESS);
      check(id > last);
      last = id;
      check(L.DSQueueBuffer(gev.ds, data.BufferHandle) == GC_ERR_SUCCESS);
    }
  });
  // Stream and buffer infos while frames are being filled.
  threads.emplace_back([&] {
    for (int i = 0; i < kRounds; ++i) {
      size_t n = 0, size = sizeof n;
      INFO_DATATYPE type = 0;
      check(L.DSGetInfo(gev.ds, STREAM_INFO_NUM_QUEUED, &type, &n, &size) == GC_ERR_SUCCESS);
      uint8_t queued = 0;
      size = 1;
      // Walks through the four buffers in turn, 50 times each, whatever state each is in. Only the
      // call's success is checked, since the queued flag can change at any moment.
      check(L.DSGetBufferInfo(gev.ds, rig.buffers[size_t(i) % rig.buffers.size()], BUFFER_INFO_IS_QUEUED, &type,
                              &queued, &size) == GC_ERR_SUCCESS);
    }
  });
  // Register traffic on another camera, and camera events on the streaming one.
  threads.emplace_back([&] {
    for (int i = 0; i < kRounds; ++i) {
      // This camera is accessed as little-endian, unlike the streaming one, whose registers are
      // written big-endian above.
      check(Write32(u3v.remote, sim::kRegGain, uint32_t(i), false) == GC_ERR_SUCCESS);
      uint32_t value = 0;
      check(Read32(u3v.remote, sim::kRegWidth, value, false) == GC_ERR_SUCCESS);
      check(L.KSimFireCameraEvent(kGevCamera1, 40000, uint16_t(i), uint64_t(i), nullptr, 0) == GC_ERR_SUCCESS);
    }
  });
  // Discovery: lists updated while cameras come and go.
  threads.emplace_back([&] {
    for (int i = 0; i < kRounds / 4; ++i) {
      // Only the second camera comes and goes. The first is streaming, and its model query at the
      // end of each of the 50 rounds must succeed.
      check(L.KSimUnplugCamera(kGevCamera2) == GC_ERR_SUCCESS);
      check(L.IFUpdateDeviceList(gev.iface, nullptr, 0) == GC_ERR_SUCCESS);
      check(L.KSimPlugCamera(kGevCamera2) == GC_ERR_SUCCESS);
      check(L.TLUpdateInterfaceList(tl, nullptr, 0) == GC_ERR_SUCCESS);
      uint32_t n = 0;
      check(L.IFGetNumDevices(gev.iface, &n) == GC_ERR_SUCCESS);
      char id[128];
      size_t size = sizeof id;
      INFO_DATATYPE type = 0;
      check(L.IFGetDeviceInfo(gev.iface, kGevCamera1, DEVICE_INFO_MODEL, &type, id, &size) == GC_ERR_SUCCESS);
    }
  });
  // Camera events drained on their own thread.
  std::atomic<bool> draining{true};
  std::thread drain([&] {
    std::vector<uint8_t> entry(512);
    while (draining) {
      size_t size = entry.size();
      // The result is ignored because time-outs are expected here. The 10 ms limit bounds how long
      // the loop takes to notice that the flag was cleared.
      L.EventGetData(camEvent, entry.data(), &size, 10);
    }
  });
  // The workers finish first, so events are drained for as long as one of them fires any. The
  // drain thread is joined before its event is unregistered.
  for (std::thread &t : threads)
    t.join();
  draining = false;
  drain.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(rig.Stop(ACQ_STOP_FLAGS_KILL), GC_ERR_SUCCESS);
  EXPECT_EQ(L.GCUnregisterEvent(gev.dev, EVENT_REMOTE_DEVICE), GC_ERR_SUCCESS);
}

// Two threads cause different errors and then read their own. A store shared by the process would
// hand both the same code, whichever was set last.
TEST_F(SimConcurrency, LastErrorBelongsToTheThread) {
  std::atomic<int> ready{0};
  GC_ERROR seen[2] = {0, 0};
  auto worker = [&](int index) {
    uint32_t n = 0;
    // One call fails on a handle that was never issued, the other on a null output pointer, which
    // gives two distinguishable codes.
    if (index == 0)
      L.TLGetNumInterfaces(reinterpret_cast<TL_HANDLE>(0xBAD), &n);
    else
      L.TLGetNumInterfaces(tl, nullptr);
    ++ready;
    while (ready < 2) // both have failed before either reads
      std::this_thread::yield();
    // A null text buffer is enough, as only the error code is wanted.
    size_t size = 0;
    L.GCGetLastError(&seen[index], nullptr, &size);
  };
  std::thread a(worker, 0), b(worker, 1);
  a.join();
  b.join();
  EXPECT_EQ(seen[0], GC_ERR_INVALID_HANDLE);
  EXPECT_EQ(seen[1], GC_ERR_INVALID_PARAMETER);
}

TEST_F(SimConcurrency, StopWhileTheConsumerWaits) {
  cCamera cam = OpenCamera(kGevInterface, kGevCamera1);
  ASSERT_EQ(L.KSimSetCameraFreeRunning(kGevCamera1, 1), GC_ERR_SUCCESS);
  ASSERT_EQ(Write32(cam.remote, sim::kRegWidth, 64, true), GC_ERR_SUCCESS);
  ASSERT_EQ(Write32(cam.remote, sim::kRegHeight, 64, true), GC_ERR_SUCCESS);
  // Each round builds and destroys a rig on the same stream, so announcing again after a revoke is
  // covered too. Rounds 0, 2 and 4 stop by default, 1 and 3 with the kill flag.
  for (int round = 0; round < 5; ++round) {
    cStreamRig rig(L, cam.ds);
    rig.Announce(3);
    rig.QueueAll();
    ASSERT_EQ(rig.Start(), GC_ERR_SUCCESS);
    std::atomic<bool> stop{false};
    std::thread consumer([&] {
      while (!stop) {
        EVENT_NEW_BUFFER_DATA data{};
        size_t size = sizeof data;
        if (L.EventGetData(rig.newBuffer, &data, &size, 20) == GC_ERR_SUCCESS)
          L.DSQueueBuffer(cam.ds, data.BufferHandle);
      }
    });
    // This wait competes with the consumer for the same event. The buffer it gets is not queued
    // again, which leaves two of the three in circulation.
    ASSERT_NE(rig.Next(), nullptr) << "frames flow before the stop";
    EXPECT_EQ(rig.Stop(round % 2 ? ACQ_STOP_FLAGS_KILL : ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
    // Set only after the stop has returned, so the consumer is still waiting or queueing during
    // it. The join must precede the end of the round, because the thread uses the rig by
    // reference.
    stop = true;
    consumer.join();
  }
}

} // namespace
} // namespace simtest
