// The text object of the library: 8-bit, NUL-terminated, lengths in bytes.
// A string may borrow the caller's bytes; the first change makes a private copy.
#pragma once
#include <cstddef>
#include <cstdint>

#include "llk/core/pObject.h"

namespace llk {

class cString : public pObject {
 public:
  static constexpr uint32_t kKind = 0x1f;

  // Empty string with the given capacity (autoreleased).
  static cString* Create(uint64_t capacity);
  // A string holding the text: copied (capacity = length), or borrowed when
  // borrow is true (the bytes must outlive the string). Autoreleased.
  static cString* WithText(const char* text, bool borrow);

  cString();
  ~cString() override;
  Status Init() override;  // capacity 64
  Status Init(uint64_t capacity);
  Status Init(const char* text, bool borrow);
  uint32_t KindCode() const override { return kKind; }
  const char* ClassName() const override { return "cString"; }

  // Copies for the caller (one owner, not autoreleased); null on failure.
  cString* Copy() const;
  cString* Substring(uint64_t first, uint64_t last) const;

  const char* Text() const { return text_; }
  uint64_t Length() const { return length_; }
  uint64_t Capacity() const { return capacity_; }
  bool IsBorrowed() const { return borrowed_; }

  int Compare(const cString* other) const;
  int CompareText(const char* text) const;
  int HasPrefix(const char* prefix) const;
  bool FindChar(char byte, uint64_t* position) const;

  bool Reserve(uint64_t capacity);
  bool Assign(const char* text);
  bool Append(const char* text);
  bool Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void UpdateLength();
  // Writable buffer of Capacity() + 1 bytes (makes a private copy first);
  // call UpdateLength() after writing into it. Null when memory runs out.
  char* MutableText();

 private:
  bool MakePrivate();
  bool Grow(uint64_t capacity);

  char* text_ = nullptr;      // NUL at text_[length_]
  uint64_t length_ = 0;
  uint64_t capacity_ = 0;     // bytes the buffer holds, terminator not counted
  bool borrowed_ = false;     // text_ belongs to the caller
};

}  // namespace llk
