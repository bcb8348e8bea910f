// Depth guard for the queries that follow references from node to node
// (implemented, access, caching, polling, ranges, exposure). References that
// form a cycle would recurse without end; a query nested deeper than the
// runtime's nesting limit stops and gives its conservative answer instead.
//
// Per thread, so it needs no runtime (several queries have none). Once the
// limit is hit, every query nested in the same outermost one stops too: a
// node with several references into a cycle would otherwise walk each of
// them to the limit again, once per level.
#pragma once
#include <cstdint>

#include "gik/cRuntime.h"

namespace gik {

class cQueryGuard {
 public:
  cQueryGuard() {
    if (depth_++ == 0) cut_ = false;
    if (depth_ > cRuntime::kMaxNesting) cut_ = true;
  }
  ~cQueryGuard() { --depth_; }
  cQueryGuard(const cQueryGuard&) = delete;
  cQueryGuard& operator=(const cQueryGuard&) = delete;

  // True when this query must not follow its references any further.
  bool TooDeep() const { return cut_; }

 private:
  static inline thread_local uint32_t depth_ = 0;
  static inline thread_local bool cut_ = false;
};

}  // namespace gik
