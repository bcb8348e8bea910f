// Folders of camera descriptions for the corpus tests: the descriptions of
// the source tree (KTR_DESCRIPTIONS_DIR, with the generated ones in
// KTR_EXTRA_DESCRIPTIONS_DIR), or an external folder of real ones.
#pragma once
#include <dirent.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "RegisterTestSupport.h"

namespace gik::testing {

// The paths of the .xml files of every description folder, sorted by name.
inline std::vector<std::string> DescriptionFiles() {
  std::vector<std::string> paths;
  for (const char* folder : {KTR_DESCRIPTIONS_DIR
#ifdef KTR_EXTRA_DESCRIPTIONS_DIR
                             , KTR_EXTRA_DESCRIPTIONS_DIR
#endif
       }) {
    if (DIR* dir = opendir(folder)) {
      while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".xml") == 0) {
          paths.push_back(std::string(folder) + "/" + name);
        }
      }
      closedir(dir);
    }
  }
  auto base = [](const std::string& path) { return path.substr(path.rfind('/') + 1); };
  std::sort(paths.begin(), paths.end(),
            [&](const std::string& a, const std::string& b) { return base(a) < base(b); });
  return paths;
}

// The path of a description file by its name.
inline std::string DescriptionPath(const std::string& file) {
  for (const std::string& path : DescriptionFiles()) {
    if (path.size() > file.size() && path.compare(path.size() - file.size(), file.size(), file) == 0 &&
        path[path.size() - file.size() - 1] == '/') {
      return path;
    }
  }
  return std::string(KTR_DESCRIPTIONS_DIR) + "/" + file;
}

// A test name from a file path: the file name without ".xml", other
// characters than letters and digits as '_'.
inline std::string DescriptionTestName(const std::string& path) {
  std::string name = path.substr(path.rfind('/') + 1);
  name.resize(name.size() - 4);
  for (char& c : name) {
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

// The names of every `Port` element, wherever it stands.
inline std::vector<std::string> PortNames(const std::string& path) {
  std::vector<std::string> names;
  pugi::xml_document document;
  if (!document.load_file(path.c_str())) return names;
  for (pugi::xpath_node port : document.select_nodes("//Port")) {
    const char* name = port.node().attribute("Name").value();
    if (*name) names.push_back(name);
  }
  return names;
}

struct cOpenedDescription {
  llk::Ref<cRuntime> runtime;
  llk::Ref<cByteArrayPort> port;
};

// Loads a description with every `Port` bound to one port: the given one, else
// a zero-filled one that accepts any address and keeps nothing.
inline void OpenDescription(const std::string& path, cOpenedDescription* out,
                            cByteArrayPort* port = nullptr) {
  out->runtime = cRuntime::Create(false);
  out->port = port ? port : cByteArrayPort::CreateOpen();
  ASSERT_TRUE(out->runtime && out->port);
  for (const std::string& name : PortNames(path)) {
    ASSERT_EQ(out->runtime->SetPort(name.c_str(), out->port), kOk);
  }
  ASSERT_EQ(out->runtime->LoadDocument(path.c_str(), true, nullptr, false), kOk) << path;
  ASSERT_EQ(out->runtime->Finalize(), kOk) << path;
}

inline size_t ReadableFeatures(cRuntime* runtime) {
  size_t readable = 0;
  for (pNode* feature : runtime->GetFeatures()) {
    llk::ScopedPool perRead;
    cValue* value = nullptr;
    if (feature->GetValue(runtime, &value, nullptr) == kOk && value) ++readable;
  }
  return readable;
}

// Every node that computes from `Constant` or `Expression` children, and
// every Integer or Float indexed by a selector, evaluates: it reads a value,
// or is refused because an input is not available, but never lacks a
// binding. Returns how many read a value.
inline size_t ExtendedNodesRead(const std::string& path) {
  llk::ScopedPool pool;
  cOpenedDescription opened;
  OpenDescription(path, &opened);
  pugi::xml_document document;
  if (!opened.runtime || !opened.runtime->IsFinalized() || !document.load_file(path.c_str())) {
    ADD_FAILURE() << path;
    return 0;
  }
  size_t read = 0;
  for (pugi::xpath_node found :
       document.select_nodes("//*[Constant or Expression or (pIndex and (self::Integer or "
                             "self::Float))]")) {
    const char* name = found.node().attribute("Name").value();
    pNode* node = opened.runtime->FindNode(name);
    if (!node) {
      ADD_FAILURE() << path << ": " << name;
      continue;
    }
    llk::ScopedPool perRead;
    cValue* value = nullptr;
    Status status = node->GetValue(opened.runtime, &value, nullptr);
    EXPECT_TRUE(status == kOk || status == kAccessDenied) << path << ": " << name << " " << status;
    if (status == kOk && value && value->HasNumber()) ++read;
  }
  return read;
}

inline int64_t ReadInt(cRuntime* runtime, const char* name) {
  pNode* node = runtime->FindNode(name);
  EXPECT_NE(node, nullptr) << name;
  cValue* value = nullptr;
  if (!node || node->GetValue(runtime, &value, nullptr) != kOk || !value) return -1;
  return value->AsInt64();
}

}  // namespace gik::testing
