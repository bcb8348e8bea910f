// Cameras as the tool names them, and an open camera closed with its object.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "KeltraC.h"

namespace ktrtool {

struct cCameraRecord {
  std::string id;
  std::string displayText;
  std::string model;
  std::string serialNumber;
  std::string interfaceId;
  KtrAccessMode accessModes = 0;
};

struct cInterfaceRecord {
  std::string id;
  uint32_t transportKind = 0;
  std::string displayText;
};

std::vector<cInterfaceRecord> ListInterfaces();
std::vector<cCameraRecord> ListCameras();
// "Control", "ReadOnly", "ConfigOnly", "BasicControl" joined with '|', "none" for 0.
std::string AccessModesText(KtrAccessMode modes);
const char* TransportText(uint32_t transportKind);

class cCamera {
 public:
  // CAMERA as the user gave it: an id, a serial number, a user-defined name
  // (DeviceUserID) or an index ("0" = the first); empty = the first camera.
  // readMostly: fall back to read-only access when the camera refuses control.
  static cCamera Open(const std::string& selector, bool readMostly = false);
  // The camera of a record Resolve gave.
  static cCamera Open(cCameraRecord record, bool readMostly = false);
  // The record the selector names, without opening the camera for long.
  static cCameraRecord Resolve(const std::string& selector);
  // The same, but nothing when the selector names no camera. A serial
  // number or user-defined name that several cameras share is an error
  // listing them, in both.
  static std::optional<cCameraRecord> Find(const std::string& selector);

  cCamera(cCamera&& other) noexcept;
  cCamera& operator=(cCamera&&) = delete;
  cCamera(const cCamera&) = delete;
  ~cCamera();

  KtrHandle Handle() const { return handle_; }
  const cCameraRecord& Record() const { return record_; }
  bool ReadOnly() const { return readOnly_; }
  // The camera's user-facing name for messages: its id.
  const std::string& Name() const { return record_.id; }

 private:
  static std::optional<cCameraRecord> Match(const std::vector<cCameraRecord>& cameras, const std::string& selector);
  cCamera(KtrHandle handle, cCameraRecord record, bool readOnly)
      : handle_(handle), record_(std::move(record)), readOnly_(readOnly) {}
  KtrHandle handle_ = nullptr;
  cCameraRecord record_;
  bool readOnly_ = false;
};

}  // namespace ktrtool
