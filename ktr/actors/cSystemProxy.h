// A producer's system module: its GenTL system handle, the set of interface
// modules that follows the producer's interface list, and the GigE Vision
// commands (discovery, force IP, action commands) the supervisor forwards
// to it. Its id is the producer's path.
//
// Callers know an interface by one id: an interface whose id an interface of
// another producer has already is registered as "<id>@<producer file name>"
// (the producer's own id still opens it there).
#pragma once
#include <atomic>
#include <cstdint>

#include "ktr/actors/pProxy.h"

namespace ktr {

class cSystemActor;

class cSystemProxy : public pProxy {
 public:
  static constexpr uint32_t kKind = kSystemKind;
  static constexpr uint64_t kDefaultDiscoveryWait = 150;

  // Makes the actor on the environment's scheduler and registers for the
  // producer's interface-list event. Autoreleased, or null with *status
  // (when given).
  static cSystemProxy* Create(llk::cString* path, cAggregate* environment,
                              llk::Status* status = nullptr);

  llk::Status Init() override { return llk::kNotSupported; }
  llk::Status Init(llk::cString* path, cAggregate* environment);
  uint32_t KindCode() const override { return kKind; }
  const char* ClassName() const override { return "cSystemProxy"; }

  // Starts the first enumeration of the producer's interfaces. KtrStartup
  // starts them one producer after another, so which interface keeps an id
  // that two producers report does not depend on timing.
  llk::Status BeginEnumeration();
  // Whether the first enumeration has ended; asks no request, so it answers
  // also while the actor is busy enumerating.
  bool Enumerated() const { return enumerated_.load(std::memory_order_acquire); }
  void SetEnumerated() { enumerated_.store(true, std::memory_order_release); }

  // How long the supervisor lets discovery run after switching it on, in
  // milliseconds (the last duration commanded; 150 at first).
  uint64_t DiscoveryWait() const { return discoveryWait_.load(std::memory_order_relaxed); }
  void SetDiscoveryWait(uint64_t ms) { discoveryWait_.store(ms, std::memory_order_relaxed); }

 private:
  std::atomic<uint64_t> discoveryWait_{kDefaultDiscoveryWait};
  std::atomic<bool> enumerated_{false};
};

}  // namespace ktr
