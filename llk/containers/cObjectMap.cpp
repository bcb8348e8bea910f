/*
 * Keeps entries in two structures at once: a hash index that finds them by number or text, and a
 * doubly linked list in insertion order. New entries come in through Insert, and Detach takes one
 * out of both, so index_, the list and count_ agree between calls. Recycle then puts the node,
 * with its text buffer, on the free_ stack or frees it. Objects are released last, once the map no
 * longer lists them there. EntryAt serves listing by index from a cursor that Detach and RemoveAll
 * clear.
 */
#include "llk/containers/cObjectMap.h"

#include <cstdlib>
#include <cstring>

#include "llk/system/Crc32.h"
#include "llk/text/cString.h"

namespace llk {

struct cObjectMap::Node {
  uint64_t key;  // the number, or the CRC-32 of the text
  pObject* object;
  Node* previous;
  Node* next;
  char* text;  // owned copy; kept with the node when it is recycled
  uint64_t textLength;
  uint64_t textCapacity;
  bool named;  // stored by text
};

namespace {

// Text entries get a hash that a 32-bit checksum read as a number never
// equals, so numeric and text keys with equal values do not share probe hits.
constexpr uint64_t kTextHashMark = uint64_t{1} << 32;

// A text with CRC-32 5 hashes to 4294967301. The number 4294967301 is looked up under the same
// value, so the finders also check named.
uint64_t TextHash(uint64_t crc) { return crc | kTextHashMark; }

float Clamp(float factor) {
  if (!(factor > 0)) return 0;  // also NaN
  return factor > 1 ? 1 : factor;
}

}  // namespace

cObjectMap* cObjectMap::Create(uint32_t spareLimit, float balanceFactor, bool hashed) {
  return CreateAutoreleased<cObjectMap>(spareLimit, balanceFactor, hashed);
}

Status cObjectMap::Init() { return Init(16, 0, true); }

Status cObjectMap::Init(uint32_t spareLimit, float balanceFactor, bool hashed) {
  spareLimit_ = spareLimit;
  balance_ = Clamp(balanceFactor);
  hashed_ = hashed;
  // A limit of 0 makes no nodes here, yet lets Recycle keep every node later.
  for (uint32_t i = 0; i < spareLimit; ++i) {
    auto* node = static_cast<Node*>(std::calloc(1, sizeof(Node)));
    if (!node) return kNoMemory;
    node->next = free_;
    free_ = node;
    ++freeCount_;
  }
  if (!index_.Prepare(spareLimit)) return kNoMemory;
  return kOk;
}

cObjectMap::~cObjectMap() {
  spareLimit_ = 0;  // keep every node so that RemoveAll cannot free mid-walk
  RemoveAll();
  while (free_) {
    Node* next = free_->next;
    std::free(free_->text);
    std::free(free_);
    free_ = next;
  }
}

cObjectMap::Node* cObjectMap::FindKey(uint64_t key) const {
  return index_.Find(key, [key](const Node* n) { return !n->named && n->key == key; });
}

cObjectMap::Node* cObjectMap::FindName(const char* text, uint64_t length, uint64_t crc) const {
  // Lengths are compared before memcmp, so it never reads past the stored text.
  return index_.Find(TextHash(crc), [&](const Node* n) {
    return n->named && n->textLength == length && std::memcmp(n->text, text, length) == 0;
  });
}

cObjectMap::Node* cObjectMap::FindName(const char* text) const {
  if (!text) text = "";
  const uint64_t length = std::strlen(text);
  return FindName(text, length, Crc32(text, length));
}

pObject* cObjectMap::ObjectForKey(uint64_t key) const {
  const Node* n = FindKey(key);
  return n ? n->object : nullptr;
}

pObject* cObjectMap::ObjectForName(const char* text) const {
  const Node* n = FindName(text);
  return n ? n->object : nullptr;
}

bool cObjectMap::HasName(const char* text) const { return FindName(text) != nullptr; }

// Walks the list, since the index knows only keys. For an entry stored by text the result is a
// CRC-32, which ObjectForKey will not find it under.
bool cObjectMap::KeyOfObject(const pObject* object, uint64_t* key) const {
  for (const Node* n = first_; n; n = n->next) {
    if (n->object == object) {
      if (key) *key = n->key;
      return true;
    }
  }
  return false;
}

// A reused node still holds its old text, length, capacity and named flag, so Insert must set what
// it needs. A fresh one is zeroed, and its capacity of 0 makes the first text allocate a buffer.
cObjectMap::Node* cObjectMap::NewNode() {
  if (free_) {
    Node* node = free_;
    free_ = node->next;
    --freeCount_;
    return node;
  }
  return static_cast<Node*>(std::calloc(1, sizeof(Node)));
}

// A null text means a numeric key; otherwise key is the CRC-32 of text. Each step that returns
// kNoMemory comes before the node is linked, so a failure leaves the entries as they were.
Status cObjectMap::Insert(uint64_t key, const char* text, uint64_t length, pObject* object) {
  if (!object) return kNoMemory;
  Node* existing = text ? FindName(text, length, key) : FindKey(key);
  if (existing) {
    pObject* old = existing->object;
    // Retaining the new object before releasing the old keeps it alive when both are the same
    // object and the map holds the last reference.
    existing->object = object->Retain();
    old->Release();
    return kOk;
  }
  if (!index_.Prepare(uint64_t{count_} + 1)) return kNoMemory;
  Node* node = NewNode();
  if (!node) return kNoMemory;
  if (text) {
    // The extra byte is for the terminator, so "abc" needs 4 bytes and an empty text 1. A buffer
    // left from an earlier entry is reused when big enough.
    if (node->textCapacity < length + 1) {
      auto* buffer = static_cast<char*>(std::malloc(length + 1));
      if (!buffer) {
        Recycle(node);
        return kNoMemory;
      }
      std::free(node->text);
      node->text = buffer;
      node->textCapacity = length + 1;
    }
    std::memcpy(node->text, text, length);
    node->text[length] = 0;
    node->textLength = length;
  }
  node->named = text != nullptr;
  node->key = key;
  node->object = object->Retain();
  node->next = nullptr;
  node->previous = last_;
  if (last_) {
    last_->next = node;
  } else {
    first_ = node;
  }
  last_ = node;
  ++count_;
  index_.Insert(node, node->named ? TextHash(key) : key);
  return kOk;
}

Status cObjectMap::SetObjectForKey(uint64_t key, pObject* object) {
  return Insert(key, nullptr, 0, object);
}

Status cObjectMap::SetObjectForName(const char* text, pObject* object) {
  // Insert would read a null text as a numeric key, so null becomes the empty text here.
  if (!text) text = "";
  const uint64_t length = std::strlen(text);
  return Insert(Crc32(text, length), text, length, object);
}

Status cObjectMap::AddNamed(cString* string) {
  if (!string) return kNoMemory;
  return Insert(Crc32(string->Text(), string->Length()), string->Text(), string->Length(), string);
}

void cObjectMap::Detach(Node* node) {
  // Must be the hash used at insertion, so key and named have to be intact when Detach runs.
  index_.Erase(node, node->named ? TextHash(node->key) : node->key);
  if (node->previous) {
    node->previous->next = node->next;
  } else {
    first_ = node->next;
  }
  if (node->next) {
    node->next->previous = node->previous;
  } else {
    last_ = node->previous;
  }
  --count_;
  cursor_ = nullptr;
}

void cObjectMap::Recycle(Node* node) {
  node->object = nullptr;
  node->previous = nullptr;
  // With a limit of 2, a third spare is freed along with its text buffer. Callers must have read
  // object and next before this call.
  if (spareLimit_ != 0 && freeCount_ >= spareLimit_) {
    std::free(node->text);
    std::free(node);
    return;
  }
  node->next = free_;
  free_ = node;
  ++freeCount_;
}

bool cObjectMap::RemoveKey(uint64_t key, bool release) {
  Node* node = FindKey(key);
  if (!node) return false;
  pObject* object = node->object;
  Detach(node);
  Recycle(node);
  if (release) object->Release();
  return true;
}

bool cObjectMap::RemoveName(const char* text, bool release) {
  Node* node = FindName(text);
  if (!node) return false;
  pObject* object = node->object;
  Detach(node);
  Recycle(node);
  if (release) object->Release();
  return true;
}

bool cObjectMap::RemoveObject(pObject* object, bool release) {
  if (!object) return false;
  bool found = false;
  for (Node* n = first_; n;) {
    Node* next = n->next;
    if (n->object == object) {
      Detach(n);
      Recycle(n);
      // Release after unlinking; only the last release may destroy it, and
      // the remaining entries still hold references until then.
      if (release) object->Release();
      found = true;
    }
    n = next;
  }
  return found;
}

void cObjectMap::RemoveAll() {
  // Detach everything first: an object's destructor must not meet a map that
  // still lists it.
  Node* n = first_;
  first_ = last_ = nullptr;
  count_ = 0;
  cursor_ = nullptr;
  index_.Clear();
  while (n) {
    Node* next = n->next;
    pObject* object = n->object;
    Recycle(n);
    object->Release();
    n = next;
  }
}

// Starts from the nearest of first, last and cursor: among 100 entries, index 60 is 39 steps from
// the last but 2 from a cursor at 58. Appending keeps the cursor valid, since no earlier index
// moves.
cObjectMap::Node* cObjectMap::EntryAt(uint32_t index) const {
  if (index >= count_) return nullptr;
  if (index == 0) return first_;
  if (index == count_ - 1) return last_;
  Node* node = first_;
  uint32_t at = 0;
  uint32_t distance = index;
  if (count_ - 1 - index < distance) {
    node = last_;
    at = count_ - 1;
    distance = count_ - 1 - index;
  }
  if (cursor_) {
    const uint32_t d = cursorIndex_ > index ? cursorIndex_ - index : index - cursorIndex_;
    if (d < distance) {
      node = cursor_;
      at = cursorIndex_;
    }
  }
  while (at < index) {
    node = node->next;
    ++at;
  }
  while (at > index) {
    node = node->previous;
    --at;
  }
  cursor_ = node;
  cursorIndex_ = index;
  return node;
}

pObject* cObjectMap::ObjectAt(uint32_t index, uint64_t* key) const {
  Node* node = EntryAt(index);
  if (!node) return nullptr;
  if (key) *key = node->key;
  return node->object;
}

const char* cObjectMap::NameAt(uint32_t index) const {
  Node* node = EntryAt(index);
  return node && node->named ? node->text : nullptr;
}

}  // namespace llk
