/*
 * Gives registers guarded access to a device port. Finalize looks the port up in the runtime by
 * the node's name, and the access queries combine the port's state with the general node rules.
 * ReadPort and WritePort ask those queries first, which also ensures a port is bound before it is
 * used.
 */
#include "gik/nodes/cPortNode.h"

#include <new>

#include "gik/cRuntime.h"

namespace gik {

pNode* NewPortNode() { return new (std::nothrow) cPortNode(); }

cPortNode::~cPortNode() { llk::ReleaseIf(port_); }

void cPortNode::BindPort(pPort* port) {
  pPort* old = port_;
  // The new port is retained before the old one is released, so binding the same port again cannot
  // drop its last reference in between.
  port_ = llk::Retained(port);
  llk::ReleaseIf(old);
}

Status cPortNode::Finalize(cRuntime* runtime) {
  Status status = pNode::Finalize(runtime);
  if (status != kOk) return status;
  // A port that the product layer did not register is no error: the node is
  // simply not implemented and its registers refuse every access.
  BindPort(runtime->GetPort(Name()));
  return kOk;
}

bool cPortNode::IsImplemented(cRuntime* runtime) {
  return port_ && pNode::IsImplemented(runtime);
}

bool cPortNode::CanRead(cRuntime* runtime) { return port_ && pNode::CanRead(runtime); }

bool cPortNode::CanWrite(cRuntime* runtime) {
  if (!port_) return false;
  // Without a runtime the plain IsWritable answer counts; the variant with control is asked only
  // when the runtime counts access that way.
  const bool portWritable = runtime && runtime->CountsAccessWithControl() ? port_->IsWritableWithControl()
                                                                           : port_->IsWritable();
  return portWritable && pNode::CanWrite(runtime);
}

Status cPortNode::SetValue(cRuntime*, cValue*, pNode*) { return kNoRange; }

Status cPortNode::GetValue(cRuntime*, cValue** value, pNode*) {
  if (value) *value = nullptr;
  return kNoRange;
}

Status cPortNode::GetRange(cRuntime*, cValue** minimum, cValue** maximum, pNode*) {
  if (minimum) *minimum = nullptr;
  if (maximum) *maximum = nullptr;
  return kNoRange;
}

Status cPortNode::ReadPort(cRuntime* runtime, uint64_t address, uint64_t length,
                           void* buffer, uint64_t* done) {
  if (!CanRead(runtime)) return kAccessDenied;
  return port_->Read(address, length, buffer, done);
}

Status cPortNode::WritePort(cRuntime* runtime, uint64_t address, uint64_t length,
                            const void* buffer, uint64_t* done) {
  if (!CanWrite(runtime)) return kAccessDenied;
  Status status = port_->Write(address, length, buffer, done);
  if (status != kOk) return status;
  // Reached only after a successful write, so a refused or failed one leaves the dependents'
  // cached state alone.
  if (!Dependents().empty()) {
    runtime->InvalidateDependents(kNotifyValueChanged, nullptr, nullptr, this);
  }
  return kOk;
}

}  // namespace gik
