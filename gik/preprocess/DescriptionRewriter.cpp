#include "gik/preprocess/DescriptionRewriter.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace gik {
namespace {

constexpr uint32_t kMalformed = 101;
constexpr uint32_t kNotInserted = 4;

bool IsRegisterElement(std::string_view name) {
  return name == "Register" || name == "IntReg" || name == "FloatReg" || name == "StructReg" ||
         name == "StringReg" || name == "MaskedIntReg";
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// "Base" when no Group child of the description carries that comment yet, else
// "Base_2", "Base_3" ... (the first number that is free).
std::string ChooseGroupComment(pugi::xml_node description, const char* base) {
  auto taken = [&](const std::string& comment) {
    for (pugi::xml_node group : description.children("Group")) {
      if (comment == group.attribute("Comment").value()) return true;
    }
    return false;
  };
  std::string comment = base;
  for (unsigned n = 2; taken(comment); ++n) comment = std::string(base) + "_" + std::to_string(n);
  return comment;
}

// Calls visit(register) for every register element reached through nested
// RegisterDescription and Group elements, in document order. visit returns a
// status; the first failure stops the walk.
template <class Visit>
uint32_t WalkRegisters(pugi::xml_node container, Visit& visit) {
  for (pugi::xml_node child = container.first_child(); child;) {
    pugi::xml_node next = child.next_sibling();  // visit may rearrange the register's children only
    if (child.type() == pugi::node_element) {
      std::string_view name = child.name();
      uint32_t status = 0;
      if (name == "RegisterDescription" || name == "Group") {
        status = WalkRegisters(child, visit);
      } else if (IsRegisterElement(name)) {
        status = visit(child);
      }
      if (status != 0) return status;
    }
    child = next;
  }
  return 0;
}

// Collects the pass's new elements in a group that stands at the end of the
// description from the start (so elements are built or moved in place rather
// than copied twice); the group is removed again when it received nothing.
// Walking the description reaches the group last, and it holds no registers.
class PendingGroup {
 public:
  PendingGroup(pugi::xml_node description, const std::string& comment)
      : description_(description) {
    group_ = description.append_child("Group");
    if (group_) group_.append_attribute("Comment") = comment.c_str();
  }
  bool Ready() const { return static_cast<bool>(group_); }
  pugi::xml_node Group() { return group_; }
  uint32_t Finish() {
    if (!group_.first_child()) description_.remove_child(group_);
    return 0;
  }

 private:
  pugi::xml_node description_;
  pugi::xml_node group_;
};

uint32_t MoveSwissKnivesOf(pugi::xml_node reg, PendingGroup& group) {
  for (pugi::xml_node child = reg.first_child(); child;) {
    pugi::xml_node next = child.next_sibling();
    if (child.type() == pugi::node_element && std::strcmp(child.name(), "IntSwissKnife") == 0) {
      pugi::xml_attribute nameAttribute = child.attribute("Name");
      if (!nameAttribute) return kMalformed;
      const std::string name(Trim(nameAttribute.value()));
      if (name.empty()) return kMalformed;
      pugi::xml_node address = next ? reg.insert_child_before("pAddress", next) : reg.append_child("pAddress");
      if (!address || !address.text().set(name.c_str())) return kNotInserted;
      if (!group.Group().append_move(child)) return kNotInserted;
    }
    child = next;
  }
  return 0;
}

// An Address literal: "0x"/"0X" followed by hexadecimal digits, or a decimal
// number with an optional sign (chunk registers are written relative to their
// pAddress, e.g. -4). The value is kept as a 64-bit two's complement pattern.
bool ReadAddressLiteral(std::string_view text, uint64_t* value) {
  text = Trim(text);
  if (text.size() >= 3 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    uint64_t v = 0;
    for (char c : text.substr(2)) {
      if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
      if (v >> 60) return false;  // more than 64 bits
      v = (v << 4) | static_cast<uint64_t>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                                                     : (std::tolower(c) - 'a' + 10));
    }
    *value = v;
    return true;
  }
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return false;
  uint64_t v = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    if (v > (UINT64_MAX - digit) / 10) return false;
    v = v * 10 + digit;
  }
  *value = negative ? (~v + 1) : v;
  return true;
}

