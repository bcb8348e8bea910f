/*
 * Keeps the registry of the process's proxies and gives them their handles. Register and
 * RegisterUnique go through Add, which fills the table, the object's handle and the index under
 * lock_; Unregister and ReleaseAll undo this with Forget and drop the table's reference after
 * unlocking. Lookup and FindModule use the striped index without lock_, while searches by id, kind
 * or parent scan the table under it. The same lock guards the interned strings, the recycling
 * pools and the closing flag. Where both locks are needed, lock_ is taken before the stripe lock,
 * an order that new code must keep.
 */
#include "ktr/actors/cGlobal.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <new>

#include "ktr/actors/pProxy.h"
#include "llk/containers/cObjectHeap.h"
#include "llk/containers/cObjectList.h"
#include "llk/containers/cStringCache.h"
#include "llk/containers/cTaggedPool.h"
#include "llk/platform/Files.h"
#include "llk/runtime/SpinWait.h"
#include "llk/system/cMutex.h"
#include "llk/system/cXMLBundle.h"
#include "llk/text/cString.h"

namespace ktr {

namespace {

std::atomic<cGlobal*> gInstance{nullptr};

constexpr uint32_t kTableSpare = 64;
constexpr uint32_t kStripes = 64;
// Both ends of the range are valid handles: 10000 - 100 + 1 gives 9901 slots, and handle 100 uses
// slot 0.
constexpr uint64_t kSlots = cGlobal::kHighestHandle - cGlobal::kLowestHandle + 1;

}  // namespace

// handle -> proxy for the whole handle range, each slot guarded by the lock of
// its stripe. Sections under a stripe lock are a load and a retain.
struct cGlobal::cIndex {
  // A spin lock, aligned so that neighbouring stripes do not share a 64-byte cache line. The inner
  // loop only reads, so waiting threads do not keep writing to the line the holder needs for its
  // unlock.
  struct alignas(64) cStripe {
    std::atomic<bool> taken{false};
    void Lock() {
      while (taken.exchange(true, std::memory_order_acquire)) {
        while (taken.load(std::memory_order_relaxed)) llk::platform::SpinPause();
      }
    }
    void Unlock() { taken.store(false, std::memory_order_release); }
  };
  std::array<cStripe, kStripes> stripes;
  std::array<pProxy*, kSlots> slots{};  // borrowed; the table holds them

