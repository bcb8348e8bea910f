#include "ktr/devices/CameraDocuments.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "gik/cRuntime.h"

namespace ktr {

namespace {

// The register DeviceUserID of a GigE Vision camera's bootstrap space.
constexpr uint32_t kDeviceUserIdAddress = 232;
constexpr uint32_t kDeviceUserIdLength = 16;

// One 16-byte slot per event in the camera register space: the timestamp,
// then the frame id.
constexpr uint32_t kEventTimestampBase = 0x38;
constexpr uint32_t kEventFrameIdBase = 0x40;
constexpr uint32_t kEventSlotStride = 16;

// The longest generated name is "RegEvent" N "Timestamp"; names stay within
// the engine's 255 bytes.
constexpr size_t kMaxNodeName = 255;
constexpr size_t kMaxEventName = kMaxNodeName - (sizeof "RegEvent" - 1) - (sizeof "Timestamp" - 1);
constexpr size_t kNameBuffer = kMaxNodeName + 1;

std::string_view Trim(const char* text) {
  std::string_view view = text ? text : "";
  const char* blanks = " \t\r\n";
  const size_t first = view.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return view.substr(first, view.find_last_not_of(blanks) - first + 1);
}

bool IsElementNamed(pugi::xml_node node, const char* element) {
  return node.type() == pugi::node_element && std::strcmp(node.name(), element) == 0;
}

// The first element among the children of `parent` whose Name is `name`,
// looking into Group elements where they stand. With `element` only an
// element of that kind matches; other elements of that name are passed over.
pugi::xml_node FindNamed(pugi::xml_node parent, std::string_view name,
                         const char* element = nullptr) {
  for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    if (name == child.attribute("Name").value() && (!element || IsElementNamed(child, element))) {
      return child;
    }
    if (IsElementNamed(child, "Group")) {
      if (pugi::xml_node found = FindNamed(child, name, element)) return found;
    }
  }
  return {};
}

// The first element named `name`, when it is of the expected kind.
pugi::xml_node FindOfKind(pugi::xml_node parent, std::string_view name, const char* element) {
  pugi::xml_node found = FindNamed(parent, name);
  return IsElementNamed(found, element) ? found : pugi::xml_node();
}

bool ParseDecimal(std::string_view text, uint64_t* value) {
  if (text.empty()) return false;
  uint64_t result = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    const uint64_t digit = uint64_t(c - '0');
    if (result > (UINT64_MAX - digit) / 10) return false;
    result = result * 10 + digit;
  }
  *value = result;
  return true;
}

bool ParseHex(std::string_view text, uint64_t* value) {
  if (text.empty()) return false;
  uint64_t result = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return false;
    }
    if (result >> 60) return false;
    result = (result << 4) | uint64_t(digit);
  }
  *value = result;
  return true;
}

// Decimal text of a child element as 32 bits; 0 for anything else.
uint32_t DecimalChild(pugi::xml_node parent, const char* element) {
  uint64_t value = 0;
  if (!ParseDecimal(Trim(parent.child(element).text().get()), &value) || value > UINT32_MAX) {
    return 0;
  }
  return uint32_t(value);
}

// An entry's Value: hexadecimal after "0x" or "0X", else decimal.
bool ParseEntryValue(std::string_view text, uint64_t* value) {
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    return ParseHex(text.substr(2), value);
  }
  return ParseDecimal(text, value);
}

// Entry names become parts of node names, and the names reach formulas
// (pInvalidator, pValue), which know only letters, digits and "_".
bool IsUsableEventName(std::string_view name) {
  if (name.empty() || name.size() > kMaxEventName) return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_';
    if (!ok) return false;
  }
  return true;
}

bool AppendText(pugi::xml_node parent, const char* element, const char* text) {
  pugi::xml_node child = parent.append_child(element);
  if (!child) return false;
  if (child.text().set(text)) return true;
  parent.remove_child(child);
  return false;
}

pugi::xml_node AppendNamed(pugi::xml_node parent, const char* element, const char* name,
                           const char* nameSpace = nullptr) {
  pugi::xml_node child = parent.append_child(element);
  if (!child) return child;
  bool ok = child.append_attribute("Name").set_value(name);
  if (ok && nameSpace) ok = child.append_attribute("NameSpace").set_value(nameSpace);
  if (ok) return child;
  parent.remove_child(child);
  return {};
}

// The elements made for one event entry, so that a failure can take them
// out again.
class cMadeElements {
 public:
  bool Add(pugi::xml_node element) {
    if (!element) return false;
    made_[count_++] = element;
    return true;
  }
  void RemoveAll() {
    while (count_ > 0) {
      pugi::xml_node element = made_[--count_];
      element.parent().remove_child(element);
    }
  }

