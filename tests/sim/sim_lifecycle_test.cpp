// Closing modules in any order, also while their children stream or wait.
#include <atomic>
#include <thread>

#include "SimTest.h"
#include "sim/SimCameraRegisters.h"

namespace simtest {
namespace {

// Closes systems, interfaces, devices and streams in different orders and checks what their
// handles do afterwards and whether the modules can be opened again. One test closes a camera
// while it streams and a second thread waits on the stream's event, another closes a parent before
// its children, and the last uses one stream's buffer on a second stream. Handle values are kept
// after the close on purpose, because the expected answer is often GC_ERR_INVALID_HANDLE. The tl
// member is shared with the base class, so a test that closes the system has to open it again.
class SimLifecycle : public SimTest {};

TEST_F(SimLifecycle, ClosingAStreamWhileItRuns) {
  cCamera cam = OpenCamera(kGevInterface, kGevCamera1);
  ASSERT_EQ(L.KSimSetCameraFreeRunning(kGevCamera1, 1), GC_ERR_SUCCESS);
  // Width and height are set before the start so that a frame fits the buffers below: 64 * 32 =
  // 2048 bytes at one byte per pixel.
  ASSERT_EQ(Write32(cam.remote, sim::kRegWidth, 64, true), GC_ERR_SUCCESS);
  ASSERT_EQ(Write32(cam.remote, sim::kRegHeight, 32, true), GC_ERR_SUCCESS);
  // The test owns this memory and only announces it to the stream. It must outlive the running
  // acquisition, so it is declared before the start and lives past CloseCamera.
  std::vector<std::vector<uint8_t>> memory(3, std::vector<uint8_t>(64 * 32));
  EVENT_HANDLE event = nullptr;
  ASSERT_EQ(L.GCRegisterEvent(cam.ds, EVENT_NEW_BUFFER, &event), GC_ERR_SUCCESS);
  for (auto &m : memory) {
    BUFFER_HANDLE b = nullptr;
    ASSERT_EQ(L.DSAnnounceAndQueueBuffer(cam.ds, m.data(), m.size(), nullptr, &b), GC_ERR_SUCCESS);
  }
  ASSERT_EQ(L.DSStartAcquisition(cam.ds, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
  // A waiter on the stream's event is released when the stream goes.
  std::atomic<GC_ERROR> waited{GC_ERR_SUCCESS};
  std::thread waiter([&] {
    for (;;) {
      EVENT_NEW_BUFFER_DATA data{};
      size_t size = sizeof data;
      // The delivered buffers are never queued again. After at most three of them the stream has
      // nothing to fill, and this call blocks until the close ends it.
      const GC_ERROR status = L.EventGetData(event, &data, &size, kWait);
      if (status != GC_ERR_SUCCESS) {
        waited = status;
        return;
      }
    }
  });
  // Keeps the handle's value for the query after the close.
  DS_HANDLE ds = cam.ds;
  CloseCamera(cam); // stream and device, with the acquisition running and buffers announced
  waiter.join();
  EXPECT_NE(waited.load(), GC_ERR_TIMEOUT) << "closing ends the wait at once";
  size_t announced = 0, announcedSize = sizeof announced;
  INFO_DATATYPE type = 0;
  EXPECT_EQ(L.DSGetInfo(ds, STREAM_INFO_NUM_ANNOUNCED, &type, &announced, &announcedSize), GC_ERR_INVALID_HANDLE);
  // The camera opens again and streams again.
  IF_HANDLE iface = OpenInterface(kGevInterface);
  DEV_HANDLE dev = nullptr;
  ASSERT_EQ(L.IFOpenDevice(iface, kGevCamera1, DEVICE_ACCESS_CONTROL, &dev), GC_ERR_SUCCESS);
  char id[64];
  size_t size = sizeof id;
  ASSERT_EQ(L.DevGetDataStreamID(dev, 0, id, &size), GC_ERR_SUCCESS);
  ASSERT_EQ(L.DevOpenDataStream(dev, id, &ds), GC_ERR_SUCCESS);
  {
    // The inner block ends the rig's life before the stream it works on is closed.
    cStreamRig rig(L, ds);
    rig.Announce(1);
    rig.QueueAll();
    ASSERT_EQ(rig.Start(1), GC_ERR_SUCCESS);
    EXPECT_NE(rig.Next(), nullptr);
  }
  EXPECT_EQ(L.DSClose(ds), GC_ERR_SUCCESS);
  EXPECT_EQ(L.DevClose(dev), GC_ERR_SUCCESS);
}

TEST_F(SimLifecycle, ParentsClosedBeforeTheirChildren) {
  struct cRow {
    const char *what;
    int closeFirst; // 0 interface, 1 system
  };
  // The interface row leaves the system open; the system row closes it and has to restore it
  // before the modules are opened again below.
  for (const cRow row : {cRow{"interface first", 0}, cRow{"system first", 1}}) {
    SCOPED_TRACE(row.what);
    IF_HANDLE iface = nullptr;
    DEV_HANDLE dev = nullptr;
    DS_HANDLE ds = nullptr;
    ASSERT_EQ(L.TLOpenInterface(tl, kU3vInterface, &iface), GC_ERR_SUCCESS);
    ASSERT_EQ(L.IFUpdateDeviceList(iface, nullptr, 0), GC_ERR_SUCCESS);
    ASSERT_EQ(L.IFOpenDevice(iface, kU3vCamera, DEVICE_ACCESS_CONTROL, &dev), GC_ERR_SUCCESS);
    char id[64];
    size_t size = sizeof id;
    ASSERT_EQ(L.DevGetDataStreamID(dev, 0, id, &size), GC_ERR_SUCCESS);
    ASSERT_EQ(L.DevOpenDataStream(dev, id, &ds), GC_ERR_SUCCESS);
    if (row.closeFirst == 0) {
      EXPECT_EQ(L.IFClose(iface), GC_ERR_SUCCESS);
    } else {
      EXPECT_EQ(L.TLClose(tl), GC_ERR_SUCCESS);
      // The member must not keep a closed handle; TLOpen below fills it again.
      tl = nullptr;
    }
    // Whatever the producer does with the children, their handles must not crash it.
    uint32_t n = 0;
    // Both answers are accepted: the device may outlive its parent or go with it.
    const GC_ERROR devStatus = L.DevGetNumDataStreams(dev, &n);
    EXPECT_TRUE(devStatus == GC_ERR_SUCCESS || devStatus == GC_ERR_INVALID_HANDLE) << devStatus;
    // The results are ignored, since the children may already have gone with their parent.
    L.DSClose(ds);
    L.DevClose(dev);
    if (row.closeFirst == 1) {
      EXPECT_EQ(L.IFClose(iface), GC_ERR_INVALID_HANDLE) << "the system took its interfaces along";
      ASSERT_EQ(L.TLOpen(&tl), GC_ERR_SUCCESS);
      // A newly opened system needs its interface list updated before an interface is opened by
      // ID.
      ASSERT_EQ(L.TLUpdateInterfaceList(tl, nullptr, 0), GC_ERR_SUCCESS);
    }
    // The modules can be opened again.
    ASSERT_EQ(L.TLOpenInterface(tl, kU3vInterface, &iface), GC_ERR_SUCCESS);
    ASSERT_EQ(L.IFUpdateDeviceList(iface, nullptr, 0), GC_ERR_SUCCESS);
    // Control access is granted again only if the earlier close really released the camera.
    ASSERT_EQ(L.IFOpenDevice(iface, kU3vCamera, DEVICE_ACCESS_CONTROL, &dev), GC_ERR_SUCCESS);
    EXPECT_EQ(L.DevClose(dev), GC_ERR_SUCCESS);
    EXPECT_EQ(L.IFClose(iface), GC_ERR_SUCCESS);
  }
}

TEST_F(SimLifecycle, BuffersBelongToTheirStream) {
  cCamera a = OpenCamera(kGevInterface, kGevCamera1);
  cCamera b = OpenCamera(kGevInterface, kGevCamera2);
  cStreamRig rigA(L, a.ds);
  // The buffer is announced on the first stream only; each call below offers it to the second
  // stream.
  rigA.Announce(1, 4096);
  EXPECT_EQ(L.DSQueueBuffer(b.ds, rigA.buffers[0]), GC_ERR_INVALID_HANDLE);
  EXPECT_EQ(L.DSRevokeBuffer(b.ds, rigA.buffers[0], nullptr, nullptr), GC_ERR_INVALID_HANDLE);
  size_t value = 0, size = sizeof value;
  INFO_DATATYPE type = 0;
  EXPECT_EQ(L.DSGetBufferInfo(b.ds, rigA.buffers[0], BUFFER_INFO_SIZE, &type, &value, &size), GC_ERR_INVALID_HANDLE);
  KELTRA_BUFFER_RECORD record{};
  EXPECT_EQ(L.DSGetBufferInfoAndRevoke(b.ds, rigA.buffers[0], &record), GC_ERR_INVALID_HANDLE);
  // Two of the refused calls were revokes; the count shows that neither removed the buffer from
  // its owner.
  EXPECT_EQ(rigA.StreamValue(STREAM_INFO_NUM_ANNOUNCED), 1u);
}

} // namespace
} // namespace simtest
