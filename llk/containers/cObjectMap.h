// Objects under 64-bit keys or text keys, listed in insertion order.
//
// Two modes: hashed maps hold any objects under numbers (SetObjectForKey) or
// texts (SetObjectForName); named maps hold cString objects, each under its
// own text (AddNamed), and serve the string cache. Text keys are hashed with
// their CRC-32 but always compared in full, so two different texts never share
// an entry even when their checksums collide. Numeric keys and text keys are
// separate: ObjectForKey never finds an entry stored by text. An entry stored
// by text reports its text's CRC-32 as its key when listed.
//
// Lookups cost O(1) on average; listing by increasing index costs one step per
// call thanks to a cursor that any removal clears. The map retains its
// objects. Freed nodes are kept for reuse up to the spare limit (0 keeps them
// all). No locking: users guard shared maps.
#pragma once
#include <cstdint>

#include "llk/containers/cKeyIndex.h"
#include "llk/core/pObject.h"

namespace llk {

class cString;

class cObjectMap : public pObject {
 public:
  static constexpr uint32_t kKind = 0x19;

  // Makes spareLimit nodes up front (a failed allocation fails the creation).
  // The balance factor is clamped to [0, 1]; it is kept for callers that tune
  // it, the hashed index needs no rebalancing.
  static cObjectMap* Create(uint32_t spareLimit, float balanceFactor, bool hashed);

  cObjectMap() = default;
  ~cObjectMap() override;
  Status Init() override;  // 16 spare nodes, factor 0, hashed
  Status Init(uint32_t spareLimit, float balanceFactor, bool hashed);
  uint32_t KindCode() const override { return kKind; }
  const char* ClassName() const override { return "cObjectMap"; }

  // Store the object (kNoMemory for a null object or when no node can be had).
  // A present key gets the new object (retained, then the old one released)
  // and keeps its place in the listing order.
  Status SetObjectForKey(uint64_t key, pObject* object);
  Status SetObjectForName(const char* text, pObject* object);
  // Stores the string under its own text.
  Status AddNamed(cString* string);

  pObject* ObjectForKey(uint64_t key) const;
  pObject* ObjectForName(const char* text) const;
  bool HasKey(uint64_t key) const { return FindKey(key) != nullptr; }
  bool HasName(const char* text) const;
  // The key of the first entry, in insertion order, holding the object.
  bool KeyOfObject(const pObject* object, uint64_t* key) const;

  // With release false the caller takes over the map's reference.
  bool RemoveKey(uint64_t key, bool release);
  bool RemoveName(const char* text, bool release);
  // Removes every entry holding the object.
  bool RemoveObject(pObject* object, bool release);
  // Releases every object; nodes are kept for reuse up to the spare limit.
  void RemoveAll();

  uint32_t Count() const { return count_; }
  // The index-th entry in insertion order and its key, or null.
  pObject* ObjectAt(uint32_t index, uint64_t* key) const;
  // The text of the index-th entry, or null when it was stored by number.
  const char* NameAt(uint32_t index) const;

  bool IsHashed() const { return hashed_; }
  float BalanceFactor() const { return balance_; }
  uint32_t SpareLimit() const { return spareLimit_; }
  uint32_t FreeNodeCount() const { return freeCount_; }

 private:
  struct Node;

  Node* FindKey(uint64_t key) const;
  Node* FindName(const char* text, uint64_t length, uint64_t crc) const;
  Node* FindName(const char* text) const;
  Node* EntryAt(uint32_t index) const;
  Node* NewNode();
  Status Insert(uint64_t key, const char* text, uint64_t length, pObject* object);
  void Detach(Node* node);
  void Recycle(Node* node);

  cKeyIndex<Node> index_;
  Node* first_ = nullptr;  // insertion order
  Node* last_ = nullptr;
  uint32_t count_ = 0;
  Node* free_ = nullptr;   // singly linked through next
  uint32_t freeCount_ = 0;
  // Index access moves the cursor, also through a const map.
  mutable Node* cursor_ = nullptr;
  mutable uint32_t cursorIndex_ = 0;
  uint32_t spareLimit_ = 0;
  float balance_ = 0;
  bool hashed_ = true;
};

}  // namespace llk
