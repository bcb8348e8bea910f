// The supervisor's actor: the system features over a register file it keeps
// itself. The engine reaches the registers through the pseudo port "Pseudo";
// the port hands each access to the register file, which cuts it into one
// call per register (ReadRange / WriteRange, with the register's base and
// the offset inside it). A read computes the register's value now; a write
// takes the bytes written over the current value (a partial write changes
// only those bytes) and carries out what the register stands for.
//
// Results of register accesses are public codes where the system features
// refuse something: -7 a value not accepted (or an offset past a register
// that has to be written whole), -6 an address outside the map, a
// read-only register written, or a scheduler of a kind without producer,
// -11 a selector value that names no present kind, -1 a discovery setting
// without a GigE Vision producer. Requests forwarded to a system module
// answer with that module's result.
//
// Everything runs on the actor: feature requests, the start request and the
// discovery messages are served one at a time. Requests it forwards wait on
// the system modules' actors, which run on their producers' schedulers and
// never wait on the supervisor.
#pragma once
#include <cstdint>

#include "ktr/actors/pActor.h"
#include "ktr/devices/cDelegatingPorts.h"
#include "llk/runtime/cRegistery.h"

namespace llk {
class cMessage;
class cRequest;
}  // namespace llk

namespace ktr {

class cSystemProxy;

class cSupervisorActor final : public pActor,
                               public cPseudoPort::pDelegate,
                               public llk::cRegistery::pDelegate {
 public:
  static constexpr uint32_t kKind = 0x2000000f;
  static constexpr uint32_t kRegisterCount = 34;
  static constexpr const char* kPortName = "Pseudo";
  static constexpr const char* kDocumentName = "KeltraSystem";

  // Addresses of the register map (the system document names them).
  enum eAddress : uint64_t {
    kElapsed = 0x00,
    kPresence = 0x08,
    kDiscoveryCommand = 0x0C,
    kCameraEvent = 0x10,
    kCameraIdent = 0x14,
    kInterfaceEvent = 0x94,
    kInterfaceIdent = 0x98,
    kConcurrencyMin = 0x118,
    kConcurrencyMax = 0x11C,
    kStride = 0x120,
    kStatBusy = 0x124,
    kStatIdle = 0x128,
    kStatBusyMax = 0x12C,
    kStatIdleMax = 0x130,
    kStatObjects = 0x134,
    kSelector = 0x138,
    kForceMacA = 0x13C,
    kForceIpA = 0x144,
    kForceMaskA = 0x148,
    kForceGatewayA = 0x14C,
    kForceSendA = 0x150,
    kDiscoveryDuration = 0x154,
    kActionCommand = 0x160,
    kActionDeviceKey = 0x164,
    kActionGroupKey = 0x168,
    kActionGroupMask = 0x16C,
    kActionTimeEnable = 0x170,
    kActionTime = 0x174,
    kActionDestination = 0x17C,
    kForceSendB = 0x180,
    kForceMacB = 0x184,
    kForceIpB = 0x18C,
    kForceMaskB = 0x190,
    kForceGatewayB = 0x194,
  };
  // The highest MAC address a force IP accepts.
  static constexpr uint64_t kMacLimit = 0xFFFFFFFFFFFF0000;
  // Discovery idents keep at most this many characters.
  static constexpr uint32_t kIdentCapacity = 128;

  cSupervisorActor();
  ~cSupervisorActor() override;
  llk::Status Init() override { return llk::kNotSupported; }
  // pActor's set-up and the register file; 2 when a part cannot be made.
  llk::Status Init(pProxy* ownerProxy, cAggregate* environment);
  // Once registered on the scheduler: the pseudo port, the feature bridge
  // (left loading for the start request) and the start time.
  llk::Status Prepare();
  uint32_t KindCode() const override { return kKind; }
  const char* ClassName() const override { return "cSupervisorActor"; }

  cFeatures* GetFeatures() override;
  // The start request; everything else goes to pActor.
  bool OnRequest(llk::cRequest* request) override;
  // Discovery messages (camera and interface events).
  bool OnMessage(llk::cMessage* message) override;
  // pActor's; closing the actor has already answered and dropped the
  // requests it held.
  void Detach() override;

  // The pseudo port's side: accesses go to the register file; addresses it
  // does not map answer -6.
  llk::Status Read(uint32_t portId, uint64_t address, uint64_t length, void* buffer,
                   uint64_t* done) override;
  llk::Status Write(uint32_t portId, uint64_t address, uint64_t length, const void* buffer,
                    uint64_t* done) override;

  // The register file's side: one register (base) from an offset in it.
  llk::Status ReadRange(uint64_t base, uint64_t offset, void* buffer, uint64_t length) override;
  llk::Status WriteRange(uint64_t base, uint64_t offset, const void* buffer,
                         uint64_t length) override;

  // Borrowed; for the module's own code and tests that drive the registers
  // directly. Only the actor's thread (or a test while the actor is idle)
  // may use them.
  llk::cRegistery* Registers() const;
  cPseudoPort* Port() const;

  struct cState;

 private:
  class cRegisterAccess;

  llk::Status Start();
  // Presence bits and slots from the kinds every system module hosts (its
  // producer's and its interfaces'); the default selector from them.
  void UpdatePresence();
  bool Discovery(llk::cMessage* message);
  // The first system module whose environment has the transport kind.
  llk::Ref<cSystemProxy> SystemModule(uint32_t kind) const;

  cState* state_ = nullptr;
};

}  // namespace ktr
