// Module ports: identity infos, URLs in every form, the descriptions behind
// them, camera registers and the GigE Vision registers the library writes.
#include <pugixml.hpp>

#include <set>

#include "SimTest.h"
#include "sim/SimCameraRegisters.h"

namespace simtest {
namespace {

// Checks the ports of the system, interface, device, stream and camera: their identity, the URLs
// and XML descriptions they publish, and the registers behind them. OpenAll gathers the five ports
// of one camera so that a test can treat them alike, and LoadDescription follows a port's URL to a
// parsed document. Register tests often write through the port and then look at the bytes through
// KSimGetPortRegister, so that two matching errors in byte order cannot cancel out. Many tests run
// a GigE Vision row and a USB3 Vision row, whose camera registers are big-endian and
// little-endian.
class SimPort : public SimTest {
protected:
  // Holds the open camera together with its ports under one handle type. The ports are copies of
  // the handles in cam and of tl, not further opens, so closing the camera ends them too.
  struct cModules {
    cCamera cam;
    PORT_HANDLE system, iface, device, stream, remote;
  };
  cModules OpenAll(const char *interfaceId, const char *cameraId) {
    // The initialiser fills cam and system; the other four ports start as null and are copied from
    // cam below.
    cModules m{OpenCamera(interfaceId, cameraId), tl, nullptr, nullptr, nullptr, nullptr};
    m.iface = m.cam.iface;
    m.device = m.cam.dev;
    m.stream = m.cam.ds;
    m.remote = m.cam.remote;
    return m;
  }
  // Gets a text info through CheckInfoContract, which is told the expected type, so each use
  // checks the info call as well as its value.
  std::string PortText(PORT_HANDLE port, PORT_INFO_CMD cmd) {
    return CheckInfoContract([&](INFO_DATATYPE *t, void *b, size_t *s) { return L.GCGetPortInfo(port, cmd, t, b, s); },
                             INFO_DATATYPE_STRING)
        .Text();
  }
  // The flag arrives as a one-byte BOOL8; a value other than 0 counts as true.
  bool PortFlag(PORT_HANDLE port, PORT_INFO_CMD cmd) {
    return CheckInfoContract([&](INFO_DATATYPE *t, void *b, size_t *s) { return L.GCGetPortInfo(port, cmd, t, b, s); },
                             INFO_DATATYPE_BOOL8)
               .As<uint8_t>() != 0;
  }
  // The caller supplies the document because the returned node only refers into it and is unusable
  // once the document is gone. If the root element has another name, the result is a null node,
  // which tests as false.
  pugi::xml_node LoadDescription(pugi::xml_document &doc, PORT_HANDLE port, uint32_t urlIndex = 0) {
    const std::string text = ReadDescription(port, urlIndex);
    EXPECT_FALSE(text.empty()) << PortUrl(port, urlIndex);
    EXPECT_TRUE(doc.load_string(text.c_str())) << PortUrl(port, urlIndex);
    return doc.child("RegisterDescription");
  }
};

// Searches the whole tree, depth first, for an element of any kind with this Name. Elements
// without the attribute give an empty text and do not match; with no match the result is a null
// node.
pugi::xml_node Named(pugi::xml_node root, const char *name) {
  return root.find_node([&](pugi::xml_node n) { return std::string(n.attribute("Name").value()) == name; });
}

TEST_F(SimPort, PortIdentityOfEveryModule) {
  struct cRow {
    const char *interfaceId, *cameraId;
    bool bigEndian;
  };
  // The flag belongs to the camera's registers only; the other four ports are just required to
  // state one byte order.
  for (const cRow row : {cRow{kGevInterface, kGevCamera1, true}, cRow{kU3vInterface, kU3vCamera, false}}) {
    SCOPED_TRACE(row.cameraId);
    const cModules m = OpenAll(row.interfaceId, row.cameraId);
    ASSERT_NE(m.stream, nullptr);
    struct cPort {
      PORT_HANDLE port;
      const char *module;
      const char *portName; // null: not looked at
    };
    const cPort ports[] = {{m.system, "TLSystem", nullptr},
                           {m.iface, "TLInterface", "InterfacePort"},
                           {m.device, "TLDevice", "DevicePort"},
                           {m.stream, "TLDataStream", "StreamPort"},
                           {m.remote, "Device", "Device"}};
    for (const cPort &p : ports) {
      SCOPED_TRACE(p.module);
      EXPECT_EQ(PortText(p.port, PORT_INFO_MODULE), p.module);
      if (p.portName) {
        EXPECT_EQ(PortText(p.port, PORT_INFO_PORTNAME), p.portName);
      }
      // These texts vary between modules, so they are only required not to be empty.
      for (PORT_INFO_CMD cmd : {PORT_INFO_ID, PORT_INFO_VENDOR, PORT_INFO_MODEL, PORT_INFO_TLTYPE, PORT_INFO_VERSION})
        EXPECT_FALSE(PortText(p.port, cmd).empty()) << cmd;
      EXPECT_TRUE(PortFlag(p.port, PORT_INFO_ACCESS_READ));
      EXPECT_TRUE(PortFlag(p.port, PORT_INFO_ACCESS_WRITE));
      // Exactly one of the two flags must be set; both or neither would leave a reader without a
      // byte order.
      EXPECT_NE(PortFlag(p.port, PORT_INFO_LITTLE_ENDIAN), PortFlag(p.port, PORT_INFO_BIG_ENDIAN));
    }
    EXPECT_EQ(PortFlag(m.remote, PORT_INFO_BIG_ENDIAN), row.bigEndian) << "camera registers keep their wire order";
  }
}

TEST_F(SimPort, ReadOnlyCameraRefusesWrites) {
  cCamera cam = OpenCamera(kGevInterface, kGevCamera1, DEVICE_ACCESS_READONLY, false);
  ASSERT_NE(cam.remote, nullptr);
  EXPECT_FALSE(PortFlag(cam.remote, PORT_INFO_ACCESS_WRITE));
  uint32_t width = 0;
  // The read must work on the same register first, so the refusal below is due to the access mode
  // and not to the address.
  ASSERT_EQ(Read32(cam.remote, sim::kRegWidth, width, true), GC_ERR_SUCCESS);
  EXPECT_EQ(Write32(cam.remote, sim::kRegWidth, 64, true), GC_ERR_ACCESS_DENIED);
}

// Every URL of every port in the default set-up: all three forms appear, the
// URL infos agree with the URL text, and each description parses.
TEST_F(SimPort, DefaultSetupUsesEveryUrlForm) {
  // Collects the forms seen across all ports; no single port has to offer every form.
  std::set<std::string> forms;
  const cModules gev1 = OpenAll(kGevInterface, kGevCamera1);
  cCamera gev2 = OpenCamera(kGevInterface, kGevCamera2);
  const cModules u3v = OpenAll(kU3vInterface, kU3vCamera);
  const PORT_HANDLE ports[] = {tl,          gev1.iface, gev1.device, gev1.stream, gev1.remote,
                               gev2.remote, u3v.iface,  u3v.device,  u3v.stream,  u3v.remote};
  for (PORT_HANDLE port : ports) {
    uint32_t n = 0;
    ASSERT_EQ(L.GCGetNumPortURLs(port, &n), GC_ERR_SUCCESS);
    ASSERT_GE(n, 1u);
    // GCGetPortURL has no type argument, so the lambda ignores that pointer and the expected type
    // is UNKNOWN.
    const cInfo first = CheckInfoContract(
        [&](INFO_DATATYPE *, void *b, size_t *s) { return L.GCGetPortURL(port, static_cast<char *>(b), s); },
        INFO_DATATYPE_UNKNOWN);
    EXPECT_EQ(first.Text(), PortUrl(port, 0)) << "GCGetPortURL gives the first URL";
    for (uint32_t i = 0; i < n; ++i) {
      const std::string url = PortUrl(port, i);
      SCOPED_TRACE(url);
      const int32_t scheme = QueryInfo([&](INFO_DATATYPE *t, void *b, size_t *s) {
                               return L.GCGetPortURLInfo(port, i, URL_INFO_SCHEME, t, b, s);
                             }).As<int32_t>();
      const std::string fileName = QueryInfo([&](INFO_DATATYPE *t, void *b, size_t *s) {
                                     return L.GCGetPortURLInfo(port, i, URL_INFO_FILENAME, t, b, s);
                                   }).Text();
      // The file name from the info call must be part of the URL text, in the same spelling.
      EXPECT_NE(url.find(fileName), std::string::npos) << fileName;
      // rfind with position 0 can match only at the start, so this is a prefix test.
      if (url.rfind("Local:", 0) == 0) {
        EXPECT_EQ(scheme, URL_SCHEME_LOCAL);
        // In a local URL a semicolon ends the file name, so this matches the extension and not a
        // ".zip" elsewhere in the text.
        const bool zipped = url.find(".zip;") != std::string::npos;
        forms.insert(zipped ? "zip" : "local");
        const uint64_t address = QueryInfo([&](INFO_DATATYPE *t, void *b, size_t *s) {
                                   return L.GCGetPortURLInfo(port, i, URL_INFO_FILE_REGISTER_ADDRESS, t, b, s);
                                 }).As<uint64_t>();
        const uint64_t size = QueryInfo([&](INFO_DATATYPE *t, void *b, size_t *s) {
                                return L.GCGetPortURLInfo(port, i, URL_INFO_FILE_SIZE, t, b, s);
                              }).As<uint64_t>();
        char expected[64];
        // Rebuilds the end of the URL from the two numeric infos as hex without a prefix. Address
        // 0x1000 and size 0x2A0 would give ";1000;2a0".
        std::snprintf(expected, sizeof expected, ";%llx;%llx", static_cast<unsigned long long>(address),
                      static_cast<unsigned long long>(size));
        // Hex digits in the URL may be upper case while expected is lower case, so the comparison
        // uses a lowered copy.
        std::string lower = url;
        for (char &c : lower)
          c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_NE(lower.find(expected), std::string::npos) << expected;
      } else {
        // A URL that is not local must be a file URL with three slashes. The comparison is
        // case-sensitive, and a mismatch ends the test.
        ASSERT_EQ(url.rfind("File:///", 0), 0u);
        EXPECT_EQ(scheme, URL_SCHEME_FILE);
        forms.insert("file");
      }
      // The version numbers themselves are free; only the behaviour of the query and the INT32
      // type are checked.
      for (URL_INFO_CMD cmd : {URL_INFO_SCHEMA_VER_MAJOR, URL_INFO_SCHEMA_VER_MINOR, URL_INFO_FILE_VER_MAJOR,
                               URL_INFO_FILE_VER_MINOR, URL_INFO_FILE_VER_SUBMINOR})
        CheckInfoContract(
            [&](INFO_DATATYPE *t, void *b, size_t *s) { return L.GCGetPortURLInfo(port, i, cmd, t, b, s); },
            INFO_DATATYPE_INT32);
      // A new document for each URL, so a failed load cannot be covered by the previous content.
      pugi::xml_document doc;
      EXPECT_TRUE(LoadDescription(doc, port, i));
    }
    char url[8];
    size_t size = sizeof url;
    INFO_DATATYPE type = 0;
    // Valid indexes run from 0 to n - 1, so n is the first one that must be refused.
    EXPECT_EQ(L.GCGetPortURLInfo(port, n, URL_INFO_URL, &type, url, &size), GC_ERR_INVALID_INDEX);
  }
  // Comparing the whole set demands each form at least once.
  EXPECT_EQ(forms, (std::set<std::string>{"file", "local", "zip"}));
}

// The module descriptions use the port names and categories the library
// expects; GigE Vision modules carry their extra nodes.
TEST_F(SimPort, ModuleDescriptionsUseTheExpectedNames) {
  struct cRow {
    const char *interfaceId, *cameraId;
    bool gigE;
  };
  for (const cRow row : {cRow{kGevInterface, kGevCamera1, true}, cRow{kU3vInterface, kU3vCamera, false}}) {
    SCOPED_TRACE(row.cameraId);
    const cModules m = OpenAll(row.interfaceId, row.cameraId);
    // Describes what one module's XML must contain. gigENodes are expected on the GigE Vision row
    // and must be missing on the other.
    struct cDoc {
      PORT_HANDLE port;
      const char *portName;
      std::vector<const char *> categories;
      std::vector<const char *> gigENodes;
    };
    const cDoc docs[] = {
        {m.iface, "InterfacePort", {"InterfaceModule"}, {"DiscoveryMode", "DiscoveryDuration"}},
        {m.device, "DevicePort", {"DeviceModule", "DeviceInformation", "StreamEnumeration"}, {"GevDeviceMACAddress"}},
        {m.stream, "StreamPort", {"StreamModule"}, {"GVSPPacketSizeMin", "GVSPPacketSizeMax"}},
        {m.remote, "Device", {"DeviceControl", "ImageFormatControl"}, {"GevSCPSPacketSize"}},
    };
    for (const cDoc &d : docs) {
      SCOPED_TRACE(d.portName);
      pugi::xml_document doc;
      const pugi::xml_node root = LoadDescription(doc, d.port);
      ASSERT_TRUE(root);
      // Looks only at direct children of the root, so a Port element nested deeper would not
      // count.
      const pugi::xml_node port = root.find_child_by_attribute("Port", "Name", d.portName);
      EXPECT_TRUE(port) << "a Port element named " << d.portName;
      // The XPath finds pPort references at any depth. A single one naming another port would send
      // that register to the wrong place.
      for (const pugi::xpath_node &ref : root.select_nodes(".//pPort"))
        EXPECT_STREQ(ref.node().text().get(), d.portName) << "every register uses the module's port";
      for (const char *category : d.categories)
        EXPECT_TRUE(root.find_child_by_attribute("Category", "Name", category)) << category;
      // Compares presence with the row's flag, so a GigE Vision node in a USB3 Vision description
      // fails just as a missing one does on GigE Vision.
      for (const char *node : d.gigENodes)
        EXPECT_EQ(bool(Named(root, node)), row.gigE) << node;
    }
  }
}

TEST_F(SimPort, CameraDescriptionFollowsTheNamingConvention) {
  // endianess is the text expected in the XML element of the same spelling; further down it also
  // tells the GigE Vision row from the other.
  struct cRow {
    const char *interfaceId, *cameraId;
    const char *endianess;
  };
  for (const cRow row :
       {cRow{kGevInterface, kGevCamera1, "BigEndian"}, cRow{kU3vInterface, kU3vCamera, "LittleEndian"}}) {
    SCOPED_TRACE(row.cameraId);
    cCamera cam = OpenCamera(row.interfaceId, row.cameraId, DEVICE_ACCESS_CONTROL, false);
    pugi::xml_document doc;
    const pugi::xml_node root = LoadDescription(doc, cam.remote);
    ASSERT_TRUE(root);
    // Only the names are required; Named accepts any element kind, so a feature may be an integer
    // in one description and a converter in another.
    for (const char *feature : {"DeviceVendorName",
                                "DeviceModelName",
                                "DeviceSerialNumber",
                                "DeviceUserID",
                                "Width",
                                "Height",
                                "OffsetX",
                                "OffsetY",
                                "SensorWidth",
                                "SensorHeight",
                                "PixelFormat",
                                "AcquisitionMode",
                                "AcquisitionStart",
                                "AcquisitionStop",
                                "AcquisitionFrameRate",
                                "ExposureTime",
                                "TriggerSelector",
                                "TriggerMode",
                                "TriggerSource",
                                "TriggerSoftware",
                                "GainSelector",
                                "Gain",
                                "BlackLevel",
                                "LUTSelector",
                                "LUTEnable",
                                "LUTIndex",
                                "LUTValue",
                                "EventSelector",
                                "EventNotification",
                                "ChunkModeActive",
                                "ChunkSelector",
                                "ChunkEnable",
                                "UserSetSelector",
                                "UserSetLoad",
                                "UserSetSave",
                                "PayloadSize"})
      EXPECT_TRUE(Named(root, feature)) << feature;
    // child finds only direct children of the root, so these nodes must stand at the top level.
    for (const char *kind : {"StructReg", "MaskedIntReg", "IntConverter", "Converter", "SwissKnife", "IntSwissKnife"})
      EXPECT_TRUE(root.child(kind)) << "at least one " << kind;
    // These elements sit inside other nodes, so they are searched at any depth.
    for (const char *element : {"pIsLocked", "pIsAvailable", "PollingTime"})
      EXPECT_FALSE(root.select_nodes((std::string(".//") + element).c_str()).empty()) << element;
    EXPECT_FALSE(root.select_nodes(".//Cachable[text()='NoCache']").empty());
    // A missing enumeration gives a null node, and searching that gives a null node again, so the
    // chain simply ends in false.
    EXPECT_TRUE(root.find_child_by_attribute("Enumeration", "Name", "PixelFormat")
                    .find_child_by_attribute("EnumEntry", "Name", "RGB8"));
    // Event entries are 40000 + n.
    for (pugi::xml_node entry :
         root.find_child_by_attribute("Enumeration", "Name", "EventSelector").children("EnumEntry"))
      EXPECT_GE(entry.child("Value").text().as_uint(), 40000u);
    // The camera registers are in the camera's byte order.
    EXPECT_STREQ(root.find_child_by_attribute("IntReg", "Name", "WidthReg").child("Endianess").text().get(),
                 row.endianess);
    // Base 0 lets strtoull accept the address in hex with 0x or in decimal.
    EXPECT_EQ(std::strtoull(root.find_child_by_attribute("IntReg", "Name", "WidthReg").child("Address").text().get(),
                            nullptr, 0),
              sim::kRegWidth);
    // The user name is the 16-byte bootstrap register the library also knows.
    const pugi::xml_node userId = root.find_child_by_attribute("StringReg", "Name", "DeviceUserID");
    EXPECT_EQ(std::strtoull(userId.child("Address").text().get(), nullptr, 0), sim::kRegUserName);
    EXPECT_EQ(userId.child("Length").text().as_uint(), 16u);
    // GigE Vision packet-size limits as plain decimal numbers.
    const pugi::xml_node packet = Named(root, "GevSCPSPacketSize");
    if (std::string(row.endianess) == "BigEndian") {
      ASSERT_TRUE(packet);
      // The text is compared, not the number: "0x240" has the same value as 576 but would fail
      // here.
      EXPECT_EQ(std::string(packet.child("Min").text().get()), "576");
      EXPECT_EQ(std::string(packet.child("Max").text().get()), "9000");
    } else {
      EXPECT_FALSE(packet);
    }
  }
}

TEST_F(SimPort, CameraRegistersInEachByteOrder) {
  struct cRow {
    const char *interfaceId, *cameraId;
    bool bigEndian;
  };
  for (const cRow row : {cRow{kGevInterface, kGevCamera1, true}, cRow{kU3vInterface, kU3vCamera, false}}) {
    SCOPED_TRACE(row.cameraId);
    cCamera cam = OpenCamera(row.interfaceId, row.cameraId);
    uint32_t width = 0;
    // The last argument of Read32 and Write32 is the register's byte order; with the wrong one,
    // 640 would come back as another number.
    ASSERT_EQ(Read32(cam.remote, sim::kRegWidth, width, row.bigEndian), GC_ERR_SUCCESS);
    // 640 is the width the camera starts with, before the test changes it.
    EXPECT_EQ(width, 640u);
    ASSERT_EQ(Write32(cam.remote, sim::kRegWidth, 320, row.bigEndian), GC_ERR_SUCCESS);
    ASSERT_EQ(Read32(cam.remote, sim::kRegWidth, width, row.bigEndian), GC_ERR_SUCCESS);
    EXPECT_EQ(width, 320u);
    uint8_t raw[4] = {};
    // Reads the stored bytes past the port and without conversion. Without this, a write and a
    // read that both used the wrong order would still agree.
    ASSERT_EQ(L.KSimGetPortRegister(KSIM_MODULE_CAMERA, row.cameraId, sim::kRegWidth, raw, sizeof raw), GC_ERR_SUCCESS);
    // Big-endian storage is 00 00 01 40, so 0x01 is at index 2 and 0x40 at 3. Little-endian
    // storage is 40 01 00 00, which puts them at 1 and 0.
    EXPECT_EQ(raw[row.bigEndian ? 2 : 1], 0x01) << "320 = 0x140 in the camera's byte order";
    EXPECT_EQ(raw[row.bigEndian ? 3 : 0], 0x40);
    // Width drives the payload size the stream reports.
    cStreamRig rig(L, cam.ds);
    // The height is still 480 and a pixel takes one byte, so the payload is 153600 bytes.
    EXPECT_EQ(rig.PayloadSize(), 320u * 480u);
  }
}

TEST_F(SimPort, BadAccessesAreRefused) {
  cCamera cam = OpenCamera(kGevInterface, kGevCamera1, DEVICE_ACCESS_CONTROL, false);
  uint8_t buffer[16] = {};
  // One bad access and the error it must give. Each row is wrong in one respect: the address, the
  // buffer or the port handle.
  struct cRow {
    PORT_HANDLE port;
    uint64_t address;
    size_t size;
    void *buffer;
    bool write;
    GC_ERROR expected;
  };
  const cRow rows[] = {
      {cam.remote, 0xFFFFFFFF00ULL, 4, buffer, false, GC_ERR_INVALID_ADDRESS},
      {cam.remote, 0xFFFFFFFF00ULL, 4, buffer, true, GC_ERR_INVALID_ADDRESS},
      {cam.dev, 0xFFFFFFFF00ULL, 4, buffer, false, GC_ERR_INVALID_ADDRESS},
      {cam.iface, 0xFFFFFFFF00ULL, 4, buffer, false, GC_ERR_INVALID_ADDRESS},
      {tl, 0xFFFFFFFF00ULL, 4, buffer, false, GC_ERR_INVALID_ADDRESS},
      {cam.remote, sim::kRegWidth, 4, nullptr, false, GC_ERR_INVALID_PARAMETER},
      {cam.remote, sim::kRegWidth, 4, nullptr, true, GC_ERR_INVALID_PARAMETER},
      {reinterpret_cast<PORT_HANDLE>(0x4321), 0, 4, buffer, false, GC_ERR_INVALID_HANDLE},
      {reinterpret_cast<PORT_HANDLE>(0x4321), 0, 4, buffer, true, GC_ERR_INVALID_HANDLE},
      {nullptr, 0, 4, buffer, false, GC_ERR_INVALID_HANDLE},
  };
  for (const cRow &row : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << row.address << (row.write ? " write" : " read"));
    // The call may change the size, so each row works on its own copy.
    size_t size = row.size;
    const GC_ERROR status = row.write ? L.GCWritePort(row.port, row.address, row.buffer, &size)
                                      : L.GCReadPort(row.port, row.address, row.buffer, &size);
    EXPECT_EQ(status, row.expected);
  }
  size_t size = 4;
  EXPECT_EQ(L.GCReadPort(cam.remote, sim::kRegWidth, buffer, nullptr), GC_ERR_INVALID_PARAMETER);
  // The same read with valid arguments succeeds, so the refusals above come from the bad argument
  // and not from the port.
  EXPECT_EQ(L.GCReadPort(cam.remote, sim::kRegWidth, buffer, &size), GC_ERR_SUCCESS);
}

TEST_F(SimPort, GigEBootstrapRegisters) {
  cCamera cam = OpenCamera(kGevInterface, kGevCamera1, DEVICE_ACCESS_CONTROL, false);
  // 4-byte registers in network byte order, as the library reads and writes them.
  struct cRow {
    uint64_t address;
    uint32_t value;
  };
  // The apply register is written last, after the configuration and the addresses.
  const cRow rows[] = {{sim::kRegIpConfig, 0x00000005u},
                       {sim::kRegPersistentIp, 0xC0A80164u},
                       {sim::kRegPersistentSubnet, 0xFFFFFF00u},
                       {sim::kRegPersistentGateway, 0xC0A80101u},
                       {sim::kRegIpApply, 2u}};
  for (const cRow &row : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << row.address);
    ASSERT_EQ(Write32(cam.remote, row.address, row.value, true), GC_ERR_SUCCESS);
    uint8_t raw[4] = {};
    ASSERT_EQ(L.KSimGetPortRegister(KSIM_MODULE_CAMERA, kGevCamera1, row.address, raw, 4), GC_ERR_SUCCESS);
    // In network order the highest byte comes first: for 0xC0A80164 raw[0] is 0xC0 and raw[3] is
    // 0x64.
    EXPECT_EQ(raw[0], uint8_t(row.value >> 24));
    EXPECT_EQ(raw[3], uint8_t(row.value));
    // The apply register is checked by its stored bytes only and is left out of the read-back
    // through the port.
    if (row.address != sim::kRegIpApply) {
      uint32_t back = 0;
      ASSERT_EQ(Read32(cam.remote, row.address, back, true), GC_ERR_SUCCESS);
      EXPECT_EQ(back, row.value);
    }
  }
  // The current configuration is the camera's own: 192.168.10.x.
  for (uint64_t address : {sim::kRegCurrentIp, sim::kRegCurrentSubnet, sim::kRegCurrentGateway}) {
    uint32_t value = 0;
    ASSERT_EQ(Read32(cam.remote, address, value, true), GC_ERR_SUCCESS);
    EXPECT_NE(value, 0u) << std::hex << address;
  }
  uint32_t ip = 0;
  ASSERT_EQ(Read32(cam.remote, sim::kRegCurrentIp, ip, true), GC_ERR_SUCCESS);
  // The shift drops the host byte, so any address 192.168.10.x gives 0xC0A80A.
  EXPECT_EQ(ip >> 8, 0xC0A80Au);
  // The 16-byte user-defined name.
  char name[16] = "renamed";
  // All 16 bytes are written, so the zeros behind "renamed" also replace the rest of a longer
  // earlier name.
  size_t size = sizeof name;
  ASSERT_EQ(L.GCWritePort(cam.remote, sim::kRegUserName, name, &size), GC_ERR_SUCCESS);
  char back[16] = {};
  // size is input and output, so it is set to the full capacity again before the read.
  size = sizeof back;
  ASSERT_EQ(L.GCReadPort(cam.remote, sim::kRegUserName, back, &size), GC_ERR_SUCCESS);
  EXPECT_STREQ(back, "renamed");
  IF_HANDLE iface = cam.iface;
  // The query goes to the interface, not the camera port, and no list update happens in between;
  // the new name must show at once.
  EXPECT_EQ(QueryInfo([&](INFO_DATATYPE *t, void *b, size_t *s) {
              return L.IFGetDeviceInfo(iface, kGevCamera1, DEVICE_INFO_USER_DEFINED_NAME, t, b, s);
            }).Text(),
            "renamed")
      << "the device info follows the register";
}

