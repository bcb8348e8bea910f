// The system features at KtrSystemHandle that reach the producers: which
// kinds are present, and the GigE Vision commands forwarded to the GigE
// Vision producer's transport-layer registers.
#include <cstdint>
#include <string>

#include "LibraryTest.h"

namespace ktr_it {
namespace {

using SystemFeatures = cLibraryTest;

// Three producer files give three transport kinds. FiW has no file in the folder, so it is the
// negative case for both the presence flag and the selector.
TEST_F(SystemFeatures, PresenceFollowsTheLoadedProducers) {
  // The folder and the search path must be in place before KtrStartup, because starting is what
  // searches the folders. Both objects live until the end of the test.
  cProducerFolder folder({"KeltraSim.cti", "KeltraSim_USB3.cti", "KeltraSim_CL.cti"});
  cSearchPath path(folder.Path());
  ASSERT_EQ(KtrStartup(), KtrStatusOk);
  EXPECT_TRUE(SystemFlag("GeVTLIsPresent"));
  EXPECT_TRUE(SystemFlag("UsbTLIsPresent"));
  EXPECT_TRUE(SystemFlag("CLTLIsPresent"));
  EXPECT_FALSE(SystemFlag("FiWTLIsPresent"));
  // Every producer's interfaces are listed, with its kind.
  KtrInterfaceInfo records[8] = {};
  uint32_t found = 0;
  ASSERT_EQ(KtrInterfacesList(records, 8, &found, sizeof(KtrInterfaceInfo)), KtrStatusOk);
  EXPECT_EQ(found, 6u);
  uint32_t kinds = 0;
  // Each interface sets the bit of its kind, so several interfaces of one kind collapse into one
  // bit. Comparing the whole mask then proves that all three kinds occur and that no fourth does.
  for (uint32_t i = 0; i < found; ++i) kinds |= 1u << records[i].transportKind;
  EXPECT_EQ(kinds, (1u << KtrTransportGigEVision) | (1u << KtrTransportUSB3Vision) |
                       (1u << KtrTransportCameraLink));
  // The scheduler selector takes present kinds only.
  EXPECT_EQ(KtrFeatureEnumSet(KtrSystemHandle, "TLSchedulerSelector", "CL"), KtrStatusOk);
  EXPECT_EQ(KtrFeatureEnumSet(KtrSystemHandle, "TLSchedulerSelector", "FiW"),
            KtrStatusValueRejected);
}

// With the fixture's own producers, GeV is present and CL is not, so the value accepted in the
// previous test is refused here.
TEST_F(SystemFeatures, AbsentKindsAreRefusedByTheSelector) {
  StartOrFail();
  EXPECT_TRUE(SystemFlag("GeVTLIsPresent"));
  EXPECT_FALSE(SystemFlag("CLTLIsPresent"));
  EXPECT_EQ(KtrFeatureEnumSet(KtrSystemHandle, "TLSchedulerSelector", "CL"),
            KtrStatusValueRejected);
  // The only set in this test was refused, so GeV is the selection the library holds after
  // starting by itself.
  const char* selected = nullptr;
  ASSERT_EQ(KtrFeatureEnumGet(KtrSystemHandle, "TLSchedulerSelector", &selected), KtrStatusOk);
  EXPECT_STREQ(selected, "GeV");
}

// Reads the register straight from the simulator and not through the library, so a value seen here
// did arrive at the producer. T sets the width of the read: 8 bytes for a MAC address, 4 for the
// other registers.
template <class T>
T SystemRegister(uint64_t address) {
  T value{};
  // EXPECT and not ASSERT, because the fatal form returns without a value and does not compile in
  // a function that returns T.
  EXPECT_EQ(cSimLibrary::Default().KSimGetPortRegister(KSIM_MODULE_SYSTEM, nullptr, address,
                                                       &value, sizeof(value)),
            GC_ERR_SUCCESS)
      << std::hex << address;
  return value;
}

TEST_F(SystemFeatures, ForceIpReachesTheProducerInBothForms) {
  StartOrFail();
  struct {
    const char* mac;
    const char* ip;
    const char* mask;
    const char* gateway;
    const char* send;
    // The MAC register takes 8 bytes, so in the first form 0xF000011C is followed by the IP
    // register at 0xF0000124. In the second form the send register comes before the MAC, not after
    // the gateway.
    uint64_t macAddress, ipAddress, maskAddress, gatewayAddress, sendAddress;
  } const forms[] = {
      {"GeVForceIPAddressMAC", "GeVForceIPAddressIP", "GeVForceIPAddressSubnetMask",
       "GeVForceIPAddressGateway", "GeVForceIPAddressSend", 0xF000011C, 0xF0000124, 0xF0000128,
       0xF000012C, 0xF0000130},
      {"GevDeviceForceMACAddress", "GevDeviceForceIPAddress", "GevDeviceForceSubnetMask",
       "GevDeviceForceGateway", "GevDeviceForceIP", 0xF0000158, 0xF0000160, 0xF0000164,
       0xF0000168, 0xF0000154},
  };
  // Added to the MAC and IP so that the two forms send different values: the IP ends in 0x14 in
  // the first pass and 0x15 in the second.
  uint32_t round = 0;
  for (const auto& form : forms) {
    const int64_t mac = 0x00A0B0C0D0E0 + round;
    const int64_t ip = 0xC0A80A14 + round;  // 192.168.10.20
    ASSERT_EQ(KtrFeatureIntSet(KtrSystemHandle, form.mac, mac), KtrStatusOk);
    ASSERT_EQ(KtrFeatureIntSet(KtrSystemHandle, form.ip, ip), KtrStatusOk);
    ASSERT_EQ(KtrFeatureIntSet(KtrSystemHandle, form.mask, 0xFFFFFF00), KtrStatusOk);
    ASSERT_EQ(KtrFeatureIntSet(KtrSystemHandle, form.gateway, 0xC0A80A01), KtrStatusOk);
    ASSERT_EQ(KtrFeatureCommandRun(KtrSystemHandle, form.send), KtrStatusOk) << form.send;
    EXPECT_EQ(SystemRegister<uint64_t>(form.macAddress), static_cast<uint64_t>(mac));
    EXPECT_EQ(SystemRegister<uint32_t>(form.ipAddress), static_cast<uint32_t>(ip));
    EXPECT_EQ(SystemRegister<uint32_t>(form.maskAddress), 0xFFFFFF00u);
    EXPECT_EQ(SystemRegister<uint32_t>(form.gatewayAddress), 0xC0A80A01u);
    EXPECT_EQ(SystemRegister<uint32_t>(form.sendAddress), 1u);
    ++round;
  }
  // Both forms share their values.
  int64_t ip = 0;
  // Read under the first form's name, although 0xC0A80A14 + 1 was last set under the second form's
  // name. Separate storage would still give 0xC0A80A14.
  ASSERT_EQ(KtrFeatureIntGet(KtrSystemHandle, "GeVForceIPAddressIP", &ip), KtrStatusOk);
  EXPECT_EQ(ip, 0xC0A80A15);
}

TEST_F(SystemFeatures, ActionCommandReachesTheProducerAndClearsItsValues) {
  StartOrFail();
  const char* const names[] = {"ActionDeviceKey", "ActionGroupKey", "ActionGroupMask",
                               "GevActionDestinationIPAddress"};
  // Four different values, so two registers swapped by mistake would show.
  const int64_t values[] = {0x11223344, 0x55667788, 0x0000000F, 0xC0A80AFF};
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(KtrFeatureIntSet(KtrSystemHandle, names[i], values[i]), KtrStatusOk) << names[i];
  }
  ASSERT_EQ(KtrFeatureCommandRun(KtrSystemHandle, "ActionCommand"), KtrStatusOk);
  EXPECT_EQ(SystemRegister<uint32_t>(0xF0000138), 0x11223344u);
  EXPECT_EQ(SystemRegister<uint32_t>(0xF000013C), 0x55667788u);
  EXPECT_EQ(SystemRegister<uint32_t>(0xF0000140), 0x0000000Fu);
  EXPECT_EQ(SystemRegister<uint32_t>(0xF0000150), 0xC0A80AFFu);
  EXPECT_EQ(SystemRegister<uint32_t>(0xF0000134), 1u);
  for (const char* name : names) {
    // Starts at -1 so that the 0 expected below must come from the call. The registers above kept
    // what was sent; only the features go back to 0.
    int64_t value = -1;
    ASSERT_EQ(KtrFeatureIntGet(KtrSystemHandle, name, &value), KtrStatusOk) << name;
    EXPECT_EQ(value, 0) << name;
  }
}

TEST_F(SystemFeatures, DiscoveryModeIsSentOncePerChange) {
  StartOrFail();
  // The count is a running total over all port writes of the producer, so only differences between
  // two readings mean anything.
  auto writes = [] {
    uint64_t count = 0;
    EXPECT_EQ(cSimLibrary::Default().KSimGetCallCount("GCWritePort", &count), GC_ERR_SUCCESS);
    return count;
  };
  // Taken after the start, which keeps any writes made while starting out of the comparison.
  const uint64_t before = writes();
  ASSERT_EQ(KtrFeatureCommandRun(KtrSystemHandle, "GeVDiscoveryAllAuto"), KtrStatusOk);
  // The interface takes the mode on its own time.
  uint32_t mode = 0;
  // The mode is compared only once the read has succeeded, since && stops at a failed call.
  ASSERT_TRUE(WaitUntil([&] {
    return cSimLibrary::Default().KSimGetPortRegister(KSIM_MODULE_INTERFACE, "GEV-0", 0xF000029C,
                                                      &mode, 4) == GC_ERR_SUCCESS &&
           mode == 1;
  }));
  // One write: the USB3 Vision interface beside it has no discovery settings.
  ASSERT_TRUE(WaitUntil([&] { return writes() == before + 1; }));
  const uint64_t afterFirst = writes();
  // The same command again changes nothing: the status still reads AllAuto and the write count
  // stays at afterFirst.
  ASSERT_EQ(KtrFeatureCommandRun(KtrSystemHandle, "GeVDiscoveryAllAuto"), KtrStatusOk);
  const char* status = nullptr;
  ASSERT_EQ(KtrFeatureEnumGet(KtrSystemHandle, "GeVDiscoveryStatus", &status), KtrStatusOk);
  EXPECT_STREQ(status, "AllAuto");
  EXPECT_EQ(writes(), afterFirst);
}

}  // namespace
}  // namespace ktr_it
