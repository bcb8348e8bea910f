// A `StructReg` becomes one integer register, stored as "$" + the structure's
// name (with "_2", "_3", ... while that name is taken), and one bit-field
// node per `StructEntry`, stored under the entry's own (prefixed) name.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "gik/NodeFactory.h"
#include "gik/cRuntime.h"
#include "gik/nodes/cIntRegNode.h"
#include "gik/nodes/cMaskedIntNode.h"
#include "llk/core/Ref.h"
#include "llk/system/Trace.h"

namespace gik {

namespace {

// Gives trace lines a name to print: the `Name` attribute, else `Comment`. pugixml returns an
// empty string when both are missing, so %s never gets a null.
const char* ElementNameOf(pugi::xml_node element) {
  if (pugi::xml_attribute name = element.attribute("Name")) return name.value();
  return element.attribute("Comment").value();
}

// Tries the plain name first, then counts up from 2 until FindNode finds nothing. Building the
// strings can throw, so bad_alloc is turned into kNoMemory here instead of leaving the function.
Status RegisterName(cRuntime* runtime, const char* structureName, const char** interned) {
  std::string name;
  try {
    const std::string base = std::string("$") + structureName;
    name = base;
    for (unsigned n = 2; runtime->FindNode(name); ++n) name = base + "_" + std::to_string(n);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  *interned = cRuntime::Intern(name);
  return *interned ? kOk : kNoMemory;
}

}  // namespace

Status ExpandStructReg(cRuntime* runtime, pugi::xml_node element) {
  llk::Ref<cIntRegNode> reg = llk::Ref<cIntRegNode>::Adopt(new (std::nothrow) cIntRegNode());
  Status status = reg ? reg->LoadRegister(runtime, element) : kNoMemory;
  if (status != kOk) {
    llk::TraceError("cRuntime - failed to instantiate node '%s' (%s)", ElementNameOf(element),
                    element.name());
    // Apart from a name that is too long, a load failure is reported as kMalformed, lack of memory
    // included.
    return status == kNameTooLong ? kNameTooLong : kMalformed;
  }
  const char* registerName = nullptr;
  status = RegisterName(runtime, reg->Name(), &registerName);
  if (status != kOk) return status;
  // The register takes its final name before the entries load, because each entry is given
  // registerName to refer to it.
  reg->SetName(registerName);

  uint32_t cacheFlags = reg->Flags() & (pNode::kFlagNoCache | pNode::kFlagWriteAround);
  const std::string_view access = pNode::ChildText(element, "AccessMode");
  for (pugi::xml_node child = element.child("StructEntry"); child;
       child = child.next_sibling("StructEntry")) {
    llk::Ref<cMaskedIntNode> entry =
        llk::Ref<cMaskedIntNode>::Adopt(new (std::nothrow) cMaskedIntNode());
    status = entry ? entry->LoadEntry(runtime, child, registerName, reg->Length(),
                                      reg->IsLittleEndian(), access)
                   : kNoMemory;
    if (status != kOk) {
      llk::TraceError("cRuntime - failed to instantiate node '%s' (StructEntry)",
                      child.attribute("Name").value());
      return kMalformed;
    }
    // The register and its entries invalidate each other.
    entry->AddToDependents(reg);
    bool stored = false;
    status = runtime->StoreNode(entry, true, &stored);
    if (status != kOk) return status;
    // One stored entry with kFlagNoCache is enough to put that flag on the whole register; an
    // entry that was not stored adds nothing.
    if (stored) cacheFlags |= entry->Flags() & (pNode::kFlagNoCache | pNode::kFlagWriteAround);
  }
  // Flags are only added here, and the register is stored last, once its entries have contributed
  // theirs.
  reg->SetFlags(reg->Flags() | cacheFlags);
  return runtime->StoreNode(reg, runtime->ReplacesExisting());
}

}  // namespace gik
