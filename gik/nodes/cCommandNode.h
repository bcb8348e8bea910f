// `Command`: executing writes the command value into the value (usually a
// self-clearing register); the command is done once the value no longer
// equals the command value.
#pragma once
#include "gik/nodes/pValueNode.h"

namespace gik {

class cCommandNode final : public pValueNode {
 public:
  static constexpr uint32_t kKind = 0x10000211;
  uint32_t KindCode() const override { return kKind; }
  const char* ClassName() const override { return "cCommandNode"; }

  Status Load(cRuntime* runtime, pugi::xml_node element) override;
  Status Finalize(cRuntime* runtime) override;
  // Executes: the given value is not used.
  Status SetValue(cRuntime* runtime, cValue* value, pNode* caller) override;
  // A command has no readable value: always 106.
  Status GetValue(cRuntime* runtime, cValue** value, pNode* caller) override;

  Status Execute(cRuntime* runtime) { return SetValue(runtime, nullptr, nullptr); }
  Status IsDone(cRuntime* runtime, bool* done);

 private:
  cValueSlot command_;
};

pNode* NewCommandNode();

}  // namespace gik
