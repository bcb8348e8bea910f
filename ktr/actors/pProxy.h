// The caller's side of a module: what a handle names. A proxy turns each call
// into a request to its actor and waits for the answer; it holds the module's
// identity (id, the proxy it was opened through, its environment and its
// handle) and nothing of the module's state.
//
// Releasing the last reference closes the actor (callers still waiting are
// answered 11), detaches it and unregisters it from its environment.
#pragma once
#include <atomic>
#include <cstdint>

#include "llk/core/Ref.h"
#include "llk/core/pObject.h"
#include "llk/text/cString.h"

namespace ktr {

class cAggregate;
class pActor;

class pProxy : public llk::pObject {
 public:
  // Kind codes of the registered module classes.
  static constexpr uint32_t kSystemKind = 0x20000006;
  static constexpr uint32_t kInterfaceKind = 0x20000008;
  static constexpr uint32_t kSupervisorKind = 0x2000000e;
  static constexpr uint32_t kCameraKind = 0x20000010;
  static constexpr uint32_t kAncillaryKind = 0x20000013;

  pProxy();
  ~pProxy() override;
  // A proxy needs its parameters: Setup, then the concrete class's own open.
  llk::Status Init() override { return llk::kNotSupported; }
  const char* ClassName() const override { return "pProxy"; }

  // Stores the three (the id retained; parent and environment borrowed).
  virtual void Setup(pProxy* parent, llk::cString* id, cAggregate* environment);
  // The handle the table issued, 0 while unregistered.
  uint64_t GetHandle() const { return handle_.load(std::memory_order_acquire); }
  void SetHandle(uint64_t handle) { handle_.store(handle, std::memory_order_release); }
  // The handle callers know the module by: the supervisor answers 1.
  uint64_t PublicHandle() const;
  llk::cString* Id() const { return id_.get(); }
  pProxy* Parent() const { return parent_; }
  cAggregate* Environment() const { return environment_; }
  // Borrowed; null before the concrete class made it.
  virtual pActor* GetActor() const { return actor_.get(); }

  // Sends a request and waits for it: 7 without an actor, 2 when no request
  // object can be had, else the submission's status or the request's result.
  llk::Status Request(uint32_t kind, uint32_t tag, void* payload, uint8_t priority);
  llk::Status RequestCaptureStart(void* payload);

  // Feature request tag 10: every feature (list null: only the count), by
  // name or in category-tree order.
  virtual llk::Status ListFeatures(void* list, uint32_t recordSize, uint32_t listLength,
                                   uint32_t* pNumFound, bool treeOrder = false);
  // Feature request tag 14; *pSizeFilled (when given) receives the payload's
  // size on success.
  virtual llk::Status GetFeature(const char* name, uint32_t dataType, void* buffer, uint32_t size,
                                 uint32_t* pSizeFilled);

  // Raw access to the module's memory. Only cameras offer it; every other
  // module answers the public -6. *size (bytes) and *count (registers) go in
  // as asked and come out as done when the call succeeds.
  virtual llk::Status MemoryRead(uint64_t address, void* buffer, uint32_t* size);
  virtual llk::Status MemoryWrite(uint64_t address, const void* buffer, uint32_t* size);
  virtual llk::Status RegistersRead(const uint64_t* addresses, uint64_t* data, uint32_t* count);
  virtual llk::Status RegistersWrite(const uint64_t* addresses, const uint64_t* data,
                                     uint32_t* count);

 protected:
  // The concrete class's actor, after it is initialised and registered.
  void SetActor(pActor* actor);
  // Closes, detaches and unregisters the actor, then lets go of it. The
  // concrete class calls it when it closes the module; the destructor calls
  // it otherwise.
  void CloseActor();

 private:
  llk::Ref<llk::cString> id_;
  pProxy* parent_ = nullptr;           // not retained
  cAggregate* environment_ = nullptr;  // not retained: the actor holds it
  std::atomic<uint64_t> handle_{0};
  llk::Ref<pActor> actor_;
};

}  // namespace ktr
