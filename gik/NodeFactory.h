// The element table: which element of a register description becomes which
// node kind. Every node kind supplies one factory function, implemented in
// its own node file; each returns a new node with one owner (not
// autoreleased), or null when memory runs out.
#pragma once
#include <pugixml.hpp>

#include "gik/EngineStatus.h"

namespace gik {

class cRuntime;
class pNode;

// Value nodes.
pNode* NewIntegerNode();
pNode* NewFloatNode();
pNode* NewBoolNode();
pNode* NewCommandNode();
pNode* NewEnumNode();
pNode* NewStringNode();
// Registers and ports.
pNode* NewIntRegNode();
pNode* NewMaskedIntRegNode();
pNode* NewStringRegNode();
pNode* NewFloatRegNode();
pNode* NewMemoryNode();
pNode* NewPortNode();
// Computing nodes; `integer` for IntSwissKnife / IntConverter.
pNode* NewSwissKnifeNode(bool integer);
pNode* NewConverterNode(bool integer);
// A StructReg element: builds its register and one entry node per
// StructEntry and stores them in the runtime (StoreNode), tracing a failing
// entry itself. Returns 0 or the failure (101 for a failing entry).
Status ExpandStructReg(cRuntime* runtime, pugi::xml_node element);

enum class eElementAction {
  kSkip,         // no node: Group (walked by the caller), Category, no name
  kNode,         // a factory made a node
  kExpanded,     // StructReg: stored by ExpandStructReg
  kUnsupported,  // an element that is no node kind but carries a name
};

// Looks the element up in the table. For kNode *node receives the new node
// (one owner); null with kNode means memory ran out. For StructReg the
// expansion runs and *status receives its result.
eElementAction MakeNodeForElement(cRuntime* runtime, pugi::xml_node element, pNode** node,
                                  Status* status);

}  // namespace gik
