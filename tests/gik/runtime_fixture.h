// Shared helpers for the node-map tests: a runtime built from a small
// register description inside an autorelease pool.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "gik/cRuntime.h"
#include "gik/cValue.h"
#include "gik/pNode.h"
#include "llk/core/AutoreleasePool.h"
#include "llk/core/Ref.h"

namespace gik_test {

// Wraps node elements into a description whose Root lists `features`
// (comma separated, may be empty).
inline std::string Description(const std::string& body, const std::string& features = "") {
  std::string root = "<Category Name=\"Root\">";
  size_t start = 0;
  while (start < features.size()) {
    size_t end = features.find(',', start);
    if (end == std::string::npos) end = features.size();
    root += "<pFeature>" + features.substr(start, end - start) + "</pFeature>";
    start = end + 1;
  }
  root += "</Category>";
  return "<RegisterDescription SchemaMajorVersion=\"1\" SchemaMinorVersion=\"1\">" + root +
         body + "</RegisterDescription>";
}

class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override { Make(false); }

  void Make(bool disableCaching) {
    runtime_ = gik::cRuntime::Create(disableCaching);
    ASSERT_NE(runtime_.get(), nullptr);
  }

  gik::Status Load(const std::string& xml, const char* prefix = nullptr,
                   bool replace = false) {
    return runtime_->LoadDocument(xml.c_str(), false, prefix, replace);
  }

  // Loads and finalizes; fails the test on any error.
  void Build(const std::string& xml) {
    ASSERT_EQ(Load(xml), 0u);
    ASSERT_EQ(runtime_->Finalize(), 0u);
  }

  gik::pNode* Node(const char* name) {
    gik::pNode* node = runtime_->FindNode(name);
    EXPECT_NE(node, nullptr) << name;
    return node;
  }

  // Reads a node's value; the returned status and, on success, the value.
  gik::Status Read(const char* name, gik::cValue** value) {
    return Node(name)->GetValue(runtime_, value, nullptr);
  }
  int64_t ReadInt(const char* name) {
    gik::cValue* value = nullptr;
    EXPECT_EQ(Read(name, &value), 0u) << name;
    return value ? value->AsInt64() : -999;
  }
  double ReadDouble(const char* name) {
    gik::cValue* value = nullptr;
    EXPECT_EQ(Read(name, &value), 0u) << name;
    return value ? value->AsDouble() : -999.0;
  }
  gik::Status WriteInt(const char* name, int64_t v) {
    return Node(name)->SetValue(runtime_, gik::cValue::FromInt64(v), nullptr);
  }
  gik::Status WriteDouble(const char* name, double v) {
    return Node(name)->SetValue(runtime_, gik::cValue::FromDouble(v), nullptr);
  }

  llk::ScopedPool pool_;
  llk::Ref<gik::cRuntime> runtime_;
};

}  // namespace gik_test
