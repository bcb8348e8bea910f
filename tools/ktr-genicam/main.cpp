// ktr-genicam: loads GenICam register descriptions with the library's feature
// engine, for description authors and integrators.
//
//   ktr-genicam check FILE...
//   ktr-genicam dump FILE [--memory IMAGE | --pattern] [--set NAME=VALUE]... [--all]
//   ktr-genicam tree FILE
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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

using ktrtool::cSharedMemoryPort;

constexpr uint64_t kRawLimit = 1u << 20;
constexpr size_t kDefaultMemory = 64 * 1024;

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

// Element names by node name, recorded from the rewritten document, so the
// dump can name the element each node came from.
struct ElementNames {
  std::unordered_map<std::string, std::string> byNode;

  void Record(pugi::xml_node parent) {
    for (pugi::xml_node child : parent.children()) {
      if (child.type() != pugi::node_element) continue;
      std::string_view element = child.name();
      if (element == "Group" || element == "RegisterDescription") {
        Record(child);
        continue;
      }
      if (element == "StructReg") {
        // Entries replace nodes of their name, whatever stood first.
        for (pugi::xml_node entry : child.children("StructEntry")) {
          byNode.insert_or_assign(entry.attribute("Name").value(), "StructEntry");
        }
      }
      if (pugi::xml_attribute name = child.attribute("Name")) byNode.emplace(name.value(), element);
    }
  }

  static gik::Status Hook(gik::cRuntime*, pugi::xml_node description, void* context) {
    static_cast<ElementNames*>(context)->Record(description);
    return gik::kOk;
  }

  std::string Of(const char* node) const {
    auto hit = byNode.find(node);
    if (hit != byNode.end()) return hit->second;
    return node[0] == '$' ? "StructReg" : "?";
  }
};

struct Loaded {
  llk::Ref<gik::cRuntime> runtime;
  llk::Ref<cSharedMemoryPort> port;
  ElementNames elements;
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
  runtime->SetDocumentHook(&ElementNames::Hook, &loaded->elements);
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

std::string FormatNumber(const gik::cValue* value) {
  char text[64];
  switch (value->GetKind()) {
    case gik::cValue::kDouble:
      std::snprintf(text, sizeof text, "%.17g", value->AsDouble());
      break;
    case gik::cValue::kUnsigned:
      std::snprintf(text, sizeof text, "%" PRIu64, value->AsUInt64());
      break;
    case gik::cValue::kBoolean:
      return value->AsBool() ? "1" : "0";
    case gik::cValue::kString:
      return value->TextOrNull() ? value->TextOrNull() : "";
    default:
      std::snprintf(text, sizeof text, "%" PRId64, value->AsInt64());
  }
  return text;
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
    static const char kHex[] = "0123456789abcdef";
    r.value.clear();
    for (uint8_t b : bytes) {
      r.value += kHex[b >> 4];
      r.value += kHex[b & 15];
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
      symbol = "?";
    }
    r.value = std::string(symbol) + " (" + std::to_string(number) + ")";
    return r;
  }
  r.value = FormatNumber(value);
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
    *minimum = FormatNumber(low);
    *maximum = FormatNumber(high);
  }
  if (node->GetIncrement(runtime, &step) == gik::kOk && step) *increment = FormatNumber(step);
}

bool ApplyWrite(gik::cRuntime* runtime, const std::string& assignment) {
  const size_t eq = assignment.find('=');
  const std::string name = assignment.substr(0, eq);
  const std::string text = eq == std::string::npos ? "" : assignment.substr(eq + 1);
  auto report = [&](const std::string& outcome) {
    std::printf("#write %s %s %s\n", name.c_str(), text.c_str(), outcome.c_str());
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

std::vector<gik::pNode*> SortedByName(const gik::NodeList& nodes) {
  std::vector<gik::pNode*> sorted(nodes.begin(), nodes.end());
  std::sort(sorted.begin(), sorted.end(),
            [](gik::pNode* a, gik::pNode* b) { return std::strcmp(a->Name(), b->Name()) < 0; });
  return sorted;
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

  for (gik::pNode* node : all ? SortedByName(runtime->Nodes()) : SortedByName(runtime->GetFeatures())) {
    llk::ScopedPool perNode;
    const std::string element = loaded.elements.Of(node->Name());
    const Reading reading = ReadValue(runtime, node, element);
    std::string minimum, maximum, increment;
    Limits(runtime, node, element, &minimum, &maximum, &increment);
    std::printf("%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n", node->Name(), element.c_str(), Access(runtime, node),
                reading.value.c_str(), minimum.c_str(), maximum.c_str(), increment.c_str(),
                reading.error.c_str());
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
