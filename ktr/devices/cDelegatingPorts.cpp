/*
 * Forwards each port operation to a delegate, with the port's id first so that one delegate can
 * serve several ports and tell them apart. The base delegate refuses its three operations, so a
 * subclass overrides just the ones it supports. Init has to store a delegate before a port can
 * forward anything.
 */
#include "ktr/devices/cDelegatingPorts.h"

namespace ktr {

llk::Status pPortDelegate::ReadDescription(uint32_t, void*, uint64_t*, bool*) {
  return llk::kNotSupported;
}
llk::Status pPortDelegate::Read(uint32_t, uint64_t, uint64_t, void*, uint64_t*) {
  return llk::kNotSupported;
}
llk::Status pPortDelegate::Write(uint32_t, uint64_t, uint64_t, const void*, uint64_t*) {
  return llk::kNotSupported;
}

llk::Status pDelegatingPort::Init(uint32_t portId, pPortDelegate* delegate, bool readOnly) {
  // Refusing null here lets the forwarding methods call delegate_ without a check; SetDelegate
  // keeps the same rule by ignoring null.
  if (!delegate) return llk::kNoMemory;
  portId_ = portId;
  delegate_ = delegate;
  SetReadOnly(readOnly);
  return llk::kOk;
}

llk::Status pDelegatingPort::Read(uint64_t address, uint64_t length, void* buffer,
                                  uint64_t* done) {
  return delegate_->Read(portId_, address, length, buffer, done);
}

llk::Status pDelegatingPort::Write(uint64_t address, uint64_t length, const void* buffer,
                                   uint64_t* done) {
  return delegate_->Write(portId_, address, length, buffer, done);
}

llk::Status pDelegatingPort::ReadDescription(void* buffer, uint64_t* size, bool* zipped) {
  return delegate_->ReadDescription(portId_, buffer, size, zipped);
}

cPseudoPort* cPseudoPort::Create(uint32_t portId, pDelegate* delegate, bool readOnly) {
  return llk::CreateAutoreleased<cPseudoPort>(portId, delegate, readOnly);
}

cChunkPort* cChunkPort::Create(uint32_t portId, pDelegate* delegate, bool readOnly) {
  return llk::CreateAutoreleased<cChunkPort>(portId, delegate, readOnly);
}

}  // namespace ktr
