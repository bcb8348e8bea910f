// Folders, files and process facts: directory listing, file existence, reading
// and writing files, the temporary folder, environment variables and the path
// of a loaded module.
//
// Texts handed out as "newly allocated" come from malloc; callers free them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "llk/core/Status.h"

namespace llk::platform {

struct DirectoryStream;

// Opens a folder for listing; kNotFound when it cannot be listed.
Status OpenDirectory(const char* folder, DirectoryStream** stream);
// The next entry's name, valid until the next call; null at the end. The
// names "." and ".." are passed on like any other entry.
const char* ReadDirectory(DirectoryStream* stream);
void CloseDirectory(DirectoryStream* stream);

// True when something (a file, a folder) exists at the path.
bool PathExists(const char* path);

// Reads a regular file that names outside input may point at: it is opened
// without blocking (a FIFO or a device cannot stall the caller) and refused
// unless it is a regular file. Without a buffer *size receives the file's
// length; with one, *size gives the capacity and receives the bytes read.
// kNotFound when it cannot be opened, kRejected when it is no regular file,
// kFailure when reading fails.
Status ReadRegularFile(const char* path, void* buffer, uint64_t* size);

// Opens a file for writing (appending or truncated), created with mode 0644
// less the umask. A symbolic link at the path is refused, so a planted link
// cannot redirect what the library writes. Null when it cannot be opened.
std::FILE* OpenFileForWriting(const char* path, bool append);

// Newly allocated: the temporary folder, ending in the folder separator.
char* TemporaryFolder();

// Newly allocated copy of the variable's value; null when it is not set.
char* EnvironmentCopy(const char* name);

// Newly allocated path of the executable or library that holds the address;
// null when no loaded module holds it.
char* ModulePathOfAddress(const void* address);

}  // namespace llk::platform
