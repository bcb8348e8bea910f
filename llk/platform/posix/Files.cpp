#include "llk/platform/Files.h"

#include <dirent.h>
#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace llk::platform {

struct DirectoryStream {
  DIR* dir;
};

Status OpenDirectory(const char* folder, DirectoryStream** stream) {
  if (!stream) return kNoMemory;
  *stream = nullptr;
  if (!folder) return kNotFound;
  DIR* dir = opendir(folder);
  if (!dir) return kNotFound;
  auto* fresh = static_cast<DirectoryStream*>(std::malloc(sizeof(DirectoryStream)));
  if (!fresh) {
    closedir(dir);
    return kNoMemory;
  }
  fresh->dir = dir;
  *stream = fresh;
  return kOk;
}

const char* ReadDirectory(DirectoryStream* stream) {
  if (!stream) return nullptr;
  const dirent* entry = readdir(stream->dir);
  return entry ? entry->d_name : nullptr;
}

void CloseDirectory(DirectoryStream* stream) {
  if (!stream) return;
  closedir(stream->dir);
  std::free(stream);
}

bool PathExists(const char* path) {
  struct stat info;
  return path && *path && stat(path, &info) == 0;
}

char* TemporaryFolder() {
  // The usual convention: TMPDIR when set, else the system's folder.
  const char* folder = std::getenv("TMPDIR");
  if (!folder || !*folder) folder = P_tmpdir;
  size_t length = std::strlen(folder);
  const bool needsSeparator = length == 0 || folder[length - 1] != '/';
  char* text = static_cast<char*>(std::malloc(length + (needsSeparator ? 2 : 1)));
  if (!text) return nullptr;
  std::memcpy(text, folder, length);
  if (needsSeparator) text[length++] = '/';
  text[length] = '\0';
  return text;
}

char* EnvironmentCopy(const char* name) {
  if (!name) return nullptr;
  const char* value = std::getenv(name);
  return value ? strdup(value) : nullptr;
}

char* ModulePathOfAddress(const void* address) {
  Dl_info info{};
  link_map* module = nullptr;
  if (!address || dladdr1(address, &info, reinterpret_cast<void**>(&module), RTLD_DL_LINKMAP) == 0)
    return nullptr;
  // The main program's module has no name of its own; the kernel knows its
  // file under /proc.
  if (!module || !module->l_name || !*module->l_name) {
    char* path = static_cast<char*>(std::malloc(PATH_MAX + 1));
    if (!path) return nullptr;
    const ssize_t length = readlink("/proc/self/exe", path, PATH_MAX);
    if (length <= 0) {
      std::free(path);
      return nullptr;
    }
    path[length] = '\0';
    return path;
  }
  // Libraries keep the path they were loaded by; make it absolute like the
  // paths other systems report.
  if (module->l_name[0] != '/') {
    if (char* absolute = realpath(module->l_name, nullptr)) return absolute;
  }
  return strdup(module->l_name);
}

}  // namespace llk::platform
