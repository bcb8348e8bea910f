// Discovery and the info queries of every module, with their size contract.
#include "SimTest.h"

namespace simtest {
namespace {

// Walks from the system down to interface, device and stream and checks what lists, info queries
// and parent links report. A query is wrapped in a lambda and given to CheckInfoContract together
// with the data type it must have, or to QueryInfo where just the value matters. Several tests
// read the same item by two routes, by id from the parent and through the module's own handle, and
// compare the answers. The fixture supplies the open system handle tl, and OpenInterface and
// OpenCamera supply the levels below it.
class SimDiscovery : public SimTest {};

// Whole vectors are compared, so the order of the ids and the absence of extra ones are checked
// along with the names.
TEST_F(SimDiscovery, DefaultSetupHasAGigEAndAUsbInterface) {
  EXPECT_EQ(InterfaceIds(), (std::vector<std::string>{kGevInterface, kU3vInterface}));
  EXPECT_EQ(DeviceIds(OpenInterface(kGevInterface)), (std::vector<std::string>{kGevCamera1, kGevCamera2}));
  EXPECT_EQ(DeviceIds(OpenInterface(kU3vInterface)), (std::vector<std::string>{kU3vCamera}));
}

TEST_F(SimDiscovery, UpdateReportsNoChangeWhenNothingChanged) {
  // Starts at 1 so that the 0 expected below must have been written by the library.
  bool8_t changed = 1;
  ASSERT_EQ(L.TLUpdateInterfaceList(tl, &changed, 0), GC_ERR_SUCCESS);
  EXPECT_EQ(changed, 0);
  // The library asks with an unlimited time-out: the answer must come anyway.
  ASSERT_EQ(L.TLUpdateInterfaceList(tl, &changed, GENTL_INFINITE), GC_ERR_SUCCESS);
  EXPECT_EQ(changed, 0);
  IF_HANDLE iface = OpenInterface(kGevInterface);
  // The device list was already filled when the interface was opened, so this further look must
  // find nothing new.
  ASSERT_EQ(L.IFUpdateDeviceList(iface, &changed, GENTL_INFINITE), GC_ERR_SUCCESS);
  EXPECT_EQ(changed, 0);
}

// One row of the system table. The type is checked for all rows, but expected is looked at only
// when the type is a string.
struct cTextInfo {
  int32_t cmd;
  INFO_DATATYPE type;
  const char *expected; // null: any non-empty text
};

TEST_F(SimDiscovery, SystemInfosKeepTheirContract) {
  const cTextInfo infos[] = {
      {TL_INFO_ID, INFO_DATATYPE_STRING, nullptr},
      {TL_INFO_VENDOR, INFO_DATATYPE_STRING, nullptr},
      {TL_INFO_MODEL, INFO_DATATYPE_STRING, nullptr},
      {TL_INFO_VERSION, INFO_DATATYPE_STRING, nullptr},
      {TL_INFO_TLTYPE, INFO_DATATYPE_STRING, "GEV"},
      {TL_INFO_NAME, INFO_DATATYPE_STRING, "KeltraSim.cti"},
      {TL_INFO_PATHNAME, INFO_DATATYPE_STRING, nullptr},
      {TL_INFO_DISPLAYNAME, INFO_DATATYPE_STRING, nullptr},
      {TL_INFO_CHAR_ENCODING, INFO_DATATYPE_INT32, nullptr},
      {TL_INFO_GENTL_VER_MAJOR, INFO_DATATYPE_UINT32, nullptr},
      {TL_INFO_GENTL_VER_MINOR, INFO_DATATYPE_UINT32, nullptr},
  };
  for (const cTextInfo &info : infos) {
    SCOPED_TRACE(info.cmd);
    // GCGetInfo needs no handle while TLGetInfo asks through tl. The same command must give
    // identical bytes by both routes, numbers included.
    const cInfo fromLib = CheckInfoContract(
        [&](INFO_DATATYPE *t, void *b, size_t *s) { return L.GCGetInfo(info.cmd, t, b, s); }, info.type);
    const cInfo fromTl = CheckInfoContract(
        [&](INFO_DATATYPE *t, void *b, size_t *s) { return L.TLGetInfo(tl, info.cmd, t, b, s); }, info.type);
    EXPECT_EQ(fromLib.bytes, fromTl.bytes) << "GCGetInfo and TLGetInfo agree";
    if (info.type == INFO_DATATYPE_STRING) {
      EXPECT_FALSE(fromLib.Text().empty());
      if (info.expected) {
        EXPECT_EQ(fromLib.Text(), info.expected);
      }
    }
  }
  // The table above checks just the type of the two version numbers. Their values are pinned here:
  // major 1 and, below, minor 5.
  EXPECT_EQ(QueryInfo([&](INFO_DATATYPE *t, void *b, size_t *s) {
              return L.GCGetInfo(TL_INFO_GENTL_VER_MAJOR, t, b, s);
            }).As<uint32_t>(),
            1u);
  EXPECT_EQ(QueryInfo([&](INFO_DATATYPE *t, void *b, size_t *s) {
              return L.GCGetInfo(TL_INFO_GENTL_VER_MINOR, t, b, s);
            }).As<uint32_t>(),
            5u);
  const std::string path =
      QueryInfo([&](INFO_DATATYPE *t, void *b, size_t *s) { return L.GCGetInfo(TL_INFO_PATHNAME, t, b, s); }).Text();
  // The folder depends on where the library was loaded from, so only the file name is searched
  // for.
  EXPECT_NE(path.find("KeltraSim.cti"), std::string::npos) << path;
}

TEST_F(SimDiscovery, InterfaceInfosAgreeBeforeAndAfterOpening) {
  struct cRow {
    const char *id;
    const char *tlType;
  };
  for (const cRow row : {cRow{kGevInterface, "GEV"}, cRow{kU3vInterface, "U3V"}}) {
    SCOPED_TRACE(row.id);
    IF_HANDLE iface = OpenInterface(row.id);
    // The element type is spelled out because a braced list can be deduced only when all its
    // constants have the same type.
    for (INTERFACE_INFO_CMD cmd : std::initializer_list<INTERFACE_INFO_CMD>{
             INTERFACE_INFO_ID, INTERFACE_INFO_DISPLAYNAME, INTERFACE_INFO_TLTYPE, KELTRA_INTERFACE_INFO_TEXT}) {
      SCOPED_TRACE(cmd);
      // Asks by id through the system, then below through the interface's own handle. The
      // interface is already open for both, so the route is what differs.
      const cInfo closed = CheckInfoContract(
          [&](INFO_DATATYPE *t, void *b, size_t *s) { return L.TLGetInterfaceInfo(tl, row.id, cmd, t, b, s); },
          INFO_DATATYPE_STRING);
      const cInfo open = CheckInfoContract(
          [&](INFO_DATATYPE *t, void *b, size_t *s) { return L.IFGetInfo(iface, cmd, t, b, s); }, INFO_DATATYPE_STRING);
      EXPECT_EQ(closed.Text(), open.Text());
    }
    // Agreement alone would also hold if both routes gave the same wrong text, so the id and the
    // type are compared with known values too.
    EXPECT_EQ(QueryInfo([&](INFO_DATATYPE *t, void *b, size_t *s) {
                return L.IFGetInfo(iface, INTERFACE_INFO_ID, t, b, s);
              }).Text(),
              row.id);
    EXPECT_EQ(QueryInfo([&](INFO_DATATYPE *t, void *b, size_t *s) {
                return L.IFGetInfo(iface, INTERFACE_INFO_TLTYPE, t, b, s);
              }).Text(),
              row.tlType);
  }
}

TEST_F(SimDiscovery, DeviceInfosAgreeBeforeAndAfterOpening) {
  struct cRow {
    DEVICE_INFO_CMD cmd;
    INFO_DATATYPE type;
  };
  const cRow rows[] = {
      {DEVICE_INFO_ID, INFO_DATATYPE_STRING},
      {DEVICE_INFO_VENDOR, INFO_DATATYPE_STRING},
      {DEVICE_INFO_MODEL, INFO_DATATYPE_STRING},
      {DEVICE_INFO_TLTYPE, INFO_DATATYPE_STRING},
      {DEVICE_INFO_DISPLAYNAME, INFO_DATATYPE_STRING},
      {DEVICE_INFO_USER_DEFINED_NAME, INFO_DATATYPE_STRING},
      {DEVICE_INFO_SERIAL_NUMBER, INFO_DATATYPE_STRING},
      {DEVICE_INFO_VERSION, INFO_DATATYPE_STRING},
      {DEVICE_INFO_TIMESTAMP_FREQUENCY, INFO_DATATYPE_UINT64},
      {DEVICE_INFO_CMD(KELTRA_DEVICE_INFO_SERIAL), INFO_DATATYPE_STRING},
  };
  IF_HANDLE iface = OpenInterface(kGevInterface);
  // Filled in the order of rows, so listed[i] belongs to rows[i]. The fixed indexes used below
  // depend on that order, and a new row belongs at the end.
  std::vector<cInfo> listed;
  for (const cRow &row : rows) {
    SCOPED_TRACE(row.cmd);
    listed.push_back(CheckInfoContract(
        [&](INFO_DATATYPE *t, void *b, size_t *s) { return L.IFGetDeviceInfo(iface, kGevCamera1, row.cmd, t, b, s); },
        row.type));
  }
  // Kept out of the table because this value changes when the device is opened, and the
  // before-and-after comparison of bytes would then fail.
  const cInfo access = CheckInfoContract(
      [&](INFO_DATATYPE *t, void *b, size_t *s) {
        return L.IFGetDeviceInfo(iface, kGevCamera1, DEVICE_INFO_ACCESS_STATUS, t, b, s);
      },
      INFO_DATATYPE_INT32);
  EXPECT_EQ(access.As<int32_t>(), DEVICE_ACCESS_STATUS_READWRITE);
  // Index 0 is the id, 3 the transport type, 6 the standard serial number and 9 the Keltra one.
  EXPECT_EQ(listed[0].Text(), kGevCamera1);
  EXPECT_EQ(listed[3].Text(), "GEV");
  EXPECT_EQ(listed[6].Text(), listed[9].Text()) << "serial: standard info and ours agree";

  DEV_HANDLE dev = nullptr;
  // Opened only now, so that listed holds the answers given while the camera was still closed.
  ASSERT_EQ(L.IFOpenDevice(iface, kGevCamera1, DEVICE_ACCESS_CONTROL, &dev), GC_ERR_SUCCESS);
  for (size_t i = 0; i < std::size(rows); ++i) {
    if (rows[i].cmd == KELTRA_DEVICE_INFO_SERIAL)
      continue; // an interface-level info
    SCOPED_TRACE(rows[i].cmd);
    const cInfo open = CheckInfoContract(
        [&](INFO_DATATYPE *t, void *b, size_t *s) { return L.DevGetInfo(dev, rows[i].cmd, t, b, s); }, rows[i].type);
    // Comparing raw bytes works for the strings and for the 64-bit timestamp frequency without a
    // branch on the type.
    EXPECT_EQ(open.bytes, listed[i].bytes);
  }
  // Asked through the interface while dev is still open. After DevClose this process would no
  // longer hold the camera, so the order matters.
  EXPECT_EQ(QueryInfo([&](INFO_DATATYPE *t, void *b, size_t *s) {
              return L.IFGetDeviceInfo(iface, kGevCamera1, DEVICE_INFO_ACCESS_STATUS, t, b, s);
            }).As<int32_t>(),
            DEVICE_ACCESS_STATUS_OPEN_READWRITE)
      << "an open camera reports that this process holds it";
  EXPECT_EQ(L.DevClose(dev), GC_ERR_SUCCESS);
}

// Four access modes open the camera. NONE and the unknown value 77 must be refused.
TEST_F(SimDiscovery, OpenDeviceAccessModes) {
  IF_HANDLE iface = OpenInterface(kGevInterface);
  struct cRow {
    DEVICE_ACCESS_FLAGS flags;
    bool opens;
  };
  const cRow rows[] = {
      {DEVICE_ACCESS_READONLY, true},  {DEVICE_ACCESS_CONTROL, true},
      {DEVICE_ACCESS_EXCLUSIVE, true}, {DEVICE_ACCESS_FLAGS(KELTRA_DEVICE_ACCESS_CONFIGURATION), true},
      {DEVICE_ACCESS_NONE, false},     {DEVICE_ACCESS_FLAGS(77), false},
  };
  for (const cRow &row : rows) {
    SCOPED_TRACE(row.flags);
    DEV_HANDLE dev = nullptr;
    const GC_ERROR status = L.IFOpenDevice(iface, kGevCamera1, row.flags, &dev);
    if (row.opens) {
      ASSERT_EQ(status, GC_ERR_SUCCESS);
      DEV_HANDLE second = nullptr;
      // A second open is refused whatever mode the first one used, read-only included.
      EXPECT_EQ(L.IFOpenDevice(iface, kGevCamera1, DEVICE_ACCESS_CONTROL, &second), GC_ERR_RESOURCE_IN_USE);
      // Frees the camera, or the next row would fail as in use whatever its flags.
      EXPECT_EQ(L.DevClose(dev), GC_ERR_SUCCESS);
    } else {
      // The exact code is left open here. What counts is that the open fails and the handle stays
      // null.
      EXPECT_NE(status, GC_ERR_SUCCESS);
      EXPECT_EQ(dev, nullptr);
    }
  }
}

TEST_F(SimDiscovery, ConfigurationAccessOnlyOnGigE) {
  IF_HANDLE iface = OpenInterface(kU3vInterface);
  DEV_HANDLE dev = nullptr;
  // The same flag opens a GigE camera in the test above, so the refusal comes from the kind of
  // interface and not from an unknown flag.
  EXPECT_NE(L.IFOpenDevice(iface, kU3vCamera, KELTRA_DEVICE_ACCESS_CONFIGURATION, &dev), GC_ERR_SUCCESS);
  EXPECT_EQ(dev, nullptr);
}

TEST_F(SimDiscovery, ParentsLeadBackUp) {
  cCamera cam = OpenCamera(kGevInterface, kGevCamera1);
  // The climb starts at the stream, so the test stops here if there is none.
  ASSERT_NE(cam.ds, nullptr);
  DEV_HANDLE dev = nullptr;
  IF_HANDLE iface = nullptr;
  TL_HANDLE system = nullptr;
  ASSERT_EQ(L.DSGetParentDev(cam.ds, &dev), GC_ERR_SUCCESS);
  // The parent query must return the very handle that was opened, not a second one for the same
  // module.
  EXPECT_EQ(dev, cam.dev);
  ASSERT_EQ(L.DevGetParentIF(cam.dev, &iface), GC_ERR_SUCCESS);
  EXPECT_EQ(iface, cam.iface);
  ASSERT_EQ(L.IFGetParentTL(cam.iface, &system), GC_ERR_SUCCESS);
  EXPECT_EQ(system, tl);
}

TEST_F(SimDiscovery, OneStreamPerCamera) {
  // The stream stays closed so that the test can open it itself. If it were already open, the
  // first DevOpenDataStream below would report it as in use.
  cCamera cam = OpenCamera(kU3vInterface, kU3vCamera, DEVICE_ACCESS_CONTROL, false);
  uint32_t n = 0;
  ASSERT_EQ(L.DevGetNumDataStreams(cam.dev, &n), GC_ERR_SUCCESS);
  EXPECT_EQ(n, 1u);
  char id[64];
  size_t size = sizeof id;
  // With n = 1 the only valid index is 0, so 1 is the first one out of range.
  EXPECT_EQ(L.DevGetDataStreamID(cam.dev, 1, id, &size), GC_ERR_INVALID_INDEX);
  DS_HANDLE ds = nullptr;
  EXPECT_EQ(L.DevOpenDataStream(cam.dev, "no such stream", &ds), GC_ERR_INVALID_ID);
  // The failed query above may have changed size, so the full length of the array is restored.
  size = sizeof id;
  ASSERT_EQ(L.DevGetDataStreamID(cam.dev, 0, id, &size), GC_ERR_SUCCESS);
  ASSERT_EQ(L.DevOpenDataStream(cam.dev, id, &ds), GC_ERR_SUCCESS);
  DS_HANDLE again = nullptr;
  // A stream has one open handle at a time, just like a device.
  EXPECT_EQ(L.DevOpenDataStream(cam.dev, id, &again), GC_ERR_RESOURCE_IN_USE);
  const cInfo streamId =
      CheckInfoContract([&](INFO_DATATYPE *t, void *b, size_t *s) { return L.DSGetInfo(ds, STREAM_INFO_ID, t, b, s); },
                        INFO_DATATYPE_STRING);
  EXPECT_EQ(streamId.Text(), id);
  EXPECT_EQ(L.DSClose(ds), GC_ERR_SUCCESS);
}

TEST_F(SimDiscovery, StreamInfosHaveTheirTypes) {
  cCamera cam = OpenCamera(kGevInterface, kGevCamera1);
  struct cRow {
    STREAM_INFO_CMD cmd;
    INFO_DATATYPE type;
  };
  // SIZET and UINT64 have the same width on a 64-bit build, so a mix-up would not show in the
  // size. The reported type code has to be checked.
  const cRow rows[] = {
      {STREAM_INFO_NUM_DELIVERED, INFO_DATATYPE_UINT64},      {STREAM_INFO_NUM_UNDERRUN, INFO_DATATYPE_UINT64},
      {STREAM_INFO_NUM_ANNOUNCED, INFO_DATATYPE_SIZET},       {STREAM_INFO_NUM_QUEUED, INFO_DATATYPE_SIZET},
      {STREAM_INFO_NUM_AWAIT_DELIVERY, INFO_DATATYPE_SIZET},  {STREAM_INFO_NUM_STARTED, INFO_DATATYPE_UINT64},
      {STREAM_INFO_PAYLOAD_SIZE, INFO_DATATYPE_SIZET},        {STREAM_INFO_IS_GRABBING, INFO_DATATYPE_BOOL8},
      {STREAM_INFO_DEFINES_PAYLOADSIZE, INFO_DATATYPE_BOOL8}, {STREAM_INFO_TLTYPE, INFO_DATATYPE_STRING},
      {STREAM_INFO_NUM_CHUNKS_MAX, INFO_DATATYPE_SIZET},      {STREAM_INFO_BUF_ANNOUNCE_MIN, INFO_DATATYPE_SIZET},
      {STREAM_INFO_BUF_ALIGNMENT, INFO_DATATYPE_SIZET},
  };
  for (const cRow &row : rows) {
    SCOPED_TRACE(row.cmd);
    // Only the type and the size contract are checked, so the returned value is not used.
    CheckInfoContract([&](INFO_DATATYPE *t, void *b, size_t *s) { return L.DSGetInfo(cam.ds, row.cmd, t, b, s); },
                      row.type);
  }
}

TEST_F(SimDiscovery, LastErrorNamesTheFailure) {
  uint32_t n = 0;
  // Provokes a failure with a known code, which the queries below must then report.
  ASSERT_EQ(L.IFGetNumDevices(reinterpret_cast<IF_HANDLE>(0x1234), &n), GC_ERR_INVALID_HANDLE);
  GC_ERROR code = 0;
  size_t needed = 0;
  // A null text pointer asks for the length alone. It includes the closing zero, so more than 1
  // means that there is some text.
  ASSERT_EQ(L.GCGetLastError(&code, nullptr, &needed), GC_ERR_SUCCESS);
  ASSERT_GT(needed, 1u);
  std::vector<char> small(needed - 1);
  size_t size = small.size();
  // One byte too few must be refused. This failure must not replace the stored error either,
  // because the code read below is still GC_ERR_INVALID_HANDLE.
  EXPECT_EQ(L.GCGetLastError(&code, small.data(), &size), GC_ERR_BUFFER_TOO_SMALL);
  // Eight spare bytes, with 'x' everywhere, show what was really written. If needed is 20, the
  // array has 28 bytes, size must come back as 20 and text[19] must have turned from 'x' into
  // zero.
  std::vector<char> text(needed + 8, 'x');
  size = text.size();
  ASSERT_EQ(L.GCGetLastError(&code, text.data(), &size), GC_ERR_SUCCESS);
  EXPECT_EQ(code, GC_ERR_INVALID_HANDLE);
  EXPECT_EQ(size, needed);
  EXPECT_EQ(text[needed - 1], '\0');
}

} // namespace
} // namespace simtest
