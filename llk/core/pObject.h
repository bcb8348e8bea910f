// The base of every object of the library.
//
// Ownership rules (they hold for every class in llk, gik and ktr):
//  - An object starts with one owner. Retain() adds one, Release() drops one;
//    the last Release() destroys it on the calling thread. Counting is atomic,
//    everything else about an object is unsynchronised unless its class says so.
//  - Create functions hand the new object over autoreleased: it lives until the
//    innermost autorelease pool of the creating thread is drained, unless
//    somebody retains it. A failed Create returns null and pools nothing.
//  - Operations that copy for the caller (cString::Copy, Substring) return the
//    copy with one owner for the caller, not autoreleased.
//  - Containers retain their members; getters return borrowed references that
//    stay valid while the container holds the member.
//  - C++ code uses Ref<T> (Ref.h) and ScopedPool (AutoreleasePool.h) instead of
//    calling Retain/Release/PoolPush/PoolPop by hand.
#pragma once
#include <atomic>
#include <cstdint>
#include <new>
#include <utility>

#include "llk/core/Status.h"

namespace llk {

class cString;

class pObject {
 public:
  pObject() = default;
  pObject(const pObject&) = delete;
  pObject& operator=(const pObject&) = delete;

  // Parameterless initialiser used by plain creation; classes that need
  // parameters answer kNotSupported here and offer their own Init(...).
  virtual Status Init();
  virtual ~pObject();
  // Type tests compare kind codes; 0 for abstract bases.
  virtual uint32_t KindCode() const;
  virtual const char* ClassName() const;
  // A new autoreleased string "<ClassName: 0xADDRESS>".
  virtual cString* Describe() const;

  pObject* Retain();
  // Returns the count after the decrement; 0 means the object is gone.
  uint32_t Release();
  // Hands one owner to the calling thread's innermost pool.
  pObject* Autorelease();
  uint32_t RetainCount() const { return refs_.load(std::memory_order_relaxed); }

 private:
  std::atomic<uint32_t> refs_{1};
};

// Typed conveniences so callers keep their static type.
template <class T>
inline T* Retained(T* object) {
  if (object) object->Retain();
  return object;
}
template <class T>
inline T* Autoreleased(T* object) {
  if (object) object->Autorelease();
  return object;
}
template <class T>
inline void ReleaseIf(T*& object) {
  if (object) {
    T* o = object;
    object = nullptr;
    o->Release();
  }
}

// Creation convention: construct (one owner), run the initialiser with the
// given arguments (Init() without any), autorelease on success, destroy and
// return null on failure.
template <class T, class... Args>
T* CreateAutoreleased(Args&&... args) {
  T* object = new (std::nothrow) T();
  if (!object) return nullptr;
  Status status;
  try {
    if constexpr (sizeof...(Args) == 0) {
      status = object->Init();
    } else {
      status = object->Init(std::forward<Args>(args)...);
    }
  } catch (...) {
    // An initialiser that throws (an allocation failing) leaves nothing behind.
    object->Release();
    throw;
  }
  if (status != kOk) {
    object->Release();
    return nullptr;
  }
  object->Autorelease();
  return object;
}

}  // namespace llk