TEST_F(SimPort, StackedAccessOnTheCamera) {
  cCamera cam = OpenCamera(kU3vInterface, kU3vCamera, DEVICE_ACCESS_CONTROL, false);
  // The stack entries point straight at these numbers, and no helper converts the byte order as
  // Write32 does. That is why the test uses the little-endian camera.
  uint32_t values[2] = {128, 64};
  PORT_REGISTER_STACK_ENTRY write[2] = {{sim::kRegWidth, &values[0], 4}, {sim::kRegHeight, &values[1], 4}};
  // n goes in as the number of entries and comes out as the number completed.
  size_t n = 2;
  ASSERT_EQ(L.GCWritePortStacked(cam.remote, write, &n), GC_ERR_SUCCESS);
  EXPECT_EQ(n, 2u);
  uint32_t back[2] = {};
  PORT_REGISTER_STACK_ENTRY read[2] = {{sim::kRegWidth, &back[0], 4}, {sim::kRegHeight, &back[1], 4}};
  n = 2;
  ASSERT_EQ(L.GCReadPortStacked(cam.remote, read, &n), GC_ERR_SUCCESS);
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(back[0], 128u); // little-endian camera, little-endian host
  EXPECT_EQ(back[1], 64u);
  // The valid entry stands first, so the call does one transfer before it meets the bad address,
  // and n must tell the two apart.
  PORT_REGISTER_STACK_ENTRY bad[2] = {{sim::kRegWidth, &back[0], 4}, {0xFFFFFFFF00ULL, &back[1], 4}};
  n = 2;
  EXPECT_EQ(L.GCReadPortStacked(cam.remote, bad, &n), GC_ERR_INVALID_ADDRESS);
  EXPECT_EQ(n, 1u) << "entries done before the failure";
  EXPECT_EQ(L.GCReadPortStacked(cam.remote, read, nullptr), GC_ERR_INVALID_PARAMETER);
}

