// ktr save and ktr load: a camera's settings in an XML file.
#include <fcntl.h>
#include <pugixml.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Commands.h"
#include "StatusText.h"
#include "cCamera.h"
#include "cFeatureValue.h"
#include "cJsonWriter.h"
#include "cLibrarySession.h"
#include "cTable.h"
#include "cToolError.h"

namespace ktrtool {

namespace {

// What a settings file holds, counted from the file itself: the settings
// calls report only a status.
struct cFileCounts {
  unsigned features = 0;      // plain features
  unsigned selectors = 0;
  unsigned combinations = 0;  // (selector value, affected feature) pairs
  unsigned ignored = 0;
  std::map<std::string, std::string> plainTypes;  // name -> Type attribute
  // Every stored feature (plain and selector-affected): name -> Type and Access.
  std::map<std::string, std::pair<std::string, std::string>> stored;
};

// A settings file holds some hundred features: anything larger is no
// settings file, and is refused before it is read.
constexpr off_t kMaxFileSize = off_t(64) << 20;

// The file's bytes. It is opened without blocking and refused unless it is
// a regular file of bounded size: a FIFO or a device named by mistake must
// not stall the tool, a huge file not exhaust its memory.
std::vector<char> ReadSettingsFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) throw cToolError(path + ": does not exist");
  if (fd < 0) throw cToolError(path + ": cannot be read as a settings file (" + std::strerror(errno) + ")");
  struct stat st {};
  std::string problem;
  if (fstat(fd, &st) != 0) problem = std::string("cannot be read as a settings file (") + std::strerror(errno) + ")";
  else if (!S_ISREG(st.st_mode)) problem = "no regular file, so no settings file";
  else if (st.st_size > kMaxFileSize) problem = "larger than the 64 MiB a settings file may hold";
  std::vector<char> bytes;
  if (problem.empty()) {
    bytes.resize(size_t(st.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) problem = std::string("cannot be read as a settings file (") + std::strerror(errno) + ")";
      if (n <= 0) break;
      done += size_t(n);
    }
    bytes.resize(done);
  }
  close(fd);
  if (!problem.empty()) throw cToolError(path + ": " + problem);
  return bytes;
}

cFileCounts CountFile(const std::string& path) {
  std::vector<char> bytes = ReadSettingsFile(path);
  pugi::xml_document doc;
  if (!doc.load_buffer_inplace(bytes.data(), bytes.size()))
    throw cToolError(path + ": cannot be read as a settings file");
  const pugi::xml_node settings = doc.child("CameraSettings");
  cFileCounts c;
  for (const auto& f : settings.child("FeatureGroup").children("Feature")) {
    ++c.features;
    c.plainTypes[f.attribute("Name").value()] = f.attribute("Type").value();
    c.stored[f.attribute("Name").value()] = {f.attribute("Type").value(), f.attribute("Access").value()};
  }
  for (const auto& s : settings.child("SelectorGroup").children("Selector")) {
    ++c.selectors;
    c.stored[s.attribute("Name").value()] = {s.attribute("Type").value(), "R/W"};
    for (const auto& combination : s.children("SelectorCombination")) {
      ++c.combinations;
      c.stored.insert({combination.attribute("Feature").value(), {combination.attribute("Type").value(), "R/W"}});
    }
  }
  for (auto it = settings.child("IgnoredFeatures").begin(); it != settings.child("IgnoredFeatures").end(); ++it)
    ++c.ignored;
  return c;
}

// A file's identity: the save writes a new file and renames it over the
// old one, so a written file has another inode or time than before.
struct FileId {
  // The time is compared down to nanoseconds, so two writes within one second still differ, and
  // device and inode together name one file, as an inode number is unique only within its device.
  dev_t device;
  ino_t inode;
  struct timespec modified;
  bool operator==(const FileId& o) const {
    return device == o.device && inode == o.inode && modified.tv_sec == o.modified.tv_sec &&
           modified.tv_nsec == o.modified.tv_nsec;
  }
};

// Every stat failure gives nullopt, the usual case being a file that does not exist yet. The
// caller's comparison of two optionals counts on that.
std::optional<FileId> IdOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino, st.st_mtim};
}

// FILE, the last positional, after an optional CAMERA.
std::string FileArgument(const cCommandLine& line) {
  if (line.Positionals().empty())
    throw cUsageError("'" + line.Command() + "' needs a file name ending in .xml");
  return line.Positionals().back();
}

// The directory part is cut off first, so that a dot in a directory name does not count:
// "/data.xml/settings" leaves "settings", which has no dot and is refused.
void CheckXmlName(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || name.find("xml", dot) == std::string::npos)
    throw cUsageError("the settings file must end in .xml, not '" + path + "'");
}

// The reverse of TypeText, found by trying each type in turn. This needs the type constants from
// KtrTypeInteger to KtrTypeRaw to be consecutive. Text that matches none gives KtrTypeUnknown, for
// which ReadFeature reports a type mismatch.
KtrFeatureDataType TypeFromText(const std::string& t) {
  for (KtrFeatureDataType type = KtrTypeInteger; type <= KtrTypeRaw; ++type)
    if (t == TypeText(type)) return type;
  return KtrTypeUnknown;
}

// Why the load skips a stored feature on this camera, or "" when it does
// not: the load takes only features of the same name, type and current access.
std::string SkipReason(KtrHandle camera, const std::string& name, const std::string& type,
                       const std::string& access) {
  KtrFeatureInfo info{};
  if (KtrFeatureInfoQuery(camera, name.c_str(), &info, sizeof info) != KtrStatusOk)
    return "the camera has no such feature";
  if (type != TypeText(info.dataType)) return type + " in the file, " + TypeText(info.dataType) + " here";
  KtrBool readable = KtrBoolFalse, writable = KtrBoolFalse;
  if (KtrFeatureAccessQuery(camera, name.c_str(), &readable, &writable) != KtrStatusOk) return "access unknown";
  const char* now = readable ? (writable ? "R/W" : "R") : (writable ? "W" : "None");
  if (access != now) return std::string(writable ? "access " : "not writable now, access ") + now;
  return "";
}

