#include "llk/containers/cStringCache.h"

#include "llk/text/cString.h"

namespace llk {

cStringCache* cStringCache::Create() { return CreateAutoreleased<cStringCache>(); }

Status cStringCache::Init() {
  map_ = new (std::nothrow) cObjectMap();
  if (!map_) return kNoMemory;
  return map_->Init(128, 0, false);
}

cStringCache::~cStringCache() { ReleaseIf(map_); }

cString* cStringCache::Intern(const char* text) {
  if (!text) return nullptr;
  if (auto* known = static_cast<cString*>(map_->ObjectForName(text))) return known;
  // Made without the autorelease pool so that interning works on any thread.
  auto* string = new (std::nothrow) cString();
  if (!string) return nullptr;
  cString* result = nullptr;
  if (string->Init(text, false) == kOk && map_->AddNamed(string) == kOk) result = string;
  string->Release();  // the map holds it now, or it goes
  return result;
}

}  // namespace llk
