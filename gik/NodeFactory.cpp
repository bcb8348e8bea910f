/*
 * Maps an XML element to a node kind by an exact, case-sensitive search of a fixed table, then
 * runs the factory for that kind. The returned action tells the caller whether to store a new
 * node, do nothing, or take the result of a struct register that has already been expanded.
 * Unlisted elements are sorted by their attributes alone.
 */
#include "gik/NodeFactory.h"

#include <cstring>
#include <string_view>

#include "gik/pNode.h"

namespace gik {

namespace {

enum class eFactory {
  kIntReg, kMaskedIntReg, kStringReg, kFloatReg, kInteger, kFloat, kCommand, kString,
  kIntConverter, kConverter, kIntSwissKnife, kSwissKnife, kEnumeration, kBoolean,
  kRegister, kStructReg, kPort, kGroup, kCategory,
};

struct cEntry {
  std::string_view element;
  eFactory factory;
};

// Names are unique, so the order of rows does not affect the result. A new kind needs a row here
// and a case in the switch; without the case it would come back as kNode with a null node, which
// reads as out of memory.
constexpr cEntry kTable[] = {
    {"IntReg", eFactory::kIntReg},
    {"MaskedIntReg", eFactory::kMaskedIntReg},
    {"StringReg", eFactory::kStringReg},
    {"FloatReg", eFactory::kFloatReg},
    {"Integer", eFactory::kInteger},
    {"Float", eFactory::kFloat},
    {"Command", eFactory::kCommand},
    {"String", eFactory::kString},
    {"IntConverter", eFactory::kIntConverter},
    {"Converter", eFactory::kConverter},
    {"IntSwissKnife", eFactory::kIntSwissKnife},
    {"SwissKnife", eFactory::kSwissKnife},
    {"Enumeration", eFactory::kEnumeration},
    {"Boolean", eFactory::kBoolean},
    {"Register", eFactory::kRegister},
    {"StructReg", eFactory::kStructReg},
    {"Port", eFactory::kPort},
    {"Group", eFactory::kGroup},
    {"Category", eFactory::kCategory},
};

}  // namespace

eElementAction MakeNodeForElement(cRuntime* runtime, pugi::xml_node element, pNode** node,
                                  Status* status) {
  *node = nullptr;
  *status = kOk;
  const std::string_view name = element.name();
  const cEntry* entry = nullptr;
  for (const cEntry& candidate : kTable) {
    if (candidate.element == name) {
      entry = &candidate;
      break;
    }
  }
  if (!entry) {
    // The presence of the attribute counts, even when its value is empty. A plain property element
    // has neither and is skipped quietly, as is a null element, whose name is empty.
    if (element.attribute("Name") || element.attribute("Comment")) {
      return eElementAction::kUnsupported;
    }
    return eElementAction::kSkip;
  }
  pNode* made = nullptr;
  switch (entry->factory) {
    // Listed in the table although they make no node: otherwise a Group with a Comment would be
    // reported as unsupported.
    case eFactory::kGroup:
    case eFactory::kCategory:
      return eElementAction::kSkip;
    // One element yields several nodes here, so *node stays null and success or failure travels in
    // *status, which the other branches leave at kOk.
    case eFactory::kStructReg:
      *status = ExpandStructReg(runtime, element);
      return eElementAction::kExpanded;
    case eFactory::kInteger: made = NewIntegerNode(); break;
    case eFactory::kFloat: made = NewFloatNode(); break;
    case eFactory::kBoolean: made = NewBoolNode(); break;
    case eFactory::kCommand: made = NewCommandNode(); break;
    case eFactory::kEnumeration: made = NewEnumNode(); break;
    case eFactory::kString: made = NewStringNode(); break;
    case eFactory::kIntReg: made = NewIntRegNode(); break;
    case eFactory::kMaskedIntReg: made = NewMaskedIntRegNode(); break;
    case eFactory::kStringReg: made = NewStringRegNode(); break;
    case eFactory::kFloatReg: made = NewFloatRegNode(); break;
    case eFactory::kRegister: made = NewMemoryNode(); break;
    case eFactory::kPort: made = NewPortNode(); break;
    case eFactory::kIntSwissKnife: made = NewSwissKnifeNode(true); break;
    case eFactory::kSwissKnife: made = NewSwissKnifeNode(false); break;
    case eFactory::kIntConverter: made = NewConverterNode(true); break;
    case eFactory::kConverter: made = NewConverterNode(false); break;
  }
  *node = made;
  return eElementAction::kNode;
}

}  // namespace gik
