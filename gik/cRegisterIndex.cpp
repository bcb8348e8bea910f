/*
 * Groups register nodes by the port they reach, so that a memory write made outside the node graph
 * finds the registers it touches. Build takes each node's port from PortOf and its range from
 * FixedRange, and puts the node into its port's sorted list or among the moving ones. A look-up
 * then searches the list by address and asks MayOverlap about the moving nodes. The index holds
 * plain pointers without references, so it is usable only while those nodes live.
 */
#include "gik/cRegisterIndex.h"

#include <new>

#include "gik/cValue.h"
#include "gik/nodes/cFloatRegNode.h"
#include "gik/nodes/cIntRegNode.h"
#include "gik/nodes/cMaskedIntRegNode.h"
#include "gik/nodes/cMemoryNode.h"
#include "gik/nodes/cPortNode.h"
#include "gik/nodes/cStringRegNode.h"

namespace gik {

namespace {

// static_cast checks nothing, so the kind code must vouch for the type; a register kind left out
// here is not indexed at all.
pRegisterNode* AsRegister(pNode* node) {
  switch (node->KindCode()) {
    case cIntRegNode::kKind:
    case cMaskedIntRegNode::kKind:
    case cStringRegNode::kKind:
    case cFloatRegNode::kKind:
      return static_cast<pRegisterNode*>(node);
    default:
      return nullptr;
  }
}

cMemoryNode* AsMemory(pNode* node) {
  return node->KindCode() == cMemoryNode::kKind ? static_cast<cMemoryNode*>(node) : nullptr;
}

// The range of a register whose address, index and length are literals
// (computing it reads no other node); false for every other one.
bool FixedRange(cRuntime* runtime, pNode* node, uint64_t* address, uint64_t* length) {
  if (pRegisterNode* reg = AsRegister(node)) {
    if (!reg->HasFixedRange() || reg->CurrentAddress(runtime, address) != kOk) return false;
    *length = reg->Length();
    return true;
  }
  if (cMemoryNode* memory = AsMemory(node)) {
    if (!memory->HasFixedRange() || memory->CurrentAddress(runtime, address) != kOk) return false;
    *length = memory->GetLength(runtime);
    return true;
  }
  return false;
}

}  // namespace

const pPort* cRegisterIndex::PortOf(const pNode* node) {
  auto* any = const_cast<pNode*>(node);
  cPortNode* port = nullptr;
  if (pRegisterNode* reg = AsRegister(any)) {
    port = reg->PortNode();
  } else if (cMemoryNode* memory = AsMemory(any)) {
    port = memory->PortNode();
  }
  return port ? port->Port() : nullptr;
}

bool cRegisterIndex::MayOverlap(cRuntime* runtime, pNode* node, const uint64_t* addresses,
                                uint32_t count, uint64_t length) {
  const cValue* last = nullptr;
  uint64_t current = 0;
  uint64_t size = 0;
  Status status = kOk;
  if (pRegisterNode* reg = AsRegister(node)) {
    // Its cache came from the address it last used.
    if (reg->HasCache()) last = reg->EffectiveAddress();
    status = reg->CurrentAddress(runtime, &current);
    size = reg->GetLength(runtime);
  } else if (cMemoryNode* memory = AsMemory(node)) {
    last = memory->EffectiveAddress();
    status = memory->CurrentAddress(runtime, &current);
    size = memory->GetLength(runtime);
  } else {
    return false;
  }
  // Errs towards true: a needless invalidation costs less than a stale value.
  if (status != kOk || size == 0) return true;
  // A register that moved from 0x100 to 0x200 still answers to a write at 0x100, where its cached
  // value was read; without a last address the second test repeats the first.
  const uint64_t before = last ? last->AsUInt64() : current;
  for (uint32_t i = 0; i < count; ++i) {
    if (Overlaps(current, size, addresses[i], length) ||
        Overlaps(before, size, addresses[i], length)) {
      return true;
    }
  }
  return false;
}

Status cRegisterIndex::Build(cRuntime* runtime, const NodeList& nodes) {
  groups_.clear();
  try {
    for (pNode* node : nodes) {
      const pPort* port = PortOf(node);
      if (!port) continue;
      cGroup* group = nullptr;
      for (cGroup& candidate : groups_) {
        if (candidate.port == port) group = &candidate;
      }
      if (!group) {
        // group points into groups_, and emplace_back may move the elements, so it is looked up
        // afresh for each node.
        groups_.emplace_back();
        group = &groups_.back();
        group->port = port;
      }
      uint64_t address = 0;
      uint64_t length = 0;
      const bool fixed = FixedRange(runtime, node, &address, &length);
      // A range that is empty or wraps past 2^64 is asked at each look-up
      // instead.
      const uint64_t end = address + length;
      // With address 2^64 - 4, length 4 ends at 0 and stays fixed; length 8 ends at 4 and goes to
      // moving.
      if (fixed && length != 0 && (end > address || end == 0)) {
        group->fixed.push_back(cFixed{address, length, node});
        group->longest = std::max(group->longest, length);
      } else {
        group->moving.push_back(node);
      }
    }
  } catch (const std::bad_alloc&) {
    groups_.clear();
    return kNoMemory;
  }
  for (cGroup& group : groups_) {
    std::sort(group.fixed.begin(), group.fixed.end(),
              [](const cFixed& a, const cFixed& b) { return a.address < b.address; });
  }
  return kOk;
}

}  // namespace gik
