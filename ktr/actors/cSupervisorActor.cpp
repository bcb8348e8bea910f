#include "ktr/actors/cSupervisorActor.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "KeltraC.h"
#include "ktr/EmbeddedDocuments.h"
#include "ktr/ProductStatus.h"
#include "ktr/actors/ModuleRequests.h"
#include "ktr/actors/FeatureRequest.h"
#include "ktr/actors/cGlobal.h"
#include "ktr/actors/cHelper.h"
#include "ktr/actors/cSystemProxy.h"
#include "ktr/devices/cAggregate.h"
#include "llk/containers/cObjectList.h"
#include "llk/core/AutoreleasePool.h"
#include "llk/runtime/cActiveScheduler.h"
#include "llk/runtime/cMessage.h"
#include "llk/runtime/cRequest.h"
#include "llk/system/Clock.h"
#include "llk/text/cString.h"

namespace ktr {

namespace {

// The public codes the register map answers with.
constexpr llk::Status kBadValue = FromSigned(KtrStatusNullPointer);     // -7
constexpr llk::Status kNoRegister = FromSigned(KtrStatusAccessDenied);  // -6
constexpr llk::Status kNoSuchKind = FromSigned(KtrStatusValueRejected); // -11
constexpr llk::Status kNoGigEVision = FromSigned(KtrStatusFault);       // -1

// Settings a write to the scheduler registers applies besides Min, Max and
// Stride.
constexpr uint32_t kSchedulerTimeout = 150;
constexpr uint32_t kSchedulerPriority = 4;
// Statistics are read again when older than this (seconds).
constexpr double kStatisticsAge = 0.25;

// Sizes both the kind table and the slots in the state, and bounds the values the selector
// accepts.
constexpr uint32_t kSlotCount = 6;
// The transport kind of each slot; slot i is also presence bit i.
constexpr uint32_t kSlotKinds[kSlotCount] = {kTransportGigEVision, kTransportIIDC,
                                             kTransportUSB3Vision, kTransportCameraLink,
                                             kTransportCSI2,       6};
constexpr uint32_t kSlotGigEVision = 0;
// Without GigE Vision, IIDC, USB3 Vision or Camera Link the selector starts
// on kind 6 when present, else on the CSI-2 slot.
constexpr uint32_t kSlotCSI2 = 4;
constexpr uint32_t kSlotOther = 5;

using A = cSupervisorActor;

// One entry of the map. A new register needs an entry here and, unless it should read 0 and refuse
// writes, a case in Current and in Apply.
struct cRegisterInfo {
  uint64_t base;
  // In bytes: 4 or 8 for numbers, which go through Encode, and kIdentCapacity for the two idents,
  // which are copied as text.
  uint32_t length;
  // A write inside a register without this flag answers -6, even when its length is zero.
  bool writable;
  // Written from an offset at or past its end: -7 (the others ignore such
  // a write).
  bool whole;
};

// The register map, in ascending order of address: the register file's
// entries.
constexpr cRegisterInfo kRegisters[A::kRegisterCount] = {
    {A::kElapsed, 8, false, false},
    {A::kPresence, 4, false, false},
    {A::kDiscoveryCommand, 4, true, true},
    {A::kCameraEvent, 4, false, false},
    {A::kCameraIdent, A::kIdentCapacity, false, false},
    {A::kInterfaceEvent, 4, false, false},
    {A::kInterfaceIdent, A::kIdentCapacity, false, false},
    {A::kConcurrencyMin, 4, true, true},
    {A::kConcurrencyMax, 4, true, true},
    {A::kStride, 4, true, true},
    {A::kStatBusy, 4, false, true},
    {A::kStatIdle, 4, false, true},
    {A::kStatBusyMax, 4, false, true},
    {A::kStatIdleMax, 4, false, true},
    {A::kStatObjects, 4, false, true},
    {A::kSelector, 4, true, true},
    {A::kForceMacA, 8, true, false},
    {A::kForceIpA, 4, true, false},
    {A::kForceMaskA, 4, true, false},
    {A::kForceGatewayA, 4, true, false},
    {A::kForceSendA, 4, true, false},
    {A::kDiscoveryDuration, 8, true, true},
    {A::kActionCommand, 4, true, false},
    {A::kActionDeviceKey, 4, true, false},
    {A::kActionGroupKey, 4, true, false},
    {A::kActionGroupMask, 4, true, false},
    {A::kActionTimeEnable, 4, true, false},
    {A::kActionTime, 8, true, false},
    {A::kActionDestination, 4, true, false},
    {A::kForceSendB, 4, true, false},
    {A::kForceMacB, 8, true, false},
    {A::kForceIpB, 4, true, false},
    {A::kForceMaskB, 4, true, false},
    {A::kForceGatewayB, 4, true, false},
};

// Binary search, so kRegisters has to stay sorted by base. Only the exact start of a register
// matches: 0x0C is found, while 0x0E lands on the entry at 0x10, fails the comparison and gives
// null.
const cRegisterInfo* FindRegister(uint64_t base) {
  const cRegisterInfo* end = kRegisters + A::kRegisterCount;
  const cRegisterInfo* found = std::lower_bound(
      kRegisters, end, base, [](const cRegisterInfo& info, uint64_t key) { return info.base < key; });
  return found != end && found->base == base ? found : nullptr;
}

// Least significant byte first, whatever the host's byte order: 0x12345678 with length 4 becomes
// 78 56 34 12. The length must not exceed 8, because a shift by 64 or more is undefined.
void Encode(uint64_t value, uint32_t length, uint8_t* bytes) {
  for (uint32_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t Decode(const uint8_t* bytes, uint32_t length) {
  uint64_t value = 0;
  // The byte is widened before the shift; as a plain int it could not be moved into the upper half
  // of an 8-byte value.
  for (uint32_t i = 0; i < length; ++i) value |= static_cast<uint64_t>(bytes[i]) << (8 * i);
  return value;
}

// A subnet mask as an address value (first octet in the most significant
// byte): from the first octet on, some 0xFF octets, at most one octet whose
// set bits run down from its top bit, then zero octets. Taken octet by
// octet that is one run of set bits from the top of the value.
bool IsContiguousMask(uint32_t mask) {
  // The inverse of such a mask is a run of ones at the bottom, and adding 1 to that clears every
  // bit they share. 0xFFFFFF00 gives 0xFF and 0x100, which have no common bit, so it passes;
  // 0xFF00FF00 gives 0x00FF00FF and 0x00FF0100, which share 0x00FF0000, so it fails. Both 0 and
  // 0xFFFFFFFF pass, the former because the addition wraps to 0.
  const uint32_t inverse = ~mask;
  return (inverse & (inverse + 1)) == 0;
}

void CopyIdent(char* ident, const char* text) {
  // Keeps at most 127 bytes of the text, so a terminating zero always fits.
  const size_t length = std::min<size_t>(std::strlen(text), A::kIdentCapacity - 1);
  std::memcpy(ident, text, length);
  // Clears the whole remainder, as the register is read at its full 128 bytes and would otherwise
  // still show the tail of a longer earlier ident.
  std::memset(ident + length, 0, A::kIdentCapacity - length);
}

}  // namespace

// All that the registers show or change. It is reached without a lock, which holds only as long as
// every access runs on the actor.
struct cSupervisorActor::cState {
  struct cSlot {
    uint32_t kind = 0;
    bool present = false;
    // Set once the three settings below were read from the scheduler; from then on the slot's copy
    // answers reads.
    bool settingsLoaded = false;
    // False until the first statistics read, so that statisticsTime is not consulted before it
    // means something.
    bool statisticsFresh = false;
    double statisticsTime = 0;
    uint32_t minimum = 0, maximum = 0, stride = 0;
    uint32_t busyMax = 0, idleMax = 0, busy = 0, idle = 0, objects = 0;
  };

  llk::Ref<llk::cRegistery> registers;
  llk::Ref<cPseudoPort> port;
  llk::Ref<cFeatures> features;
  double startTime = 0;
  uint32_t presence = 0;
  // Index into slots, not a transport kind. Start and the selector write keep it below kSlotCount,
  // so it is used as an index unchecked.
  uint32_t selector = kSlotCSI2;
  char cameraIdent[kIdentCapacity] = {};
  uint32_t cameraEvent = 0;
  char interfaceIdent[kIdentCapacity] = {};
  uint32_t interfaceEvent = 0;
  cSlot slots[kSlotCount];
  // The last mode and duration a system module accepted. Writing the same value again is answered
  // from here without a request.
  uint32_t discoveryMode = 0;
  uint64_t discoveryDuration = 0;
  // Filled field by field through either the A or the B registers, which share this one record,
  // and sent as a whole by a write to a send register.
  cForceIpRecord forceIp{};
  cActionRecord action{};
};

namespace {

using cSlot = cSupervisorActor::cState::cSlot;

// The scheduler of the system module the slot's settings come from.
llk::cActiveScheduler* SchedulerOf(cSystemProxy* system) {
  // Null at any link of the chain gives a null scheduler, so callers can pass the result of a
  // failed module lookup straight in.
  cAggregate* environment = system ? system->Environment() : nullptr;
  return environment && environment->Helper() ? environment->Helper()->Scheduler() : nullptr;
}

}  // namespace

cSupervisorActor::cSupervisorActor() = default;

cSupervisorActor::~cSupervisorActor() { delete state_; }

llk::Status cSupervisorActor::Init(pProxy* ownerProxy, cAggregate* environment) {
  llk::Status status = pActor::Init(ownerProxy, environment);
  if (status != llk::kOk) return status;
  // If a later step fails, the destructor frees this.
  state_ = new (std::nothrow) cState;
  if (!state_) return llk::kNoMemory;
  for (uint32_t i = 0; i < kSlotCount; ++i) state_->slots[i].kind = kSlotKinds[i];
  llk::cRegistery::Range ranges[kRegisterCount];
  // The register file gets its ranges from the same table FindRegister searches, so the bases it
  // hands back are found there.
  for (uint32_t i = 0; i < kRegisterCount; ++i) ranges[i] = {kRegisters[i].base, kRegisters[i].length};
  state_->registers = llk::cRegistery::Create(ranges, kRegisterCount, this);
  return state_->registers ? llk::kOk : llk::kNoMemory;
}

llk::Status cSupervisorActor::Prepare() {
  cState& s = *state_;
  s.port = cPseudoPort::Create(0, this);
  s.features = cFeatures::Create();
  if (!s.port || !s.features) return llk::kNoMemory;
  // The delegate is set before loading begins; Start later finishes the loading begun here.
  s.features->SetDelegate(this);
  s.startTime = llk::SecondsSinceStart();
  return s.features->BeginLoading() == llk::kOk ? llk::kOk : llk::kNoMemory;
}

// Null before Init has made the state and until Prepare has made the features.
cFeatures* cSupervisorActor::GetFeatures() { return state_ ? state_->features.get() : nullptr; }

llk::cRegistery* cSupervisorActor::Registers() const { return state_->registers.get(); }

cPseudoPort* cSupervisorActor::Port() const { return state_->port.get(); }

// Closing the actor (before Detach) has answered the queued and deferred
// requests and waited for a running activation; what is left is pActor's.
void cSupervisorActor::Detach() { pActor::Detach(); }

// ---- start ----

bool cSupervisorActor::OnRequest(llk::cRequest* request) {
  // The request's own result carries the outcome of Start; returning true only says that it was
  // handled.
  if (request->Kind() == kSupervisorStartRequest && request->Tag() == 0) {
    request->SetResult(Start());
    return true;
  }
  return pActor::OnRequest(request);
}

void cSupervisorActor::UpdatePresence() {
  cState& s = *state_;
  s.presence = 0;
  for (cSlot& slot : s.slots) slot.present = false;
  {
    llk::ScopedPool pool;
    llk::Ref<llk::cObjectList> systems = llk::cObjectList::Create(4, true);
    if (systems &&
        Environment()->Global()->CollectByKind(pProxy::kSystemKind, systems) == llk::kOk) {
      for (uint32_t i = 0; i < systems->Count(); ++i) {
        cAggregate* environment = static_cast<pProxy*>(systems->ObjectAt(i))->Environment();
        if (!environment) continue;
        for (uint32_t slot = 0; slot < kSlotCount; ++slot) {
          if (!environment->HostsTransportKind(kSlotKinds[slot])) continue;
          s.slots[slot].present = true;
          s.presence |= 1u << slot;
        }
      }
    }
  }
  // The first of GigE Vision, IIDC, USB3 Vision and Camera Link present.
  s.selector = s.slots[kSlotOther].present ? kSlotOther : kSlotCSI2;
  for (uint32_t slot = kSlotGigEVision; slot < kSlotCSI2; ++slot) {
    if (s.slots[slot].present) {
      s.selector = slot;
      break;
    }
  }
}

llk::Status cSupervisorActor::Start() {
  cState& s = *state_;
  UpdatePresence();

  if (s.features->State() != cFeatures::kLoading) return llk::kRejected;
  const char* document = EmbeddedDocument(kDocumentName);
  llk::Status status =
      document ? s.features->LoadFromText(kPortName, s.port, document) : llk::kNotFound;
  const llk::Status finalized = s.features->Finalize();
  return status != llk::kOk ? status : finalized;
}

// ---- discovery notifications ----

bool cSupervisorActor::OnMessage(llk::cMessage* message) {
  const uint32_t tag = message->Tag();
  // Messages with other tags count as handled and change nothing.
  if (tag != kCameraDiscoveryMessage && tag != kInterfaceDiscoveryMessage) return true;
  // While the callbacks of the last event run, the next one waits: each
  // callback reads the event it was called for.
  if (WriteDeliveryPending()) return false;
  return Discovery(message);
}

bool cSupervisorActor::Discovery(llk::cMessage* message) {
  cState& s = *state_;
  llk::pObject* object = nullptr;
  // The kind is checked before the cast below, since the key could hold some other object. A
  // message without a usable ident is consumed with the state untouched.
  if (!message->GetObject(kKeyDeviceId, &object) || !object ||
      object->KindCode() != llk::cString::kKind) {
    return true;
  }
  const char* id = static_cast<llk::cString*>(object)->Text();
  const char* eventNode;
  const char* identNode;
  if (message->Tag() == kCameraDiscoveryMessage) {
    uint32_t what = 0, data = 0;
    // Both values are fetched before the ident is stored, so an incomplete message cannot pair a
    // new ident with an old event.
    if (!message->GetUInt32(kKeyWhat, &what) || !message->GetUInt32(kKeyData, &data)) return true;
    CopyIdent(s.cameraIdent, id);
    // The kind of change picks the bit of data that counts: what 2 with data 3 gives event 2, and
    // what 1 with data 0 gives event 0. Other kinds of change replace the ident but keep the
    // previous event code.
    if (what == 2) {
      s.cameraEvent = (data & 2) ? 2 : 3;  // reachable, unreachable
    } else if (what == 1 || what == 3) {
      s.cameraEvent = (data & 1) ? 1 : 0;  // detected, missing
    }
    eventNode = "RegDiscoveryCameraEvent";
    identNode = "RegDiscoveryCameraIdent";
  } else {
    bool available = false;
    // The availability may come as a bool or as a number, where nonzero means available.
    if (!message->GetBool(kKeyData, &available)) {
      uint32_t value = 0;
      if (!message->GetUInt32(kKeyData, &value)) return true;
      available = value != 0;
    }
    CopyIdent(s.interfaceIdent, id);
    s.interfaceEvent = available ? 1 : 0;
    eventNode = "RegDiscoveryInterfaceEvent";
    identNode = "RegDiscoveryInterfaceIdent";
  }
  // Delivered as a write's callbacks are, so the next event waits for them.
  cFeatures* features = s.features.get();
  // Event and ident are stored by now, so callbacks read the new values. If the features are not
  // ready, the registers still hold the event and only the callbacks are left out.
  if (features && features->State() == cFeatures::kReady) {
    features->ReportTouched(true);
    features->InvalidateNode(eventNode);
    features->InvalidateNode(identNode);
    features->ReportTouched(false);
  }
  return true;
}

// ---- system modules ----

llk::Ref<cSystemProxy> cSupervisorActor::SystemModule(uint32_t kind) const {
  llk::ScopedPool pool;
  llk::Ref<llk::cObjectList> systems = llk::cObjectList::Create(4, true);
  if (!systems ||
      Environment()->Global()->CollectByKind(pProxy::kSystemKind, systems) != llk::kOk) {
    return {};
  }
  for (uint32_t i = 0; i < systems->Count(); ++i) {
    auto* system = static_cast<pProxy*>(systems->ObjectAt(i));
    if (system->Environment() && system->Environment()->HostsTransportKind(kind)) {
      return llk::Ref<cSystemProxy>(static_cast<cSystemProxy*>(system));
    }
  }
  return {};
}

// ---- the register file ----

llk::Status cSupervisorActor::Read(uint32_t, uint64_t address, uint64_t length, void* buffer,
                                   uint64_t* done) {
  // Passed in as the requested length and back as the register file's count, which is reported
  // even when the access fails.
  uint64_t count = length;
  llk::Status status = state_->registers->Read(address, buffer, &count);
  if (done) *done = count;
  // Only the register file's own address errors are translated; codes from ReadRange pass through
  // as they are.
  if (status == llk::kAddressOutOfRange || status == llk::kNoMapping) status = kNoRegister;
  return status;
}

llk::Status cSupervisorActor::Write(uint32_t, uint64_t address, uint64_t length,
                                    const void* buffer, uint64_t* done) {
  uint64_t count = length;
  llk::Status status = state_->registers->Write(address, buffer, &count);
  if (done) *done = count;
  if (status == llk::kAddressOutOfRange || status == llk::kNoMapping) status = kNoRegister;
  return status;
}

// What the register accesses do, over the actor's state.
class cSupervisorActor::cRegisterAccess {
 public:
  // Reads settings and statistics into the slots even though the actor is const, because only the
  // pointer to the state is const here.
  explicit cRegisterAccess(const cSupervisorActor* actor) : s_(*actor->state_), actor_(actor) {}

  // The register's value now, little-endian, in bytes[0 .. length).
  llk::Status Current(const cRegisterInfo& info, uint8_t* bytes) {
    uint64_t value = 0;
    switch (info.base) {
      case A::kElapsed:
        // The seconds are a double; the register carries its bit pattern, not a rounded integer.
        value = std::bit_cast<uint64_t>(llk::SecondsSinceStart() - s_.startTime);
        break;
      case A::kPresence: value = s_.presence; break;
      case A::kDiscoveryCommand: value = s_.discoveryMode; break;
      case A::kCameraEvent: value = s_.cameraEvent; break;
      case A::kCameraIdent:
        // Needs a buffer of kIdentCapacity bytes. WriteRange passes only 8, which is enough
        // because the idents are not writable and are turned away before this is called.
        std::memcpy(bytes, s_.cameraIdent, A::kIdentCapacity);
        return llk::kOk;
      case A::kInterfaceEvent: value = s_.interfaceEvent; break;
      case A::kInterfaceIdent:
        std::memcpy(bytes, s_.interfaceIdent, A::kIdentCapacity);
        return llk::kOk;
      case A::kConcurrencyMin:
      case A::kConcurrencyMax:
      case A::kStride: {
        cSlot* slot = nullptr;
        const llk::Status status = Settings(&slot);
        if (status != llk::kOk) return status;
        value = info.base == A::kConcurrencyMin   ? slot->minimum
                : info.base == A::kConcurrencyMax ? slot->maximum
                                                  : slot->stride;
        break;
      }
      case A::kStatBusy:
      case A::kStatIdle:
      case A::kStatBusyMax:
      case A::kStatIdleMax:
      case A::kStatObjects: {
        cSlot* slot = nullptr;
        const llk::Status status = Statistics(&slot);
        if (status != llk::kOk) return status;
        value = info.base == A::kStatBusy      ? slot->busy
                : info.base == A::kStatIdle    ? slot->idle
                : info.base == A::kStatBusyMax ? slot->busyMax
                : info.base == A::kStatIdleMax ? slot->idleMax
                                               : slot->objects;
        break;
      }
      case A::kSelector: value = s_.selector; break;
      case A::kForceMacA:
      case A::kForceMacB: value = s_.forceIp.mac; break;
      case A::kForceIpA:
      case A::kForceIpB: value = s_.forceIp.ip; break;
      case A::kForceMaskA:
      case A::kForceMaskB: value = s_.forceIp.subnetMask; break;
      case A::kForceGatewayA:
      case A::kForceGatewayB: value = s_.forceIp.gateway; break;
      case A::kDiscoveryDuration: value = s_.discoveryDuration; break;
      case A::kActionDeviceKey: value = s_.action.deviceKey; break;
      case A::kActionGroupKey: value = s_.action.groupKey; break;
      case A::kActionGroupMask: value = s_.action.groupMask; break;
      case A::kActionTimeEnable: value = s_.action.scheduledTimeEnable; break;
      case A::kActionTime: value = s_.action.scheduledTime; break;
      case A::kActionDestination: value = s_.action.destinationIp; break;
      default:  // the command registers read 0
        break;
    }
    Encode(value, info.length, bytes);
    return llk::kOk;
  }

  llk::Status ForceIpPending(uint8_t* bytes) {
    uint8_t pending = 0;
    // Without a GigE Vision module nothing can be pending, so the register reads 0.
    if (llk::Ref<cSystemProxy> system = actor_->SystemModule(kTransportGigEVision)) {
      const llk::Status status =
          system->Request(kSystemForceIpPending, 0, &pending, kUrgentPriority);
      if (status != llk::kOk) return status;
    }
    Encode(pending ? 1 : 0, 4, bytes);
    return llk::kOk;
  }

  // Carries out a write of the new value (the register's bytes with the
  // written ones over them).
  llk::Status Apply(const cRegisterInfo& info, uint64_t value) {
    // For the 4-byte registers this is the whole value. The MAC, the duration and the action time
    // are 8 bytes long and use value instead.
    const auto word = static_cast<uint32_t>(value);
    switch (info.base) {
      case A::kDiscoveryCommand: return DiscoveryMode(word);
      case A::kConcurrencyMin:
      case A::kConcurrencyMax:
      case A::kStride: {
        cSlot* slot = nullptr;
        // Loads all three settings before one is replaced, as the scheduler takes them together.
        // With 2, 8 and 1 stored, writing 16 to the maximum sends 2, 16 and 1.
        const llk::Status status = Settings(&slot);
        if (status != llk::kOk) return status;
        (info.base == A::kConcurrencyMin   ? slot->minimum
         : info.base == A::kConcurrencyMax ? slot->maximum
                                           : slot->stride) = word;
        return ApplySettings(*slot);
      }
      case A::kSelector:
        // The bound is tested first, so a value of 6 or more never indexes the slots.
        if (word >= kSlotCount || !s_.slots[word].present) return kNoSuchKind;
        s_.selector = word;
        return llk::kOk;
      case A::kForceMacA:
      case A::kForceMacB:
        // The limit has its low 16 bits clear, so the address sits in the upper 48 bits;
        // 0xFFFFFFFFFFFF0001 is already refused.
        if (value > A::kMacLimit) return kBadValue;
        s_.forceIp.mac = value;
        return llk::kOk;
      case A::kForceIpA:
      case A::kForceIpB:
        if (word == 0xFFFFFFFF) return kBadValue;
        s_.forceIp.ip = word;
        return llk::kOk;
      case A::kForceMaskA:
      case A::kForceMaskB:
        if (!IsContiguousMask(word)) return kBadValue;
        s_.forceIp.subnetMask = word;
        return llk::kOk;
      case A::kForceGatewayA:
      case A::kForceGatewayB:
        s_.forceIp.gateway = word;
        return llk::kOk;
      // The write itself is the trigger: the value written is ignored, and 0 sends as well.
      case A::kForceSendA: return ForceIp(kSystemForceIpA);
      case A::kForceSendB: return ForceIp(kSystemForceIpB);
      case A::kDiscoveryDuration: return DiscoveryDuration(value);
      case A::kActionCommand: return Action();
      case A::kActionDeviceKey:
        s_.action.deviceKey = word;
        return llk::kOk;
      case A::kActionGroupKey:
        s_.action.groupKey = word;
        return llk::kOk;
      case A::kActionGroupMask:
        if (word == 0) return kBadValue;
        s_.action.groupMask = word;
        return llk::kOk;
      case A::kActionTimeEnable:
        if (word == 0xFFFFFFFF) return kBadValue;
        s_.action.scheduledTimeEnable = word;
        return llk::kOk;
      case A::kActionTime:
        if (value == UINT64_MAX) return kBadValue;
        s_.action.scheduledTime = value;
        return llk::kOk;
      case A::kActionDestination:
        if (word == 0xFFFFFFFF) return kBadValue;
        s_.action.destinationIp = word;
        return llk::kOk;
      default:
        return kNoRegister;
    }
  }

 private:
  // The selected slot with its settings, read from its scheduler on first
  // use; -6 for a kind without producer.
  llk::Status Settings(cSlot** result) {
    cSlot& slot = s_.slots[s_.selector];
    if (!slot.present) return kNoRegister;
    if (!slot.settingsLoaded) {
      llk::Ref<cSystemProxy> system = actor_->SystemModule(slot.kind);
      llk::cActiveScheduler* scheduler = SchedulerOf(system);
      // Leaves settingsLoaded false, so the next access tries again.
      if (!scheduler) return kNoRegister;
      llk::cActiveScheduler::Configuration configuration{};
      scheduler->GetConfiguration(&configuration);
      slot.minimum = configuration.minimum;
      slot.maximum = configuration.maximum;
      slot.stride = configuration.stride;
      slot.settingsLoaded = true;
    }
    *result = &slot;
    return llk::kOk;
  }

  llk::Status Statistics(cSlot** result) {
    cSlot& slot = s_.slots[s_.selector];
    if (!slot.present) return kNoRegister;
    const double now = llk::SecondsSinceStart();
    // The five statistics registers share one snapshot per slot. Taken at 10.0 s, it still answers
    // at 10.2 s and is renewed at 10.3 s.
    if (!slot.statisticsFresh || now - slot.statisticsTime > kStatisticsAge) {
      llk::Ref<cSystemProxy> system = actor_->SystemModule(slot.kind);
      llk::cActiveScheduler* scheduler = SchedulerOf(system);
      if (!scheduler) return kNoRegister;
      llk::cActiveScheduler::Statistics statistics{};
      scheduler->GetStatistics(&statistics);
      slot.busyMax = statistics.busyPeak;
      slot.idleMax = statistics.idlePeak;
      slot.busy = statistics.busy;
      slot.idle = statistics.idle;
      slot.objects = statistics.registered;
      slot.statisticsFresh = true;
      slot.statisticsTime = now;
    }
    *result = &slot;
    return llk::kOk;
  }

  llk::Status ApplySettings(const cSlot& slot) {
    llk::Ref<cSystemProxy> system = actor_->SystemModule(slot.kind);
    llk::cActiveScheduler* scheduler = SchedulerOf(system);
    if (!scheduler) return kNoRegister;
    scheduler->SetConfiguration(llk::cActiveScheduler::Configuration{
        slot.minimum, slot.maximum, slot.stride, kSchedulerTimeout, kSchedulerPriority});
    return llk::kOk;
  }

  llk::Status DiscoveryMode(uint32_t mode) {
    if (mode > 2) return kBadValue;
    // Comes before the module lookup, so writing the current mode succeeds without a GigE Vision
    // module and does not wait.
    if (mode == s_.discoveryMode) return llk::kOk;
    llk::Ref<cSystemProxy> system = actor_->SystemModule(kTransportGigEVision);
    if (!system) return kNoGigEVision;
    // The system module answers without waiting for its interfaces, so
    // nothing here can wait on the supervisor in turn.
    uint32_t payload = mode;
    const llk::Status status =
        system->Request(kSystemDiscoveryMode, 0, &payload, kUrgentPriority);
    if (status != llk::kOk) return status;
    // Give discovery its time before the caller looks for cameras.
    if (mode != 0) {
      // The wait is capped because the cast would otherwise wrap: 0x100000001 would become 1. The
      // actor serves nothing else while it sleeps.
      llk::SleepFor(static_cast<uint32_t>(std::min<uint64_t>(system->DiscoveryWait(), UINT32_MAX)));
    }
    // Stored only after the module accepted the mode, so a refused one can be written again and is
    // sent again.
    s_.discoveryMode = mode;
    return llk::kOk;
  }

  llk::Status DiscoveryDuration(uint64_t duration) {
    if (duration == s_.discoveryDuration) return llk::kOk;
    llk::Ref<cSystemProxy> system = actor_->SystemModule(kTransportGigEVision);
    if (!system) return kNoGigEVision;
    uint64_t payload = duration;
    const llk::Status status =
        system->Request(kSystemDiscoveryDuration, 0, &payload, kUrgentPriority);
    if (status != llk::kOk) return status;
    // This is the proxy whose wait DiscoveryMode sleeps for after switching discovery on.
    system->SetDiscoveryWait(duration);
    s_.discoveryDuration = duration;
    return llk::kOk;
  }

  llk::Status ForceIp(uint32_t kind) {
    if (s_.forceIp.mac > A::kMacLimit) return kBadValue;
    llk::Ref<cSystemProxy> system = actor_->SystemModule(kTransportGigEVision);
    if (!system) return llk::kOk;
    // The request works on a copy, and the stored fields stay as they are, so another send repeats
    // them. Action, in contrast, clears its record.
    cForceIpRecord record = s_.forceIp;
    return system->Request(kind, 0, &record, kUrgentPriority);
  }

  llk::Status Action() {
    llk::Status status = llk::kOk;
    if (llk::Ref<cSystemProxy> system = actor_->SystemModule(kTransportGigEVision)) {
      cActionRecord record = s_.action;
      status = system->Request(kSystemActionCommand, 0, &record, kUrgentPriority);
    }
    // Each command is set up anew, whatever became of this one.
    s_.action = cActionRecord{};
    return status;
  }

  cState& s_;
  const cSupervisorActor* actor_;
};

llk::Status cSupervisorActor::ReadRange(uint64_t base, uint64_t offset, void* buffer,
                                        uint64_t length) {
  const cRegisterInfo* info = FindRegister(base);
  if (!info) return kNoRegister;
  // Reading past the end of a register, or reading nothing, succeeds and leaves the caller's
  // buffer unwritten.
  if (offset >= info->length || length == 0) return llk::kOk;
  uint8_t bytes[kIdentCapacity] = {};
  cRegisterAccess access(this);
  const llk::Status status =
      base == kForceSendB ? access.ForceIpPending(bytes) : access.Current(*info, bytes);
  if (status != llk::kOk) return status;
  // Clipped to the register: 8 bytes asked for at offset 4 of an 8-byte register copy 4.
  std::memcpy(buffer, bytes + offset, std::min<uint64_t>(length, info->length - offset));
  return llk::kOk;
}

llk::Status cSupervisorActor::WriteRange(uint64_t base, uint64_t offset, const void* buffer,
                                         uint64_t length) {
  const cRegisterInfo* info = FindRegister(base);
  if (!info) return kNoRegister;
  // Tested before the writable flag, so a write past the end of a read-only statistics register
  // gives -7 rather than -6.
  if (offset >= info->length) return info->whole ? kBadValue : llk::kOk;
  if (!info->writable) return kNoRegister;
  if (length == 0) return llk::kOk;
  // Enough for every writable register, the longest being 8 bytes.
  uint8_t bytes[8] = {};
  cRegisterAccess access(this);
  // Command registers read 0 (the pending state of force IP B is no value
  // to write over).
  llk::Status status = base == kForceSendB ? llk::kOk : access.Current(*info, bytes);
  if (status != llk::kOk) return status;
  // With 0xC0A80001 stored, writing the single byte 05 at offset 0 turns 01 00 A8 C0 into 05 00 A8
  // C0, and Apply receives 0xC0A80005.
  std::memcpy(bytes + offset, buffer, std::min<uint64_t>(length, info->length - offset));
  return access.Apply(*info, Decode(bytes, info->length));
}

}  // namespace ktr
