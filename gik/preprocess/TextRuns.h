// Joins the text of an element that a comment or a CDATA section splits.
//
// The parser drops comments but keeps the text on either side as two
// separate runs, and every reader takes an element's first run only:
// "(1 + <!-- off: 4 + -->2)" would read as "(1 + ". Joining the runs once
// after parsing lets every reader see "(1 + 2)".
#pragma once
#include <cstddef>

#include <pugixml.hpp>

namespace gik {

// False only when the raw document cannot hold split text: every CDATA
// section stands between element tags, and no comment or processing
// instruction is followed by text.
// Checking the bytes is far cheaper than walking every node, and real
// descriptions almost never split text. A document that is not 8-bit text
// (UTF-16) counts as possibly split.
bool TextMayBeSplit(const char* data, size_t size);

// Replaces every run of adjacent text and CDATA children, anywhere below
// `root`, by its first node holding the whole text. False when memory ran
// out (the document is then partly joined).
bool JoinTextRuns(pugi::xml_node root);

}  // namespace gik
