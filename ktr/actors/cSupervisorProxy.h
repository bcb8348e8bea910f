// The supervisor: the module behind the public system handle 1. It owns the
// system features (which transport kinds are present, GigE Vision discovery,
// discovery notifications, force IP, action commands and the thread
// settings of each producer kind's scheduler), kept in a register file of
// its own and described by the embedded system document. GigE Vision
// commands are forwarded to the system module of the GigE Vision producer.
//
// Start-up makes it with Create, registers it in the handle table (it has no
// id and no parent: the table finds it as the supervisor), makes the system
// modules, and then sends the start request (Start), which learns the
// present kinds from the registered system modules and loads the document.
#pragma once
#include <cstdint>

#include "ktr/actors/pProxy.h"

namespace ktr {

class cSupervisorActor;

class cSupervisorProxy final : public pProxy {
 public:
  static constexpr uint32_t kKind = kSupervisorKind;

  // Makes the actor on the environment's scheduler (the supervisor's own
  // environment, without a producer), its register file, pseudo port and
  // feature bridge (loading). Autoreleased, or null with *status (when
  // given): 2 when a part cannot be made or registered.
  static cSupervisorProxy* Create(cAggregate* environment, llk::Status* status = nullptr);

  llk::Status Init() override { return llk::kNotSupported; }
  llk::Status Init(cAggregate* environment);
  uint32_t KindCode() const override { return kKind; }
  const char* ClassName() const override { return "cSupervisorProxy"; }

  // The start request (kind 0x60186, tag 0, no payload) at priority 255:
  // presence and default selector from the system modules registered now,
  // then the system document. 4 when the features were loaded already; the
  // engine's status when the document does not load.
  llk::Status Start();

  // Borrowed; null once closed.
  cSupervisorActor* Actor() const;
};

}  // namespace ktr
