// What every module of the process shares: the handle table, the interned
// strings, the pools of recycled requests, messages and functions, and the
// configuration document found beside the library.
//
// At most one exists; Instance() answers it from its creation to its
// destruction. Every operation is safe from any thread. Objects leave the
// table and the pools outside the lock, so that their destructors may take
// other locks.
//
// Looking a handle up takes no process-wide lock: besides the table (which
// keeps the order of registration for the collecting operations) a fixed
// index over the handle range is guarded by one of a few dozen stripe locks,
// so calls on different modules do not meet.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "llk/core/Ref.h"
#include "llk/core/pObject.h"

namespace llk {
class cMutex;
class cObjectHeap;
class cObjectList;
class cString;
class cStringCache;
class cTaggedPool;
class cXMLBundle;
}  // namespace llk

namespace ktr {

class pProxy;

class cGlobal final : public llk::pObject {
 public:
  static constexpr uint32_t kKind = 0x20000004;
  static constexpr uint64_t kLowestHandle = 100;
  static constexpr uint64_t kHighestHandle = 10000;

  // Autoreleased; null when an instance exists already (status 17 inside) or
  // a part cannot be made. configurationPath null: the document beside the
  // library (ConfigurationPathFor the library's own path).
  static cGlobal* Create(const char* configurationPath);
  // The instance, borrowed, or null.
  static cGlobal* Instance();
  // The library's path with its extension ".so" (or ".so" and a version,
  // ".so.1.8.3") replaced by ".xml"; any other name (no extension, another
  // one, other letter case) gives "./KeltraC.xml".
  static std::string ConfigurationPathFor(const char* libraryPath);

  cGlobal() = default;
  ~cGlobal() override;
  llk::Status Init() override { return Init(nullptr); }
  llk::Status Init(const char* configurationPath);
  uint32_t KindCode() const override { return kKind; }
  const char* ClassName() const override { return "cGlobal"; }

  // 11 while closing, 17 when the object is registered already (it keeps its
  // handle), 9 when every handle is taken. Stores the handle in the object
  // and in *handle when given.
  llk::Status Register(pProxy* object, uint64_t* handle);
  // The same, refused with 13 when an object of its kind with its id is
  // registered already; the check and the registration are one step.
  llk::Status RegisterUnique(pProxy* object, uint64_t* handle);
  // 5 when the object is not registered. Clears its handle.
  llk::Status Unregister(pProxy* object);
  // Removes every object, first registered first, each released outside the
  // lock.
  void ReleaseAll();
  // The object under the handle (retained), or null.
  llk::Ref<pProxy> Lookup(uint64_t handle) const;
  // The object under the handle when its kind code is kind.
  llk::Ref<pProxy> FindModule(uint32_t kind, uint64_t handle) const;
  // The first object of the kind whose id equals the text, and its handle.
  llk::Ref<pProxy> FindModuleById(uint32_t kind, const char* id, uint64_t* handle) const;
  // Appends every object of the kind in table order (the list retains them).
  llk::Status CollectByKind(uint32_t kind, llk::cObjectList* list) const;
  // Appends every interface module opened through parent.
  llk::Status CollectInterfaces(const pProxy* parent, llk::cObjectList* list) const;
  // The supervisor's proxy (kind 0x2000000e without parent), or null.
  llk::Ref<pProxy> FindSupervisor() const;
  uint32_t ModuleCount() const;

  // The shared string for the text (borrowed; lives as long as this object).
  llk::cString* Intern(const char* text);

  // Pools by tag ("cRequest", "cMessage", "cFunction", ...). With a limit,
  // 9 when the tag's pool holds that many already (the object is not kept).
  llk::Status Recycle(const char* tag, llk::pObject* object, uint32_t limit = UINT32_MAX);
  // An object of the tag's pool (autoreleased), or null.
  llk::pObject* TakeRecycled(const char* tag);

  // While closing nothing can be registered.
  void SetClosing(bool closing);
  bool IsClosing() const;

  // The configuration document, borrowed, or null.
  llk::cXMLBundle* Configuration() const { return configuration_; }

  struct cIndex;

 private:
  void Forget(uint64_t handle);  // lock held
  llk::Status Add(pProxy* object, uint64_t* handle);  // lock held
  const pProxy* FindById(uint32_t kind, const char* id, uint64_t* handle) const;  // lock held

  llk::cMutex* lock_ = nullptr;           // retained
  llk::cObjectHeap* table_ = nullptr;     // retained; handle -> proxy
  llk::cStringCache* strings_ = nullptr;  // retained
  llk::cTaggedPool* pools_ = nullptr;     // retained
  llk::cXMLBundle* configuration_ = nullptr;  // retained, may be null
  cIndex* index_ = nullptr;               // owned
  std::atomic<uint64_t> supervisor_{0};   // the supervisor's handle, 0 when none
  bool closing_ = false;
  bool instance_ = false;
};

}  // namespace ktr
