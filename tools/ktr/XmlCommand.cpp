// ktr xml: the camera's own register description as the library loaded it
// (unpacked when the camera keeps it zipped), to a file or stdout.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "Commands.h"
#include "StatusText.h"
#include "cCamera.h"
#include "cFeatureDetails.h"
#include "cLibrarySession.h"
#include "cToolError.h"

namespace ktrtool {

int RunXmlCommand(cCommandLine& line) {
  line.Declare({}, {});
  const auto& words = line.Positionals();
  if (words.size() > 2) throw cUsageError("too many arguments for 'xml'");
  // Two words: CAMERA FILE. One word: a camera, else the file.
  cLibrarySession session(line.Sim());
  std::string selector, file;
  if (words.size() == 2) {
    RefuseEmptyCamera(words[0]);
    selector = words[0];
    file = words[1];
  } else if (words.size() == 1) {
    RefuseEmptyCamera(words[0]);
    if (cCamera::Find(words[0])) selector = words[0];
    else file = words[0];
  }
  cCamera camera = cCamera::Open(selector, true);
  KtrStatus status = KtrStatusOk;
  const std::optional<std::string> text = ModuleDescription(camera.Handle(), &status);
  if (!text) {
    if (status == KtrStatusUnknownId)
      throw cToolError(camera.Name() + ": the library keeps no description of this camera");
    Check(status, "reading the description of " + camera.Name());
    throw cToolError(camera.Name() + ": the description is empty");
  }
  if (file.empty() || file == "-") {
    std::fwrite(text->data(), 1, text->size(), stdout);
    if (!text->empty() && text->back() != '\n') std::fputc('\n', stdout);
    return kExitOk;
  }
  std::FILE* out = std::fopen(file.c_str(), "wb");
  if (!out) throw cToolError(file + ": cannot be written (" + std::strerror(errno) + ")");
  const bool written = std::fwrite(text->data(), 1, text->size(), out) == text->size();
  if (std::fclose(out) != 0 || !written) throw cToolError(file + ": could not be written completely");
  std::printf("%s: %zu bytes of %s's description\n", file.c_str(), text->size(), camera.Name().c_str());
  return kExitOk;
}

}  // namespace ktrtool
