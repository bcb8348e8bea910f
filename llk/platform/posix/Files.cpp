#include "llk/platform/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
  // Any reason for failing ends up as kNotFound, a folder without read permission included.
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

// The name lives in the stream's own storage, so copy it before the next read or the close. The
// entries "." and ".." are passed on too, and null stands for both the end and a read error.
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

bool IsRegularFile(const char* path) {
  struct stat info {};
  return path && ::stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

// Links are followed, so a dangling link counts as missing, while a folder counts as present.
bool PathExists(const char* path) {
  struct stat info;
  return path && *path && stat(path, &info) == 0;
}

// Meant for two calls: a null buffer yields the file's size, then *size gives the buffer's
// capacity and comes back as the bytes read. A file that grew in between is cut off at the
// capacity. On failure *size keeps its old value.
Status ReadRegularFile(const char* path, void* buffer, uint64_t* size) {
  if (!path || !size) return kNoMemory;
  // Without O_NONBLOCK, opening a FIFO that has no writer would hang before the type check below
  // could reject it. O_NOCTTY keeps a terminal from becoming the controlling one.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return kNotFound;
  struct stat info;
  Status status = kOk;
  if (fstat(fd, &info) != 0) {
    status = kFailure;
  } else if (!S_ISREG(info.st_mode)) {
    status = kRejected;
  } else if (!buffer) {
    *size = static_cast<uint64_t>(info.st_size);
  } else {
    uint64_t done = 0;
    auto* bytes = static_cast<char*>(buffer);
    // A read may deliver less than asked. With a capacity of 10 and a file of 6 bytes, one pass
    // may add 6, the next returns 0 and ends the loop, and *size becomes 6.
    while (done < *size) {
      const ssize_t n = read(fd, bytes + done, *size - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        status = kFailure;
        break;
      }
      if (n == 0) break;
      done += static_cast<uint64_t>(n);
    }
    if (status == kOk) *size = done;
  }
  close(fd);
  return status;
}

std::FILE* OpenFileForWriting(const char* path, bool append) {
  if (!path || !*path) return nullptr;
  // Without blocking: a pipe nobody reads from at that path must not hang the
  // library; it is refused instead.
  const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK |
                    (append ? O_APPEND : O_TRUNC);
  int fd;
  do {
    fd = open(path, flags, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return nullptr;
  // Non-blocking mode was needed for the open alone; left on, later stdio writes could fail with
  // EAGAIN instead of waiting.
  const int status = fcntl(fd, F_GETFL);
  if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) < 0) {
    close(fd);
    return nullptr;
  }
  std::FILE* file = fdopen(fd, append ? "a" : "w");
  // The stream owns the descriptor only if fdopen succeeds.
  if (!file) close(fd);
  return file;
}

// Through refused, the caller can tell an unsuitable object at the path from an ordinary failure
// such as a missing folder; both return null.
std::FILE* OpenPrivateFileForWriting(const char* path, bool* refused) {
  if (refused) *refused = false;
  if (!path || !*path) return nullptr;
  // Not truncated on open: what is there is checked first, through the open
  // descriptor, so nothing can be swapped in between the check and the use.
  int fd;
  do {
    fd = open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // ELOOP: a link; ENXIO: a FIFO without reader; others: a device, a folder.
    if (refused) *refused = errno == ELOOP || errno == ENXIO || errno == EISDIR;
    return nullptr;
  }
  struct stat info;
  // A link count above 1 means the same file is also reachable under another name, and 0 that its
  // name is already gone.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid() ||
      info.st_nlink != 1) {
    if (refused) *refused = true;
    close(fd);
    return nullptr;
  }
  const int status = fcntl(fd, F_GETFL);
  // The 0600 given to open applies only to a newly created file, so an existing one has its mode
  // narrowed here. Old contents are discarded only after the checks have passed.
  if (fchmod(fd, 0600) != 0 || ftruncate(fd, 0) != 0 || status < 0 ||
      fcntl(fd, F_SETFL, status & ~O_NONBLOCK) < 0) {
    close(fd);
    return nullptr;
  }
  std::FILE* file = fdopen(fd, "w");
  if (!file) close(fd);
  return file;
}

// Writes everything to a neighbouring file and renames it over the target, so someone opening the
// path finds either the old contents or the complete new ones. A link at the path is itself
// replaced, not followed.
Status ReplaceFileContents(const char* path, const void* bytes, uint64_t size) {
  if (!path || !*path || (!bytes && size)) return kNotFound;
  const size_t length = std::strlen(path);
  // The suffix takes 11 bytes: a dot, eight hex digits, a tilde and the terminator.
  char* temporary = static_cast<char*>(std::malloc(length + 16));
  if (!temporary) return kNoMemory;
  // A fresh name beside the target (rename works only within one file
  // system); O_EXCL makes sure it is ours.
  int fd = -1;
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    // The process id sets processes apart, and the counter moves on with each attempt, so a retry
    // tries another name.
    const unsigned tag = (static_cast<unsigned>(getpid()) * 2654435761u) ^
                         __atomic_add_fetch(&counter, 1, __ATOMIC_RELAXED) * 40503u;
    std::snprintf(temporary, length + 16, "%s.%08x~", path, tag);
    do {
      fd = open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    // Only a name already taken is worth another attempt; a missing folder would fail the same way
    // each time.
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    std::free(temporary);
    return kNotFound;
  }
  bool written = true;
  const auto* data = static_cast<const char*>(bytes);
  for (uint64_t done = 0; done < size;) {
    const ssize_t n = write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      written = false;
      break;
    }
    done += static_cast<uint64_t>(n);
  }
  // Flushed before the rename, so the target's name is not moved to data whose write-out has
  // failed.
  if (written && fsync(fd) != 0) written = false;
  if (close(fd) != 0) written = false;
  if (written && rename(temporary, path) != 0) written = false;
  if (!written) unlink(temporary);
  std::free(temporary);
  return written ? kOk : kFailure;
}

char* TemporaryFolder() {
  // The usual convention: TMPDIR when set, else the system's folder.
  const char* folder = std::getenv("TMPDIR");
  if (!folder || !*folder) folder = P_tmpdir;
  size_t length = std::strlen(folder);
  const bool needsSeparator = length == 0 || folder[length - 1] != '/';
  // "/tmp" has 4 characters and needs 6 bytes for the added slash and terminator; "/tmp/" needs
  // only its 5 plus 1.
  char* text = static_cast<char*>(std::malloc(length + (needsSeparator ? 2 : 1)));
  if (!text) return nullptr;
  std::memcpy(text, folder, length);
  if (needsSeparator) text[length++] = '/';
  text[length] = '\0';
  return text;
}

// Copied because a later change to the environment may invalidate the pointer from getenv.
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
    // readlink adds no terminator; the extra byte in the buffer leaves room for it.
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
    // Resolved against the current working folder, so this can fail if that has changed since
    // loading; the name is then returned as loaded.
    if (char* absolute = realpath(module->l_name, nullptr)) return absolute;
  }
  return strdup(module->l_name);
}

}  // namespace llk::platform
