/*
 * Builds the simulated world's set-up, either from the constants of the build variant or from an
 * XML file. Load takes its producer fields from Default, drops the default interfaces and adds
 * those of the file. Each camera starts as a complete MakeCamera result, which the attributes then
 * override, so a file needs to state only what differs. The text helpers follow the same idea:
 * absent text keeps the value already there. The first error ends the load with a message.
 */
#include "cSimConfig.h"

#include <cstdlib>
#include <cstring>
#include <pugixml.hpp>

#include "SimCameraRegisters.h"
#include "SimTestPattern.h"

namespace sim {

// Derives the identity from index, so cameras differ as long as their indexes do. Index 1 with
// gigE gives serial SG01001, user name cam1 and address 192.168.10.11. Fields not set here keep
// the defaults of cSimCameraConfig.
cSimCameraConfig cSimConfig::MakeCamera(const std::string &id, bool gigE, unsigned index) {
  cSimCameraConfig c;
  c.id = id;
  c.gigE = gigE;
  c.model = gigE ? "KeltraSim GigE Camera" : "KeltraSim USB3 Camera";
  char serial[32];
  std::snprintf(serial, sizeof serial, "%s%05u", gigE ? "SG" : "SU", 1000 + index);
  c.serial = serial;
  c.userName = "cam" + std::to_string(index);
  c.mac = 0x0030530A0000ULL + index;
  c.ip = 0xC0A80A00u + 10 + index; // 192.168.10.x
  return c;
}

// Makes two interfaces with three cameras. A GEV producer gets one GEV and one U3V interface; for
// another type both interfaces carry the producer's own type, so "U3V" gives the ids U3V-0 and
// U3V-1.
cSimConfig cSimConfig::Default() {
  const cSimBuild &build = SimBuild();
  cSimConfig config;
  config.tlType = build.tlType;
  config.model = build.model;
  // A std::string must not be built from a null pointer, and a build variant may leave customType
  // null.
  config.customType = build.customType ? build.customType : "";
  config.versionMinor = build.versionMinor;
  const bool gevProducer = config.tlType == "GEV";

  cSimInterfaceConfig gev;
  gev.id = gevProducer ? "GEV-0" : config.tlType + "-0";
  gev.displayName = "Simulated GigE Vision interface";
  gev.tlType = gevProducer ? "GEV" : config.tlType;
  gev.infoText = "192.168.10.1/24";
  gev.urlForm = eSimUrlForm::Zip;
  // Only GigE Vision cameras have big-endian registers and the GigE Vision additions.
  gev.cameras.push_back(MakeCamera("SimCam-GEV-1", gevProducer, 1));
  gev.cameras.push_back(MakeCamera("SimCam-GEV-2", gevProducer, 2));
  // Between them the three default cameras use each URL form once: Zip and Local here, File on the
  // second interface.
  gev.cameras[0].urlForm = eSimUrlForm::Zip;
  gev.cameras[1].urlForm = eSimUrlForm::Local;

  cSimInterfaceConfig u3v;
  u3v.id = gevProducer ? "U3V-0" : config.tlType + "-1";
  u3v.displayName = "Simulated USB3 Vision interface";
  u3v.tlType = gevProducer ? "U3V" : config.tlType;
  u3v.infoText = "USB 3.0 host controller";
  u3v.urlForm = eSimUrlForm::Local;
  u3v.cameras.push_back(MakeCamera("SimCam-U3V-1", false, 3));
  u3v.cameras[0].urlForm = eSimUrlForm::File;

  config.interfaces.push_back(gev);
  config.interfaces.push_back(u3v);
  return config;
}

namespace {

// Empty or null text counts as success and leaves form as it was, so the caller's default survives
// a missing attribute. Only unknown text returns false.
bool ParseForm(const char *text, eSimUrlForm &form) {
  if (!text || !*text)
    return true;
  if (!strcasecmp(text, "local"))
    form = eSimUrlForm::Local;
  else if (!strcasecmp(text, "zip"))
    form = eSimUrlForm::Zip;
  else if (!strcasecmp(text, "file"))
    form = eSimUrlForm::File;
  else
    return false;
  return true;
}

// Names are matched with their exact case, unlike the URL forms and access names. Other text is
// read as a number, where base 0 allows both 0x01080001 and decimal.
uint32_t ParsePixelFormat(const char *text, uint32_t fallback) {
  if (!text || !*text)
    return fallback;
  if (!strcmp(text, "Mono8"))
    return kPixelMono8;
  if (!strcmp(text, "Mono16"))
    return kPixelMono16;
  if (!strcmp(text, "RGB8"))
    return kPixelRGB8;
  return static_cast<uint32_t>(std::strtoul(text, nullptr, 0));
}

// The names map to the numbers 1 to 4; other numeric text passes through without a range check, so
// a file can also set a status that has no name here.
int32_t ParseAccess(const char *text, int32_t fallback) {
  if (!text || !*text)
    return fallback;
  if (!strcasecmp(text, "ReadWrite"))
    return 1;
  if (!strcasecmp(text, "ReadOnly"))
    return 2;
  if (!strcasecmp(text, "NoAccess"))
    return 3;
  if (!strcasecmp(text, "Busy"))
    return 4;
  return static_cast<int32_t>(std::strtol(text, nullptr, 0));
}

// Relative paths count from the configuration file's folder, not from the working directory. An
// absent path stays empty, which leaves the camera without a file of its own.
std::string Resolve(const std::string &base, const char *path) {
  if (!path || !*path)
    return {};
  if (path[0] == '/' || base.empty())
    return path;
  return base + "/" + path;
}

} // namespace

// config is untouched if the file cannot be parsed or has no KeltraSim element. Later errors
// return after it has been overwritten, so on false the caller must not use its content. A file
// without Interface elements loads successfully with an empty list.
bool cSimConfig::Load(const std::string &path, cSimConfig &config, std::string &error) {
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed = doc.load_file(path.c_str());
  if (!parsed) {
    error = "cannot read " + path + ": " + parsed.description();
    return false;
  }
  const pugi::xml_node root = doc.child("KeltraSim");
  if (!root) {
    error = "no KeltraSim element in " + path;
    return false;
  }
  // A bare file name gives "."; "conf/sim.xml" gives "conf".
  const std::string folder = path.find('/') == std::string::npos ? "." : path.substr(0, path.rfind('/'));
  config = Default();
  config.interfaces.clear();
  if (auto a = root.attribute("tlType"))
    config.tlType = a.value();
  if (auto a = root.attribute("vendor"))
    config.vendor = a.value();
  if (auto a = root.attribute("model"))
    config.model = a.value();
  if (auto a = root.attribute("version"))
    config.version = a.value();
  if (auto a = root.attribute("customType"))
    config.customType = a.value();
  config.versionMajor = root.attribute("versionMajor").as_uint(config.versionMajor);
  config.versionMinor = root.attribute("versionMinor").as_uint(config.versionMinor);

  // Counts across all interfaces, so the default serials, MAC and IP addresses stay distinct
  // between them.
  unsigned cameraIndex = 1;
  for (pugi::xml_node in : root.children("Interface")) {
    cSimInterfaceConfig ic;
    ic.id = in.attribute("id").as_string();
    if (ic.id.empty()) {
      error = "an Interface without id";
      return false;
    }
    // Falls back to the producer's type, which is why the root attributes are read before this
    // loop.
    ic.tlType = in.attribute("tlType").as_string(config.tlType.c_str());
    ic.displayName = in.attribute("displayName").as_string(ic.id.c_str());
    ic.infoText = in.attribute("info").as_string();
    if (!ParseForm(in.attribute("url").as_string(), ic.urlForm)) {
      error = "interface " + ic.id + ": unknown url form";
      return false;
    }
    for (pugi::xml_node cn : in.children("Camera")) {
      const std::string id = cn.attribute("id").as_string();
      if (id.empty()) {
        error = "a Camera without id in interface " + ic.id;
        return false;
      }
      // Without the attribute the interface's type decides, so ic.tlType must be settled first.
      // The result selects the model and serial prefix in MakeCamera.
      const bool gigE = cn.attribute("gigE").as_bool(ic.tlType == "GEV");
      cSimCameraConfig c = MakeCamera(id, gigE, cameraIndex++);
      if (auto a = cn.attribute("vendor"))
        c.vendor = a.value();
      if (auto a = cn.attribute("model"))
        c.model = a.value();
      if (auto a = cn.attribute("serial"))
        c.serial = a.value();
      if (auto a = cn.attribute("version"))
        c.version = a.value();
      if (auto a = cn.attribute("userName"))
        c.userName = a.value();
      c.accessStatus = ParseAccess(cn.attribute("access").as_string(), c.accessStatus);
      c.descriptionFile = Resolve(folder, cn.attribute("description").as_string());
      c.memoryFile = Resolve(folder, cn.attribute("memory").as_string());
      // Read as text with base 0, so a 64-bit address may be written in hexadecimal.
      c.descriptionAddress = std::strtoull(cn.attribute("descriptionAddress").as_string("0"), nullptr, 0);
      c.width = cn.attribute("width").as_uint(c.width);
      c.height = cn.attribute("height").as_uint(c.height);
      // Needs the final width. The default sensor grows with the frame: width 2000 alone gives
      // sensorWidth 2000, while width 800 leaves 1280. An explicit sensor size is taken as it
      // stands.
      c.sensorWidth = cn.attribute("sensorWidth").as_uint(std::max(c.sensorWidth, c.width));
      c.sensorHeight = cn.attribute("sensorHeight").as_uint(std::max(c.sensorHeight, c.height));
      c.pixelFormat = ParsePixelFormat(cn.attribute("pixelFormat").as_string(), c.pixelFormat);
      c.frameRate = cn.attribute("frameRate").as_double(c.frameRate);
      c.exposureUs = cn.attribute("exposureTime").as_double(c.exposureUs);
      if (auto a = cn.attribute("testPattern")) {
        eTestPattern pattern;
        if (!ParseTestPattern(a.value(), pattern)) {
          error = "camera " + id + ": unknown test pattern " + a.value();
          return false;
        }
        c.testPattern = uint32_t(pattern);
      }
      c.chunk = cn.attribute("chunk").as_bool(c.chunk);
      c.freeRun = cn.attribute("freeRun").as_bool(c.freeRun);
      if (!ParseForm(cn.attribute("url").as_string(), c.urlForm)) {
        error = "camera " + id + ": unknown url form";
        return false;
      }
      // The defaults are positive, so only values written in the file can fail here. A width that
      // is not a number reads as 0 and is refused too.
      if (c.width == 0 || c.height == 0 || c.frameRate <= 0 || !(c.exposureUs > 0)) {
        error = "camera " + id + ": frame size, rate and exposure time must be positive";
        return false;
      }
      ic.cameras.push_back(c);
    }
    config.interfaces.push_back(ic);
  }
  return true;
}

} // namespace sim
