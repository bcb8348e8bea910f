// ktr-genicam: loads GenICam register descriptions with the library's feature
// engine, for description authors and integrators.
//
//   ktr-genicam check FILE...
//   ktr-genicam dump FILE [--memory IMAGE | --pattern] [--set NAME=VALUE]... [--all]
//   ktr-genicam tree FILE
//
// dump prints one row per category reachable from the category "Root" and per
// node such a category lists (implemented or not), sorted by name; --all adds
// every other node. A row is name, element, access, value, minimum, maximum,
// increment and error, tab-separated; texts are escaped so that a row is one
// line.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ValueText.h"
#include "cSharedMemoryPort.h"
#include "gik/StatusText.h"
#include "gik/cRuntime.h"
#include "gik/cValue.h"
#include "gik/nodes/cEnumNode.h"
#include "gik/nodes/cMemoryNode.h"
#include "gik/nodes/cPortNode.h"
#include "ktr/devices/ZipArchive.h"
#include "llk/core/AutoreleasePool.h"
#include "llk/core/Ref.h"
#include "llk/text/cString.h"

namespace {

using ktrtool::ValueText;
using ktrtool::cSharedMemoryPort;

constexpr uint64_t kRawLimit = 1u << 20;
constexpr size_t kDefaultMemory = 64 * 1024;
constexpr char kHexDigits[] = "0123456789abcdef";

int Usage() {
  std::fprintf(stderr,
               "usage: ktr-genicam check FILE...\n"
               "       ktr-genicam dump FILE [--memory IMAGE | --pattern] [--set NAME=VALUE]... [--all]\n"
               "       ktr-genicam tree FILE\n");
  return 2;
}

bool ReadFile(const char* path, std::vector<uint8_t>* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

std::string ErrorText(gik::Status status) {
  return "error " + std::to_string(status) + " (" + gik::StatusText(status) + ")";
}

// A text as one field of a row: tab, newline, CR and backslash as C escapes,
// every other control byte as \xNN, and "" for nothing, so that a row stays
// one line and no field is empty.
std::string Field(std::string_view text) {
  if (text.empty()) return "\"\"";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\\': out += "\\\\"; break;
      default:
        if (byte < 0x20 || byte == 0x7f) {
          out += "\\x";
          out += kHexDigits[byte >> 4];
          out += kHexDigits[byte & 15];
        } else {
          out += c;
        }
    }
  }
  return out;
}

// Element names by node name, recorded from the rewritten document, so the
// dump can name the element each node came from.
struct ElementNames {
  std::unordered_map<std::string, std::string> byNode;

  // One element that may build a node (no Group, no Category: a node may
  // share a category's name).
  void Record(pugi::xml_node element) {
    const std::string_view kind = element.name();
    if (kind == "StructReg") {
      // Entries replace nodes of their name, whatever stood first.
      for (pugi::xml_node entry : element.children("StructEntry")) {
        byNode.insert_or_assign(entry.attribute("Name").value(), "StructEntry");
      }
    }
    if (pugi::xml_attribute name = element.attribute("Name")) byNode.emplace(name.value(), kind);
  }

  std::string Of(const char* node) const {
    auto hit = byNode.find(node);
    if (hit != byNode.end()) return hit->second;
    return node[0] == '$' ? "StructReg" : "?";
  }
};

// The categories of the rewritten document by name (first occurrence wins,
// searched where the engine searches them), kept because the engine builds no
// nodes for them.
struct Categories {
  struct Entry {
    std::vector<std::string> features;  // trimmed pFeature texts
    std::string implemented, available;  // the conditions' node names, if any
  };
  std::unordered_map<std::string, Entry> byName;

  void Record(pugi::xml_node category) {
    auto [slot, added] = byName.try_emplace(category.attribute("Name").value());
    if (!added) return;
    for (pugi::xml_node feature : category.children("pFeature")) {
      slot->second.features.emplace_back(gik::pNode::Trim(feature.text().get()));
    }
    slot->second.implemented = gik::pNode::Trim(category.child("pIsImplemented").text().get());
    slot->second.available = gik::pNode::Trim(category.child("pIsAvailable").text().get());
  }
};

struct Loaded {
  llk::Ref<gik::cRuntime> runtime;
  llk::Ref<cSharedMemoryPort> port;
  ElementNames elements;
  Categories categories;

  // One walk of the rewritten document, into Groups at any depth, where
  // the engine looks for nodes and categories.
  void Record(pugi::xml_node parent) {
    for (pugi::xml_node child : parent.children()) {
      if (child.type() != pugi::node_element) continue;
      const std::string_view element = child.name();
      if (element == "Group" || element == "RegisterDescription") {
        Record(child);
      } else if (element == "Category") {
        categories.Record(child);
      } else {
        elements.Record(child);
      }
    }
  }

