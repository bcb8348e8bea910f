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
#include "cLibrarySession.h"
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
};

// A settings file holds some hundred features: anything larger is no
// settings file, and is refused before it is read.
constexpr off_t kMaxFileSize = off_t(64) << 20;

// The file's bytes. It is opened without blocking and refused unless it is
// a regular file of bounded size: a FIFO or a device named by mistake must
// not stall the tool, a huge file not exhaust its memory.
std::vector<char> ReadSettingsFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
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
  }
  for (const auto& s : settings.child("SelectorGroup").children("Selector")) {
    ++c.selectors;
    for (auto it = s.children("SelectorCombination").begin(); it != s.children("SelectorCombination").end(); ++it)
      ++c.combinations;
  }
  for (auto it = settings.child("IgnoredFeatures").begin(); it != settings.child("IgnoredFeatures").end(); ++it)
    ++c.ignored;
  return c;
}

// A file's identity: the save writes a new file and renames it over the
// old one, so a written file has another inode or time than before.
struct FileId {
  dev_t device;
  ino_t inode;
  struct timespec modified;
  bool operator==(const FileId& o) const {
    return device == o.device && inode == o.inode && modified.tv_sec == o.modified.tv_sec &&
           modified.tv_nsec == o.modified.tv_nsec;
  }
};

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

void CheckXmlName(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || name.find("xml", dot) == std::string::npos)
    throw cUsageError("the settings file must end in .xml, not '" + path + "'");
}

KtrFeatureDataType TypeFromText(const std::string& t) {
  for (KtrFeatureDataType type = KtrTypeInteger; type <= KtrTypeRaw; ++type)
    if (t == TypeText(type)) return type;
  return KtrTypeUnknown;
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
  unsigned written = 0;
  for (const auto& [name, value] : after) {
    const auto old = before.find(name);
    if (old == before.end() || old->second != value) ++written;
  }
  std::printf("%s: loaded %s: %u features and %u selectors (%u values) stored, %u ignored in the file; "
              "written: %u\n",
              camera.Name().c_str(), path.c_str(), c.features, c.selectors, c.combinations, c.ignored, written);
  if (status == KtrStatusIncomplete)
    throw cToolError("loading " + path + " into " + camera.Name() +
                     ": some stored values could not be written; the camera differs from the file");
  return kExitOk;
}

}  // namespace ktrtool