void JsonStored(cJsonWriter& json, const cFileCounts& c) {
  json.Key("stored");
  json.BeginObject();
  json.Key("features"), json.Unsigned(c.features);
  json.Key("selectors"), json.Unsigned(c.selectors);
  json.Key("selectorValues"), json.Unsigned(c.combinations);
  json.Key("ignored"), json.Unsigned(c.ignored);
  json.EndObject();
}

}  // namespace

int RunSaveCommand(cCommandLine& line) {
  line.Declare({}, {});
  const std::string selector = CameraArgument(line, 1);
  const std::string path = FileArgument(line);
  CheckXmlName(path);
  cLibrarySession session(line.Sim());
  cCamera camera = cCamera::Open(selector, true);
  const std::optional<FileId> before = IdOf(path);
  const KtrStatus status = KtrCameraSettingsSave(camera.Handle(), path.c_str(), nullptr, 0);
  if (status == KtrStatusFailed) {
    // A file was written (renamed over the old one) when only setting a
    // selector back failed.
    const std::optional<FileId> after = IdOf(path);
    const bool written = after && after != before;
    throw cToolError("saving " + camera.Name() + " to " + path + ": failed" +
                     (written ? " (a selector could not be set back; the file was written)" : " (nothing written)"));
  }
  Check(status, "saving " + camera.Name() + " to " + path);
  const cFileCounts c = CountFile(path);
  if (line.Json()) {
    cJsonWriter json(stdout);
    json.BeginObject();
    json.Field("camera", camera.Name());
    json.Field("file", path);
    JsonStored(json, c);
    json.EndObject();
    return kExitOk;
  }
  std::printf("%s: saved to %s: %u features and %u selectors (%u values) stored, %u ignored\n",
              camera.Name().c_str(), path.c_str(), c.features, c.selectors, c.combinations, c.ignored);
  return kExitOk;
}

int RunLoadCommand(cCommandLine& line) {
  line.Declare({}, {});
  const std::string selector = CameraArgument(line, 1);
  const std::string path = FileArgument(line);
  CheckXmlName(path);
  const cFileCounts c = CountFile(path);
  cLibrarySession session(line.Sim());
  cCamera camera = cCamera::Open(selector);

  // Written = the plain features whose value the load changed.
  auto snapshot = [&] {
    std::map<std::string, std::string> values;
    for (const auto& [name, type] : c.plainTypes) {
      const cFeatureReading r = ReadFeature(camera.Handle(), name.c_str(), TypeFromText(type));
      if (r.status == KtrStatusOk) values[name] = r.text;
    }
    return values;
  };
  const auto before = snapshot();
  const KtrStatus status = KtrCameraSettingsLoad(camera.Handle(), path.c_str(), nullptr, 0);
  if (status != KtrStatusOk && status != KtrStatusIncomplete) {
    if (status == KtrStatusFailed)
      throw cToolError("loading " + path + " into " + camera.Name() +
                       ": the file is no settings file of this kind, or the camera lists no features (nothing written)");
    Check(status, "loading " + path + " into " + camera.Name());
  }
  const auto after = snapshot();
  std::vector<std::string> written;
  for (const auto& [name, value] : after) {
    const auto old = before.find(name);
    if (old == before.end() || old->second != value) written.push_back(name);
  }
  // The load reports only a status: what it skipped is found the way it
  // decides, by name, type and access.
  std::vector<std::pair<std::string, std::string>> skipped;
  for (const auto& [name, typeAccess] : c.stored) {
    const std::string reason = SkipReason(camera.Handle(), name, typeAccess.first, typeAccess.second);
    if (!reason.empty()) skipped.emplace_back(name, reason);
  }
  if (line.Json()) {
    cJsonWriter json(stdout);
    json.BeginObject();
    json.Field("camera", camera.Name());
    json.Field("file", path);
    JsonStored(json, c);
    json.Key("written");
    json.BeginArray();
    for (const auto& name : written) json.String(name);
    json.EndArray();
    json.Key("skipped");
    json.BeginArray();
    for (const auto& [name, reason] : skipped) {
      json.BeginObject();
      json.Field("name", name);
      json.Field("reason", reason);
      json.EndObject();
    }
    json.EndArray();
    json.Field("complete", status == KtrStatusOk);
    json.EndObject();
  } else {
    std::printf("%s: loaded %s: %u features and %u selectors (%u values) stored, %u ignored in the file; "
                "written: %zu%s\n",
                camera.Name().c_str(), path.c_str(), c.features, c.selectors, c.combinations, c.ignored,
                written.size(),
                written.empty() ? (skipped.empty() ? " (the camera held every stored value already)" : "")
                                : (" (" + Joined(written) + ")").c_str());
    if (!skipped.empty()) {
      std::vector<std::string> items;
      for (const auto& [name, reason] : skipped) items.push_back(name + " (" + reason + ")");
      std::printf("%s: skipped %zu stored feature%s: %s\n", camera.Name().c_str(), skipped.size(),
                  skipped.size() == 1 ? "" : "s", Joined(items).c_str());
    }
  }
  if (status == KtrStatusIncomplete)
    throw cToolError("loading " + path + " into " + camera.Name() +
                     ": some stored values could not be written; the camera differs from the file");
  return kExitOk;
}

}  // namespace ktrtool
