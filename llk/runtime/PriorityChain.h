// An intrusive queue ordered by priority (highest first), first in first out
// within a priority. Nodes carry `priority`, `previous` and `next`. Used by the
// runtime's queues so that queueing never allocates.
#pragma once
#include <cstdint>

namespace llk {

template <class Node>
struct PriorityChain {
  Node* first = nullptr;
  Node* last = nullptr;
  uint32_t count = 0;

  // Behind every node of the same or a higher priority.
  void Insert(Node* node) {
    Node* after = last;
    while (after && after->priority < node->priority) after = after->previous;
    node->previous = after;
    node->next = after ? after->next : first;
    if (node->next) {
      node->next->previous = node;
    } else {
      last = node;
    }
    if (after) {
      after->next = node;
    } else {
      first = node;
    }
    ++count;
  }
  void Unlink(Node* node) {
    if (node->previous) {
      node->previous->next = node->next;
    } else {
      first = node->next;
    }
    if (node->next) {
      node->next->previous = node->previous;
    } else {
      last = node->previous;
    }
    node->previous = node->next = nullptr;
    --count;
  }
  Node* PopFirst() {
    Node* node = first;
    if (node) Unlink(node);
    return node;
  }
};

}  // namespace llk