// The system port takes the force-IP and action-command registers in one
// stacked write; the control interface reports what was written.
TEST_F(SimPort, SystemRegistersTakeStackedWrites) {
  // Each value is held in 64 bits, and size says how many bytes the register takes. On a
  // little-endian host the low four bytes come first, so the same pointer serves both widths.
  struct cReg {
    uint64_t address;
    uint64_t value;
    size_t size;
  };
  // In each command the entry that writes 1 to trigger it stands last, after its parameters. The
  // second set shows that this is not address order: 0xF0000154 follows 0xF0000168.
  const std::vector<std::vector<cReg>> commands = {
      // force IP, first set
      {{0xF000011C, 0x0030530A0001ULL, 8},
       {0xF0000124, 0xC0A80A63, 4},
       {0xF0000128, 0xFFFFFF00, 4},
       {0xF000012C, 0xC0A80A01, 4},
       {0xF0000130, 1, 4}},
      // force IP, second set
      {{0xF0000158, 0x0030530A0002ULL, 8},
       {0xF0000160, 0xC0A80A64, 4},
       {0xF0000164, 0xFFFF0000, 4},
       {0xF0000168, 0xC0A80A02, 4},
       {0xF0000154, 1, 4}},
      // action command
      {{0xF0000138, 0x11, 4},
       {0xF000013C, 0x22, 4},
       {0xF0000140, 0x33, 4},
       {0xF0000148, 0x123456789ULL, 8},
       {0xF0000150, 0xC0A80AFF, 4},
       {0xF0000134, 1, 4}},
  };
  for (const auto &command : commands) {
    std::vector<uint64_t> values;
    std::vector<PORT_REGISTER_STACK_ENTRY> entries;
    // The entries hold pointers into values. Without the reserve, a later push_back could move the
    // storage and leave the earlier entries pointing at freed memory.
    values.reserve(command.size());
    for (const cReg &reg : command) {
      values.push_back(reg.value);
      entries.push_back({reg.address, &values.back(), reg.size});
    }
    size_t n = entries.size();
    // One call carries the whole command, so its parameters and the trigger arrive together and in
    // order.
    ASSERT_EQ(L.GCWritePortStacked(tl, entries.data(), &n), GC_ERR_SUCCESS);
    EXPECT_EQ(n, entries.size());
    for (const cReg &reg : command) {
      SCOPED_TRACE(testing::Message() << std::hex << reg.address);
      // Starts at 0 so that a 4-byte register fills the low half only and the rest still compares
      // equal to the 64-bit value.
      uint64_t seen = 0;
      ASSERT_EQ(L.KSimGetPortRegister(KSIM_MODULE_SYSTEM, "", reg.address, &seen, reg.size), GC_ERR_SUCCESS);
      EXPECT_EQ(seen, reg.value);
    }
  }
  // The force-IP "pending" register reads back through the port.
  uint32_t pending = 0;
  size_t size = 4;
  // Only the status and the size are checked; the value of this register is left open.
  EXPECT_EQ(L.GCReadPort(tl, 0xF0000154, &pending, &size), GC_ERR_SUCCESS);
  EXPECT_EQ(size, 4u);
}

