// The `Port` element: binds by its own name to a port that the product layer
// registered in the runtime. Registers reach device memory through it.
#pragma once
#include "gik/NodeFactory.h"
#include "gik/pNode.h"
#include "gik/pPort.h"

namespace gik {

class cPortNode final : public pNode {
 public:
  ~cPortNode() override;
  const char* ClassName() const override { return "cPortNode"; }

  Status Finalize(cRuntime* runtime) override;
  bool IsImplemented(cRuntime* runtime) override;
  bool CanRead(cRuntime* runtime) override;
  bool CanWrite(cRuntime* runtime) override;
  // A port has no value: 105.
  Status SetValue(cRuntime* runtime, cValue* value, pNode* caller) override;
  Status GetValue(cRuntime* runtime, cValue** value, pNode* caller) override;
  Status GetRange(cRuntime* runtime, cValue** minimum, cValue** maximum,
                  pNode* caller) override;

  // 106 when the port cannot be read / written, else the port's own answer.
  // A successful write invalidates the node's dependents.
  Status ReadPort(cRuntime* runtime, uint64_t address, uint64_t length, void* buffer,
                  uint64_t* done);
  Status WritePort(cRuntime* runtime, uint64_t address, uint64_t length,
                   const void* buffer, uint64_t* done);

  pPort* Port() const { return port_; }
  // Binds a port directly (tests; Finalize binds from the port table).
  void BindPort(pPort* port);

 private:
  pPort* port_ = nullptr;  // retained
};

}  // namespace gik