 private:
  // Two integers, two registers and two category links per entry.
  pugi::xml_node made_[6];
  int count_ = 0;
};

// One Integer/IntReg pair of an event: "Event" N field read from
// "RegEvent" N field, listed in eventData.
bool AppendEventValue(pugi::xml_node description, pugi::xml_node eventData, pugi::xml_node entry,
                      const char* eventName, const char* field, uint32_t address,
                      uint32_t length, cMadeElements* made) {
  char feature[kNameBuffer];
  char reg[kNameBuffer];
  char number[16];
  std::snprintf(feature, sizeof feature, "%s%s", eventName, field);
  std::snprintf(reg, sizeof reg, "Reg%s%s", eventName, field);

  pugi::xml_node integer = AppendNamed(description, "Integer", feature, "Custom");
  if (!made->Add(integer)) return false;
  if (pugi::xml_node implemented = entry.child("pIsImplemented")) {
    if (!integer.append_copy(implemented)) return false;
  }
  if (!AppendText(integer, "pValue", reg)) return false;

  pugi::xml_node intReg = AppendNamed(description, "IntReg", reg);
  if (!made->Add(intReg)) return false;
  std::snprintf(number, sizeof number, "0x%x", address);
  if (!AppendText(intReg, "Address", number)) return false;
  std::snprintf(number, sizeof number, "%u", length);
  if (!AppendText(intReg, "Length", number) || !AppendText(intReg, "AccessMode", "RO") ||
      !AppendText(intReg, "pInvalidator", eventName) ||
      !AppendText(intReg, "pPort", "CameraPort") || !AppendText(intReg, "Sign", "Unsigned") ||
      !AppendText(intReg, "Endianess", "LittleEndian")) {
    return false;
  }

  pugi::xml_node link = eventData.append_child("pFeature");
  if (!made->Add(link)) return false;
  return link.text().set(feature);
}

// The features of the event entry N in slot `index`; the names go to
// `names` once everything is in place.
gik::Status AppendEvent(pugi::xml_node description, pugi::xml_node eventData,
                        pugi::xml_node entry, std::string_view name, uint32_t index,
                        cCameraEventNames* names) {
  char eventName[kNameBuffer];
  std::snprintf(eventName, sizeof eventName, "Event%.*s", int(name.size()), name.data());
  cMadeElements made;
  const uint32_t slot = kEventSlotStride * index;
  if (!AppendEventValue(description, eventData, entry, eventName, "Timestamp",
                        kEventTimestampBase + slot, 8, &made) ||
      !AppendEventValue(description, eventData, entry, eventName, "FrameID",
                        kEventFrameIdBase + slot, 4, &made)) {
    made.RemoveAll();
    return gik::kNoMemory;
  }
  char reg[kNameBuffer];
  cCameraEventNames interned{};
  interned.eventNode = gik::cRuntime::Intern(eventName);
  std::snprintf(reg, sizeof reg, "Reg%sTimestamp", eventName);
  interned.timestampRegister = gik::cRuntime::Intern(reg);
  std::snprintf(reg, sizeof reg, "Reg%sFrameID", eventName);
  interned.frameIdRegister = gik::cRuntime::Intern(reg);
  if (!interned.eventNode || !interned.timestampRegister || !interned.frameIdRegister) {
    made.RemoveAll();
    return gik::kNoMemory;
  }
  if (names) *names = interned;
  return gik::kOk;
}

// The user-name register of the bootstrap space, listed in Info, for a
// camera whose description lacks it.
gik::Status AddDeviceUserId(pugi::xml_node description) {
  if (FindNamed(description, "DeviceUserID")) return gik::kOk;
  pugi::xml_node info = FindOfKind(description, "Info", "Category");
  if (!info) return gik::kOk;
  pugi::xml_node reg = AppendNamed(description, "StringReg", "DeviceUserID");
  if (!reg) return gik::kNoMemory;
  char number[16];
  std::snprintf(number, sizeof number, "0x%x", kDeviceUserIdAddress);
  bool ok = AppendText(reg, "Address", number);
  std::snprintf(number, sizeof number, "%u", kDeviceUserIdLength);
  ok = ok && AppendText(reg, "Length", number) && AppendText(reg, "AccessMode", "RO") &&
       AppendText(reg, "pPort", "Device");
  if (ok && AppendText(info, "pFeature", "DeviceUserID")) return gik::kOk;
  description.remove_child(reg);
  return gik::kNoMemory;
}

bool ListsFeature(pugi::xml_node category, std::string_view name) {
  for (pugi::xml_node link : category.children("pFeature")) {
    if (Trim(link.text().get()) == name) return true;
  }
  return false;
}