TEST_F(SimPort, ForceIpReachesTheCameraWithThatMac) {
  const uint32_t ip = 0xC0A80A63, mask = 0xFFFFFF00, gateway = 0xC0A80A01, apply = 1;
  uint64_t mac = 0;
  {
    // The camera is opened only to learn its MAC and is closed again before the new address is
    // applied.
    cCamera cam = OpenCamera(kGevInterface, kGevCamera2, DEVICE_ACCESS_CONTROL, false);
    uint32_t high = 0, low = 0;
    ASSERT_EQ(Read32(cam.remote, sim::kRegMacHigh, high, true), GC_ERR_SUCCESS);
    ASSERT_EQ(Read32(cam.remote, sim::kRegMacLow, low, true), GC_ERR_SUCCESS);
    // The high register supplies the upper 32 bits. A high word of 0x0030 and a low word of
    // 0x530A0001 would give 0x0030530A0001.
    mac = uint64_t(high) << 32 | low;
    CloseCamera(cam);
  }
  // A zero MAC would name no particular camera, and the rest of the test would prove nothing.
  ASSERT_NE(mac, 0u);
  // The library writes the record's values as they are in memory (little-endian here).
  PORT_REGISTER_STACK_ENTRY entries[] = {{0xF000011C, &mac, 8},
                                         {0xF0000124, const_cast<uint32_t *>(&ip), 4},
                                         {0xF0000128, const_cast<uint32_t *>(&mask), 4},
                                         {0xF000012C, const_cast<uint32_t *>(&gateway), 4},
                                         {0xF0000130, const_cast<uint32_t *>(&apply), 4}};
  size_t n = std::size(entries);
  ASSERT_EQ(L.GCWritePortStacked(tl, entries, &n), GC_ERR_SUCCESS);
  // Opened again after the command, so the registers read below show the state a new user of the
  // camera finds.
  cCamera cam = OpenCamera(kGevInterface, kGevCamera2, DEVICE_ACCESS_CONTROL, false);
  struct cRow {
    uint64_t address;
    uint32_t expected;
  };
  for (const cRow row :
       {cRow{sim::kRegCurrentIp, ip}, cRow{sim::kRegCurrentSubnet, mask}, cRow{sim::kRegCurrentGateway, gateway}}) {
    uint32_t current = 0;
    ASSERT_EQ(Read32(cam.remote, row.address, current, true), GC_ERR_SUCCESS);
    EXPECT_EQ(current, row.expected) << std::hex << row.address;
  }
  // The other camera keeps its address.
  cCamera other = OpenCamera(kGevInterface, kGevCamera1, DEVICE_ACCESS_CONTROL, false);
  uint32_t current = 0;
  ASSERT_EQ(Read32(other.remote, sim::kRegCurrentIp, current, true), GC_ERR_SUCCESS);
  EXPECT_NE(current, ip);
}

