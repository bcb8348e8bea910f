#include "llk/system/cDirectory.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "llk/platform/Files.h"
#include "llk/text/cString.h"

namespace llk {

cDirectory* cDirectory::Create(const char* folder) { return CreateAutoreleased<cDirectory>(folder); }

Status cDirectory::Init(const char* folder) {
  platform::DirectoryStream* stream = nullptr;
  const Status status = platform::OpenDirectory(folder, &stream);
  if (status != kOk) return status;
  // The whole folder is read at once: the order of a system listing is up to
  // the file system, a sorted one is the same everywhere.
  Status result = kOk;
  try {
    while (const char* name = platform::ReadDirectory(stream)) {
      if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
      names_.emplace_back(name);
    }
    std::sort(names_.begin(), names_.end());
  } catch (const std::bad_alloc&) {
    result = kNoMemory;
  }
  platform::CloseDirectory(stream);
  return result;
}

cString* cDirectory::NextEntry(const char* suffix) {
  const size_t suffixLength = suffix ? std::strlen(suffix) : 0;
  while (next_ < names_.size()) {
    const std::string& name = names_[next_++];
    if (name.size() < suffixLength) continue;
    if (suffixLength && name.compare(name.size() - suffixLength, suffixLength, suffix) != 0) continue;
    return cString::WithText(name.c_str(), false);
  }
  return nullptr;
}

}  // namespace llk