  static gik::Status Hook(gik::cRuntime*, pugi::xml_node description, void* context) {
    static_cast<Loaded*>(context)->Record(description);
    return gik::kOk;
  }
};

// Loads and finalizes one description (plain XML or a ZIP holding one) with
// every Port bound to the shared memory. Prints the failure and returns false.
bool Load(const char* path, cSharedMemoryPort* memory, Loaded* loaded) {
  std::vector<uint8_t> bytes;
  if (!ReadFile(path, &bytes)) {
    std::fprintf(stderr, "%s: cannot read the file\n", path);
    return false;
  }
  std::string text;
  if (ktr::LooksLikeZip(bytes.data(), bytes.size())) {
    ktr::ZipEntry entry;
    if (llk::Status status = ktr::ExtractDescription(bytes.data(), bytes.size(), &entry)) {
      std::fprintf(stderr, "%s: not a usable ZIP archive: %s\n", path, ErrorText(status).c_str());
      return false;
    }
    text.assign(entry.data.begin(), entry.data.end());
  } else {
    text.assign(bytes.begin(), bytes.end());
  }

  loaded->runtime = gik::cRuntime::Create(false);
  if (!loaded->runtime) {
    std::fprintf(stderr, "%s: the engine could not start\n", path);
    return false;
  }
  loaded->port = memory;
  gik::cRuntime* runtime = loaded->runtime;
  runtime->SetDocumentHook(&Loaded::Hook, loaded);
  if (gik::Status status = runtime->LoadDocument(text.c_str(), false, nullptr, false)) {
    std::fprintf(stderr, "%s: load failed: %s\n", path, ErrorText(status).c_str());
    return false;
  }
  for (gik::pNode* node : runtime->Nodes()) {
    if (dynamic_cast<gik::cPortNode*>(node) && !runtime->HasPort(node->Name())) {
      runtime->SetPort(node->Name(), memory);
    }
  }
  if (gik::Status status = runtime->Finalize()) {
    std::fprintf(stderr, "%s: finalize failed: %s\n", path, ErrorText(status).c_str());
    return false;
  }
  return true;
}

struct Reading {
  std::string value = "?";
  std::string error = "-";
};

Reading ReadValue(gik::cRuntime* runtime, gik::pNode* node, const std::string& element) {
  Reading r;
  if (element == "Command") {
    r.value = "-";
    return r;
  }
  // A length read from memory can be anything (the pattern gives gigabytes):
  // no register longer than the limit is read, whatever feature it serves.
  gik::pNode* implementation = node->GetImplementation();
  if (implementation && implementation->GetLength(runtime) > kRawLimit) {
    r.error = "register longer than 1 MiB";
    return r;
  }
  if (auto* memory = dynamic_cast<gik::cMemoryNode*>(node)) {
    const uint64_t length = memory->GetLength(runtime);
    std::vector<uint8_t> bytes(length);
    if (gik::Status status = memory->ReadRegister(runtime, length, bytes.data(), nullptr)) {
      r.error = ErrorText(status);
      return r;
    }
    r.value.clear();
    for (uint8_t b : bytes) {
      r.value += kHexDigits[b >> 4];
      r.value += kHexDigits[b & 15];
    }
    return r;
  }
  gik::cValue* value = nullptr;
  if (gik::Status status = node->GetValue(runtime, &value, nullptr)) {
    r.error = ErrorText(status);
    return r;
  }
  if (!value) {
    r.error = ErrorText(gik::kMissingOperand);
    return r;
  }
  if (auto* enumeration = dynamic_cast<gik::cEnumNode*>(node)) {
    const char* symbol = value->TextOrNull();
    int64_t number = value->AsInt64();
    if (symbol) {
      enumeration->GetEntryValue(runtime, value, &number);
    } else if (enumeration->GetEntryName(runtime, value, &symbol) != gik::kOk) {
      // The value itself was read: only the entry is missing.
      r.value = "? (" + std::to_string(number) + ")";
      r.error = "no entry with value " + std::to_string(number);
      return r;
    }
    r.value = std::string(symbol) + " (" + std::to_string(number) + ")";
    return r;
  }
  r.value = ValueText(value);
  return r;
}

const char* Access(gik::cRuntime* runtime, gik::pNode* node) {
  if (!node->IsImplemented(runtime)) return "NI";
  if (!node->IsAvailable(runtime)) return "NA";
  const bool read = node->CanRead(runtime), write = node->CanWrite(runtime);
  if (read && write) return "RW";
  if (read) return "RO";
  if (write) return "WO";
  return "NA";
}

