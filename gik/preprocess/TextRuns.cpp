#include "gik/preprocess/TextRuns.h"

#include <string>

namespace gik {

namespace {

bool IsText(pugi::xml_node node) {
  const pugi::xml_node_type type = node.type();
  return type == pugi::node_pcdata || type == pugi::node_cdata;
}

}  // namespace

bool JoinTextRuns(pugi::xml_node root) {
  std::string joined;
  // Document order without recursion: nesting depth is the document's.
  pugi::xml_node node = root.first_child();
  while (node) {
    if (IsText(node)) {
      pugi::xml_node next = node.next_sibling();
      if (IsText(next)) {
        joined.assign(node.value());
        do {
          joined.append(next.value());
          pugi::xml_node after = next.next_sibling();
          node.parent().remove_child(next);
          next = after;
        } while (IsText(next));
        if (!node.set_value(joined.c_str())) return false;
      }
    } else if (pugi::xml_node child = node.first_child()) {
      node = child;
      continue;
    }
    while (node && node != root && !node.next_sibling()) node = node.parent();
    if (!node || node == root) break;
    node = node.next_sibling();
  }
  return true;
}

}  // namespace gik