TEST_F(SimPort, GigEInterfaceDiscoveryRegisters) {
  IF_HANDLE iface = OpenInterface(kGevInterface);
  // The mode is a 4-byte register and the duration an 8-byte one, so the variable types and the
  // size passed with each call have to match.
  const uint32_t mode = 2;
  const uint64_t duration = 1500;
  size_t size = 4;
  ASSERT_EQ(L.GCWritePort(iface, 0xF000029C, &mode, &size), GC_ERR_SUCCESS);
  size = 8;
  ASSERT_EQ(L.GCWritePort(iface, 0xF00002C4, &duration, &size), GC_ERR_SUCCESS);
  uint32_t modeBack = 0;
  uint64_t durationBack = 0;
  size = 4;
  ASSERT_EQ(L.GCReadPort(iface, 0xF000029C, &modeBack, &size), GC_ERR_SUCCESS);
  size = 8;
  ASSERT_EQ(L.GCReadPort(iface, 0xF00002C4, &durationBack, &size), GC_ERR_SUCCESS);
  EXPECT_EQ(modeBack, mode);
  EXPECT_EQ(durationBack, duration);
  uint32_t seenMode = 0;
  uint64_t seenDuration = 0;
  // The simulator's own view confirms that the values reached this interface and were not just
  // echoed by the port.
  ASSERT_EQ(L.KSimGetPortRegister(KSIM_MODULE_INTERFACE, kGevInterface, 0xF000029C, &seenMode, 4), GC_ERR_SUCCESS);
  ASSERT_EQ(L.KSimGetPortRegister(KSIM_MODULE_INTERFACE, kGevInterface, 0xF00002C4, &seenDuration, 8), GC_ERR_SUCCESS);
  EXPECT_EQ(seenMode, mode);
  EXPECT_EQ(seenDuration, duration);
  // Two different errors: the USB3 Vision interface exists but was not opened here, while "nope"
  // names no interface at all.
  EXPECT_EQ(L.KSimGetPortRegister(KSIM_MODULE_INTERFACE, kU3vInterface, 0xF000029C, &seenMode, 4), GC_ERR_NOT_AVAILABLE)
      << "the interface must be open";
  EXPECT_EQ(L.KSimGetPortRegister(KSIM_MODULE_INTERFACE, "nope", 0xF000029C, &seenMode, 4), GC_ERR_INVALID_ID);
}

