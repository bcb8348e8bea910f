/*
 * Stores tagged values under text keys. The typed setters all go through Set() and the getters
 * through Find(), which asks index_ by CRC and then compares the text. A node is in one of two
 * lists: entries_ while it holds a value, free_ while it is spare. RemoveAll() moves nodes from
 * the first to the second, and Set() takes them back before it allocates new ones.
 */
#include "llk/containers/cDictionary.h"

#include <cstdlib>
#include <cstring>

#include "llk/system/Crc32.h"

namespace llk {

// Nodes come from calloc, so a new one starts with no key buffer, keyCapacity 0 and no object.
struct cDictionary::Node {
  uint32_t kind;
  uint64_t crc;  // CRC-32 of the key text
  uint64_t size;
  uint64_t bits;
  pObject* object;  // for kObjectValue
  Node* next;
  char* key;  // owned copy
  uint64_t keyLength;
  uint64_t keyCapacity;
};

cDictionary* cDictionary::Create(uint32_t spareNodes, float balanceFactor) {
  return CreateAutoreleased<cDictionary>(spareNodes, balanceFactor);
}

Status cDictionary::Init() { return Init(0, 0); }

Status cDictionary::Init(uint32_t spareNodes, float balanceFactor) {
  // Written as a negated test so that NaN, which fails every comparison, becomes 0 as well.
  balance_ = !(balanceFactor > 0) ? 0 : (balanceFactor > 1 ? 1 : balanceFactor);
  for (uint32_t i = 0; i < spareNodes; ++i) {
    auto* node = static_cast<Node*>(std::calloc(1, sizeof(Node)));
    if (!node) return kNoMemory;
    node->next = free_;
    free_ = node;
  }
  if (!index_.Prepare(spareNodes)) return kNoMemory;
  return kOk;
}

cDictionary::~cDictionary() {
  // Puts the live nodes on free_, so the loop below frees every node and its key buffer.
  RemoveAll();
  while (free_) {
    Node* next = free_->next;
    std::free(free_->key);
    std::free(free_);
    free_ = next;
  }
}

cDictionary::Node* cDictionary::Find(const char* key, uint64_t length, uint64_t crc) const {
  return index_.Find(crc, [&](const Node* n) {
    return n->keyLength == length && std::memcmp(n->key, key, length) == 0;
  });
}

cDictionary::Node* cDictionary::Find(const char* key) const {
  // A null key means the same entry as "", here and in Set().
  if (!key) key = "";
  const uint64_t length = std::strlen(key);
  return Find(key, length, Crc32(key, length));
}

bool cDictionary::Set(const char* key, uint32_t kind, uint64_t size, uint64_t bits,
                      pObject* object) {
  if (!key) key = "";
  const uint64_t length = std::strlen(key);
  const uint64_t crc = Crc32(key, length);
  Node* node = Find(key, length, crc);
  if (node) {
    // Retain the new value before dropping the old one: they may be the same.
    pObject* old = node->object;
    node->object = Retained(object);
    node->kind = kind;
    node->size = size;
    node->bits = bits;
    if (old) old->Release();
    return true;
  }
  // Done before a node is taken, so that Insert() below cannot fail and running out of memory
  // leaves the entries unchanged. Replacing a present key needs no room and never gets here.
  if (!index_.Prepare(uint64_t{count_} + 1)) return false;
  node = free_;
  if (node) {
    free_ = node->next;
  } else {
    node = static_cast<Node*>(std::calloc(1, sizeof(Node)));
    if (!node) return false;
  }
  // A recycled node keeps its key buffer: one that held "exposure" has 9 bytes and takes "gain",
  // which needs 5, without allocating. A new node has capacity 0, so even an empty key gets a
  // buffer.
  if (node->keyCapacity < length + 1) {
    auto* buffer = static_cast<char*>(std::malloc(length + 1));
    if (!buffer) {
      // The node goes to the free list with its old buffer and capacity intact, ready for a later
      // Set().
      node->next = free_;
      free_ = node;
      return false;
    }
    std::free(node->key);
    node->key = buffer;
    node->keyCapacity = length + 1;
  }
  std::memcpy(node->key, key, length);
  node->key[length] = 0;
  node->keyLength = length;
  node->crc = crc;
  node->kind = kind;
  node->size = size;
  node->bits = bits;
  node->object = Retained(object);
  node->next = entries_;
  entries_ = node;
  ++count_;
  index_.Insert(node, crc);
  return true;
}

bool cDictionary::SetBool(const char* key, bool value) {
  return Set(key, kBoolValue, 1, value ? 1 : 0, nullptr);
}
// The three integer setters share one kind and widen to 64 bits, so a value set as 16 bits can be
// read with GetUInt32() or GetUInt64().
bool cDictionary::SetUInt16(const char* key, uint16_t value) {
  return Set(key, kUIntValue, 8, value, nullptr);
}
bool cDictionary::SetUInt32(const char* key, uint32_t value) {
  return Set(key, kUIntValue, 8, value, nullptr);
}
bool cDictionary::SetUInt64(const char* key, uint64_t value) {
  return Set(key, kUIntValue, 8, value, nullptr);
}
bool cDictionary::SetObject(const char* key, pObject* object) {
  return Set(key, kObjectValue, 8, 0, object);
}

bool cDictionary::GetBool(const char* key, bool* value) const {
  const Node* n = Find(key);
  if (!n || n->kind != kBoolValue) return false;
  // The output may be null when the caller only wants to know whether the key holds this kind.
  if (value) *value = n->bits != 0;
  return true;
}

bool cDictionary::GetUInt32(const char* key, uint32_t* value) const {
  const Node* n = Find(key);
  if (!n || n->kind != kUIntValue) return false;
  // Larger values are cut without an error: 0x100000002 reads as 2.
  if (value) *value = static_cast<uint32_t>(n->bits);
  return true;
}

bool cDictionary::GetUInt64(const char* key, uint64_t* value) const {
  const Node* n = Find(key);
  if (!n || n->kind != kUIntValue) return false;
  if (value) *value = n->bits;
  return true;
}

bool cDictionary::GetObject(const char* key, pObject** object) const {
  const Node* n = Find(key);
  if (!n || n->kind != kObjectValue) return false;
  if (object) *object = n->object;
  return true;
}

void cDictionary::RemoveAll() {
  // Detach first: a value's destructor must not meet a dictionary that still
  // lists it.
  Node* n = entries_;
  entries_ = nullptr;
  count_ = 0;
  index_.Clear();
  while (n) {
    // Read before n->next is relinked. The node is already on the free list when its object is
    // released, so a destructor that adds entries here may reuse it without disturbing this walk.
    Node* next = n->next;
    pObject* object = n->object;
    n->object = nullptr;
    n->next = free_;
    free_ = n;
    if (object) object->Release();
    n = next;
  }
}

}  // namespace llk
