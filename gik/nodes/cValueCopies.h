// The nodes named by a value node's `pValueCopy` children: after the value
// node has written its value, the same value is written to each of them, in
// document order.
#pragma once
#include <memory>
#include <vector>

#include <pugixml.hpp>

#include "gik/EngineStatus.h"
#include "gik/cValueSlot.h"

namespace gik {

class cRuntime;
class cValue;
class pNode;

class cValueCopies {
 public:
  // True when the element carries a `pValueCopy` child.
  static bool HasCopies(pugi::xml_node element);

  Status Load(cRuntime* runtime, pugi::xml_node element);
  // Resolves every copy; the owner becomes a dependent of each (102 for a
  // name without node).
  Status Finalize(cRuntime* runtime, pNode* owner);

  // Writes the value to every copy with the owner as caller. Every copy is
  // tried; the first failure is returned.
  Status Write(cRuntime* runtime, pNode* owner, cValue* value);

  size_t Count() const { return copies_.size(); }
  pNode* Copy(size_t i) const { return copies_[i]->Node(); }

 private:
  std::vector<std::unique_ptr<cValueSlot>> copies_;
};

}  // namespace gik
