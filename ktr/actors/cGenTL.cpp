#include "ktr/actors/cGenTL.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "KeltraC.h"
#include "ktr/ProductStatus.h"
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

namespace {

// Adds the path under the name unless the map has the name; a name that
// came from another path is reported as shadowed. 2 when memory runs out.
llk::Status AddProducer(llk::cObjectMap* map, const char* name, const char* path,
                        uint32_t* added, std::vector<cProducerReport>* shadowed) {
  if (llk::pObject* known = map->ObjectForName(name)) {
    const char* first = static_cast<cGenTL*>(known)->Path();
    if (shadowed && std::strcmp(first, path) != 0) {
      cProducerReport report;
      report.path = path;
      report.fileName = name;
      report.status = FromSigned(KtrStatusFailed);
      report.reason = std::string("not loaded: the same file name was found first as ") + first;
      shadowed->push_back(std::move(report));
    }
    return llk::kOk;
  }
  cGenTL* entry = cGenTL::Create(path);
  if (!entry || map->SetObjectForName(name, entry) != llk::kOk) return llk::kNoMemory;
  if (added) ++*added;
  return llk::kOk;
}

}  // namespace

const char* FileNameOf(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

llk::Status SearchProducers(const char* folder, uint32_t* added,
                            std::vector<cProducerReport>* shadowed) {
  if (added) *added = 0;
  llk::cObjectMap* map = ProducerMap();
  if (!map) return llk::kNoMemory;
  llk::ScopedPool pool;
  llk::cDirectory* listing = llk::cDirectory::Create(folder);
  if (!listing) return llk::kNotFound;
  while (llk::cString* name = listing->NextEntry(".cti")) {
    char path[cGenTL::kMaxPath + 1];
    const int length = std::snprintf(path, sizeof path, "%s/%s", folder, name->Text());
    if (length < 0 || static_cast<size_t>(length) > cGenTL::kMaxPath) {
      if (map->HasName(name->Text())) continue;
      llk::TraceError("SearchProducers - path of '%s' in '%s' is too long, skipped", name->Text(),
                      folder);
      continue;
    }
    const llk::Status status = AddProducer(map, name->Text(), path, added, shadowed);
    if (status != llk::kOk) return status;
  }
  return llk::kOk;
}

llk::Status SearchProducerFile(const char* path, std::vector<cProducerReport>* shadowed) {
  llk::cObjectMap* map = ProducerMap();
  if (!map) return llk::kNoMemory;
  if (!path || std::strlen(path) > cGenTL::kMaxPath) {
    llk::TraceError("SearchProducers - the path '%s' is too long, skipped", path ? path : "");
    return llk::kNotFound;
  }
  llk::ScopedPool pool;
  return AddProducer(map, FileNameOf(path), path, nullptr, shadowed);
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

void SearchAllProducers(std::vector<cProducerReport>* shadowed) {
  SearchProducers("./", nullptr, shadowed);
  char* value = llk::platform::EnvironmentCopy("GENICAM_GENTL64_PATH");
  for (const std::string& entry : SplitSearchPath(value)) {
    // An entry may name a producer file itself, as users of other GenTL
    // consumers are used to.
    const bool file = entry.size() > 4 && entry.compare(entry.size() - 4, 4, ".cti") == 0 &&
                      llk::platform::IsRegularFile(entry.c_str());
    if (file) {
      SearchProducerFile(entry.c_str(), shadowed);
    } else {
      SearchProducers(entry.c_str(), nullptr, shadowed);
    }
  }
  std::free(value);
}

}  // namespace ktr
