// GenICam register descriptions of the simulated modules and of the built-in camera.
#pragma once
#include <string>

namespace sim {

struct cSimCameraDescriptionParams {
  bool gigE = true;      // GigE Vision camera (big-endian registers, packet size), else USB3 Vision
  std::string vendor;
  std::string model;
};

std::string BuildCameraDescription(const cSimCameraDescriptionParams &params);
std::string BuildSystemDescription(const std::string &vendor, const std::string &model);
std::string BuildInterfaceDescription(bool gigE);
std::string BuildDeviceDescription(bool gigE);
std::string BuildStreamDescription(bool gigE);

// Module register layout shared by the module descriptions and the modules.
namespace module_regs {
constexpr unsigned long long kId = 0x000;          // 64-byte string
constexpr unsigned long long kName = 0x040;        // 64-byte string (vendor / display name)
constexpr unsigned long long kModel = 0x080;       // 64-byte string
constexpr unsigned long long kType = 0x0C0;        // 16-byte string (technology)
constexpr unsigned long long kValue0 = 0x0D0;      // 8-byte module values
constexpr unsigned long long kValue1 = 0x0D8;
constexpr unsigned long long kValue2 = 0x0E0;
constexpr unsigned long long kValue3 = 0x0E8;
constexpr unsigned long long kSelector = 0x0F0;    // 4 bytes: interface / device / stream selector
constexpr unsigned long long kUpdateList = 0x0F4;  // 4 bytes: command
constexpr unsigned long long kSelectedId = 0x100;  // 64-byte string: id at the selector
constexpr unsigned long long kSize = 0x200;
constexpr unsigned long long kDescription = 0x10000; // where a module's description is kept
constexpr unsigned long long kDiscoveryMode = 0xF000029CULL;
constexpr unsigned long long kDiscoveryDuration = 0xF00002C4ULL;
} // namespace module_regs

} // namespace sim
