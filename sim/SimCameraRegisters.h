// Register map of the built-in simulated camera: shared by its description
// generator and by the camera model that serves the registers.
#pragma once
#include <cstdint>

namespace sim {

// Bootstrap area (GigE Vision layout; present on every built-in camera).
constexpr uint64_t kRegVersion = 0x0000;
constexpr uint64_t kRegMacHigh = 0x0008;
constexpr uint64_t kRegMacLow = 0x000C;
constexpr uint64_t kRegIpConfig = 0x0014;
constexpr uint64_t kRegCurrentIp = 0x0024;
constexpr uint64_t kRegCurrentSubnet = 0x0034;
constexpr uint64_t kRegCurrentGateway = 0x0044;
constexpr uint64_t kRegVendorName = 0x0048;  // 32 bytes
constexpr uint64_t kRegModelName = 0x0068;   // 32 bytes
constexpr uint64_t kRegDeviceVersion = 0x0088; // 32 bytes
constexpr uint64_t kRegSerialNumber = 0x00D8;  // 16 bytes
constexpr uint64_t kRegUserName = 0x00E8;      // 16 bytes
constexpr uint64_t kRegFirstUrl = 0x0200;      // 512 bytes
constexpr uint64_t kRegPersistentIp = 0x064C;
constexpr uint64_t kRegPersistentSubnet = 0x065C;
constexpr uint64_t kRegPersistentGateway = 0x066C;
constexpr uint64_t kRegScpsPacketSize = 0x0D04;
constexpr uint64_t kRegIpApply = 0x10008;

// Feature area.
constexpr uint64_t kRegWidth = 0x20000;
constexpr uint64_t kRegHeight = 0x20004;
constexpr uint64_t kRegOffsetX = 0x20008;
constexpr uint64_t kRegOffsetY = 0x2000C;
constexpr uint64_t kRegSensorWidth = 0x20010;
constexpr uint64_t kRegSensorHeight = 0x20014;
constexpr uint64_t kRegPixelFormat = 0x20018;
constexpr uint64_t kRegAcquisitionMode = 0x2001C;
constexpr uint64_t kRegAcquisitionStart = 0x20020;
constexpr uint64_t kRegAcquisitionStop = 0x20024;
constexpr uint64_t kRegFrameRateMilliHz = 0x20028;
constexpr uint64_t kRegExposureTime = 0x20030; // 8-byte float
constexpr uint64_t kRegTriggerSelector = 0x20038;
constexpr uint64_t kRegTriggerMode = 0x2003C;     // [2], stride 4
constexpr uint64_t kRegTriggerSource = 0x20044;   // [2]
constexpr uint64_t kRegTriggerSoftware = 0x2004C; // [2], self-clearing
constexpr uint64_t kRegGainSelector = 0x20054;
constexpr uint64_t kRegGain = 0x20058; // [2], 8-byte floats, stride 8
constexpr uint64_t kRegBlackLevelRaw = 0x20068;
constexpr uint64_t kRegLutSelector = 0x2006C;
constexpr uint64_t kRegLutEnable = 0x20070;
constexpr uint64_t kRegLutIndex = 0x20074;
constexpr uint64_t kRegLutValue = 0x20078; // served from the LUT table at LUTIndex
constexpr uint64_t kRegEventSelector = 0x2007C;
constexpr uint64_t kRegEventNotification = 0x20080; // [3], stride 4, by EventSelector - 40000
constexpr uint64_t kRegChunkModeActive = 0x20090;
constexpr uint64_t kRegChunkSelector = 0x20094;
constexpr uint64_t kRegChunkEnable = 0x20098; // [5]
constexpr uint64_t kRegUserSetSelector = 0x200AC;
constexpr uint64_t kRegUserSetLoad = 0x200B0;
constexpr uint64_t kRegUserSetSave = 0x200B4;
constexpr uint64_t kRegUserSetDefault = 0x200B8;
constexpr uint64_t kRegStatus = 0x200BC;      // StructReg: bit 0 acquiring, bit 1 waiting for trigger
constexpr uint64_t kRegTemperature = 0x200C0; // tenths of a degree, polled
constexpr uint64_t kRegIoControl = 0x200C4;   // MaskedIntReg bits
constexpr uint64_t kRegTimestampLatch = 0x200C8;
constexpr uint64_t kRegTimestampValue = 0x200D0; // 8 bytes
constexpr uint64_t kRegTestPattern = 0x200D8;    // eTestPattern (SimTestPattern.h)

constexpr uint64_t kFeatureAreaEnd = 0x20100;

// Where the camera's description is stored in its memory.
constexpr uint64_t kDescriptionAddress = 0x80000;

constexpr uint32_t kEventIdBase = 40000;
constexpr uint32_t kEventCount = 3;  // ExposureEnd, FrameStart, FrameEnd
constexpr uint32_t kChunkCount = 5;  // FrameCount, UserValue, ExposureTime, Gain, LineStatus
constexpr uint32_t kLutSize = 256;
constexpr uint32_t kUserSetCount = 3; // Default, UserSet1, UserSet2

constexpr uint32_t kPixelMono8 = 0x01080001;
constexpr uint32_t kPixelMono16 = 0x01100007;
constexpr uint32_t kPixelRGB8 = 0x02180014;

// Chunk layout behind the image: an 8-byte trailer for the image, then the
// chunk data block, then its own 8-byte trailer (id, length; big-endian).
constexpr uint32_t kChunkIdImage = 0xA5A50001;
constexpr uint32_t kChunkIdData = 0xA5A50002;
constexpr uint32_t kChunkDataSize = 20;
constexpr uint32_t kChunkOverhead = 8 + kChunkDataSize + 8;

inline uint32_t BytesPerPixel(uint32_t pixelFormat) { return ((pixelFormat >> 16) & 0xFF) / 8; }

} // namespace sim
