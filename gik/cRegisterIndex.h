// The register nodes of one runtime by the port they reach, for writes to
// device memory made around the node graph (raw access): finding the
// registers such a write overlaps must not cost a walk over every node.
//
// Registers whose address, index and length are literals are kept sorted by
// address. Those whose range follows other nodes (pAddress, pIndex, pLength)
// are kept apart and asked at each look-up for their current range and for
// the address they last used: what they cached, and what depends on them,
// came from there.
//
// No lock: the runtime's owner serialises every call.
#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

#include "gik/EngineStatus.h"
#include "gik/pNode.h"

namespace gik {

class cRuntime;
class pPort;

class cRegisterIndex final {
 public:
  // Indexes the register nodes among `nodes`; their ports must be bound
  // (after Finalize). 2 when memory runs out, the index then being empty.
  Status Build(cRuntime* runtime, const NodeList& nodes);

  // Calls visit(node) for every register on the port that one of `count`
  // blocks of `length` bytes, at each of the addresses, may overlap (see
  // MayOverlap). A register may be visited once per block.
  template <class Visit>
  void ForEachOverlapping(cRuntime* runtime, const pPort* port, const uint64_t* addresses,
                          uint32_t count, uint64_t length, Visit&& visit) const;

  // The port a register node reaches, or null (no register, or no port bound).
  static const pPort* PortOf(const pNode* node);
  // The register may cover a byte of one of the blocks, at its current
  // range or, while it holds a cache, at the address it last used; also true
  // when its range cannot be computed now.
  static bool MayOverlap(cRuntime* runtime, pNode* node, const uint64_t* addresses,
                         uint32_t count, uint64_t length);
  // [a, a + m) and [b, b + n) share a byte; addresses wrap at 2^64.
  static bool Overlaps(uint64_t a, uint64_t m, uint64_t b, uint64_t n) {
    return m != 0 && n != 0 && (b - a < m || a - b < n);
  }

 private:
  struct cFixed {
    uint64_t address;
    uint64_t length;
    pNode* node;
  };
  struct cGroup {
    const pPort* port = nullptr;
    std::vector<cFixed> fixed;  // ascending address
    uint64_t longest = 0;       // the greatest length in fixed
    NodeList moving;
  };

  std::vector<cGroup> groups_;
};

template <class Visit>
void cRegisterIndex::ForEachOverlapping(cRuntime* runtime, const pPort* port,
                                        const uint64_t* addresses, uint32_t count,
                                        uint64_t length, Visit&& visit) const {
  if (!port || !addresses || count == 0 || length == 0) return;
  for (const cGroup& group : groups_) {
    if (group.port != port) continue;
    for (uint32_t i = 0; i < count; ++i) {
      const uint64_t address = addresses[i];
      const uint64_t end = address + length;
      const bool wraps = end < address;
      auto entry = group.fixed.begin();
      if (!wraps) {
        // No fixed register that starts further below reaches the address.
        const uint64_t from = address >= group.longest ? address - group.longest + 1 : 0;
        entry = std::lower_bound(group.fixed.begin(), group.fixed.end(), from,
                                 [](const cFixed& fixed, uint64_t a) { return fixed.address < a; });
      }
      for (; entry != group.fixed.end(); ++entry) {
        if (!wraps && entry->address >= end) break;
        if (Overlaps(entry->address, entry->length, address, length)) visit(entry->node);
      }
    }
    // Their ranges are worked out once for all the blocks.
    for (pNode* node : group.moving) {
      if (MayOverlap(runtime, node, addresses, count, length)) visit(node);
    }
    return;
  }
}

}  // namespace gik
