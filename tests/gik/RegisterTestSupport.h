// A small node map over a byte-array port, for the register and structure
// tests: the body is wrapped into a register description with a "Root"
// category (listing the given features) and a `Port` named "Device".
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gik/NodeFactory.h"
#include "gik/cRuntime.h"
#include "gik/cValue.h"
#include "gik/pNode.h"
#include "gik/testing/cByteArrayPort.h"
#include "llk/core/AutoreleasePool.h"
#include "llk/core/Ref.h"

namespace gik::testing {

// The element table refers to the register factories weakly, and a static
// library member is only linked when something refers to it strongly.
[[gnu::used]] static void* const kLinkRegisterKinds[] = {
    reinterpret_cast<void*>(&NewIntRegNode),     reinterpret_cast<void*>(&NewMaskedIntRegNode),
    reinterpret_cast<void*>(&NewStringRegNode),  reinterpret_cast<void*>(&NewFloatRegNode),
    reinterpret_cast<void*>(&NewMemoryNode),     reinterpret_cast<void*>(&NewPortNode),
    reinterpret_cast<void*>(&ExpandStructReg),
};

inline std::string Describe(const std::string& body, const std::vector<std::string>& features = {}) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<RegisterDescription ModelName=\"T\" VendorName=\"T\" SchemaMajorVersion=\"1\" "
      "SchemaMinorVersion=\"1\" SchemaSubMinorVersion=\"0\" MajorVersion=\"1\" "
      "MinorVersion=\"0\" SubMinorVersion=\"0\">\n<Category Name=\"Root\">";
  for (const std::string& f : features) xml += "<pFeature>" + f + "</pFeature>";
  xml += "</Category>\n" + body + "\n<Port Name=\"Device\"/>\n</RegisterDescription>\n";
  return xml;
}

class RegisterTest : public ::testing::Test {
 protected:
  // Loads and finalizes; the port covers [0, portSize).
  Status Build(const std::string& body, const std::vector<std::string>& features = {},
               bool disableCaching = false, uint64_t portSize = 0x1000) {
    runtime_ = cRuntime::Create(disableCaching);
    port_ = cByteArrayPort::Create(portSize);
    if (!runtime_ || !port_) return kNoMemory;
    Status status = runtime_->SetPort("Device", port_);
    if (status != kOk) return status;
    status = runtime_->LoadDocument(Describe(body, features).c_str(), false, nullptr, false);
    if (status != kOk) return status;
    return runtime_->Finalize();
  }

  pNode* Node(const char* name) {
    pNode* node = runtime_->FindNode(name);
    EXPECT_NE(node, nullptr) << name;
    return node;
  }

  Status Read(const char* name, cValue** value) {
    pNode* node = Node(name);
    if (!node) return kMissingOperand;
    return node->GetValue(runtime_, value, nullptr);
  }
  Status ReadInt(const char* name, int64_t* out) {
    cValue* value = nullptr;
    Status status = Read(name, &value);
    if (status == kOk) *out = value->AsInt64();
    return status;
  }
  Status Write(const char* name, cValue* value, pNode* caller = nullptr) {
    pNode* node = Node(name);
    if (!node) return kMissingOperand;
    return node->SetValue(runtime_, value, caller);
  }
  Status WriteInt(const char* name, int64_t v) { return Write(name, cValue::FromInt64(v)); }

  std::vector<uint8_t> Bytes(uint64_t address, uint64_t length) {
    std::vector<uint8_t> out(length);
    EXPECT_TRUE(port_->Peek(address, out.data(), length));
    return out;
  }

  llk::ScopedPool pool_;
  llk::Ref<cRuntime> runtime_;
  llk::Ref<cByteArrayPort> port_;
};

}  // namespace gik::testing
