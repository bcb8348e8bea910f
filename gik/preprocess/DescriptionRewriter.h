// Rewriting of a parsed register description before nodes are built, so that
// every register has at most one address reference:
//  1. swiss knives written inside a register are moved into a group of their
//     own ("EmbeddedIntSwissKnifes") and replaced by a pAddress naming them;
//  2. a register whose address is the sum of several parts (Address literals
//     and pAddress references) gets a generated IntSwissKnife
//     ("GeneratedNode_" + 32 hex digits, in a group "AddressSwissKnifes") that
//     computes the sum, and one pAddress naming it.
#pragma once
#include <cstdint>

#include <pugixml.hpp>

namespace gik {

// Both return 0, 101 (a swiss knife without a usable Name, or an unreadable
// Address) or 4 (an element could not be inserted).
uint32_t MoveEmbeddedSwissKnives(pugi::xml_document& document);
uint32_t GenerateAddressSwissKnives(pugi::xml_document& document);

// Runs both passes in order; the first failure stops and is returned.
uint32_t RewriteDescription(pugi::xml_document& document);

}  // namespace gik