  static bool InRange(uint64_t handle) {
    return handle >= kLowestHandle && handle <= kHighestHandle;
  }
  // Handles 100 and 164 share stripe 36, while 101 uses stripe 37, so modules with adjacent
  // handles do not contend.
  cStripe& StripeOf(uint64_t handle) { return stripes[handle % kStripes]; }
  void Set(uint64_t handle, pProxy* object) {
    if (!InRange(handle)) return;
    cStripe& stripe = StripeOf(handle);
    stripe.Lock();
    slots[handle - kLowestHandle] = object;
    stripe.Unlock();
  }
  llk::Ref<pProxy> Get(uint64_t handle) {
    if (!InRange(handle)) return {};
    cStripe& stripe = StripeOf(handle);
    stripe.Lock();
    // The retain must happen before the unlock. Removal clears the slot under this same stripe
    // lock before it releases the table's reference, so an object found here is still alive when
    // it is retained.
    llk::Ref<pProxy> object(slots[handle - kLowestHandle]);
    stripe.Unlock();
    return object;
  }
};

cGlobal* cGlobal::Create(const char* configurationPath) {
  return llk::CreateAutoreleased<cGlobal>(configurationPath);
}

cGlobal* cGlobal::Instance() { return gInstance.load(std::memory_order_acquire); }

std::string cGlobal::ConfigurationPathFor(const char* libraryPath) {
  static constexpr char kFallback[] = "./KeltraC.xml";
  if (!libraryPath) return kFallback;
  const char* slash = std::strrchr(libraryPath, '/');
  const char* name = slash ? slash + 1 : libraryPath;
  // The name ends in exactly ".so", or in ".so" and a version of dot-separated
  // numbers ("libKeltraC.so.1.8.3"); other letter cases do not count.
  for (const char* so = std::strstr(name, ".so"); so; so = std::strstr(so + 1, ".so")) {
    const char* rest = so + 3;
    bool version = true;
    for (const char* p = rest; *p && version; ++p) {
      // A dot must be followed by a digit, so "x.so." and "x.so.1..2" are refused.
      version = *p == '.' ? p[1] >= '0' && p[1] <= '9' : *p >= '0' && *p <= '9';
    }
    // The second condition refuses "x.so12", whose digits pass the loop although no dot separates
    // them.
    if (!version || (*rest && *rest != '.')) continue;
    std::string path(libraryPath, static_cast<size_t>(so - libraryPath));
    path += ".xml";
    return path;
  }
  return kFallback;
}

llk::Status cGlobal::Init(const char* configurationPath) {
  cGlobal* expected = nullptr;
  if (!gInstance.compare_exchange_strong(expected, this)) return llk::kAlreadyRegistered;
  // Set only after winning the exchange, so that the destructor of a refused second object leaves
  // gInstance alone.
  instance_ = true;
  lock_ = llk::Retained(llk::cMutex::Create());
  table_ = llk::Retained(llk::cObjectHeap::Create(kTableSpare, kLowestHandle, kHighestHandle));
  strings_ = llk::Retained(llk::cStringCache::Create());
  pools_ = llk::Retained(llk::cTaggedPool::Create());
  index_ = new (std::nothrow) cIndex;
  if (!lock_ || !table_ || !strings_ || !pools_ || !index_) return llk::kNoMemory;
  std::string path;
  if (configurationPath) {
    path = configurationPath;
  } else {
    // The address of a function of this library identifies the library's own file, whatever
    // program loaded it.
    char* library = llk::platform::ModulePathOfAddress(reinterpret_cast<const void*>(&Instance));
    path = ConfigurationPathFor(library);
    std::free(library);
  }
  // A missing or broken document leaves every setting at its default.
  configuration_ = llk::Retained(llk::cXMLBundle::Create(path.c_str(), nullptr));
  return llk::kOk;
}

cGlobal::~cGlobal() {
  // The objects go first because ReleaseAll still works with lock_, table_ and index_, and their
  // destructors can still reach this object through Instance().
  if (table_) ReleaseAll();
  ReleaseIf(configuration_);
  ReleaseIf(pools_);
  ReleaseIf(strings_);
  ReleaseIf(table_);
  ReleaseIf(lock_);
  delete index_;
  if (instance_) gInstance.store(nullptr, std::memory_order_release);
}

llk::Status cGlobal::Register(pProxy* object, uint64_t* handle) {
  if (!object) return llk::kNoMemory;
  llk::cMutexHold hold(lock_);
  return Add(object, handle);
}

llk::Status cGlobal::RegisterUnique(pProxy* object, uint64_t* handle) {
  if (!object) return llk::kNoMemory;
  llk::cMutexHold hold(lock_);
  // An object without an id is added without the duplicate check.
  const char* id = object->Id() ? object->Id()->Text() : nullptr;
  if (id && FindById(object->KindCode(), id, nullptr)) return llk::kKeyPresent;
  return Add(object, handle);
}

llk::Status cGlobal::Add(pProxy* object, uint64_t* handle) {
  if (closing_) return llk::kClosed;
  uint64_t key = 0;
  if (object->GetHandle() != 0 || table_->KeyOfObject(object, &key)) return llk::kAlreadyRegistered;
  const llk::Status status = table_->Add(object, &key);
  if (status != llk::kOk) return status;
  // The handle is stored before the index publishes the object, so a thread that finds it through
  // Lookup already sees its handle.
  object->SetHandle(key);
  index_->Set(key, object);
  // Only a supervisor without parent is cached, and a second one does not replace the first.
  if (object->KindCode() == pProxy::kSupervisorKind && !object->Parent() && supervisor_ == 0) {
    supervisor_.store(key, std::memory_order_release);
  }
  if (handle) *handle = key;
  return llk::kOk;
}

llk::Status cGlobal::Unregister(pProxy* object) {
  if (!object) return llk::kNotFound;
  {
    llk::cMutexHold hold(lock_);
    uint64_t key = 0;
    if (!table_->KeyOfObject(object, &key)) return llk::kNotFound;
    // The index entry goes before the table's reference does; the other order could let Lookup
    // retain an object already being destroyed.
    Forget(key);
    table_->Remove(key, false);
    object->SetHandle(0);
  }
  // The table's reference, outside the lock.
  object->Release();
  return llk::kOk;
}

void cGlobal::ReleaseAll() {
  // Each turn starts again at entry 0, because the lock is free during Release and a destructor
  // may unregister other objects meanwhile. SetClosing(true) beforehand keeps new registrations
  // from prolonging the loop.
  for (;;) {
    pProxy* object = nullptr;
    {
      llk::cMutexHold hold(lock_);
      uint64_t key = 0;
      object = static_cast<pProxy*>(table_->ObjectAt(0, &key));
      if (!object) return;
      Forget(key);
      table_->Remove(key, false);
      object->SetHandle(0);
    }
    object->Release();
  }
}

llk::Ref<pProxy> cGlobal::Lookup(uint64_t handle) const { return index_->Get(handle); }

llk::Ref<pProxy> cGlobal::FindModule(uint32_t kind, uint64_t handle) const {
  llk::Ref<pProxy> object = index_->Get(handle);
  if (object && object->KindCode() != kind) return {};
  return object;
}

llk::Ref<pProxy> cGlobal::FindModuleById(uint32_t kind, const char* id, uint64_t* handle) const {
  if (!id) return {};
  llk::cMutexHold hold(lock_);
  // The result is built before hold is destroyed, so the object is retained while the table still
  // keeps it.
  return llk::Ref<pProxy>(const_cast<pProxy*>(FindById(kind, id, handle)));
}

const pProxy* cGlobal::FindById(uint32_t kind, const char* id, uint64_t* handle) const {
  for (uint32_t i = 0; i < table_->Count(); ++i) {
    uint64_t key = 0;
    auto* object = static_cast<const pProxy*>(table_->ObjectAt(i, &key));
    if (object->KindCode() != kind || !object->Id()) continue;
    if (std::strcmp(object->Id()->Text(), id) != 0) continue;
    if (handle) *handle = key;
    return object;
  }
  return nullptr;
}

llk::Status cGlobal::CollectByKind(uint32_t kind, llk::cObjectList* list) const {
  if (!list) return llk::kNoMemory;
  llk::cMutexHold hold(lock_);
  for (uint32_t i = 0; i < table_->Count(); ++i) {
    llk::pObject* object = table_->ObjectAt(i, nullptr);
    if (object->KindCode() != kind) continue;
    const llk::Status status = list->Add(object, true);
    // Objects appended before the failure stay in the list.
    if (status != llk::kOk) return status;
  }
  return llk::kOk;
}

llk::Status cGlobal::CollectInterfaces(const pProxy* parent, llk::cObjectList* list) const {
  static constexpr uint32_t kInterfaceProxy = 0x20000008;
  if (!list) return llk::kNoMemory;
  llk::cMutexHold hold(lock_);
  for (uint32_t i = 0; i < table_->Count(); ++i) {
    auto* object = static_cast<pProxy*>(table_->ObjectAt(i, nullptr));
    if (object->KindCode() != kInterfaceProxy || object->Parent() != parent) continue;
    const llk::Status status = list->Add(object, true);
    if (status != llk::kOk) return status;
  }
  return llk::kOk;
}

void cGlobal::Forget(uint64_t handle) {
  index_->Set(handle, nullptr);
  uint64_t expected = handle;
  // Clears the cache only if it holds this very handle: with 100 cached, forgetting 250 changes
  // nothing.
  supervisor_.compare_exchange_strong(expected, 0, std::memory_order_acq_rel);
}

llk::Ref<pProxy> cGlobal::FindSupervisor() const {
  // The common case without the lock: handle 1 is used as often as any.
  if (const uint64_t handle = supervisor_.load(std::memory_order_acquire)) {
    llk::Ref<pProxy> object = index_->Get(handle);
    // The slot may have changed since supervisor_ was read, so the object is checked again; a
    // mismatch falls through to the scan.
    if (object && object->KindCode() == pProxy::kSupervisorKind && !object->Parent()) return object;
  }
  // Finds a further supervisor that was registered while another was cached. The result is not
  // cached, so later calls scan again until Add stores a handle.
  llk::cMutexHold hold(lock_);
  for (uint32_t i = 0; i < table_->Count(); ++i) {
    auto* object = static_cast<pProxy*>(table_->ObjectAt(i, nullptr));
    if (object->KindCode() == pProxy::kSupervisorKind && !object->Parent()) {
      return llk::Ref<pProxy>(object);
    }
  }
  return {};
}

uint32_t cGlobal::ModuleCount() const {
  llk::cMutexHold hold(lock_);
  return table_->Count();
}

llk::cString* cGlobal::Intern(const char* text) {
  llk::cMutexHold hold(lock_);
  return strings_->Intern(text);
}

llk::Status cGlobal::Recycle(const char* tag, llk::pObject* object, uint32_t limit) {
  if (!object) return llk::kNoMemory;
  // The pool takes its own reference; ours goes after the lock.
  llk::Ref<llk::pObject> keep(object);
  llk::cMutexHold hold(lock_);
  // With a limit of 8, an object is accepted while the pool holds 7 and refused once it holds 8.
  if (limit != UINT32_MAX && pools_->CountFor(tag) >= limit) return llk::kLimitReached;
  return pools_->Put(tag, object);
}

llk::pObject* cGlobal::TakeRecycled(const char* tag) {
  llk::cMutexHold hold(lock_);
  return pools_->Take(tag);
}

void cGlobal::SetClosing(bool closing) {
  // Add reads the flag under the same lock, so a registration is either complete before this call
  // sets it or is refused afterwards.
  llk::cMutexHold hold(lock_);
  closing_ = closing;
}

bool cGlobal::IsClosing() const {
  llk::cMutexHold hold(lock_);
  return closing_;
}

}  // namespace ktr
