/*
 * Forwards file and process queries to the platform layer, treating empty environment values as
 * missing.
 */
#include "llk/system/SystemQueries.h"

#include <cstdlib>

#include "llk/platform/Files.h"

namespace llk {

char* TempFolder() { return platform::TemporaryFolder(); }

bool FileExists(const char* path) { return platform::PathExists(path); }

char* EnvironmentValue(const char* name) {
  char* value = platform::EnvironmentCopy(name);
  // The empty copy is freed here because the caller gets only null.
  if (value && !*value) {
    std::free(value);
    return nullptr;
  }
  return value;
}

char* ModulePathOf(const void* address) { return platform::ModulePathOfAddress(address); }

}  // namespace llk
