// The lookup index behind the keyed containers: an open-addressing hash table
// of node pointers with linear probing and backward-shift removal, so lookups
// stay O(1) on average and removals leave no tombstones.
//
// The owner keeps the nodes; the index only points at them. Each slot caches
// the node's 64-bit hash so that probing rarely touches a node that does not
// match. Insert() cannot fail once Prepare() has said yes.
#pragma once
#include <cstdint>
#include <cstdlib>

namespace llk {

template <class Node>
class cKeyIndex {
 public:
  cKeyIndex() = default;
  cKeyIndex(const cKeyIndex&) = delete;
  cKeyIndex& operator=(const cKeyIndex&) = delete;
  ~cKeyIndex() { std::free(slots_); }

  // Makes room for count nodes; false when memory runs out (nothing changes).
  bool Prepare(uint64_t count) {
    if (count * 4 <= capacity_ * 3) return true;  // load factor up to 3/4
    uint64_t capacity = capacity_ ? capacity_ : 16;
    while (count * 4 > capacity * 3) capacity *= 2;
    return Rehash(capacity);
  }

  // The first node with this hash that match(node) accepts, or null.
  template <class Match>
  Node* Find(uint64_t hash, Match&& match) const {
    if (!slots_) return nullptr;
    for (uint64_t i = Home(hash);; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (!s.node) return nullptr;
      if (s.hash == hash && match(s.node)) return s.node;
    }
  }

  // Call Prepare(size + 1) first.
  void Insert(Node* node, uint64_t hash) {
    uint64_t i = Home(hash);
    while (slots_[i].node) i = (i + 1) & mask_;
    slots_[i] = Slot{hash, node};
    ++size_;
  }

  void Erase(const Node* node, uint64_t hash) {
    if (!slots_) return;
    uint64_t i = Home(hash);
    while (slots_[i].node != node) {
      if (!slots_[i].node) return;
      i = (i + 1) & mask_;
    }
    // Shift later members of the probe run back into the gap unless their
    // home lies cyclically between the gap and their slot.
    for (uint64_t j = i;;) {
      j = (j + 1) & mask_;
      if (!slots_[j].node) break;
      const uint64_t k = Home(slots_[j].hash);
      const bool stays = i <= j ? (i < k && k <= j) : (i < k || k <= j);
      if (stays) continue;
      slots_[i] = slots_[j];
      i = j;
    }
    slots_[i] = Slot{};
    --size_;
  }

  void Clear() {
    for (uint64_t i = 0; i < capacity_; ++i) slots_[i] = Slot{};
    size_ = 0;
  }

  uint64_t Size() const { return size_; }

 private:
  struct Slot {
    uint64_t hash;
    Node* node;
  };

  // Fibonacci hashing spreads sequential numbers and addresses over the table.
  uint64_t Home(uint64_t hash) const { return (hash * 0x9E3779B97F4A7C15ull) >> shift_; }

  bool Rehash(uint64_t capacity) {
    auto* slots = static_cast<Slot*>(std::calloc(capacity, sizeof(Slot)));
    if (!slots) return false;
    Slot* old = slots_;
    const uint64_t oldCapacity = capacity_;
    slots_ = slots;
    capacity_ = capacity;
    mask_ = capacity - 1;
    shift_ = 64;
    for (uint64_t c = capacity; c > 1; c >>= 1) --shift_;
    size_ = 0;
    for (uint64_t i = 0; i < oldCapacity; ++i) {
      if (old[i].node) Insert(old[i].node, old[i].hash);
    }
    std::free(old);
    return true;
  }

  Slot* slots_ = nullptr;
  uint64_t capacity_ = 0;  // a power of two
  uint64_t mask_ = 0;
  unsigned shift_ = 64;
  uint64_t size_ = 0;
};

}  // namespace llk
