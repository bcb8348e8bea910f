#include "llk/platform/Library.h"

#include <dlfcn.h>

namespace llk::platform {

LibraryHandle OpenLibrary(const char* path) {
  if (!path || !*path) return nullptr;
  // Binding everything now makes a library with unresolvable references fail
  // here rather than at its first call; local binding keeps producers' symbols
  // from resolving each other's.
  return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}

void* LibrarySymbol(LibraryHandle library, const char* name) {
  if (!library || !name) return nullptr;
  return dlsym(library, name);
}

void CloseLibrary(LibraryHandle library) {
  if (library) dlclose(library);
}

const char* LastLibraryError() { return dlerror(); }

}  // namespace llk::platform
