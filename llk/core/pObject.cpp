/*
 * Implements the atomic owner count that starts at 1, and hands objects to the thread's innermost
 * pool for a later release.
 */
#include "llk/core/pObject.h"

#include "llk/core/AutoreleasePool.h"
#include "llk/text/cString.h"

namespace llk {

Status pObject::Init() { return kOk; }

pObject::~pObject() = default;

uint32_t pObject::KindCode() const { return 0; }

const char* pObject::ClassName() const { return "pObject"; }

cString* pObject::Describe() const {
  cString* text = cString::Create(64);
  if (text) text->Format("<%s: 0x%lX>", ClassName(), reinterpret_cast<unsigned long>(this));
  return text;
}

pObject* pObject::Retain() {
  refs_.fetch_add(1, std::memory_order_relaxed);
  return this;
}

uint32_t pObject::Release() {
  // fetch_sub returns the earlier value, so 1 gives left = 0. Acquire-release ordering makes other
  // owners' writes visible before the delete.
  uint32_t left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) delete this;
  return left;
}

pObject* pObject::Autorelease() {
  PoolAdd(InnermostPool(), this);
  return this;
}

}  // namespace llk