void Limits(gik::cRuntime* runtime, gik::pNode* node, const std::string& element, std::string* minimum,
            std::string* maximum, std::string* increment) {
  *minimum = *maximum = *increment = "-";
  if (element == "Enumeration" || element == "Command" || element == "Register" ||
      element == "String" || element == "StringReg" || element == "Boolean") {
    return;
  }
  gik::cValue *low = nullptr, *high = nullptr, *step = nullptr;
  if (node->GetRange(runtime, &low, &high, nullptr) == gik::kOk && low && high) {
    *minimum = ValueText(low);
    *maximum = ValueText(high);
  }
  if (node->GetIncrement(runtime, &step) == gik::kOk && step) *increment = ValueText(step);
}

bool ApplyWrite(gik::cRuntime* runtime, const std::string& assignment) {
  const size_t eq = assignment.find('=');
  const std::string name = assignment.substr(0, eq);
  const std::string text = eq == std::string::npos ? "" : assignment.substr(eq + 1);
  auto report = [&](const std::string& outcome) {
    std::printf("#write %s %s %s\n", Field(name).c_str(), Field(text).c_str(), Field(outcome).c_str());
  };
  gik::pNode* node = eq == std::string::npos ? nullptr : runtime->FindNode(name);
  if (!node) {
    report("FAIL " + ErrorText(gik::kUnknownNode));
    return false;
  }
  // Texts go to string nodes as they are; everything else is read as a number
  // when it looks like one (enumerations take symbols as texts).
  gik::cValue* current = nullptr;
  const bool stringNode = node->GetValue(runtime, &current, nullptr) == gik::kOk && current &&
                          current->IsString() && !dynamic_cast<gik::cEnumNode*>(node);
  gik::cValue* value = stringNode ? gik::cValue::FromText(text) : gik::cValue::Parse(text, true);
  gik::Status status = value ? node->SetValue(runtime, value, nullptr) : gik::kNoMemory;
  report(status == gik::kOk ? "OK" : "FAIL " + ErrorText(status));
  return status == gik::kOk;
}

// The value of a category's condition node, read as the engine reads
// conditions: a category without the condition meets it; one whose node is
// missing or cannot be read does not.
bool Holds(gik::cRuntime* runtime, const std::string& condition) {
  if (condition.empty()) return true;
  gik::pNode* node = runtime->FindNode(condition);
  gik::cValue* value = nullptr;
  if (!node || node->GetValue(runtime, &value, nullptr) != gik::kOk || !value) return false;
  return value->AsBool();
}

// A category is read-only (its content is its feature list) unless its own
// conditions say otherwise.
const char* CategoryAccess(gik::cRuntime* runtime, const Categories::Entry& category) {
  if (!Holds(runtime, category.implemented)) return "NI";
  if (!Holds(runtime, category.available)) return "NA";
  return "RO";
}

// One row of the dump: a category or a node.
struct Row {
  std::string_view name;
  const Categories::Entry* category = nullptr;
  gik::pNode* node = nullptr;
};

// The categories reachable from Root and the nodes they list, resolved as the
// engine resolves them: a pFeature naming a category is that category, else
// the node of that name; a text naming neither is skipped. Each category is
// walked once, which also ends cycles. With `all` every node is a row.
std::vector<Row> DumpRows(gik::cRuntime* runtime, const Categories& categories, bool all) {
  std::vector<Row> rows;
  std::unordered_set<gik::pNode*> listed;
  std::unordered_set<const Categories::Entry*> walked;
  std::vector<std::pair<std::string_view, const Categories::Entry*>> open;
  if (auto root = categories.byName.find("Root"); root != categories.byName.end()) {
    open.emplace_back(root->first, &root->second);
    walked.insert(&root->second);
  }
  while (!open.empty()) {
    auto [name, category] = open.back();
    open.pop_back();
    rows.push_back(Row{name, category, nullptr});
    for (const std::string& feature : category->features) {
      if (auto sub = categories.byName.find(feature); sub != categories.byName.end()) {
        if (walked.insert(&sub->second).second) open.emplace_back(sub->first, &sub->second);
      } else if (!all) {
        gik::pNode* node = runtime->FindNode(feature);
        if (node && listed.insert(node).second) rows.push_back(Row{node->Name(), nullptr, node});
      }
    }
  }
  if (all) {
    for (gik::pNode* node : runtime->Nodes()) rows.push_back(Row{node->Name(), nullptr, node});
  }
  // By name in byte order; a category before a node of its name.
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    if (a.name != b.name) return a.name < b.name;
    return a.category && !b.category;
  });
  return rows;
}

int Check(int argc, char** argv) {
  if (argc < 1) return Usage();
  int failures = 0;
  for (int i = 0; i < argc; ++i) {
    llk::ScopedPool pool;
    llk::Ref<cSharedMemoryPort> memory = llk::Ref<cSharedMemoryPort>::Adopt(new cSharedMemoryPort());
    Loaded loaded;
    if (Load(argv[i], memory, &loaded)) {
      std::printf("%s: OK, %zu nodes, %zu features\n", argv[i], loaded.runtime->Nodes().size(),
                  loaded.runtime->GetFeatures().size());
    } else {
      ++failures;
    }
  }
  return failures ? 1 : 0;
}

