// Events of every kind, the event calls themselves and our union extension.
#include <atomic>
#include <thread>

#include "SimTest.h"

namespace simtest {
namespace {

// Drives the simulated producer through L and checks what reaches its event handles: interface
// list and discovery events, camera event packets, feature invalidation, events the consumer
// creates itself, and unions that wait on several events at once. The usual path is to register or
// create an event, cause an entry with a KSim call or EventSetData, fetch it with Take and decode
// its bytes with DataInfo. Entries stay queued until they are read or flushed, so a leftover entry
// would be mistaken for the result of the next action. Two tests also block a second thread in a
// wait and wake it by a kill or by new data.
class SimEvent : public SimTest {
protected:
  // Takes one entry (waiting at most kWait) into entry; false on failure.
  bool Take(EVENT_HANDLE event, std::vector<uint8_t> &entry) {
    // The call is offered 1024 bytes and writes the real length into size. Cutting entry to that
    // length matters, since DataInfo passes entry.size() on and the packet test compares it. After
    // a failure entry is empty.
    entry.assign(1024, 0);
    size_t size = entry.size();
    const GC_ERROR status = L.EventGetData(event, entry.data(), &size, kWait);
    EXPECT_EQ(status, GC_ERR_SUCCESS);
    entry.resize(status == GC_ERR_SUCCESS ? size : 0);
    return status == GC_ERR_SUCCESS;
  }
  // Decodes one field of an entry that Take has already removed. It hands the bytes back together
  // with the event handle, because the event's type decides how they are read, so several fields
  // can be asked of the same entry in a row.
  cInfo DataInfo(EVENT_HANDLE event, const std::vector<uint8_t> &entry, int32_t cmd) {
    return QueryInfo([&](INFO_DATATYPE *t, void *o, size_t *s) {
      return L.EventGetDataInfo(event, entry.data(), entry.size(), cmd, t, o, s);
    });
  }
  size_t InQueue(EVENT_HANDLE event) {
    // size goes in as the room in n. If the query fails, n may still be 0, but the failed
    // expectation below is recorded, so a later comparison with 0 cannot hide the error.
    size_t n = 0, size = sizeof n;
    INFO_DATATYPE type = 0;
    EXPECT_EQ(L.EventGetInfo(event, EVENT_NUM_IN_QUEUE, &type, &n, &size), GC_ERR_SUCCESS);
    return n;
  }
};

TEST_F(SimEvent, InterfaceListChangesOnTheSystem) {
  EVENT_HANDLE event = nullptr;
  // The registration has to come before the unplug, because the entry read below is the one the
  // unplug causes.
  ASSERT_EQ(L.GCRegisterEvent(tl, KELTRA_EVENT_INTERFACE_LIST_CHANGED, &event), GC_ERR_SUCCESS);
  ASSERT_EQ(L.KSimUnplugInterface(kU3vInterface), GC_ERR_SUCCESS);
  std::vector<uint8_t> entry;
  ASSERT_TRUE(Take(event, entry));
  EXPECT_EQ(DataInfo(event, entry, EVENT_DATA_ID).Text(), kU3vInterface);
  EXPECT_EQ(InterfaceIds().size(), 2u) << "the list changes only at the next update";
  bool8_t changed = 0;
  ASSERT_EQ(L.TLUpdateInterfaceList(tl, &changed, 0), GC_ERR_SUCCESS);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(InterfaceIds(), std::vector<std::string>{kGevInterface});
  IF_HANDLE gone = nullptr;
  EXPECT_NE(L.TLOpenInterface(tl, kU3vInterface, &gone), GC_ERR_SUCCESS);
  ASSERT_EQ(L.KSimPlugInterface(kU3vInterface), GC_ERR_SUCCESS);
  // This entry is not decoded but must be taken all the same. Left in the queue, it would be the
  // one the next Take returns, in place of the entry for GEV-7.
  ASSERT_TRUE(Take(event, entry));
  ASSERT_EQ(L.TLUpdateInterfaceList(tl, &changed, 0), GC_ERR_SUCCESS);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(InterfaceIds().size(), 2u);
  ASSERT_EQ(L.KSimAddInterface("GEV-7", "GEV"), GC_ERR_SUCCESS);
  ASSERT_TRUE(Take(event, entry));
  EXPECT_EQ(DataInfo(event, entry, EVENT_DATA_ID).Text(), "GEV-7");
  ASSERT_EQ(L.TLUpdateInterfaceList(tl, &changed, 0), GC_ERR_SUCCESS);
  // The added interface is expected at the end of the list, behind the two that were there from
  // the start.
  EXPECT_EQ(InterfaceIds().back(), "GEV-7");
  EXPECT_EQ(L.GCUnregisterEvent(tl, KELTRA_EVENT_INTERFACE_LIST_CHANGED), GC_ERR_SUCCESS);
}

TEST_F(SimEvent, DiscoveryEventsOnTheInterface) {
  IF_HANDLE iface = OpenInterface(kGevInterface);
  EVENT_HANDLE event = nullptr;
  ASSERT_EQ(L.GCRegisterEvent(iface, KELTRA_EVENT_DEVICE_DISCOVERY, &event), GC_ERR_SUCCESS);
  // One row is an action on the simulator and the entry it must cause. The rows share state and
  // run in order: camera 2 is unplugged and plugged in again, camera 1 turns busy and then free,
  // so both are present for the device list check after the loop.
  struct cRow {
    std::function<GC_ERROR()> action;
    std::string deviceId;
    uint32_t what, data;
  };
  const cRow rows[] = {
      {[&] { return L.KSimUnplugCamera(kGevCamera2); }, kGevCamera2, KELTRA_DISCOVERY_WHAT_PRESENCE, 0},
      {[&] { return L.KSimPlugCamera(kGevCamera2); }, kGevCamera2, KELTRA_DISCOVERY_WHAT_PRESENCE, 1},
      {[&] { return L.KSimSetCameraAccessStatus(kGevCamera1, DEVICE_ACCESS_STATUS_BUSY); }, kGevCamera1,
       KELTRA_DISCOVERY_WHAT_ACCESS, 0},
      {[&] { return L.KSimSetCameraAccessStatus(kGevCamera1, DEVICE_ACCESS_STATUS_READWRITE); }, kGevCamera1,
       KELTRA_DISCOVERY_WHAT_ACCESS, 1},
      {[&] { return L.KSimFireDiscovery(kGevInterface, 2, 2, "any-id"); }, "any-id", 2, 2},
      {[&] { return L.KSimAddCamera(kGevInterface, "SimCam-New", "Model N", "SN-N"); }, "SimCam-New",
       KELTRA_DISCOVERY_WHAT_PRESENCE, 1},
  };
  for (const cRow &row : rows) {
    SCOPED_TRACE(row.deviceId);
    ASSERT_EQ(row.action(), GC_ERR_SUCCESS);
    std::vector<uint8_t> entry;
    // One entry is taken for each action, which keeps the queue in step with the rows.
    ASSERT_TRUE(Take(event, entry));
    const cInfo id = DataInfo(event, entry, KELTRA_EVENT_DATA_DEVICE_ID);
    EXPECT_EQ(id.type, INFO_DATATYPE_STRING);
    EXPECT_EQ(id.Text(), row.deviceId);
    const cInfo what = DataInfo(event, entry, KELTRA_EVENT_DATA_WHAT);
    EXPECT_EQ(what.type, INFO_DATATYPE_UINT32);
    EXPECT_EQ(what.As<uint32_t>(), row.what);
    // Only the lowest bit of the data is compared. The fired row sends 2, whose lowest bit is 0,
    // while the plug and read/write rows expect 1.
    EXPECT_EQ(DataInfo(event, entry, KELTRA_EVENT_DATA_DATA).As<uint32_t>() & 1, row.data & 1);
  }
  // The events alone are not relied on to refresh the device list. After this update the list
  // holds the added camera, and its model and serial number can be queried by ID.
  ASSERT_EQ(L.IFUpdateDeviceList(iface, nullptr, 0), GC_ERR_SUCCESS);
  EXPECT_EQ(DeviceIds(iface), (std::vector<std::string>{kGevCamera1, kGevCamera2, "SimCam-New"}));
  EXPECT_EQ(QueryInfo([&](INFO_DATATYPE *t, void *b, size_t *s) {
              return L.IFGetDeviceInfo(iface, "SimCam-New", DEVICE_INFO_MODEL, t, b, s);
            }).Text(),
            "Model N");
  EXPECT_EQ(QueryInfo([&](INFO_DATATYPE *t, void *b, size_t *s) {
              return L.IFGetDeviceInfo(iface, "SimCam-New", KELTRA_DEVICE_INFO_SERIAL, t, b, s);
            }).Text(),
            "SN-N");
}

TEST_F(SimEvent, RemoteDeviceEventsCarryThePacket) {
  // Camera events are registered on the device handle, so the camera has to be open before the
  // test can ask for them.
  cCamera cam = OpenCamera(kGevInterface, kGevCamera1, DEVICE_ACCESS_CONTROL, false);
  const uint8_t extra[4] = {1, 2, 3, 4};
  EXPECT_EQ(L.KSimFireCameraEvent(kGevCamera1, 40000, 1, 5, nullptr, 0), GC_ERR_NOT_AVAILABLE)
      << "nobody registered yet";
  EVENT_HANDLE event = nullptr;
  ASSERT_EQ(L.GCRegisterEvent(cam.dev, EVENT_REMOTE_DEVICE, &event), GC_ERR_SUCCESS);
  // The IDs run up to 65535, the largest value the 16-bit field can hold.
  for (uint16_t id : {uint16_t(40000), uint16_t(40002), uint16_t(65534), uint16_t(65535)}) {
    SCOPED_TRACE(id);
    // Each ID gets its own stamp, and the two halves differ, so swapped words would show. For
    // 40000 (0x9C40) the stamp is 0x11223344556713C8: high word 0x11223344, low word 0x556713C8.
    const uint64_t stamp = 0x1122334455667788ULL + id;
    ASSERT_EQ(L.KSimFireCameraEvent(kGevCamera1, id, 0x0102, stamp, extra, sizeof extra), GC_ERR_SUCCESS);
    std::vector<uint8_t> entry;
    ASSERT_TRUE(Take(event, entry));
    // An entry is a 16-byte header followed by the extra data, here 16 + 4 = 20 bytes. The ID sits
    // at offset 2, the 0x0102 argument at 6, the stamp at 8 and the extra bytes at 16.
    ASSERT_EQ(entry.size(), 16u + sizeof extra);
    // Puts the byte at the lower offset in the low half. ID 40000 is 0x9C40, so bytes 2 and 3 are
    // 0x40 and 0x9C.
    auto le16 = [&](size_t at) { return uint16_t(entry[at] | entry[at + 1] << 8); };
    uint32_t high = 0, low = 0;
    // The stamp is stored as two 32-bit words with the high word first, each in the host's byte
    // order. Reading all eight bytes as one little-endian number would swap the halves.
    std::memcpy(&high, &entry[8], 4);
    std::memcpy(&low, &entry[12], 4);
    EXPECT_EQ(le16(2), id);
    EXPECT_EQ(le16(6), 0x0102);
    EXPECT_EQ(uint64_t(high) << 32 | low, stamp);
    EXPECT_EQ(std::memcmp(&entry[16], extra, sizeof extra), 0);
    char hex[8];
    // The ID as text is upper-case hex without a prefix: 40000 gives "9C40". The longest, "FFFF",
    // needs five bytes with its terminator and fits into hex.
    std::snprintf(hex, sizeof hex, "%X", id);
    EXPECT_EQ(DataInfo(event, entry, EVENT_DATA_ID).Text(), hex);
    const cInfo numeric = DataInfo(event, entry, EVENT_DATA_NUMID);
    EXPECT_EQ(numeric.type, INFO_DATATYPE_UINT64);
    EXPECT_EQ(numeric.As<uint64_t>(), id);
    const cInfo value = DataInfo(event, entry, EVENT_DATA_VALUE);
    EXPECT_EQ(value.type, INFO_DATATYPE_BUFFER);
    // The value is the whole packet with its header, not just the extra bytes.
    EXPECT_EQ(value.bytes, entry);
  }
  std::vector<uint8_t> tooMuch(497);
  EXPECT_NE(L.KSimFireCameraEvent(kGevCamera1, 40000, 1, 1, tooMuch.data(), tooMuch.size()), GC_ERR_SUCCESS);
  // 496 extra bytes plus the 16-byte header make 512, the largest packet accepted here; one byte
  // more is refused.
  EXPECT_EQ(L.KSimFireCameraEvent(kGevCamera1, 40000, 1, 1, tooMuch.data(), 496), GC_ERR_SUCCESS);
  // Only the accepted packet is queued; the refused one left nothing behind.
  EXPECT_EQ(InQueue(event), 1u);
}

TEST_F(SimEvent, FeatureInvalidateOnDeviceAndStream) {
  cCamera cam = OpenCamera(kU3vInterface, kU3vCamera);
  EVENT_HANDLE onDevice = nullptr, onStream = nullptr;
  ASSERT_EQ(L.GCRegisterEvent(cam.dev, EVENT_FEATURE_INVALIDATE, &onDevice), GC_ERR_SUCCESS);
  // The same event type is registered on two modules of one camera, and each registration has its
  // own handle and its own queue.
  ASSERT_EQ(L.GCRegisterEvent(cam.ds, EVENT_FEATURE_INVALIDATE, &onStream), GC_ERR_SUCCESS);
  // onStream is both the flag given to the simulator and the choice of the handle that must
  // receive the entry; the other handle must stay empty.
  struct cRow {
    int onStream;
    const char *feature;
  };
  for (const cRow row : {cRow{0, "DeviceTimestampFrequency"}, cRow{1, "StreamDeliveredFrameCount"}}) {
    SCOPED_TRACE(row.onStream);
    EVENT_HANDLE asked = row.onStream ? onStream : onDevice, other = row.onStream ? onDevice : onStream;
    ASSERT_EQ(L.KSimFireFeatureInvalidate(kU3vCamera, row.onStream, row.feature), GC_ERR_SUCCESS);
    std::vector<uint8_t> entry;
    ASSERT_TRUE(Take(asked, entry));
    const cInfo name = DataInfo(asked, entry, EVENT_DATA_ID);
    EXPECT_EQ(name.type, INFO_DATATYPE_STRING);
    EXPECT_EQ(name.Text(), row.feature);
    EXPECT_EQ(InQueue(other), 0u) << "only the module that was named gets it";
  }
  // Both registrations are removed, so the last call finds no receiver on the device.
  EXPECT_EQ(L.GCUnregisterEvent(cam.dev, EVENT_FEATURE_INVALIDATE), GC_ERR_SUCCESS);
  EXPECT_EQ(L.GCUnregisterEvent(cam.ds, EVENT_FEATURE_INVALIDATE), GC_ERR_SUCCESS);
  EXPECT_EQ(L.KSimFireFeatureInvalidate(kU3vCamera, 0, "Width"), GC_ERR_NOT_AVAILABLE) << "nobody registered";
}

TEST_F(SimEvent, RegistrationRules) {
  cCamera cam = OpenCamera(kGevInterface, kGevCamera1);
  EVENT_HANDLE event = nullptr, second = nullptr;
  ASSERT_EQ(L.GCRegisterEvent(cam.dev, EVENT_REMOTE_DEVICE, &event), GC_ERR_SUCCESS);
  // One module takes one registration per event type; the first handle stays valid and is used for
  // the rest of the test.
  EXPECT_EQ(L.GCRegisterEvent(cam.dev, EVENT_REMOTE_DEVICE, &second), GC_ERR_RESOURCE_IN_USE);
  EXPECT_NE(L.GCRegisterEvent(cam.dev, EVENT_NEW_BUFFER, &second), GC_ERR_SUCCESS) << "new buffers only on streams";
  EXPECT_NE(L.GCRegisterEvent(cam.ds, EVENT_REMOTE_DEVICE, &second), GC_ERR_SUCCESS) << "camera events only on devices";
  EXPECT_EQ(L.GCRegisterEvent(cam.dev, EVENT_REMOTE_DEVICE, nullptr), GC_ERR_INVALID_PARAMETER);
  // The handle is a made-up number that no call returned; the library has to recognise this and
  // report it.
  EXPECT_EQ(L.GCRegisterEvent(reinterpret_cast<void *>(0x77), EVENT_ERROR, &second), GC_ERR_INVALID_HANDLE);
  // Waiting: time-out, flush, kill.
  std::vector<uint8_t> entry(64);
  size_t size = entry.size();
  // A time-out of 0 polls: with an empty queue the call returns at once instead of blocking.
  EXPECT_EQ(L.EventGetData(event, entry.data(), &size, 0), GC_ERR_TIMEOUT);
  ASSERT_EQ(L.KSimFireCameraEvent(kGevCamera1, 40001, 1, 1, nullptr, 0), GC_ERR_SUCCESS);
  // Four bytes cannot hold the 16-byte packet header, so this read must fail even though an entry
  // is waiting.
  size = 4;
  EXPECT_EQ(L.EventGetData(event, entry.data(), &size, kWait), GC_ERR_BUFFER_TOO_SMALL);
  EXPECT_EQ(InQueue(event), 1u) << "a refused read keeps the entry";
  EXPECT_EQ(L.EventFlush(event), GC_ERR_SUCCESS);
  EXPECT_EQ(InQueue(event), 0u);
  std::atomic<bool> done{false};
  // A plain variable is enough here, because it is read only after join, which puts the waiter's
  // write before the read. done has to be atomic because the loop reads it while the waiter runs.
  GC_ERROR waited = GC_ERR_SUCCESS;
  std::thread waiter([&] {
    std::vector<uint8_t> data(64);
    size_t n = data.size();
    // The wait has no time limit, so only a kill can end it in this test.
    waited = L.EventGetData(event, data.data(), &n, GENTL_INFINITE);
    done = true;
  });
  while (!done) { // kill until the waiter has seen it, however late it started waiting
    L.EventKill(event);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  waiter.join();
  EXPECT_EQ(waited, GC_ERR_ABORT);
  EXPECT_EQ(L.GCUnregisterEvent(cam.dev, EVENT_REMOTE_DEVICE), GC_ERR_SUCCESS);
  EXPECT_NE(L.GCUnregisterEvent(cam.dev, EVENT_REMOTE_DEVICE), GC_ERR_SUCCESS);
  // size is set again because the calls use it for input and output. event still holds the old
  // value, which no longer names anything after the unregistration.
  size = entry.size();
  EXPECT_EQ(L.EventGetData(event, entry.data(), &size, 0), GC_ERR_INVALID_HANDLE) << "the handle is gone";
}

TEST_F(SimEvent, FreeStandingEvents) {
  EVENT_HANDLE event = nullptr;
  // An event made this way belongs to no module. The consumer fills it with EventSetData and ends
  // it with EventDelete instead of unregistering it.
  ASSERT_EQ(L.EventCreate(EVENT_MODULE, &event), GC_ERR_SUCCESS);
  EXPECT_EQ(QueryInfo([&](INFO_DATATYPE *t, void *b, size_t *s) {
              return L.EventGetInfo(event, EVENT_EVENT_TYPE, t, b, s);
            }).As<int32_t>(),
            EVENT_MODULE);
  // sizeof counts the terminator, so each entry is 4 bytes and arrives as a complete C string.
  const char first[] = "one", second[] = "two";
  ASSERT_EQ(L.EventSetData(event, first, sizeof first), GC_ERR_SUCCESS);
  ASSERT_EQ(L.EventSetData(event, second, sizeof second), GC_ERR_SUCCESS);
  std::vector<uint8_t> tooBig(4096);
  // The oversized entry is refused and not queued, which the count of 2 below confirms.
  EXPECT_EQ(L.EventSetData(event, tooBig.data(), tooBig.size()), GC_ERR_INVALID_PARAMETER);
  EXPECT_EQ(L.EventWait(event, kWait), GC_ERR_SUCCESS);
  EXPECT_EQ(InQueue(event), 2u) << "waiting removes nothing";
  char a[8] = {}, b[8] = {};
  // Each element brings its own buffer and capacity; the handle, size and result are filled in by
  // the call. The third element shares buffer a with the first, so writing to it would destroy
  // "one".
  EVENT_DATA_STACKED entries[3] = {{nullptr, a, sizeof a, 0, 0}, {nullptr, b, sizeof b, 0, 0}, {nullptr, a, 8, 0, 0}};
  // n goes in as the number of elements offered and comes out as the number filled.
  size_t n = 3;
  ASSERT_EQ(L.EventGetDataStacked(event, entries, &n, kWait), GC_ERR_SUCCESS);
  ASSERT_EQ(n, 2u) << "takes what is there after the first";
  EXPECT_STREQ(a, "one");
  EXPECT_STREQ(b, "two");
  EXPECT_EQ(entries[0].hEvent, event);
  // The size changes from the 8 bytes offered to the 4 bytes stored.
  EXPECT_EQ(entries[1].iSize, sizeof second);
  EXPECT_EQ(entries[0].iResult, GC_ERR_SUCCESS);
  // Both entries were taken by the stacked read, so nothing is left to wait for.
  EXPECT_EQ(L.EventWait(event, 0), GC_ERR_TIMEOUT);
  EXPECT_EQ(L.EventDelete(event), GC_ERR_SUCCESS);
  EXPECT_EQ(L.EventDelete(event), GC_ERR_INVALID_HANDLE);
  // A module's event takes no data from the consumer.
  EVENT_HANDLE module = nullptr;
  // An event registered on a module is the counterpart: the producer fills it, and it ends only
  // through its module.
  ASSERT_EQ(L.GCRegisterEvent(tl, EVENT_ERROR, &module), GC_ERR_SUCCESS);
  EXPECT_EQ(L.EventSetData(module, first, sizeof first), GC_ERR_ACCESS_DENIED);
  EXPECT_NE(L.EventDelete(module), GC_ERR_SUCCESS) << "registered events are unregistered instead";
  EXPECT_EQ(L.GCUnregisterEvent(tl, EVENT_ERROR), GC_ERR_SUCCESS);
}

TEST_F(SimEvent, UnionReportsEventsInSignalOrder) {
  EVENT_HANDLE e1 = nullptr, e2 = nullptr, e3 = nullptr;
  ASSERT_EQ(L.EventCreate(EVENT_FEATURE_INVALIDATE, &e1), GC_ERR_SUCCESS);
  ASSERT_EQ(L.EventCreate(EVENT_FEATURE_INVALIDATE, &e2), GC_ERR_SUCCESS);
  ASSERT_EQ(L.EventCreate(EVENT_FEATURE_INVALIDATE, &e3), GC_ERR_SUCCESS);
  UNION_HANDLE u = nullptr, other = nullptr;
  ASSERT_EQ(L.UnionCreate(&u), GC_ERR_SUCCESS);
  // The second union serves to show that links, unlinking and data queries are bound to one
  // particular union.
  ASSERT_EQ(L.UnionCreate(&other), GC_ERR_SUCCESS);
  const uint8_t x = 'x';
  ASSERT_EQ(L.EventSetData(e3, &x, 1), GC_ERR_SUCCESS); // data before the link signals at once
  ASSERT_EQ(L.UnionLinkup(u, e1), GC_ERR_SUCCESS);
  ASSERT_EQ(L.UnionLinkup(u, e2), GC_ERR_SUCCESS);
  EXPECT_EQ(L.UnionLinkup(other, e1), GC_ERR_RESOURCE_IN_USE) << "an event is in one union only";
  EXPECT_EQ(L.UnionUnlink(other, e1), GC_ERR_INVALID_HANDLE);
  // e2 gets data before e1, against the order in which they were linked. e3 had data first but was
  // linked last, and its signal counts from the link, so the expected order is e2, e1, e3.
  ASSERT_EQ(L.EventSetData(e2, &x, 1), GC_ERR_SUCCESS);
  ASSERT_EQ(L.EventSetData(e1, &x, 1), GC_ERR_SUCCESS);
  ASSERT_EQ(L.UnionLinkup(u, e3), GC_ERR_SUCCESS);
  for (EVENT_HANDLE expected : {e2, e1, e3}) {
    EVENT_HANDLE signalled = nullptr;
    ASSERT_EQ(L.UnionWait(u, &signalled, kWait), GC_ERR_SUCCESS);
    EXPECT_EQ(signalled, expected);
    uint8_t data[8];
    size_t size = sizeof data;
    // UnionWait only names the event. The read with a time-out of 0 takes the entry, which must
    // already be there, and empties that event before the next wait.
    ASSERT_EQ(L.EventGetData(signalled, data, &size, 0), GC_ERR_SUCCESS);
  }
  EVENT_HANDLE none = nullptr;
  EXPECT_EQ(L.UnionWait(u, &none, 0), GC_ERR_TIMEOUT);
  // UnionGetData takes the entry and names its source; the info follows the source.
  ASSERT_EQ(L.EventSetData(e3, "abc", 4), GC_ERR_SUCCESS);
  EVENT_HANDLE from = nullptr;
  char text[8] = {};
  size_t size = sizeof text;
  // size comes back as the length of the entry, and the info queries below pass it on, so it must
  // not be reset in between.
  ASSERT_EQ(L.UnionGetData(u, &from, text, &size, kWait), GC_ERR_SUCCESS);
  EXPECT_EQ(from, e3);
  EXPECT_STREQ(text, "abc");
  EXPECT_EQ(InQueue(e3), 0u);
  // e3 is already empty here: the query works on the bytes in text and uses e3 only for its type.
  // For a feature invalidate event the ID is the text itself.
  const cInfo info = QueryInfo([&](INFO_DATATYPE *t, void *o, size_t *s) {
    return L.UnionGetDataInfo(u, e3, text, size, EVENT_DATA_ID, t, o, s);
  });
  EXPECT_EQ(info.status, GC_ERR_SUCCESS);
  EXPECT_EQ(info.Text(), "abc");
  INFO_DATATYPE type = 0;
  char out[8];
  size_t outSize = sizeof out;
  EXPECT_EQ(L.UnionGetDataInfo(other, e3, text, size, EVENT_DATA_ID, &type, out, &outSize), GC_ERR_INVALID_HANDLE)
      << "not linked to that union";
  // Stacked reads across events, then a flush of every linked event.
  ASSERT_EQ(L.EventSetData(e1, "1", 2), GC_ERR_SUCCESS);
  // e1 got its data just before e2, so the stacked read must return them in that order.
  ASSERT_EQ(L.EventSetData(e2, "2", 2), GC_ERR_SUCCESS);
  char s1[4] = {}, s2[4] = {};
  EVENT_DATA_STACKED entries[2] = {{nullptr, s1, sizeof s1, 0, 0}, {nullptr, s2, sizeof s2, 0, 0}};
  size_t n = 2;
  ASSERT_EQ(L.UnionGetDataStacked(u, entries, &n, kWait), GC_ERR_SUCCESS);
  ASSERT_EQ(n, 2u);
  EXPECT_EQ(entries[0].hEvent, e1) << "the first signalled comes first";
  EXPECT_EQ(entries[1].hEvent, e2);
  EXPECT_STREQ(s1, "1");
  ASSERT_EQ(L.EventSetData(e1, "1", 2), GC_ERR_SUCCESS);
  ASSERT_EQ(L.UnionFlush(u), GC_ERR_SUCCESS);
  // The flush of the union empties the queue of the linked event itself, not just the union's
  // record of signals.
  EXPECT_EQ(InQueue(e1), 0u);
  EXPECT_EQ(L.UnionWait(u, &none, 0), GC_ERR_TIMEOUT);
  // Deleting an event unlinks it.
  ASSERT_EQ(L.EventDelete(e2), GC_ERR_SUCCESS);
  // e2 was deleted while still linked, and the union must no longer know it.
  EXPECT_EQ(L.UnionUnlink(u, e2), GC_ERR_INVALID_HANDLE);
  EXPECT_EQ(L.UnionUnlink(u, e1), GC_ERR_SUCCESS);
  // e3 is still linked when the union goes. Its own delete below must succeed, so deleting a union
  // leaves its events alive.
  EXPECT_EQ(L.UnionDelete(u), GC_ERR_SUCCESS);
  EXPECT_EQ(L.UnionDelete(other), GC_ERR_SUCCESS);
  EXPECT_EQ(L.EventDelete(e1), GC_ERR_SUCCESS);
  EXPECT_EQ(L.EventDelete(e3), GC_ERR_SUCCESS);
}

TEST_F(SimEvent, UnionKillIsLatchedAndEmptyUnionsBlock) {
  UNION_HANDLE u = nullptr;
  ASSERT_EQ(L.UnionCreate(&u), GC_ERR_SUCCESS);
  EVENT_HANDLE none = nullptr;
  EXPECT_EQ(L.UnionWait(u, &none, 0), GC_ERR_TIMEOUT) << "an empty union waits";
  ASSERT_EQ(L.UnionKill(u), GC_ERR_SUCCESS);
  EXPECT_EQ(L.UnionWait(u, &none, kWait), GC_ERR_ABORT) << "a kill with nobody waiting is kept for the next wait";
  EXPECT_EQ(L.UnionWait(u, &none, 0), GC_ERR_TIMEOUT) << "and used once";
  // A waiter that started with nothing linked wakes when a linked event gets data.
  EVENT_HANDLE event = nullptr;
  ASSERT_EQ(L.EventCreate(EVENT_MODULE, &event), GC_ERR_SUCCESS);
  EVENT_HANDLE signalled = nullptr;
  // The start value is an error, so the test cannot pass unless the thread really stored a result.
  GC_ERROR waited = GC_ERR_ERROR;
  // The thread may reach its wait before or after the link and the data. Both orders must give the
  // same result, because the entry stays queued until it is read.
  std::thread waiter([&] { waited = L.UnionWait(u, &signalled, kWait); });
  ASSERT_EQ(L.UnionLinkup(u, event), GC_ERR_SUCCESS);
  ASSERT_EQ(L.EventSetData(event, "z", 2), GC_ERR_SUCCESS);
  // waited and signalled are written by the other thread and may be read only after this join.
  waiter.join();
  EXPECT_EQ(waited, GC_ERR_SUCCESS);
  EXPECT_EQ(signalled, event);
  // The entry was reported but never read; an event can be deleted with data still in its queue.
  EXPECT_EQ(L.EventDelete(event), GC_ERR_SUCCESS);
  EXPECT_EQ(L.UnionDelete(u), GC_ERR_SUCCESS);
  EXPECT_EQ(L.UnionWait(u, &none, 0), GC_ERR_INVALID_HANDLE);
}

} // namespace
} // namespace simtest
