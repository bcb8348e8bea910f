// ktr info: the camera's record and the features a user looks at first.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "Commands.h"
#include "NumberText.h"
#include "cCamera.h"
#include "cFeatureValue.h"
#include "cJsonWriter.h"
#include "cLibrarySession.h"
#include "StatusText.h"
#include "cTable.h"

namespace ktrtool {

namespace {

// One row of the report: the names are tried from left to right, so their order is the order of
// preference.
struct cKeyFeature {
  const char* label;
  std::initializer_list<const char*> names;  // the first the camera has is shown
};

// Standard names first, then older forms cameras still use.
const cKeyFeature kKeyFeatures[] = {
    {"vendor", {"DeviceVendorName"}},
    {"model", {"DeviceModelName"}},
    {"serial", {"DeviceSerialNumber", "DeviceID"}},
    {"firmware", {"DeviceFirmwareVersion", "DeviceVersion"}},
    {"user name", {"DeviceUserID"}},
    {"sensor width", {"SensorWidth"}},
    {"sensor height", {"SensorHeight"}},
    {"width", {"Width"}},
    {"height", {"Height"}},
    {"offset x", {"OffsetX"}},
    {"offset y", {"OffsetY"}},
    {"pixel format", {"PixelFormat"}},
    {"exposure", {"ExposureTime", "ExposureTimeAbs", "ExposureTimeRaw"}},
    {"gain", {"Gain", "GainAbs", "GainRaw"}},
    {"frame rate", {"AcquisitionFrameRate", "AcquisitionFrameRateAbs"}},
    {"resulting frame rate", {"ResultingFrameRate", "ResultingFrameRateAbs"}},
    {"payload size", {"PayloadSize"}},
    {"link speed", {"DeviceLinkSpeed", "GevLinkSpeed"}},
    {"link throughput limit", {"DeviceLinkThroughputLimit"}},
    {"IP address", {"GevCurrentIPAddress"}},
    {"packet size", {"GevSCPSPacketSize"}},
};

// What one row needs for either output form. The label heads the table row and the name is the
// JSON key, so a serial number taken from DeviceID stays recognisable as such in JSON.
struct cShown {
  std::string label;
  std::string name;
  KtrFeatureInfo info;
  cFeatureReading reading;
};

// Gives the table text of one reading. The status is checked first because a failed read has no
// value to show; its status text stands in parentheses instead, so the row stays visible. The
// address case returns before a unit could be added.
std::string Displayed(const cShown& s) {
  if (s.reading.status != KtrStatusOk) return "(" + FeatureStatusText(s.reading.status, false) + ")";
  // Dotted also when the description gives the address no representation.
  if (s.name == "GevCurrentIPAddress" && !s.reading.represented) return IntegerText(s.reading.integer, "IPV4Address");
  std::string text = OneLine(s.reading.text);
  // The unit may be null or empty, and then no trailing blank is added.
  if (s.info.unit && *s.info.unit) text += std::string(" ") + s.info.unit;
  return text;
}

}  // namespace

int RunInfoCommand(cCommandLine& line) {
  line.Declare({}, {});
  const std::string selector = CameraArgument(line, 0);
  cLibrarySession session(line.Sim());
  cCamera camera = cCamera::Open(selector, true);
  const cCameraRecord& r = camera.Record();

  // All readings are taken before anything is printed, so both output forms show the same values.
  std::vector<cShown> shown;
  for (const cKeyFeature& k : kKeyFeatures)
    for (const char* name : k.names) {
      KtrFeatureInfo info{};
      // A name the camera does not know only moves on to the next one. When no name of a row is
      // known, the row is left out.
      if (KtrFeatureInfoQuery(camera.Handle(), name, &info, sizeof info) != KtrStatusOk) continue;
      // The first known name ends the search even when its value cannot be read. With ExposureTime
      // present but unreadable, ExposureTimeAbs is not tried and the row shows the failure.
      shown.push_back({k.label, name, info, ReadFeature(camera.Handle(), name, info.dataType, info.representation)});
      break;
    }

  if (line.Json()) {
    cJsonWriter json(stdout);
    json.BeginObject();
    json.Field("id", r.id);
    json.Field("displayName", r.displayText);
    json.Field("model", r.model);
    json.Field("serialNumber", r.serialNumber);
    json.Field("interface", r.interfaceId);
    json.Field("access", AccessModesText(r.accessModes));
    json.Field("openedReadOnly", camera.ReadOnly());
    json.Key("features");
    json.BeginObject();
    for (const auto& s : shown) {
      json.Key(s.name);
      JsonFeatureValue(json, s.info.dataType, s.reading);
    }
    json.EndObject();
    json.EndObject();
    return 0;
  }
  cTable table({"", ""}, "  ");
  table.Add({"id", OneLine(r.id)});
  table.Add({"display name", OneLine(r.displayText)});
  table.Add({"interface", OneLine(r.interfaceId)});
  // The access modes come from the record, while the note in parentheses tells how this command's
  // own open ended up.
  table.Add({"access", AccessModesText(r.accessModes) + (camera.ReadOnly() ? " (opened read-only)" : "")});
  for (const auto& s : shown) table.Add({s.label, Displayed(s)});
  std::printf("Camera %s\n", OneLine(r.id).c_str());
  table.Print(stdout);
  return 0;
}

}  // namespace ktrtool
