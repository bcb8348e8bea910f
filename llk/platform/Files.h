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
// True when the path names a regular file (links followed).
bool IsRegularFile(const char* path);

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

// Opens a private file for writing, truncated: created with mode 0600, and
// refused (null, *refused set) when something other than a regular file
// owned by the caller is at the path, so a name in a shared folder cannot be
// turned against the caller by a planted link or file. Null with *refused
// false when it cannot be opened for another reason.
std::FILE* OpenPrivateFileForWriting(const char* path, bool* refused);

// Replaces the file at the path with the bytes as one step: they are written
// to a new file in the same folder (mode 0666 less the umask), flushed to
// the disk and renamed over the path, so the path holds either the old file
// or the whole new one. A link at the path is replaced, not followed.
// kNotFound when the folder cannot take the new file, kFailure when writing
// or renaming fails (the new file is removed then).
Status ReplaceFileContents(const char* path, const void* bytes, uint64_t size);

// Newly allocated: the temporary folder, ending in the folder separator.
char* TemporaryFolder();

// Newly allocated copy of the variable's value; null when it is not set.
char* EnvironmentCopy(const char* name);

// Newly allocated path of the executable or library that holds the address;
// null when no loaded module holds it.
char* ModulePathOfAddress(const void* address);

}  // namespace llk::platform
