// Joins the text of an element that a comment or a CDATA section splits.
//
// The parser drops comments but keeps the text on either side as two
// separate runs, and every reader takes an element's first run only:
// "(1 + <!-- off: 4 + -->2)" would read as "(1 + ". Joining the runs once
// after parsing lets every reader see "(1 + 2)".
#pragma once
#include <pugixml.hpp>

namespace gik {

// Replaces every run of adjacent text and CDATA children, anywhere below
// `root`, by its first node holding the whole text. False when memory ran
// out (the document is then partly joined).
bool JoinTextRuns(pugi::xml_node root);

}  // namespace gik
