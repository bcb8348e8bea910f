/*
 * Redirects reads and writes to one of several slots, chosen by the current value of an index.
 * Load collects the slots with their references still pending, Finalize resolves them and records
 * the owner, and only then can Select work. Get, Set and SelectedNode each call Select again, so
 * no choice is remembered between calls and a changed index takes effect on the next one.
 */
#include "gik/nodes/cIndexedValue.h"

#include <cstring>
#include <new>

#include "gik/cRuntime.h"
#include "gik/cValue.h"
#include "gik/pNode.h"

namespace gik {

bool cIndexedValue::IsIndexed(pugi::xml_node element) {
  return static_cast<bool>(element.child("pIndex"));
}

Status cIndexedValue::Load(cRuntime* runtime, pugi::xml_node element, Parse parse) {
  pugi::xml_node literalDefault;
  pugi::xml_node referenceDefault;
  for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    const char* name = child.name();
    const bool literal = std::strcmp(name, "ValueIndexed") == 0;
    if (!literal && std::strcmp(name, "pValueIndexed") != 0) {
      // Only the first index reference is taken; further ones are skipped, as are repeated
      // defaults below.
      if (!index_.IsPending() && std::strcmp(name, "pIndex") == 0) {
        Status status = index_.SetPending(runtime, pNode::Trim(child.text().get()));
        if (status != kOk) return status;
      } else if (!literalDefault && std::strcmp(name, "ValueDefault") == 0) {
        literalDefault = child;
      } else if (!referenceDefault && std::strcmp(name, "pValueDefault") == 0) {
        referenceDefault = child;
      }
      continue;
    }
    // Each entry is allocated on its own, so the slot pointers Select returns do not depend on
    // where the vector keeps its elements.
    std::unique_ptr<cEntry> entry(new (std::nothrow) cEntry());
    if (!entry) return kNoMemory;
    if (!pNode::ParseIntLiteral(pNode::Trim(child.attribute("Index").value()), &entry->index)) {
      return kBadLiteral;
    }
    std::string_view text = pNode::Trim(child.text().get());
    if (literal) {
      cValue* constant = parse(text);
      if (!constant) return kBadLiteral;
      entry->slot.AdoptConstant(constant);
    } else {
      Status status = entry->slot.SetPending(runtime, text);
      if (status != kOk) return status;
    }
    entries_.push_back(std::move(entry));
  }
  // As for every literal/reference pair, the literal wins.
  if (literalDefault) {
    cValue* constant = parse(pNode::Trim(literalDefault.text().get()));
    if (!constant) return kBadLiteral;
    default_.AdoptConstant(constant);
  } else if (referenceDefault) {
    return default_.SetPending(runtime, pNode::Trim(referenceDefault.text().get()));
  }
  return kOk;
}

Status cIndexedValue::Finalize(cRuntime* runtime, pNode* owner) {
  // Select passes the owner to the index slot and SelectedNode needs the runtime, so both are kept
  // here. Resolving stops at the first failure, whose status is returned.
  runtime_ = runtime;
  owner_ = owner;
  Status status = index_.Resolve(runtime, owner, true);
  for (size_t i = 0; status == kOk && i < entries_.size(); ++i) {
    status = entries_[i]->slot.Resolve(runtime, owner, true);
  }
  if (status == kOk) status = default_.Resolve(runtime, owner, true);
  return status;
}

// The index itself is not considered: it may be a node while this still returns true. A missing
// default counts as literal.
bool cIndexedValue::AllLiteral() const {
  for (const std::unique_ptr<cEntry>& entry : entries_) {
    if (!entry->slot.HasConstant()) return false;
  }
  return default_.IsEmpty() || default_.HasConstant();
}

cValueSlot* cIndexedValue::Select(cRuntime* runtime, Status* status) {
  cValue* index = nullptr;
  *status = index_.Get(runtime, owner_, &index);
  if (*status != kOk) return nullptr;
  if (!index || !index->HasNumber()) {
    *status = kMissingOperand;
    return nullptr;
  }
  const int64_t key = index->AsInt64();
  // With entries for 0, 1 and 1, an index of 1 selects the second entry and the third is never
  // reached; an index of 7 falls through to the default.
  for (const std::unique_ptr<cEntry>& entry : entries_) {
    if (entry->index == key) return &entry->slot;
  }
  if (default_.IsEmpty()) {
    *status = kMissingOperand;
    return nullptr;
  }
  return &default_;
}

pNode* cIndexedValue::SelectedNode() {
  // Before Finalize there is no runtime to read the index with, so the answer is null.
  if (!runtime_) return nullptr;
  Status status = kOk;
  cValueSlot* slot = Select(runtime_, &status);
  return slot ? slot->Node() : nullptr;
}

Status cIndexedValue::Get(cRuntime* runtime, cValue** value) {
  Status status = kOk;
  cValueSlot* slot = Select(runtime, &status);
  if (!slot) {
    *value = nullptr;
    return status;
  }
  return slot->Get(runtime, owner_, value);
}

Status cIndexedValue::Set(cRuntime* runtime, cValue* value) {
  Status status = kOk;
  cValueSlot* slot = Select(runtime, &status);
  // When nothing can be selected, nothing is written and the caller gets the reason.
  if (!slot) return status;
  return slot->Set(runtime, owner_, value);
}

}  // namespace gik
