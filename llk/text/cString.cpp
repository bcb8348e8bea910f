/*
 * Keeps a NUL-terminated byte string whose buffer is its own, borrowed from the caller, or one
 * shared empty byte. Methods that change the text call MakePrivate first, so borrowed bytes are
 * never written, and then take a larger buffer if the text does not fit. A buffer is freed only
 * when it is neither borrowed nor the shared byte. New buffers are zero-filled, which is why
 * several copies write no terminator.
 */
#include "llk/text/cString.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace llk {
namespace {

char kEmptyText[1] = {0};

// A zero-filled buffer for capacity bytes plus the terminator and one spare.
char* NewBuffer(uint64_t capacity) {
  return static_cast<char*>(std::calloc(capacity + 2, 1));
}

int Sign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

}  // namespace

cString* cString::Create(uint64_t capacity) { return CreateAutoreleased<cString>(capacity); }

cString* cString::WithText(const char* text, bool borrow) {
  return CreateAutoreleased<cString>(text, borrow);
}

cString::cString() : text_(kEmptyText) {}

cString::~cString() {
  if (!borrowed_ && text_ != kEmptyText) std::free(text_);
}

Status cString::Init() { return Init(uint64_t{64}); }

Status cString::Init(uint64_t capacity) {
  char* buffer = NewBuffer(capacity);
  if (!buffer) return kNoMemory;
  text_ = buffer;
  capacity_ = capacity;
  length_ = 0;
  return kOk;
}

Status cString::Init(const char* text, bool borrow) {
  if (!text) text = "";
  const uint64_t length = std::strlen(text);
  if (borrow) {
    text_ = const_cast<char*>(text);
    borrowed_ = true;
  } else {
    char* buffer = NewBuffer(length);
    if (!buffer) return kNoMemory;
    std::memcpy(buffer, text, length);
    text_ = buffer;
  }
  length_ = capacity_ = length;
  return kOk;
}

cString* cString::Copy() const {
  auto* copy = new (std::nothrow) cString();
  if (!copy) return nullptr;
  // A copy of a borrowed string borrows the same bytes, so they must outlive the copy as well.
  if (copy->Init(text_, borrowed_) != kOk) {
    copy->Release();
    return nullptr;
  }
  return copy;
}

cString* cString::Substring(uint64_t first, uint64_t last) const {
  // Both ends are inclusive: 1 to 3 of "hello" gives 3 - 1 + 1 = 3 bytes, "ell". An empty string
  // has no valid range and gives null.
  if (first >= length_ || last >= length_ || first > last) return nullptr;
  auto* part = new (std::nothrow) cString();
  if (!part) return nullptr;
  const uint64_t length = last - first + 1;
  if (part->Init(length) != kOk) {
    part->Release();
    return nullptr;
  }
  std::memcpy(part->text_, text_ + first, length);
  part->length_ = length;
  return part;
}

int cString::Compare(const cString* other) const {
  return CompareText(other ? other->Text() : "");
}

int cString::CompareText(const char* text) const {
  return Sign(std::strcmp(text_, text ? text : ""));  // strcmp compares as unsigned char
}

// Returns 0 for a match, not true; an empty prefix matches. -1 also stands for a prefix longer
// than the text.
int cString::HasPrefix(const char* prefix) const {
  if (!prefix) prefix = "";
  const size_t n = std::strlen(prefix);
  if (n > length_) return -1;
  return Sign(std::memcmp(text_, prefix, n));
}

// position is both the start and the result, and stays unchanged when nothing is found. To find
// the next hit, the caller must add 1 first.
bool cString::FindChar(char byte, uint64_t* position) const {
  if (!position || *position >= length_) return false;
  const void* hit = std::memchr(text_ + *position, byte, length_ - *position);
  if (!hit) return false;
  *position = static_cast<uint64_t>(static_cast<const char*>(hit) - text_);
  return true;
}

bool cString::MakePrivate() {
  if (!borrowed_) return true;
  char* buffer = NewBuffer(capacity_);
  if (!buffer) return false;
  std::memcpy(buffer, text_, length_);
  text_ = buffer;
  borrowed_ = false;
  return true;
}

// Needs a private buffer and a capacity of at least length_, because length_ bytes are copied and
// the old buffer is freed.
bool cString::Grow(uint64_t capacity) {
  char* buffer = NewBuffer(capacity);
  if (!buffer) return false;
  std::memcpy(buffer, text_, length_);
  if (text_ != kEmptyText) std::free(text_);
  text_ = buffer;
  capacity_ = capacity;
  return true;
}

bool cString::Reserve(uint64_t capacity) {
  if (capacity == capacity_ && !borrowed_) return true;
  // Tested before MakePrivate, so a refused request leaves a borrowed string borrowed.
  if (capacity < length_) return false;
  if (!MakePrivate()) return false;
  if (capacity == capacity_) return true;
  return Grow(capacity);
}

bool cString::Assign(const char* text) {
  if (!MakePrivate()) return false;
  if (!text || !*text) {
    length_ = 0;
    text_[0] = 0;
    return true;
  }
  const uint64_t length = std::strlen(text);
  if (length > capacity_) {
    // A text inside this string's own buffer cannot be longer than capacity_, so it never gets
    // here and freeing the old buffer does not destroy the source.
    char* buffer = NewBuffer(length);
    if (!buffer) return false;
    if (text_ != kEmptyText) std::free(text_);
    text_ = buffer;
    capacity_ = length;
  }
  std::memmove(text_, text, length);
  text_[length] = 0;
  length_ = length;
  return true;
}

bool cString::Append(const char* text) {
  if (!text || !*text) return true;
  const uint64_t extra = std::strlen(text);
  if (!MakePrivate()) return false;
  if (length_ + extra > capacity_) {
    // The text may point into this string's own buffer.
    const bool inside = text >= text_ && text < text_ + capacity_ + 1;
    const uint64_t offset = inside ? static_cast<uint64_t>(text - text_) : 0;
    if (!Grow(length_ + extra)) return false;
    if (inside) text = text_ + offset;
  }
  std::memmove(text_ + length_, text, extra);
  length_ += extra;
  text_[length_] = 0;
  return true;
}

bool cString::Format(const char* format, ...) {
  if (!MakePrivate() || capacity_ == 0 || text_ == kEmptyText) return false;
  va_list args;
  va_start(args, format);
  // The size passed includes the terminator, so a capacity of 64 keeps at most 63 characters: a
  // wanted length of 70 is cut to 63 and still returns true. The arguments must not point into
  // text_, which is being overwritten.
  const int wanted = std::vsnprintf(text_, capacity_, format, args);
  va_end(args);
  if (wanted < 0) {
    text_[0] = 0;
    length_ = 0;
    return false;
  }
  length_ = static_cast<uint64_t>(wanted) < capacity_ ? static_cast<uint64_t>(wanted) : capacity_ - 1;
  return length_ > 0;
}

void cString::UpdateLength() { length_ = std::strlen(text_); }

char* cString::MutableText() {
  if (!MakePrivate()) return nullptr;
  // The shared empty byte must not be handed out for writing, since other empty strings may point
  // to it.
  if (text_ == kEmptyText && !Grow(capacity_)) return nullptr;
  return text_;
}

}  // namespace llk