int Dump(int argc, char** argv) {
  const char* file = nullptr;
  const char* image = nullptr;
  bool pattern = false, all = false;
  std::vector<std::string> writes;
  for (int i = 0; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--memory" && i + 1 < argc) {
      image = argv[++i];
    } else if (arg == "--pattern") {
      pattern = true;
    } else if (arg == "--set" && i + 1 < argc) {
      writes.emplace_back(argv[++i]);
    } else if (arg == "--all") {
      all = true;
    } else if (!file && !arg.starts_with("--")) {
      file = argv[i];
    } else {
      return Usage();
    }
  }
  if (!file || (pattern && image)) return Usage();

  llk::ScopedPool pool;
  cSharedMemoryPort* port;
  if (pattern) {
    port = new cSharedMemoryPort();
  } else {
    std::vector<uint8_t> bytes(kDefaultMemory, 0);
    if (image && !ReadFile(image, &bytes)) {
      std::fprintf(stderr, "%s: cannot read the memory image\n", image);
      return 1;
    }
    port = new cSharedMemoryPort(std::move(bytes));
  }
  llk::Ref<cSharedMemoryPort> memory = llk::Ref<cSharedMemoryPort>::Adopt(port);
  Loaded loaded;
  if (!Load(file, memory, &loaded)) return 1;
  gik::cRuntime* runtime = loaded.runtime;
  for (const std::string& w : writes) ApplyWrite(runtime, w);

  for (const Row& row : DumpRows(runtime, loaded.categories, all)) {
    llk::ScopedPool perRow;
    if (row.category) {
      std::printf("%s\tCategory\t%s\t-\t-\t-\t-\t-\n", Field(row.name).c_str(),
                  CategoryAccess(runtime, *row.category));
      continue;
    }
    gik::pNode* node = row.node;
    const std::string element = loaded.elements.Of(node->Name());
    const Reading reading = ReadValue(runtime, node, element);
    std::string minimum, maximum, increment;
    Limits(runtime, node, element, &minimum, &maximum, &increment);
    std::printf("%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n", Field(node->Name()).c_str(),
                Field(element).c_str(), Access(runtime, node), Field(reading.value).c_str(),
                Field(minimum).c_str(), Field(maximum).c_str(), Field(increment).c_str(),
                Field(reading.error).c_str());
  }
  return 0;
}

int Tree(int argc, char** argv) {
  if (argc != 1) return Usage();
  llk::ScopedPool pool;
  llk::Ref<cSharedMemoryPort> memory =
      llk::Ref<cSharedMemoryPort>::Adopt(new cSharedMemoryPort(std::vector<uint8_t>(kDefaultMemory, 0)));
  Loaded loaded;
  if (!Load(argv[0], memory, &loaded)) return 1;
  gik::cRuntime* runtime = loaded.runtime;
  // Features grouped by category path, split into its parts so that a
  // category's subcategories follow it directly; printed as an indented tree.
  auto split = [](std::string_view path) {
    std::vector<std::string> parts;
    for (size_t start = 0; start < path.size();) {
      size_t slash = path.find('/', start);
      if (slash == std::string_view::npos) slash = path.size();
      if (slash > start) parts.emplace_back(path.substr(start, slash - start));
      start = slash + 1;
    }
    return parts;
  };
  std::map<std::vector<std::string>, std::vector<gik::pNode*>> byPath;
  for (gik::pNode* node : runtime->GetFeatures()) {
    byPath[split(node->CategoryPath() ? node->CategoryPath() : "")].push_back(node);
  }
  std::vector<std::string> printed;
  for (const auto& [parts, nodes] : byPath) {
    size_t common = 0;
    while (common < parts.size() && common < printed.size() && parts[common] == printed[common]) ++common;
    for (size_t depth = common; depth < parts.size(); ++depth) {
      std::printf("%*s%s/\n", static_cast<int>(2 * depth), "", parts[depth].c_str());
    }
    printed = parts;
    for (gik::pNode* node : nodes) {
      std::printf("%*s%s\t%s\t%s\n", static_cast<int>(2 * parts.size()), "", node->Name(),
                  loaded.elements.Of(node->Name()).c_str(), Access(runtime, node));
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string_view command = argv[1];
  if (command == "check") return Check(argc - 2, argv + 2);
  if (command == "dump") return Dump(argc - 2, argv + 2);
  if (command == "tree") return Tree(argc - 2, argv + 2);
  return Usage();
}
