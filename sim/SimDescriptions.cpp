/*
 * Generates the GenICam XML texts by which the built-in camera and the producer's system,
 * interface, device and stream modules describe their features to a client. Each builder fills its
 * own cSimDescriptionWriter with categories, one port and the nodes, then returns the finished
 * text, so nothing is shared between calls. A visible feature usually points through pValue to a
 * register node, whose address comes from SimCameraRegisters.h for the camera and from module_regs
 * for the modules. Nodes refer to each other by name only, so a renamed node has to be changed in
 * its category and in every formula or link that mentions it.
 */
#include "SimDescriptions.h"

#include "SimCameraRegisters.h"
#include "SimTestPattern.h"
#include "cSimDescriptionWriter.h"

namespace sim {

namespace {

// The strings go into the XML unescaped, so they must not hold markup characters by accident. The
// value is written in decimal: kPixelMono8, 0x01080001, becomes 17301505.
std::string EnumEntry(const char *name, long long value, const char *extra = "") {
  return std::string("<EnumEntry Name=\"") + name + "\" NameSpace=\"Standard\">" + extra + "<Value>" +
         std::to_string(value) + "</Value></EnumEntry>";
}

} // namespace

// The addresses, lengths and byte order written here have to agree with what the camera model
// serves, because a client reaches the registers through this text alone.
std::string BuildCameraDescription(const cSimCameraDescriptionParams &p) {
  // One flag sets the byte order of all numeric camera registers. It also decides the bit numbers
  // further down, since GenICam counts bits from the most significant end in big-endian registers.
  const bool be = p.gigE;
  const std::string port = "Device";
  cSimDescriptionWriter w(p.model, p.vendor, "Simulated camera", p.gigE ? "GEV" : "USB");
  // Put in front of the nodes that must stay fixed while a client streams, such as Width,
  // PixelFormat and ChunkModeActive. They turn read-only as soon as the client sets TLParamsLocked
  // to 1.
  const std::string tl = "<pIsLocked>TLParamsLocked</pIsLocked>";

  // Each name in Root needs a category of its own below, and each of those lists the features a
  // client shows under it. Helper nodes such as WidthReg are left out, so they work without
  // appearing in the tree.
  w.Category("Root", "Standard",
             {"DeviceControl", "ImageFormatControl", "AcquisitionControl", "AnalogControl", "LUTControl",
              "EventControl", "ChunkDataControl", "UserSetControl", "DigitalIOControl", "TransportLayerControl"});
  w.Category("DeviceControl", "Standard",
             {"DeviceVendorName", "DeviceModelName", "DeviceVersion", "DeviceSerialNumber", "DeviceUserID",
              "DeviceTemperature", "DeviceStatusAcquisitionActive", "DeviceStatusTriggerWait", "TimestampLatch",
              "TimestampLatchValue"});
  w.Category("ImageFormatControl", "Standard",
             {"SensorWidth", "SensorHeight", "WidthMax", "HeightMax", "Width", "Height", "OffsetX", "OffsetY",
              "PixelFormat", "TestPattern"});
  w.Category("AcquisitionControl", "Standard",
             {"AcquisitionMode", "AcquisitionStart", "AcquisitionStop", "AcquisitionFrameRate",
              "ResultingFrameRate", "ExposureTime", "TriggerSelector", "TriggerMode", "TriggerSource",
              "TriggerSoftware"});
  w.Category("AnalogControl", "Standard", {"GainSelector", "Gain", "BlackLevel"});
  w.Category("LUTControl", "Standard", {"LUTSelector", "LUTEnable", "LUTIndex", "LUTValue"});
  w.Category("EventControl", "Standard", {"EventSelector", "EventNotification"});
  w.Category("ChunkDataControl", "Standard", {"ChunkModeActive", "ChunkSelector", "ChunkEnable"});
  w.Category("UserSetControl", "Standard", {"UserSetSelector", "UserSetLoad", "UserSetSave", "UserSetDefault"});
  w.Category("DigitalIOControl", "Standard", {"LineInverter", "UserOutputValue"});
  // The category is written in both branches because Root names it for every camera. The packet
  // size is listed only where its node is also created, near the end of this function.
  if (p.gigE)
    w.Category("TransportLayerControl", "Standard", {"PayloadSize", "GevSCPSPacketSize"});
  else
    w.Category("TransportLayerControl", "Standard", {"PayloadSize"});

  // All register nodes of the camera name this port, and the client sends their reads and writes
  // through it.
  w.Port(port);
  // Holds a plain value with no register behind it, so setting it changes only the client's node
  // map and causes no access to the camera.
  w.Integer("TLParamsLocked", "Standard", "<Visibility>Invisible</Visibility><Value>0</Value><Min>0</Min><Max>1</Max>");

  // DeviceControl
  w.StringReg("DeviceVendorName", kRegVendorName, 32, "RO", port);
  w.StringReg("DeviceModelName", kRegModelName, 32, "RO", port);
  w.StringReg("DeviceVersion", kRegDeviceVersion, 32, "RO", port);
  w.StringReg("DeviceSerialNumber", kRegSerialNumber, 16, "RO", port);
  // The only one of these identity strings that a client may write. It has room for 16 bytes,
  // where the vendor, model and version strings have 32.
  w.StringReg("DeviceUserID", kRegUserName, 16, "RW", port);
  // The register holds tenths of a degree: a raw 453 is shown as 45.3. In these formulas FROM is
  // the value the user sees and TO is the register value.
  w.Element("Converter", "DeviceTemperature", "Standard",
            "<PollingTime>1000</PollingTime><FormulaTo>FROM * 10</FormulaTo><FormulaFrom>TO / 10</FormulaFrom>"
            "<pValue>DeviceTemperatureRaw</pValue><Unit>C</Unit><Slope>Increasing</Slope>");
  // Without NoCache the polling once a second would keep returning the first value read.
  w.IntReg("DeviceTemperatureRaw", kRegTemperature, 4, "RO", port, be, "<Cachable>NoCache</Cachable>");
  // Both entries are single bits of one status word. The acquiring flag is the least significant
  // bit, which is number 31 in big-endian and 0 in little-endian counting, and the trigger flag is
  // the next one up. A value of 2 thus means waiting but not acquiring. The camera changes the
  // word by itself, hence NoCache.
  w.Raw("<StructReg Comment=\"DeviceStatus\"><Address>" + cSimDescriptionWriter::Hex(kRegStatus) +
        "</Address><Length>4</Length><AccessMode>RO</AccessMode><pPort>" + port +
        "</pPort><Cachable>NoCache</Cachable><Endianess>" + (be ? "BigEndian" : "LittleEndian") +
        "</Endianess>"
        "<StructEntry Name=\"DeviceStatusAcquisitionActive\" NameSpace=\"Custom\"><Bit>" +
        (be ? "31" : "0") + "</Bit></StructEntry>"
        "<StructEntry Name=\"DeviceStatusTriggerWait\" NameSpace=\"Custom\"><Bit>" +
        (be ? "30" : "1") + "</Bit></StructEntry></StructReg>\n");
  w.Element("Command", "TimestampLatch", "Standard",
            "<pValue>TimestampLatchReg</pValue><CommandValue>1</CommandValue>");
  // Uncached, so that a client reading the command back gets the camera's answer and not the 1 it
  // has just written. The other command registers are uncached for the same reason.
  w.IntReg("TimestampLatchReg", kRegTimestampLatch, 4, "RW", port, be, "<Cachable>NoCache</Cachable>");
  w.Integer("TimestampLatchValue", "Standard", "<pValue>TimestampLatchValueReg</pValue>");
  // The stamp may be cached because it changes only with a new latch. The invalidator drops the
  // cached value when TimestampLatch runs, and without it a second latch would still show the
  // first stamp.
  w.IntReg("TimestampLatchValueReg", kRegTimestampValue, 8, "RO", port, be, "<pInvalidator>TimestampLatch</pInvalidator>");

  // ImageFormatControl
  w.Integer("SensorWidth", "Standard", "<pValue>SensorWidthReg</pValue>");
  w.IntReg("SensorWidthReg", kRegSensorWidth, 4, "RO", port, be);
  w.Integer("SensorHeight", "Standard", "<pValue>SensorHeightReg</pValue>");
  w.IntReg("SensorHeightReg", kRegSensorHeight, 4, "RO", port, be);
  // The largest width is what the sensor has left beyond the offset: 1280 with an offset of 320
  // leaves 960. The formula reads the registers and not the features, since Width, WidthMax,
  // OffsetX and OffsetXMax would otherwise depend on each other in a circle.
  w.Element("IntSwissKnife", "WidthMax", "Standard",
            "<pVariable Name=\"SW\">SensorWidthReg</pVariable><pVariable Name=\"OX\">OffsetXReg</pVariable>"
            "<Formula>SW - OX</Formula>");
  w.Element("IntSwissKnife", "HeightMax", "Standard",
            "<pVariable Name=\"SH\">SensorHeightReg</pVariable><pVariable Name=\"OY\">OffsetYReg</pVariable>"
            "<Formula>SH - OY</Formula>");
  // Valid widths are 16, 20, 24 and so on up to WidthMax. Heights go in steps of 2.
  w.Integer("Width", "Standard", tl + "<pValue>WidthReg</pValue><Min>16</Min><pMax>WidthMax</pMax><Inc>4</Inc>");
  w.IntReg("WidthReg", kRegWidth, 4, "RW", port, be);
  w.Integer("Height", "Standard", tl + "<pValue>HeightReg</pValue><Min>16</Min><pMax>HeightMax</pMax><Inc>2</Inc>");
  w.IntReg("HeightReg", kRegHeight, 4, "RW", port, be);
  // The counterpart of WidthMax: a 640 wide image on a 1280 wide sensor can move by up to 640. At
  // full width the limit is 0, so a client has to reduce Width before it can set an offset.
  w.Element("IntSwissKnife", "OffsetXMax", "",
            "<pVariable Name=\"SW\">SensorWidthReg</pVariable><pVariable Name=\"W\">WidthReg</pVariable>"
            "<Formula>SW - W</Formula>");
  w.Element("IntSwissKnife", "OffsetYMax", "",
            "<pVariable Name=\"SH\">SensorHeightReg</pVariable><pVariable Name=\"H\">HeightReg</pVariable>"
            "<Formula>SH - H</Formula>");
  // Not locked while streaming, unlike Width and Height, because moving the window leaves the
  // image size and the payload unchanged.
  w.Integer("OffsetX", "Standard", "<pValue>OffsetXReg</pValue><Min>0</Min><pMax>OffsetXMax</pMax><Inc>4</Inc>");
  w.IntReg("OffsetXReg", kRegOffsetX, 4, "RW", port, be);
  w.Integer("OffsetY", "Standard", "<pValue>OffsetYReg</pValue><Min>0</Min><pMax>OffsetYMax</pMax><Inc>2</Inc>");
  w.IntReg("OffsetYReg", kRegOffsetY, 4, "RW", port, be);
  w.Element("Enumeration", "PixelFormat", "Standard",
            tl + EnumEntry("Mono8", kPixelMono8) + EnumEntry("Mono16", kPixelMono16) + EnumEntry("RGB8", kPixelRGB8) +
                "<pValue>PixelFormatReg</pValue>");
  w.IntReg("PixelFormatReg", kRegPixelFormat, 4, "RW", port, be);
  // The entries are generated from the pattern table, so a new pattern there appears in the
  // feature without a change here. The entry value is the table index, which is also what the
  // register holds. EnumEntry does not fit because it writes the Standard name space.
  std::string patterns;
  for (uint32_t i = 0; i < kTestPatternCount; ++i)
    patterns += std::string("<EnumEntry Name=\"") + TestPatternName(i) + "\" NameSpace=\"Custom\"><Value>" +
                std::to_string(i) + "</Value></EnumEntry>";
  // By this rule byte 10 of frame 250 holds 260 mod 256, which is 4.
  w.Element("Enumeration", "TestPattern", "Standard",
            "<ToolTip>The image the camera delivers</ToolTip><Description>FrameCounter: byte i of a frame holds "
            "(i + frame id) mod 256, the first 8 bytes the frame id. GreyRamp, ColorBars, MovingBar: pictures "
            "whose brightness follows ExposureTime and Gain.</Description>" +
                patterns + "<pValue>TestPatternReg</pValue>");
  w.IntReg("TestPatternReg", kRegTestPattern, 4, "RW", port, be);

  // AcquisitionControl
  w.Element("Enumeration", "AcquisitionMode", "Standard",
            tl + EnumEntry("Continuous", 0) + EnumEntry("SingleFrame", 1) + EnumEntry("MultiFrame", 2) +
                "<pValue>AcquisitionModeReg</pValue>");
  w.IntReg("AcquisitionModeReg", kRegAcquisitionMode, 4, "RW", port, be);
  w.Element("Command", "AcquisitionStart", "Standard", "<pValue>AcquisitionStartReg</pValue><CommandValue>1</CommandValue>");
  w.IntReg("AcquisitionStartReg", kRegAcquisitionStart, 4, "RW", port, be, "<Cachable>NoCache</Cachable>");
  w.Element("Command", "AcquisitionStop", "Standard", "<pValue>AcquisitionStopReg</pValue><CommandValue>1</CommandValue>");
  w.IntReg("AcquisitionStopReg", kRegAcquisitionStop, 4, "RW", port, be, "<Cachable>NoCache</Cachable>");
  // The range is given in hertz, while the converter behind it stores thousandths in an integer
  // register. 30 Hz is written as 30000, the minimum of 0.1 as 100 and the maximum as 10000000,
  // which still fits into 4 bytes.
  w.Element("Float", "AcquisitionFrameRate", "Standard",
            "<pValue>AcquisitionFrameRateConverter</pValue><Min>0.1</Min><Max>10000</Max><Unit>Hz</Unit>");
  w.Element("Converter", "AcquisitionFrameRateConverter", "",
            "<FormulaTo>FROM * 1000</FormulaTo><FormulaFrom>TO / 1000</FormulaFrom>"
            "<pValue>AcquisitionFrameRateReg</pValue><Slope>Increasing</Slope>");
  w.IntReg("AcquisitionFrameRateReg", kRegFrameRateMilliHz, 4, "RW", port, be);
  // Takes the smaller of the set rate and the rate the exposure allows. At 30 Hz an exposure of
  // 1000 us allows 1000 Hz, so 30 stands, but 50000 us allows only 20 Hz and the result is 20. The
  // less-than sign is escaped because the formula is XML text.
  w.Element("SwissKnife", "ResultingFrameRate", "Custom",
            "<pVariable Name=\"FR\">AcquisitionFrameRate</pVariable><pVariable Name=\"ET\">ExposureTime</pVariable>"
            "<Formula>(FR &lt; (1000000 / ET)) ? FR : (1000000 / ET)</Formula><Unit>Hz</Unit>");
  // The minimum of 10 also keeps a client from writing 0, by which ResultingFrameRate would
  // divide.
  w.Element("Float", "ExposureTime", "Standard",
            "<pValue>ExposureTimeReg</pValue><Min>10</Min><Max>1000000</Max><Unit>us</Unit>"
            "<Representation>Logarithmic</Representation>");
  // An 8-byte floating-point register that follows the byte order of the integer registers.
  w.Raw("<FloatReg Name=\"ExposureTimeReg\"><Address>" + cSimDescriptionWriter::Hex(kRegExposureTime) +
        "</Address><Length>8</Length><AccessMode>RW</AccessMode><pPort>" + port + "</pPort><Endianess>" +
        (be ? "BigEndian" : "LittleEndian") + "</Endianess></FloatReg>\n");
  // The pSelected links tell a client which features belong to the chosen trigger and must be read
  // again after a switch.
  w.Element("Enumeration", "TriggerSelector", "Standard",
            EnumEntry("FrameStart", 0) + EnumEntry("AcquisitionStart", 1) +
                "<pValue>TriggerSelectorReg</pValue><pSelected>TriggerMode</pSelected>"
                "<pSelected>TriggerSource</pSelected><pSelected>TriggerSoftware</pSelected>");
  w.IntReg("TriggerSelectorReg", kRegTriggerSelector, 4, "RW", port, be);
  w.Element("Enumeration", "TriggerMode", "Standard",
            EnumEntry("Off", 0) + EnumEntry("On", 1) + "<pValue>TriggerModeReg</pValue>");
  // The selector value times 4 is added to the address, so FrameStart uses 0x2003C and
  // AcquisitionStart 0x20040. The entry values of TriggerSelector serve as array indices and must
  // stay 0 and 1, as TriggerSource begins right behind at 0x20044.
  w.IntReg("TriggerModeReg", kRegTriggerMode, 4, "RW", port, be, "<pIndex Offset=\"4\">TriggerSelectorReg</pIndex>");
  w.Element("Enumeration", "TriggerSource", "Standard",
            EnumEntry("Software", 0) + EnumEntry("Line0", 1) + "<pValue>TriggerSourceReg</pValue>");
  w.IntReg("TriggerSourceReg", kRegTriggerSource, 4, "RW", port, be,
           "<pIndex Offset=\"4\">TriggerSelectorReg</pIndex>");
  w.Element("Command", "TriggerSoftware", "Standard",
            "<pIsAvailable>TriggerSoftwareAvailable</pIsAvailable><pValue>TriggerSoftwareReg</pValue>"
            "<CommandValue>1</CommandValue>");
  w.IntReg("TriggerSoftwareReg", kRegTriggerSoftware, 4, "RW", port, be,
           "<pIndex Offset=\"4\">TriggerSelectorReg</pIndex><Cachable>NoCache</Cachable>");
  // A software trigger is offered only while the selected trigger is on (1) and its source is
  // Software (0). Both registers are indexed by the selector, so the answer can change when
  // another trigger is selected. The formula language compares with a single equals sign.
  w.Element("IntSwissKnife", "TriggerSoftwareAvailable", "",
            "<pVariable Name=\"M\">TriggerModeReg</pVariable><pVariable Name=\"S\">TriggerSourceReg</pVariable>"
            "<Formula>(M = 1) &amp;&amp; (S = 0)</Formula>");

  // AnalogControl
  w.Element("Enumeration", "GainSelector", "Standard",
            EnumEntry("All", 0) + EnumEntry("DigitalAll", 1) + "<pValue>GainSelectorReg</pValue><pSelected>Gain</pSelected>");
  w.IntReg("GainSelectorReg", kRegGainSelector, 4, "RW", port, be);
  w.Element("Float", "Gain", "Standard", "<pValue>GainReg</pValue><Min>0</Min><Max>24</Max><Unit>dB</Unit>");
  // The gain values are 8 bytes wide, so the index step is 8 here: All is at 0x20058 and
  // DigitalAll at 0x20060.
  w.Raw("<FloatReg Name=\"GainReg\"><Address>" + cSimDescriptionWriter::Hex(kRegGain) +
        "</Address><pIndex Offset=\"8\">GainSelectorReg</pIndex><Length>8</Length><AccessMode>RW</AccessMode><pPort>" +
        port + "</pPort><Endianess>" + (be ? "BigEndian" : "LittleEndian") + "</Endianess></FloatReg>\n");
  // The register holds twice the level the user sees. A level of 100 is written as 200.
  w.Element("IntConverter", "BlackLevel", "Standard",
            "<FormulaTo>FROM * 2</FormulaTo><FormulaFrom>TO / 2</FormulaFrom><pValue>BlackLevelRaw</pValue>"
            "<Slope>Increasing</Slope>");
  // The upper limit of 510 gives BlackLevel a range of 0 to 255 through the converter.
  w.Integer("BlackLevelRaw", "", "<Visibility>Invisible</Visibility><pValue>BlackLevelReg</pValue><Min>0</Min><Max>510</Max>");
  w.IntReg("BlackLevelReg", kRegBlackLevelRaw, 4, "RW", port, be);

  // LUTControl
  w.Element("Enumeration", "LUTSelector", "Standard",
            EnumEntry("Luminance", 0) +
                "<pValue>LUTSelectorReg</pValue><pSelected>LUTEnable</pSelected><pSelected>LUTIndex</pSelected>"
                "<pSelected>LUTValue</pSelected>");
  w.IntReg("LUTSelectorReg", kRegLutSelector, 4, "RW", port, be);
  w.Element("Boolean", "LUTEnable", "Standard", "<pValue>LUTEnableReg</pValue><OnValue>1</OnValue><OffValue>0</OffValue>");
  w.IntReg("LUTEnableReg", kRegLutEnable, 4, "RW", port, be);
  // Selects the table entry that LUTValue shows, so a client writes the index first and then reads
  // or writes the value.
  w.Integer("LUTIndex", "Standard", "<pValue>LUTIndexReg</pValue><Min>0</Min><Max>255</Max><pSelected>LUTValue</pSelected>");
  w.IntReg("LUTIndexReg", kRegLutIndex, 4, "RW", port, be);
  w.Integer("LUTValue", "Standard", "<pValue>LUTValueReg</pValue><Min>0</Min><Max>255</Max>");
  // The address is the same for all table entries and the content depends on LUTIndex. A cached
  // value would still belong to the previous index.
  w.IntReg("LUTValueReg", kRegLutValue, 4, "RW", port, be, "<Cachable>NoCache</Cachable>");

  // EventControl: entry values 40000 + n name the events the camera sends.
  w.Element("Enumeration", "EventSelector", "Standard",
            EnumEntry("ExposureEnd", kEventIdBase) + EnumEntry("FrameStart", kEventIdBase + 1) +
                EnumEntry("FrameEnd", kEventIdBase + 2) +
                "<pValue>EventSelectorReg</pValue><pSelected>EventNotification</pSelected>");
  // Holds the full event number, for example 40002 for FrameEnd, and not a small index.
  w.IntReg("EventSelectorReg", kRegEventSelector, 4, "RW", port, be);
  w.Element("Enumeration", "EventNotification", "Standard",
            EnumEntry("Off", 0) + EnumEntry("On", 1) + "<pValue>EventNotificationReg</pValue>");
  // Takes the base of 40000 off the selector before scaling it, so FrameEnd gives 0x20080 + 2 * 4
  // = 0x20088. A plain index with an offset of 4 would add 160000 or more. The selector register
  // has to hold one of the three event numbers for the address to be valid.
  w.Element("IntSwissKnife", "EventNotificationAddress", "",
            "<pVariable Name=\"SEL\">EventSelectorReg</pVariable><Formula>" +
                std::to_string(kRegEventNotification) + " + (SEL - " + std::to_string(kEventIdBase) +
                ") * 4</Formula>");
  // This register takes its address from the swiss knife alone.
  w.Raw("<IntReg Name=\"EventNotificationReg\"><Visibility>Invisible</Visibility><pAddress>EventNotificationAddress"
        "</pAddress><Length>4</Length><AccessMode>RW</AccessMode><pPort>" + port + "</pPort><Sign>Unsigned</Sign>"
        "<Endianess>" + (be ? "BigEndian" : "LittleEndian") + "</Endianess></IntReg>\n");

  // ChunkDataControl
  w.Element("Boolean", "ChunkModeActive", "Standard",
            tl + "<pValue>ChunkModeActiveReg</pValue><OnValue>1</OnValue><OffValue>0</OffValue>");
  // Turning this on enlarges PayloadSize by the fixed 36 bytes of kChunkOverhead: 640 x 480 Mono8
  // grows from 307200 to 307236. That is why the feature is locked while streaming.
  w.IntReg("ChunkModeActiveReg", kRegChunkModeActive, 4, "RW", port, be);
  w.Element("Enumeration", "ChunkSelector", "Standard",
            "<pIsAvailable>ChunkModeActive</pIsAvailable>" + EnumEntry("FrameCount", 0) + EnumEntry("UserValue", 1) +
                EnumEntry("ExposureTime", 2) + EnumEntry("Gain", 3) + EnumEntry("LineStatusAll", 4) +
                "<pValue>ChunkSelectorReg</pValue><pSelected>ChunkEnable</pSelected>");
  w.IntReg("ChunkSelectorReg", kRegChunkSelector, 4, "RW", port, be);
  // Needs chunk mode to be active and is locked during streaming. PayloadSize does not depend on
  // it, since the chunk block has the same size whichever chunks are enabled.
  w.Element("Boolean", "ChunkEnable", "Standard",
            "<pIsAvailable>ChunkModeActive</pIsAvailable>" + tl +
                "<pValue>ChunkEnableReg</pValue><OnValue>1</OnValue><OffValue>0</OffValue>");
  // The five switches fill 0x20098 to 0x200AB exactly, with LineStatusAll at 0x200A8. The user set
  // registers follow at once, so another chunk would need them moved.
  w.IntReg("ChunkEnableReg", kRegChunkEnable, 4, "RW", port, be, "<pIndex Offset=\"4\">ChunkSelectorReg</pIndex>");

  // UserSetControl
  w.Element("Enumeration", "UserSetSelector", "Standard",
            EnumEntry("Default", 0) + EnumEntry("UserSet1", 1) + EnumEntry("UserSet2", 2) +
                "<pValue>UserSetSelectorReg</pValue><pSelected>UserSetLoad</pSelected><pSelected>UserSetSave</pSelected>");
  w.IntReg("UserSetSelectorReg", kRegUserSetSelector, 4, "RW", port, be);
  // Locked while streaming, unlike UserSetSave. Neither command register has an index, so the set
  // in question is known only from the selector register, which must be written first.
  w.Element("Command", "UserSetLoad", "Standard",
            tl + "<pValue>UserSetLoadReg</pValue><CommandValue>1</CommandValue>");
  w.IntReg("UserSetLoadReg", kRegUserSetLoad, 4, "RW", port, be, "<Cachable>NoCache</Cachable>");
  w.Element("Command", "UserSetSave", "Standard", "<pValue>UserSetSaveReg</pValue><CommandValue>1</CommandValue>");
  w.IntReg("UserSetSaveReg", kRegUserSetSave, 4, "RW", port, be, "<Cachable>NoCache</Cachable>");
  // Independent of UserSetSelector: it names a set by its own value and is not among the selected
  // features.
  w.Element("Enumeration", "UserSetDefault", "Standard",
            EnumEntry("Default", 0) + EnumEntry("UserSet1", 1) + EnumEntry("UserSet2", 2) +
                "<pValue>UserSetDefaultReg</pValue>");
  w.IntReg("UserSetDefaultReg", kRegUserSetDefault, 4, "RW", port, be);

  // DigitalIOControl: two bits of one register.
  const char *endian = be ? "BigEndian" : "LittleEndian";
  w.Element("Boolean", "LineInverter", "Standard", "<pValue>LineInverterReg</pValue><OnValue>1</OnValue><OffValue>0</OffValue>");
  // Covers only the least significant bit of the shared register, again 31 or 0 depending on the
  // byte order. A client changes such a bit by reading, modifying and writing the whole word,
  // which preserves the neighbouring bit.
  w.Raw("<MaskedIntReg Name=\"LineInverterReg\"><Address>" + cSimDescriptionWriter::Hex(kRegIoControl) +
        "</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>" + port + "</pPort><Bit>" +
        (be ? "31" : "0") + "</Bit><Sign>Unsigned</Sign><Endianess>" + endian + "</Endianess></MaskedIntReg>\n");
  w.Element("Boolean", "UserOutputValue", "Standard", "<pValue>UserOutputValueReg</pValue><OnValue>1</OnValue><OffValue>0</OffValue>");
  // The next bit up in the same register. With both features on, the register reads 3.
  w.Raw("<MaskedIntReg Name=\"UserOutputValueReg\"><Address>" + cSimDescriptionWriter::Hex(kRegIoControl) +
        "</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>" + port + "</pPort><Bit>" +
        (be ? "30" : "1") + "</Bit><Sign>Unsigned</Sign><Endianess>" + endian + "</Endianess></MaskedIntReg>\n");

  // TransportLayerControl
  w.Element("IntSwissKnife", "PayloadSize", "Standard",
            "<pVariable Name=\"W\">WidthReg</pVariable><pVariable Name=\"H\">HeightReg</pVariable>"
            "<pVariable Name=\"PF\">PixelFormatReg</pVariable><pVariable Name=\"CM\">ChunkModeActiveReg</pVariable>"
            "<Formula>W * H * (((PF &gt;&gt; 16) &amp; 255) / 8) + ((CM = 1) ? " +
                std::to_string(kChunkOverhead) + " : 0)</Formula>");
  if (p.gigE) {
    w.Integer("GevSCPSPacketSize", "Standard",
              tl + "<pValue>GevSCPSPacketSizeReg</pValue><Min>576</Min><Max>9000</Max><Inc>4</Inc>");
    // The literal true matches be, because this branch is taken only for big-endian cameras.
    w.IntReg("GevSCPSPacketSizeReg", kRegScpsPacketSize, 4, "RW", port, true);
  }
  return w.Finish();
}

namespace {

// The length depends on the address alone: the type string gets 16 bytes and every other string
// 64. The lists at the callers must therefore name only string registers of these sizes.
void ModuleStrings(cSimDescriptionWriter &w, const std::string &port, std::initializer_list<std::pair<const char *, unsigned long long>> strings) {
  for (const auto &[name, address] : strings)
    w.StringReg(name, address, address == module_regs::kType ? 16 : 64, "RO", port);
}

} // namespace

std::string BuildSystemDescription(const std::string &vendor, const std::string &model) {
  using namespace module_regs;
  const std::string port = "TLPort";
  cSimDescriptionWriter w(model, vendor, "Simulated system module", "None");
  w.Category("Root", "Standard", {"SystemInformation", "InterfaceEnumeration"});
  w.Category("SystemInformation", "Standard", {"TLID", "TLVendorName", "TLModelName", "TLType"});
  w.Category("InterfaceEnumeration", "Standard", {"InterfaceUpdateList", "InterfaceSelector", "InterfaceID"});
  w.Port(port);
  ModuleStrings(w, port, {{"TLID", kId}, {"TLVendorName", kName}, {"TLModelName", kModel}, {"TLType", kType}});
  w.Element("Command", "InterfaceUpdateList", "Standard", "<pValue>InterfaceUpdateListReg</pValue><CommandValue>1</CommandValue>");
  // Module registers are little-endian in all four module descriptions, whatever the camera's
  // technology, hence the constant false.
  w.IntReg("InterfaceUpdateListReg", kUpdateList, 4, "RW", port, false, "<Cachable>NoCache</Cachable>");
  // The limit of 255 is fixed and does not follow the number of interfaces, so the end of the list
  // has to be found by other means.
  w.Integer("InterfaceSelector", "Standard", "<pValue>InterfaceSelectorReg</pValue><Min>0</Min><Max>255</Max><pSelected>InterfaceID</pSelected>");
  w.IntReg("InterfaceSelectorReg", kSelector, 4, "RW", port, false);
  // One address serves the id of whichever interface is selected. Both the selector and a list
  // update can change it, so it must not be cached.
  w.StringReg("InterfaceID", kSelectedId, 64, "RO", port, "<Cachable>NoCache</Cachable>");
  return w.Finish();
}

std::string BuildInterfaceDescription(bool gigE) {
  using namespace module_regs;
  const std::string port = "InterfacePort";
  cSimDescriptionWriter w("KeltraSimInterface", "Tolvane", "Simulated interface module", "None");
  // Root may name the discovery category only when it is also created below, otherwise the link
  // would lead nowhere.
  if (gigE)
    w.Category("Root", "Standard", {"InterfaceModule", "GigEDiscovery"});
  else
    w.Category("Root", "Standard", {"InterfaceModule"});
  w.Category("InterfaceModule", "Standard",
             {"InterfaceID", "InterfaceDisplayName", "InterfaceType", "DeviceUpdateList", "DeviceSelector", "DeviceID"});
  w.Port(port);
  ModuleStrings(w, port, {{"InterfaceID", kId}, {"InterfaceDisplayName", kName}, {"InterfaceType", kType}});
  w.Element("Command", "DeviceUpdateList", "Standard", "<pValue>DeviceUpdateListReg</pValue><CommandValue>1</CommandValue>");
  w.IntReg("DeviceUpdateListReg", kUpdateList, 4, "RW", port, false, "<Cachable>NoCache</Cachable>");
  w.Integer("DeviceSelector", "Standard", "<pValue>DeviceSelectorReg</pValue><Min>0</Min><Max>255</Max><pSelected>DeviceID</pSelected>");
  w.IntReg("DeviceSelectorReg", kSelector, 4, "RW", port, false);
  // Depends on DeviceSelector and on the last list update in the same way as InterfaceID in the
  // system description.
  w.StringReg("DeviceID", kSelectedId, 64, "RO", port, "<Cachable>NoCache</Cachable>");
  if (gigE) {
    w.Category("GigEDiscovery", "Custom", {"DiscoveryMode", "DiscoveryDuration"});
    w.Element("Enumeration", "DiscoveryMode", "Custom",
              EnumEntry("Off", 0) + EnumEntry("Auto", 1) + EnumEntry("Once", 2) + "<pValue>DiscoveryModeReg</pValue>");
    w.IntReg("DiscoveryModeReg", kDiscoveryMode, 4, "RW", port, false);
    w.Integer("DiscoveryDuration", "Custom", "<pValue>DiscoveryDurationReg</pValue><Min>0</Min><Max>3600000</Max><Unit>ms</Unit>");
    // Eight bytes wide although its maximum of 3600000 ms, one hour, would fit into four.
    w.IntReg("DiscoveryDurationReg", kDiscoveryDuration, 8, "RW", port, false);
  }
  return w.Finish();
}

std::string BuildDeviceDescription(bool gigE) {
  using namespace module_regs;
  const std::string port = "DevicePort";
  cSimDescriptionWriter w("KeltraSimDevice", "Tolvane", "Simulated device module", "None");
  w.Category("Root", "Standard", {"DeviceModule", "DeviceInformation", "StreamEnumeration"});
  w.Category("DeviceModule", "Standard", {"DeviceTimestampFrequency"});
  // Only the list differs: the MAC address is named here for GigE devices, and its node is created
  // in the later gigE block.
  if (gigE)
    w.Category("DeviceInformation", "Standard",
               {"DeviceID", "DeviceVendorName", "DeviceModelName", "DeviceType", "GevDeviceMACAddress"});
  else
    w.Category("DeviceInformation", "Standard", {"DeviceID", "DeviceVendorName", "DeviceModelName", "DeviceType"});
  w.Category("StreamEnumeration", "Standard", {"DataStreamSelector", "DataStreamID"});
  w.Port(port);
  ModuleStrings(w, port, {{"DeviceID", kId}, {"DeviceVendorName", kName}, {"DeviceModelName", kModel}, {"DeviceType", kType}});
  w.Integer("DeviceTimestampFrequency", "Standard", "<pValue>DeviceTimestampFrequencyReg</pValue>");
  w.IntReg("DeviceTimestampFrequencyReg", kValue1, 8, "RO", port, false);
  // Minimum and maximum are both 0, as a device offers a single stream. DataStreamID can therefore
  // be cached, unlike the ids in the system and interface descriptions.
  w.Integer("DataStreamSelector", "Standard", "<pValue>DataStreamSelectorReg</pValue><Min>0</Min><Max>0</Max><pSelected>DataStreamID</pSelected>");
  w.IntReg("DataStreamSelectorReg", kSelector, 4, "RW", port, false);
  w.StringReg("DataStreamID", kSelectedId, 64, "RO", port);
  if (gigE) {
    w.Integer("GevDeviceMACAddress", "Standard", "<pValue>GevDeviceMACAddressReg</pValue><Representation>MACAddress</Representation>");
    // The address is read as one 8-byte integer, and the MACAddress representation on the feature
    // makes a client show it in the usual form.
    w.IntReg("GevDeviceMACAddressReg", kValue0, 8, "RO", port, false);
    // The library's packet-size patch locks on this node.
    w.Element("IntSwissKnife", "DeviceReadOnlyOrStreaming", "Custom",
              "<pVariable Name=\"L\">DeviceLockedReg</pVariable><Formula>L</Formula>");
    // Uncached because the lock state changes without a write by the client. The node that reads
    // it is in no category, so it is reached by name and not through the feature tree.
    w.IntReg("DeviceLockedReg", kValue2, 4, "RO", port, false, "<Cachable>NoCache</Cachable>");
  }
  return w.Finish();
}

std::string BuildStreamDescription(bool gigE) {
  using namespace module_regs;
  const std::string port = "StreamPort";
  cSimDescriptionWriter w("KeltraSimStream", "Tolvane", "Simulated stream module", "None");
  w.Category("Root", "Standard", {"StreamModule"});
  if (gigE)
    w.Category("StreamModule", "Standard",
               {"StreamID", "StreamType", "StreamAnnouncedBufferCount", "StreamDeliveredFrameCount",
                "GVSPPacketSize", "GVSPPacketSizeMin", "GVSPPacketSizeMax"});
  else
    w.Category("StreamModule", "Standard",
               {"StreamID", "StreamType", "StreamAnnouncedBufferCount", "StreamDeliveredFrameCount"});
  w.Port(port);
  ModuleStrings(w, port, {{"StreamID", kId}, {"StreamType", kType}});
  w.Integer("StreamAnnouncedBufferCount", "Standard", "<pValue>StreamAnnouncedBufferCountReg</pValue>");
  // This count and the one below move on while buffers are announced and frames arrive, so each
  // read has to go to the port.
  w.IntReg("StreamAnnouncedBufferCountReg", kValue0, 8, "RO", port, false, "<Cachable>NoCache</Cachable>");
  w.Integer("StreamDeliveredFrameCount", "Standard", "<pValue>StreamDeliveredFrameCountReg</pValue>");
  w.IntReg("StreamDeliveredFrameCountReg", kValue1, 8, "RO", port, false, "<Cachable>NoCache</Cachable>");
  if (gigE) {
    // The limits come from two further nodes and not from constants, so the stream module decides
    // the range through its registers.
    w.Integer("GVSPPacketSize", "Custom", "<pValue>RegGVSPPacketSize</pValue><pMin>GVSPPacketSizeMin</pMin><pMax>GVSPPacketSizeMax</pMax>");
    w.IntReg("RegGVSPPacketSize", kValue2, 4, "RW", port, false);
    w.Integer("GVSPPacketSizeMin", "Custom", "<pValue>GVSPPacketSizeMinReg</pValue>");
    w.IntReg("GVSPPacketSizeMinReg", kValue3, 4, "RO", port, false);
    w.Integer("GVSPPacketSizeMax", "Custom", "<pValue>GVSPPacketSizeMaxReg</pValue>");
    // The maximum lies directly behind the 4-byte minimum, so the two share the 8 bytes that start
    // at kValue3.
    w.IntReg("GVSPPacketSizeMaxReg", kValue3 + 4, 4, "RO", port, false);
  }
  return w.Finish();
}

} // namespace sim
