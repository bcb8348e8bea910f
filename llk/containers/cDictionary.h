// Typed values (booleans, unsigned integers, objects) under text keys; the base
// of messages.
//
// Keys are hashed with their CRC-32 and compared in full, so two different
// texts are always two entries. Keys cannot be listed. Object values are
// retained. No locking: users guard shared dictionaries.
#pragma once
#include <cstdint>

#include "llk/containers/cKeyIndex.h"
#include "llk/core/pObject.h"

namespace llk {

class cDictionary : public pObject {
 public:
  static constexpr uint32_t kKind = 0x0b;
  // Value kinds as stored.
  enum : uint32_t { kBoolValue = 0, kUIntValue = 3, kObjectValue = 7 };

  // Makes spareNodes nodes up front; the factor is clamped to [0, 1] and kept
  // for callers that tune it, the hashed index needs no rebalancing.
  static cDictionary* Create(uint32_t spareNodes, float balanceFactor);

  cDictionary() = default;
  ~cDictionary() override;
  Status Init() override;  // no spare nodes, factor 0
  Status Init(uint32_t spareNodes, float balanceFactor);
  uint32_t KindCode() const override { return kKind; }
  const char* ClassName() const override { return "cDictionary"; }

  // False when memory runs out. Setting a present key replaces its kind and
  // value in place.
  bool SetBool(const char* key, bool value);
  bool SetUInt16(const char* key, uint16_t value);
  bool SetUInt32(const char* key, uint32_t value);
  bool SetUInt64(const char* key, uint64_t value);
  bool SetObject(const char* key, pObject* object);

  // False when the key is absent or holds another kind; outputs untouched then.
  bool GetBool(const char* key, bool* value) const;
  bool GetUInt32(const char* key, uint32_t* value) const;  // the low 32 bits
  bool GetUInt64(const char* key, uint64_t* value) const;
  bool GetObject(const char* key, pObject** object) const;  // borrowed
  bool Has(const char* key) const { return Find(key) != nullptr; }

  uint32_t Count() const { return count_; }
  // Releases object values and keeps every node for reuse.
  void RemoveAll();

  float BalanceFactor() const { return balance_; }

 private:
  struct Node;

  Node* Find(const char* key) const;
  Node* Find(const char* key, uint64_t length, uint64_t crc) const;
  bool Set(const char* key, uint32_t kind, uint64_t size, uint64_t bits, pObject* object);

  cKeyIndex<Node> index_;
  Node* entries_ = nullptr;  // newest first
  uint32_t count_ = 0;
  Node* free_ = nullptr;
  float balance_ = 0;
};

}  // namespace llk
