// The simulated world's set-up: built-in default or a configuration file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// How a module's description reaches the consumer.
enum class eSimUrlForm { Local, Zip, File };

struct cSimCameraConfig {
  std::string id;
  std::string vendor = "Tolvane";
  std::string model;
  std::string serial;
  std::string version = "1.0.0";
  std::string userName;
  int32_t accessStatus = 1; // DEVICE_ACCESS_STATUS_READWRITE
  bool gigE = true;         // register layout and byte order of the built-in camera
  std::string descriptionFile; // own description instead of the built-in camera ...
  std::string memoryFile;      // ... with this memory image
  uint64_t descriptionAddress = 0; // where the own description sits in memory (0: behind the image)
  uint32_t width = 640;
  uint32_t height = 480;
  uint32_t sensorWidth = 1280;
  uint32_t sensorHeight = 1024;
  uint32_t pixelFormat = 0x01080001;
  double frameRate = 30.0;
  double exposureUs = 1000.0;
  uint32_t testPattern = 0; // eTestPattern
  bool chunk = false;
  bool freeRun = false;
  eSimUrlForm urlForm = eSimUrlForm::Zip;
  uint64_t mac = 0;
  uint32_t ip = 0;
};

struct cSimInterfaceConfig {
  std::string id;
  std::string displayName;
  std::string tlType = "GEV";
  std::string infoText;
  eSimUrlForm urlForm = eSimUrlForm::Zip;
  std::vector<cSimCameraConfig> cameras;
};

struct cSimConfig {
  std::string tlType;
  std::string vendor = "Tolvane";
  std::string model;
  std::string version = "1.0.0";
  std::string customType; // info 1000 of a "Custom" producer
  uint32_t versionMajor = 1;
  uint32_t versionMinor = 5;
  std::vector<cSimInterfaceConfig> interfaces;

  // The built-in set-up for this build variant.
  static cSimConfig Default();
  // Reads a configuration file; false with a message on failure.
  static bool Load(const std::string &path, cSimConfig &config, std::string &error);
  // Makes a built-in camera for an interface of the given technology.
  static cSimCameraConfig MakeCamera(const std::string &id, bool gigE, unsigned index);
};

// Fixed properties of one build variant (defined once per .cti).
struct cSimBuild {
  const char *tlType;
  const char *model;
  const char *customType;
  uint32_t versionMinor;
};
const cSimBuild &SimBuild();

// Environment variable naming the configuration file.
constexpr const char *kConfigVariable = "KELTRA_SIM_CONFIG";

} // namespace sim
