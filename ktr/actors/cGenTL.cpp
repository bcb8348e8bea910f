/*
 * Finds GenTL producer libraries on disk and records each under its file name in one process-wide
 * map. SearchAllProducers takes the current folder and then the folders SplitSearchPath cuts from
 * the environment variable, and hands each to SearchProducers, which adds a cGenTL entry holding
 * the path. Nothing is loaded here.
 */
#include "ktr/actors/cGenTL.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "llk/containers/cObjectMap.h"
#include "llk/core/AutoreleasePool.h"
#include "llk/platform/Files.h"
#include "llk/system/Trace.h"
#include "llk/system/cDirectory.h"
#include "llk/text/cString.h"

namespace ktr {

cGenTL* cGenTL::Create(const char* path) { return llk::CreateAutoreleased<cGenTL>(path); }

llk::Status cGenTL::Init(const char* path) {
  path_ = llk::cString::WithText(path ? path : "", false);
  return path_ ? llk::kOk : llk::kNoMemory;
}

const char* cGenTL::Path() const { return path_ ? path_->Text() : ""; }

llk::cObjectMap* ProducerMap() {
  // Lives as long as the process; entries come and go with starts.
  static llk::cObjectMap* map = [] {
    // The initialiser runs once: if it fails, the map stays null for the life of the process and
    // each later search returns kNoMemory.
    auto* made = new (std::nothrow) llk::cObjectMap();
    if (made && made->Init(4, 0.5f, true) != llk::kOk) {
      made->Release();
      made = nullptr;
    }
    return made;
  }();
  return map;
}

llk::Status SearchProducers(const char* folder, uint32_t* added) {
  if (added) *added = 0;
  llk::cObjectMap* map = ProducerMap();
  if (!map) return llk::kNoMemory;
  llk::ScopedPool pool;
  llk::cDirectory* listing = llk::cDirectory::Create(folder);
  if (!listing) return llk::kNotFound;
  while (llk::cString* name = listing->NextEntry(".cti")) {
    if (map->HasName(name->Text())) continue;
    char path[cGenTL::kMaxPath + 1];
    // snprintf returns the length the whole path needs, so 255 characters still fit beside the
    // terminator and 256 are skipped.
    const int length = std::snprintf(path, sizeof path, "%s/%s", folder, name->Text());
    if (length < 0 || static_cast<size_t>(length) > cGenTL::kMaxPath) {
      llk::TraceError("SearchProducers - path of '%s' in '%s' is too long, skipped", name->Text(),
                      folder);
      continue;
    }
    cGenTL* entry = cGenTL::Create(path);
    if (!entry || map->SetObjectForName(name->Text(), entry) != llk::kOk) return llk::kNoMemory;
    if (added) ++*added;
  }
  return llk::kOk;
}

std::vector<std::string> SplitSearchPath(const char* value) {
  std::vector<std::string> folders;
  if (!value) return folders;
  const char* start = value;
  for (const char* p = value;; ++p) {
    // ':' separates folders on POSIX as ';' does everywhere.
    if (*p == ';' || *p == ':' || *p == '\0') {
      // "/a;;/b:" gives "/a" and "/b": at the second ';' and at the terminator p equals start, so
      // no empty text is added.
      if (p > start) folders.emplace_back(start, p);
      if (*p == '\0') break;
      start = p + 1;
    }
  }
  return folders;
}

void SearchAllProducers() {
  // Results are ignored, so a folder that cannot be listed does not stop the search of the later
  // ones.
  SearchProducers("./");
  char* value = llk::platform::EnvironmentCopy("GENICAM_GENTL64_PATH");
  for (const std::string& folder : SplitSearchPath(value)) SearchProducers(folder.c_str());
  std::free(value);
}

}  // namespace ktr