TEST_F(SimPort, UserSetsStoreAndRestoreSettings) {
  cCamera cam = OpenCamera(kGevInterface, kGevCamera1, DEVICE_ACCESS_CONTROL, false);
  // Reads the width from the camera each time, so the checks below see the effect of a load and
  // not a value kept by the test.
  auto width = [&] {
    uint32_t value = 0;
    EXPECT_EQ(Read32(cam.remote, sim::kRegWidth, value, true), GC_ERR_SUCCESS);
    return value;
  };
  ASSERT_EQ(Write32(cam.remote, sim::kRegWidth, 256, true), GC_ERR_SUCCESS);
  // The selector decides which set the save and load commands act on, so it has to be written
  // before them.
  ASSERT_EQ(Write32(cam.remote, sim::kRegUserSetSelector, 1, true), GC_ERR_SUCCESS);
  ASSERT_EQ(Write32(cam.remote, sim::kRegUserSetSave, 1, true), GC_ERR_SUCCESS);
  // The width is changed after the save; otherwise the load would have nothing to restore. It goes
  // from 256 to 128 and back to 256.
  ASSERT_EQ(Write32(cam.remote, sim::kRegWidth, 128, true), GC_ERR_SUCCESS);
  EXPECT_EQ(width(), 128u);
  ASSERT_EQ(Write32(cam.remote, sim::kRegUserSetLoad, 1, true), GC_ERR_SUCCESS);
  EXPECT_EQ(width(), 256u);
  // Selecting another set does not change the width by itself; the load below does.
  ASSERT_EQ(Write32(cam.remote, sim::kRegUserSetSelector, 0, true), GC_ERR_SUCCESS);
  ASSERT_EQ(Write32(cam.remote, sim::kRegUserSetLoad, 1, true), GC_ERR_SUCCESS);
  EXPECT_EQ(width(), 640u) << "the default set";
}