// The category EventData under EventControl: the camera's own when it has
// one, else a new one.
pugi::xml_node EventDataCategory(pugi::xml_node description, pugi::xml_node eventControl) {
  pugi::xml_node eventData = FindNamed(description, "EventData", "Category");
  bool created = false;
  if (!eventData) {
    eventData = AppendNamed(description, "Category", "EventData", "Custom");
    if (!eventData) return {};
    created = true;
  }
  if (ListsFeature(eventControl, "EventData") || AppendText(eventControl, "pFeature", "EventData")) {
    return eventData;
  }
  if (created) description.remove_child(eventData);
  return {};
}

}  // namespace

gik::Status CameraDeviceHook(gik::cRuntime* runtime, pugi::xml_node registerDescription,
                             void* context) {
  (void)runtime;
  cCameraHookContext* hookContext = static_cast<cCameraHookContext*>(context);
  cCameraEventNames* eventNames = hookContext ? hookContext->eventNames : nullptr;
  if (hookContext) hookContext->packetSizeMin = hookContext->packetSizeMax = 0;
  if (eventNames) {
    for (uint32_t i = 0; i < kCameraEventSlots; ++i) eventNames[i] = {};
  }
  if (!registerDescription) return gik::kOk;

  if (pugi::xml_node packetSize = FindNamed(registerDescription, "GevSCPSPacketSize")) {
    if (hookContext) {
      hookContext->packetSizeMin = DecimalChild(packetSize, "Min");
      hookContext->packetSizeMax = DecimalChild(packetSize, "Max");
    }
  }

  gik::Status status = AddDeviceUserId(registerDescription);
  if (status != gik::kOk) return status;

  pugi::xml_node selector = FindOfKind(registerDescription, "EventSelector", "Enumeration");
  pugi::xml_node eventControl = FindOfKind(registerDescription, "EventControl", "Category");
  if (!selector || !eventControl) return gik::kOk;
  pugi::xml_node eventData = EventDataCategory(registerDescription, eventControl);
  if (!eventData) return gik::kNoMemory;

  bool taken[kCameraEventSlots] = {};
  for (pugi::xml_node entry : selector.children("EnumEntry")) {
    // An entry without a readable Value (none, or a pValue) is skipped.
    uint64_t value = 0;
    if (!ParseEntryValue(Trim(entry.child("Value").text().get()), &value)) continue;
    if (value < kCameraEventBase || value >= kCameraEventBase + kCameraEventSlots) continue;
    const uint32_t index = uint32_t(value - kCameraEventBase);
    if (taken[index]) continue;  // the first entry of a value wins
    const std::string_view name = entry.attribute("Name").value();
    if (!IsUsableEventName(name)) continue;
    status = AppendEvent(registerDescription, eventData, entry, name, index,
                         eventNames ? &eventNames[index] : nullptr);
    if (status != gik::kOk) return status;
    taken[index] = true;
  }
  return gik::kOk;
}

gik::Status CameraStreamHook(gik::cRuntime* runtime, pugi::xml_node registerDescription,
                             void* context) {
  (void)runtime;
  const cCameraHookContext* hookContext = static_cast<const cCameraHookContext*>(context);
  if (!hookContext || !registerDescription || hookContext->packetSizeMin == 0 ||
      hookContext->packetSizeMax == 0) {
    return gik::kOk;
  }
  pugi::xml_node nodes[2] = {FindNamed(registerDescription, "GVSPPacketSizeMin"),
                             FindNamed(registerDescription, "GVSPPacketSizeMax")};
  const uint32_t limits[2] = {hookContext->packetSizeMin, hookContext->packetSizeMax};
  pugi::xml_node references[2];
  for (int i = 0; i < 2; ++i) {
    references[i] = nodes[i].child("pValue");
    // A limit that is no reference (a register, a constant) stays the
    // producer's, and so does the other one.
    if (!references[i]) return gik::kOk;
  }
  // Both constants first, so that a failure leaves both nodes as they were.
  pugi::xml_node constants[2];
  for (int i = 0; i < 2; ++i) {
    char text[16];
    std::snprintf(text, sizeof text, "%u", limits[i]);
    constants[i] = nodes[i].insert_child_before("Value", references[i]);
    if (!constants[i] || !constants[i].text().set(text)) {
      for (int j = 0; j <= i; ++j) {
        if (constants[j]) nodes[j].remove_child(constants[j]);
      }
      return gik::kNoMemory;
    }
  }
  for (int i = 0; i < 2; ++i) nodes[i].remove_child(references[i]);
  return gik::kOk;
}

bool PacketSizePatchApplies(const gik::cRuntime* runtime) {
  if (!runtime) return false;
  for (const char* name :
       {"DeviceReadOnlyOrStreaming", "GVSPPacketSizeMin", "GVSPPacketSizeMax", "RegGVSPPacketSize"}) {
    if (!runtime->FindNode(name)) return false;
  }
  return true;
}

}  // namespace ktr
