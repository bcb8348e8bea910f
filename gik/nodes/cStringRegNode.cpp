#include "gik/nodes/cStringRegNode.h"

#include <cstring>
#include <new>

#include "gik/cRuntime.h"
#include "gik/cValue.h"
#include "llk/text/cString.h"

namespace gik {

pNode* NewStringRegNode() { return new (std::nothrow) cStringRegNode(); }

Status cStringRegNode::Load(cRuntime* runtime, pugi::xml_node element) {
  // The cache's text, with room for the whole register, is made by the
  // first read or write: a description may give a length of gigabytes for
  // a register that is never read.
  return pRegisterNode::Load(runtime, element);
}

Status cStringRegNode::GetValue(cRuntime* runtime, cValue** value, pNode*) {
  *value = nullptr;
  if (!CanRead(runtime)) return kAccessDenied;
  if (!CacheServes(runtime)) {
    Status status = RefreshLength(runtime);
    if (status != kOk) return status;
    llk::cString* text = cache_->Text();
    if (!text || text->Capacity() < length_ || text->IsBorrowed()) {
      text = llk::cString::Create(length_);
      if (!text || !cache_->SetString(text)) return kNoMemory;
    }
    char* bytes = text->MutableText();
    if (!bytes) return kNoMemory;
    status = ReadBytes(runtime, reinterpret_cast<uint8_t*>(bytes));
    if (status != kOk) {
      // Nothing read: the text keeps what it held.
      text->UpdateLength();
      return status;
    }
    bytes[length_] = '\0';
    text->UpdateLength();
    hasCache_ = true;
  }
  *value = cache_;
  return kOk;
}

Status cStringRegNode::SetValue(cRuntime* runtime, cValue* value, pNode* caller) {
  const char* text = value ? value->TextOrNull() : nullptr;
  if (!text) return kNoRange;
  if (!CanWrite(runtime)) return kAccessDenied;
  Status status = RefreshLength(runtime);
  if (status != kOk) return status;
  const uint64_t length = value->Text()->Length();
  if (length + 1 > length_) return kNoRoom;
  // The text may be the cache's own; write from it before changing the cache.
  status = WriteBytes(runtime, reinterpret_cast<const uint8_t*>(text), length + 1);
  if (status != kOk) return status;
  llk::cString* cached = cache_->Text();
  if (cached != value->Text()) {
    if (!cached || cached->IsBorrowed() || !cached->Assign(text)) {
      // Room for the text alone; a read makes room for the whole register.
      llk::cString* fresh = llk::cString::Create(length);
      if (!fresh || !fresh->Assign(text) || !cache_->SetString(fresh)) {
        hasCache_ = false;
        AfterWrite(runtime, value, caller);
        return kOk;
      }
    }
  }
  hasCache_ = true;
  AfterWrite(runtime, value, caller);
  return kOk;
}

Status cStringRegNode::GetRange(cRuntime*, cValue** minimum, cValue** maximum, pNode*) {
  if (minimum) *minimum = nullptr;
  if (maximum) *maximum = nullptr;
  return kNoRange;
}

}  // namespace gik