// "GeneratedNode_" and 16 bytes of the C library's generator as "%02X".
std::string GeneratedName() {
  static const char kHex[] = "0123456789ABCDEF";
  std::string name = "GeneratedNode_";
  for (int i = 0; i < 16; ++i) {
    const unsigned byte = static_cast<unsigned>(std::rand() % 256);
    name += kHex[byte >> 4];
    name += kHex[byte & 15];
  }
  return name;
}

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

uint32_t SumAddressPartsOf(pugi::xml_node reg, PendingGroup& group) {
  // First only read the parts: most registers have a single one and are left alone.
  std::string formula;
  unsigned parts = 0;
  pugi::xml_node insertBefore;
  for (pugi::xml_node child : reg.children()) {
    if (child.type() != pugi::node_element) continue;
    std::string_view element = child.name();
    if (element == "Address") {
      uint64_t value = 0;
      if (!ReadAddressLiteral(child.text().get(), &value)) return kMalformed;
      // Written as the signed value of the 64-bit pattern so that the formula
      // sums in wrapping 64-bit arithmetic and every literal stays in range.
      char number[24];
      std::snprintf(number, sizeof number, "%" PRId64, static_cast<int64_t>(value));
      if (!formula.empty()) formula += " + ";
      formula += number;
      ++parts;
      insertBefore = pugi::xml_node();
    } else if (element == "pAddress") {
      if (!formula.empty()) formula += " + ";
      formula += UpperCase(Trim(child.text().get()));
      ++parts;
      insertBefore = pugi::xml_node();
    } else if (!insertBefore) {
      insertBefore = child;
    }
  }
  if (parts < 2) return 0;

  const std::string name = GeneratedName();
  pugi::xml_node knife = group.Group().append_child("IntSwissKnife");
  if (!knife) return kNotInserted;
  knife.append_attribute("Name") = name.c_str();
  for (pugi::xml_node child = reg.first_child(); child;) {
    pugi::xml_node next = child.next_sibling();
    if (child.type() == pugi::node_element) {
      if (std::strcmp(child.name(), "pAddress") == 0) {
        const std::string target(Trim(child.text().get()));
        pugi::xml_node variable = knife.append_child("pVariable");
        variable.append_attribute("Name") = UpperCase(target).c_str();
        variable.text().set(target.c_str());
        reg.remove_child(child);
      } else if (std::strcmp(child.name(), "Address") == 0) {
        reg.remove_child(child);
      }
    }
    child = next;
  }
  knife.append_child("Formula").text().set(formula.c_str());
  pugi::xml_node address = insertBefore ? reg.insert_child_before("pAddress", insertBefore)
                                        : reg.append_child("pAddress");
  if (!address || !address.text().set(name.c_str())) return kNotInserted;
  return 0;
}

template <class PerRegister>
uint32_t RunPass(pugi::xml_document& document, const char* comment, PerRegister perRegister) {
  for (pugi::xml_node description : document.children("RegisterDescription")) {
    PendingGroup group(description, ChooseGroupComment(description, comment));
    if (!group.Ready()) return kNotInserted;
    auto visit = [&](pugi::xml_node reg) { return perRegister(reg, group); };
    if (uint32_t status = WalkRegisters(description, visit)) return status;
    if (uint32_t status = group.Finish()) return status;
  }
  return 0;
}

}  // namespace

uint32_t MoveEmbeddedSwissKnives(pugi::xml_document& document) {
  return RunPass(document, "EmbeddedIntSwissKnifes", MoveSwissKnivesOf);
}

uint32_t GenerateAddressSwissKnives(pugi::xml_document& document) {
  return RunPass(document, "AddressSwissKnifes", SumAddressPartsOf);
}

uint32_t RewriteDescription(pugi::xml_document& document) {
  if (uint32_t status = MoveEmbeddedSwissKnives(document)) return status;
  return GenerateAddressSwissKnives(document);
}

}  // namespace gik
