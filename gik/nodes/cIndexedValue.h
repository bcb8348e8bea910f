// The value of an Integer or Float that depends on a selector: `pIndex`
// names the node whose value is the index, `ValueIndexed` / `pValueIndexed`
// (each with an `Index` attribute) give the value for one index, and
// `ValueDefault` / `pValueDefault` the value for every other index.
//
// The owning node reads and writes through the entry the index currently
// selects, and combines its answers with that entry's node the way it does
// with a pValue node.
#pragma once
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "gik/EngineStatus.h"
#include "gik/cValueSlot.h"

namespace gik {

class cRuntime;
class cValue;
class pNode;

class cIndexedValue {
 public:
  // Turns an entry's literal text into a constant with one owner, or null.
  using Parse = cValue* (*)(std::string_view text);

  // True when the element carries a `pIndex` child.
  static bool IsIndexed(pugi::xml_node element);

  // Reads the index reference and the entries in document order. 104 for a
  // literal or an `Index` attribute that cannot be read.
  Status Load(cRuntime* runtime, pugi::xml_node element, Parse parse);
  // Resolves the index and every referenced entry; the owner becomes a
  // dependent of each, so a change of the selector invalidates it.
  Status Finalize(cRuntime* runtime, pNode* owner);

  // True when no entry (nor the default) is a node reference.
  bool AllLiteral() const;

  // The slot the index selects: the first entry whose index equals the
  // index value, else the default. Null with 5 when there is neither, or
  // with the index read's failure.
  cValueSlot* Select(cRuntime* runtime, Status* status);
  // The node of the selected entry, null for a literal entry or when the
  // index cannot be read. Uses the runtime given at Finalize, for the
  // questions that are asked without one.
  pNode* SelectedNode();

  Status Get(cRuntime* runtime, cValue** value);
  // Writes into the selected entry: a literal entry is replaced in place, a
  // node entry receives SetValue with the owner as caller.
  Status Set(cRuntime* runtime, cValue* value);

 private:
  struct cEntry {
    int64_t index = 0;
    cValueSlot slot;
  };

  cValueSlot index_;
  std::vector<std::unique_ptr<cEntry>> entries_;
  cValueSlot default_;
  cRuntime* runtime_ = nullptr;  // the owner's runtime, which owns the owner
  pNode* owner_ = nullptr;
};

}  // namespace gik
