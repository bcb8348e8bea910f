// A retaining smart reference for llk objects.
#pragma once
#include <utility>

#include "llk/core/pObject.h"

namespace llk {

template <class T>
class Ref {
 public:
  Ref() = default;
  // Shares ownership of a borrowed or autoreleased object (retains it).
  Ref(T* object) : p_(Retained(object)) {}  // NOLINT: implicit by design
  Ref(const Ref& other) : p_(Retained(other.p_)) {}
  Ref(Ref&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  template <class U>
  Ref(const Ref<U>& other) : p_(Retained(static_cast<T*>(other.get()))) {}
  ~Ref() { ReleaseIf(p_); }

  // Takes over one owner the caller already holds (results of Copy()).
  static Ref Adopt(T* object) {
    Ref r;
    r.p_ = object;
    return r;
  }

  Ref& operator=(const Ref& other) {
    Reset(other.p_);
    return *this;
  }
  Ref& operator=(Ref&& other) noexcept {
    if (this != &other) {
      T* old = std::exchange(p_, std::exchange(other.p_, nullptr));
      if (old) old->Release();
    }
    return *this;
  }
  Ref& operator=(T* object) {
    Reset(object);
    return *this;
  }

  void Reset(T* object = nullptr) {
    T* old = p_;
    p_ = Retained(object);
    if (old) old->Release();
  }
  // Gives up ownership without releasing; the caller owns the result.
  T* Detach() { return std::exchange(p_, nullptr); }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  operator T*() const { return p_; }  // NOLINT: borrowed access

 private:
  T* p_ = nullptr;
};

}  // namespace llk
