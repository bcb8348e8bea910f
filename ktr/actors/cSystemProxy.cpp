#include "ktr/actors/cSystemProxy.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "ktr/ProductStatus.h"
#include "ktr/actors/DiscoveryMessages.h"
#include "ktr/actors/FeatureRequest.h"
#include "ktr/actors/ModuleRequests.h"
#include "ktr/actors/cGenTL.h"
#include "ktr/actors/cGlobal.h"
#include "ktr/actors/cHelper.h"
#include "ktr/actors/cProducer.h"
#include "ktr/actors/pActor.h"
#include "ktr/devices/cAggregate.h"
#include "ktr/devices/cInterfaceProxy.h"
#include "llk/containers/cObjectList.h"
#include "llk/runtime/cMessage.h"
#include "llk/runtime/cRequest.h"
#include "llk/system/Trace.h"
#include "llk/text/cString.h"

namespace ktr {

namespace {

constexpr uint64_t kListChangedEventId = 10;
constexpr uint64_t kInitialEnumeration = 11;
constexpr size_t kInterfaceIdCapacity = 256;
// More interfaces than any machine has: a count beyond it is the producer's
// error and is cut there.
constexpr uint32_t kMaxInterfaces = 4096;
// Names tried for an interface whose id another producer's interface holds.
constexpr uint32_t kNameAttempts = 8;

// The producer's GigE Vision registers behind force IP and action commands.
constexpr uint64_t kForceIpAMac = 0xF000011C;
constexpr uint64_t kForceIpAIp = 0xF0000124;
constexpr uint64_t kForceIpAMask = 0xF0000128;
constexpr uint64_t kForceIpAGateway = 0xF000012C;
constexpr uint64_t kForceIpASend = 0xF0000130;
// Written last by ForceIp for variant B, and also the register ForceIpPending reads.
constexpr uint64_t kForceIpBSend = 0xF0000154;
constexpr uint64_t kForceIpBMac = 0xF0000158;
constexpr uint64_t kForceIpBIp = 0xF0000160;
constexpr uint64_t kForceIpBMask = 0xF0000164;
constexpr uint64_t kForceIpBGateway = 0xF0000168;
// Has the lowest address of the action registers, yet Action writes it after the others.
constexpr uint64_t kActionSend = 0xF0000134;
constexpr uint64_t kActionDeviceKey = 0xF0000138;
constexpr uint64_t kActionGroupKey = 0xF000013C;
constexpr uint64_t kActionGroupMask = 0xF0000140;
constexpr uint64_t kActionScheduledTime = 0xF0000148;
constexpr uint64_t kActionDestination = 0xF0000150;

}  // namespace

class cSystemActor final : public pActor {
 public:
  static constexpr uint32_t kKind = 0x20000007;

  uint32_t KindCode() const override { return kKind; }
  const char* ClassName() const override { return "cSystemActor"; }

  // The system handle, the interface-list event and its subscription, then
  // the initial enumeration posted to itself. A failure undoes the steps.
  llk::Status Start();

  void Detach() override;
  void* GetTransportHandle() override { return system_; }
  void OnListenerEvent(uint64_t id, llk::pObject* event) override;
  void OnActivation12(uint64_t sub, llk::pObject* object, uint64_t argument) override;
  bool OnRequest(llk::cRequest* request) override;

 private:
  // The producer's interface ids now, up to the first index it cannot read;
  // *complete tells whether that was the whole list. False when the
  // producer could not tell (the modules are then left as they are).
  bool InterfaceIds(std::vector<llk::cString*>* ids, bool* complete);
  // Makes the set of interface modules follow the producer's list; modules
  // are removed only after a complete list.
  void Synchronise(bool removeVanished);
  // A new module for the producer's id, registered under the first name no
  // other interface has; announced to the supervisor.
  void AddInterface(llk::cString* id);
  // The name of the attempt: the id, then the id qualified with the
  // producer's file name.
  llk::cString* PublicId(llk::cString* id, uint32_t attempt);
  // Forwards a discovery setting to every interface of this producer
  // without waiting for their answers.
  void Forward(uint32_t kind, uint64_t value);
  llk::Status WriteStacked(const PORT_REGISTER_STACK_ENTRY* entries, size_t count);
  llk::Status ForceIp(const cForceIpRecord& record, bool variantB);
  llk::Status Action(const cActionRecord& record);
  llk::Status ForceIpPending(uint8_t* pending);
  void Unsubscribe();

  const cGenTLFunctions& Fn() const { return Environment()->Producer()->Fn(); }
  cGlobal* Global() const { return Environment()->Global(); }