TEST_F(SimPort, SelfClearingCommandAndLockWhileStreaming) {
  cCamera cam = OpenCamera(kGevInterface, kGevCamera1);
  ASSERT_EQ(Write32(cam.remote, sim::kRegTriggerSoftware, 1, true), GC_ERR_SUCCESS);
  // Starts at 1, so a read that left the variable untouched would fail the check for 0.
  uint32_t value = 1;
  ASSERT_EQ(Read32(cam.remote, sim::kRegTriggerSoftware, value, true), GC_ERR_SUCCESS);
  EXPECT_EQ(value, 0u) << "the command register clears itself";
  cStreamRig rig(L, cam.ds);
  rig.Announce(2);
  rig.QueueAll();
  // The acquisition must really be running at the next write, since the lock depends on it.
  ASSERT_EQ(rig.Start(), GC_ERR_SUCCESS);
  EXPECT_NE(Write32(cam.remote, sim::kRegWidth, 320, true), GC_ERR_SUCCESS) << "Width is locked while streaming";
  ASSERT_EQ(rig.Stop(ACQ_STOP_FLAGS_KILL), GC_ERR_SUCCESS);
  // The same write with the same value is accepted after the stop, so the refusal above was due to
  // the lock alone.
  EXPECT_EQ(Write32(cam.remote, sim::kRegWidth, 320, true), GC_ERR_SUCCESS);
}

} // namespace
} // namespace simtest