  TL_HANDLE system_ = nullptr;
  EVENT_HANDLE event_ = nullptr;
  bool subscribed_ = false;
  // Remembered because interface modules made later are created with it.
  uint32_t discoveryMode_ = 0;
  uint64_t discoveryDuration_ = 0;
};

// ---- proxy ----

cSystemProxy* cSystemProxy::Create(llk::cString* path, cAggregate* environment,
                                   llk::Status* status) {
  auto* proxy = new (std::nothrow) cSystemProxy();
  const llk::Status result = proxy ? proxy->Init(path, environment) : llk::kNoMemory;
  if (status) *status = result;
  if (result != llk::kOk) {
    // Drops the half-built proxy. Init does not clean up after itself on the early returns.
    if (proxy) proxy->Release();
    return nullptr;
  }
  return llk::Autoreleased(proxy);
}

llk::Status cSystemProxy::Init(llk::cString* path, cAggregate* environment) {
  if (!path || !environment || !environment->Producer()) return llk::kNoMemory;
  // Comes before the actor is made, since the actor gets this proxy as its owner.
  Setup(nullptr, path, environment);
  llk::Ref<cSystemActor> actor =
      llk::CreateAutoreleased<cSystemActor>(static_cast<pProxy*>(this), environment);
  if (!actor) return llk::kNoMemory;
  // Start posts an activation through the same helper, so the actor has to be registered with it
  // first.
  llk::Status status = environment->Helper()->Register(actor.get(), 0);
  if (status != llk::kOk) return status;
  SetActor(actor.get());
  return actor->Start();
}

llk::Status cSystemProxy::BeginEnumeration() {
  pActor* actor = GetActor();
  if (!actor) return llk::kClosed;
  return Environment()->Helper()->Post(actor, kInitialEnumeration, kUrgentPriority);
}

// ---- actor ----

llk::Status cSystemActor::Start() {
  cAggregate* environment = Environment();
  system_ = environment->Producer()->SystemHandle();
  if (!system_) return llk::kRefused;
  // The interface-list event is our extension: without it the interfaces
  // are enumerated again whenever the caller lists them.
  EVENT_HANDLE event = nullptr;
  if (Fn().GCRegisterEvent(system_, KELTRA_EVENT_INTERFACE_LIST_CHANGED, &event) ==
          GC_ERR_SUCCESS &&
      event) {
    event_ = event;
    pListener* listener = environment->Helper()->Listener();
    if (listener && listener->Subscribe(this, kListChangedEventId, event_) == llk::kOk) {
      subscribed_ = true;
    } else {
      Fn().GCUnregisterEvent(system_, KELTRA_EVENT_INTERFACE_LIST_CHANGED);
      event_ = nullptr;
    }
  }
  return llk::kOk;
}

// Undoes Start in reverse: the listener lets go of the handle before the producer invalidates it
// by unregistering the event. Both flags are cleared on the way, so a second call does nothing.
void cSystemActor::Unsubscribe() {
  if (subscribed_) {
    if (pListener* listener = Environment()->Helper()->Listener()) {
      listener->Unsubscribe(this, kListChangedEventId);
    }
    subscribed_ = false;
  }
  if (event_) {
    Fn().GCUnregisterEvent(system_, KELTRA_EVENT_INTERFACE_LIST_CHANGED);
    event_ = nullptr;
  }
}

void cSystemActor::Detach() {
  // The base part drops callbacks and polling; the event goes afterwards, while the system handle
  // is still needed to unregister it.
  pActor::Detach();
  Unsubscribe();
}

bool cSystemActor::InterfaceIds(std::vector<llk::cString*>* ids, bool* complete) {
  const cGenTLFunctions& fn = Fn();
  const char* path = OwnerProxy()->Id()->Text();
  bool8_t changed = 0;
  GC_ERROR status = fn.TLUpdateInterfaceList(system_, &changed, GENTL_INFINITE);
  uint32_t count = 0;
  if (status == GC_ERR_SUCCESS) status = fn.TLGetNumInterfaces(system_, &count);
  if (status != GC_ERR_SUCCESS) {
    llk::Trace("cSystemActor - the interface list of '%s' is not available (%d)", path, status);
    return false;
  }
  *complete = true;
  const uint32_t reported = count;
  if (count > kMaxInterfaces) {
    llk::Trace("cSystemActor - '%s' reports %u interfaces; only the first %u are looked at",
               path, reported, kMaxInterfaces);
    count = kMaxInterfaces;
  }
  for (uint32_t i = 0; i < count; ++i) {
    char id[kInterfaceIdCapacity] = {};
    size_t size = sizeof(id);
    status = fn.TLGetInterfaceID(system_, i, id, &size);
    if (status != GC_ERR_SUCCESS) {
      // A count beyond the ids the producer has would cost one call per index.
      llk::Trace("cSystemActor - '%s' reports %u interfaces, interface %u cannot be read (%d)",
                 path, reported, i, status);
      *complete = false;
      break;
    }
    id[sizeof(id) - 1] = '\0';
    if (llk::cString* interned = Global()->Intern(id)) ids->push_back(interned);
  }
  return true;
}

void cSystemActor::Synchronise(bool removeVanished) {
  std::vector<llk::cString*> ids;
  bool complete = false;
  if (!InterfaceIds(&ids, &complete)) return;
  // An id missing from a list that ended early may still be there.
  removeVanished = removeVanished && complete;
  cGlobal* global = Global();
  pProxy* owner = OwnerProxy();
  llk::Ref<llk::cObjectList> modules = llk::cObjectList::Create(8, true);
  if (!modules || global->CollectInterfaces(owner, modules) != llk::kOk) return;
  // Modules are matched by the producer's id, whatever name callers know.
  auto producerId = [&](uint32_t i) {
    return static_cast<cInterfaceProxy*>(modules->ObjectAt(i))->ProducerId()->Text();
  };
  auto listed = [&](const char* id) {
    for (const llk::cString* candidate : ids) {
      if (std::strcmp(candidate->Text(), id) == 0) return true;
    }
    return false;
  };
  if (removeVanished) {
    for (uint32_t i = 0; i < modules->Count(); ++i) {
      if (listed(producerId(i))) continue;
      auto* module = static_cast<pProxy*>(modules->ObjectAt(i));
      // The list still holds it: it is closed when the list lets go.
      global->Unregister(module);
      PostInterfaceDiscovery(global, module->Id()->Text(), false);
    }
  }
  for (llk::cString* id : ids) {
    bool known = false;
    for (uint32_t i = 0; i < modules->Count() && !known; ++i) {
      known = std::strcmp(producerId(i), id->Text()) == 0;
    }
    if (!known) AddInterface(id);
  }
}

llk::cString* cSystemActor::PublicId(llk::cString* id, uint32_t attempt) {
  if (attempt == 0) return id;
  const char* file = FileNameOf(OwnerProxy()->Id()->Text());
  // A name cut to the buffer is still checked for being free.
  char name[2 * kInterfaceIdCapacity + 16];
  if (attempt == 1) {
    std::snprintf(name, sizeof(name), "%s@%s", id->Text(), file);
  } else {
    std::snprintf(name, sizeof(name), "%s@%s#%u", id->Text(), file, attempt);
  }
  return Global()->Intern(name);
}

void cSystemActor::AddInterface(llk::cString* id) {
  cGlobal* global = Global();
  for (uint32_t attempt = 0; attempt < kNameAttempts; ++attempt) {
    llk::cString* name = PublicId(id, attempt);
    if (!name) return;
    if (global->FindModuleById(pProxy::kInterfaceKind, name->Text(), nullptr)) continue;
    llk::Ref<cInterfaceProxy> module =
        cInterfaceProxy::Create(OwnerProxy(), id, name, Environment(), discoveryMode_, nullptr);
    if (!module) return;  // tried again at the next change
    // The check and the registration are one step: two producers reporting
    // the same id at once cannot both take it.
    const llk::Status status = global->RegisterUnique(module.get(), nullptr);
    if (status == llk::kOk) {
      PostInterfaceDiscovery(global, name->Text(), true);
      return;
    }
    if (status != llk::kKeyPresent) return;
  }
  llk::TraceError("cSystemActor - no free name for the interface '%s' of '%s'", id->Text(),
                  OwnerProxy()->Id()->Text());
}

void cSystemActor::OnListenerEvent(uint64_t id, llk::pObject*) {
  // The event's data is not read; it serves only as a signal to ask for the whole list again.
  if (id == kListChangedEventId) Synchronise(true);
}

void cSystemActor::OnActivation12(uint64_t sub, llk::pObject*, uint64_t) {
  if (sub != kInitialEnumeration) return;
  // The list-change event may have come first: only missing ids get modules.
  Synchronise(false);
  static_cast<cSystemProxy*>(OwnerProxy())->SetEnumerated();
}

void cSystemActor::Forward(uint32_t kind, uint64_t value) {
  cGlobal* global = Global();
  llk::Ref<llk::cObjectList> modules = llk::cObjectList::Create(8, true);
  if (!modules || global->CollectInterfaces(OwnerProxy(), modules) != llk::kOk) return;
  for (uint32_t i = 0; i < modules->Count(); ++i) {
    pActor* actor = static_cast<pProxy*>(modules->ObjectAt(i))->GetActor();
    // A module without an actor has nobody to take the message and is passed over.
    if (!actor) continue;
    llk::cMessage* message = TakeMessage(global);
    if (!message) return;
    message->SetTag(kind);
    // A message that cannot carry its value is not sent.
    PostOrRecycle(global, message->SetUInt64(kKeyValue, value) ? actor : nullptr, message,
                  kUrgentPriority);
  }
}

llk::Status cSystemActor::WriteStacked(const PORT_REGISTER_STACK_ENTRY* entries, size_t count) {
  // The producer's function takes entries that are not const, so it gets a copy. The values they
  // point to are locals of the caller, which works because the call has finished with them when it
  // returns.
  std::vector<PORT_REGISTER_STACK_ENTRY> stack(entries, entries + count);
  size_t done = count;
  return FromSigned(Fn().GCWritePortStacked(system_, stack.data(), &done));
}

llk::Status cSystemActor::ForceIp(const cForceIpRecord& record, bool variantB) {
  uint64_t mac = record.mac;
  uint32_t ip = record.ip;
  uint32_t mask = record.subnetMask;
  uint32_t gateway = record.gateway;
  uint32_t one = 1;
  // The stack is written in order, so the send register comes last, when the address values are in
  // place. Variant B writes 8 bytes at 0xF0000158, then 4 each at 0xF0000160, 0xF0000164 and
  // 0xF0000168, and finally 1 to 0xF0000154.
  const PORT_REGISTER_STACK_ENTRY entries[] = {
      {variantB ? kForceIpBMac : kForceIpAMac, &mac, 8},
      {variantB ? kForceIpBIp : kForceIpAIp, &ip, 4},
      {variantB ? kForceIpBMask : kForceIpAMask, &mask, 4},
      {variantB ? kForceIpBGateway : kForceIpAGateway, &gateway, 4},
      {variantB ? kForceIpBSend : kForceIpASend, &one, 4},
  };
  return WriteStacked(entries, 5);
}

llk::Status cSystemActor::Action(const cActionRecord& record) {
  uint32_t deviceKey = record.deviceKey;
  uint32_t groupKey = record.groupKey;
  uint32_t groupMask = record.groupMask;
  uint64_t scheduledTime = record.scheduledTime;
  uint32_t destination = record.destinationIp;
  uint32_t one = 1;
  // Six is the full set: three keys, the two optional values and the send register. Without a
  // scheduled time and with destination 0, four entries are written.
  PORT_REGISTER_STACK_ENTRY entries[6];
  size_t count = 0;
  entries[count++] = {kActionDeviceKey, &deviceKey, 4};
  entries[count++] = {kActionGroupKey, &groupKey, 4};
  entries[count++] = {kActionGroupMask, &groupMask, 4};
  if (record.scheduledTimeEnable) entries[count++] = {kActionScheduledTime, &scheduledTime, 8};
  // Destination 0 means none was given, and its register is not written.
  if (destination != 0) entries[count++] = {kActionDestination, &destination, 4};
  entries[count++] = {kActionSend, &one, 4};
  return WriteStacked(entries, count);
}

llk::Status cSystemActor::ForceIpPending(uint8_t* pending) {
  uint32_t value = 0;
  size_t size = sizeof(value);
  // The output is filled in only after a successful read; a failure is reported as kClosed
  // whatever the producer's code was.
  if (Fn().GCReadPort(system_, kForceIpBSend, &value, &size) != GC_ERR_SUCCESS) {
    return llk::kClosed;
  }
  *pending = value != 1 ? 1 : 0;
  return llk::kOk;
}

bool cSystemActor::OnRequest(llk::cRequest* request) {
  void* payload = request->Payload();
  llk::Status status = llk::kOk;
  switch (request->Kind()) {
    case kSystemDiscoveryMode:
      if (request->Tag() == 0) {
        discoveryMode_ = *static_cast<const uint32_t*>(payload);
        Forward(kInterfaceDiscoveryMode, discoveryMode_);
      } else {
        *static_cast<uint32_t*>(payload) = discoveryMode_;
      }
      break;
    case kSystemEnumerated:
      *static_cast<uint8_t*>(payload) = static_cast<cSystemProxy*>(OwnerProxy())->Enumerated();
      break;
    case kSystemDiscoveryDuration:
      if (request->Tag() == 0) {
        discoveryDuration_ = *static_cast<const uint64_t*>(payload);
        Forward(kInterfaceDiscoveryDuration, discoveryDuration_);
      } else {
        *static_cast<uint64_t*>(payload) = discoveryDuration_;
      }
      break;
    case kSystemForceIpA:
    case kSystemForceIpB:
      status = ForceIp(*static_cast<const cForceIpRecord*>(payload),
                       request->Kind() == kSystemForceIpB);
      break;
    case kSystemActionCommand:
      status = Action(*static_cast<const cActionRecord*>(payload));
      break;
    case kSystemForceIpPending:
      status = ForceIpPending(static_cast<uint8_t*>(payload));
      break;
    case kSystemRefreshInterfaces:
      if (!subscribed_) Synchronise(true);
      break;
    default:
      return pActor::OnRequest(request);
  }
  request->SetResult(status);
  return true;
}

}  // namespace ktr
