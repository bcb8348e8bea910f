// KtrStartup and KtrShutdown: what a start builds (the producers' environments,
// the supervisor, one system module per producer, the interfaces they find)
// and how a shutdown, or a start that fails half-way, takes it down again.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "CallFrame.h"
#include "CallLog.h"
#include "KeltraC.h"
#include "LibraryState.h"
#include "PublicStatus.h"
#include "cApiGate.h"
#include "ktr/CaughtStatus.h"
#include "ktr/ProductStatus.h"
#include "ktr/actors/FeatureRequest.h"
#include "ktr/actors/ModuleRequests.h"
#include "ktr/actors/ProducerReports.h"
#include "ktr/actors/cGenTL.h"
#include "ktr/actors/cGlobal.h"
#include "ktr/actors/cSupervisorProxy.h"
#include "ktr/actors/cSystemProxy.h"
#include "ktr/devices/cAggregate.h"
#include "llk/containers/cObjectList.h"
#include "llk/containers/cObjectMap.h"
#include "llk/core/AutoreleasePool.h"
#include "llk/platform/Clock.h"
#include "llk/system/Trace.h"
#include "llk/system/cMutex.h"
#include "llk/text/cString.h"

namespace ktr {

namespace {

// A producer whose first enumeration does not end in this time is waited for
// no longer: its modules appear as the enumeration completes, and the next
// producer's enumeration starts.
constexpr auto kDiscoveryWaitLimit = std::chrono::seconds(10);
constexpr uint32_t kDiscoveryPollLimitMs = 50;

// Guarded by the global lock.
struct cStartState {
  bool started = false;
  bool shuttingDown = false;
  llk::Ref<cAggregate> supervisorEnvironment;
  llk::Ref<pProxy> supervisor;
};
cStartState gStart;

// A second shutdown waits here for the first to end.
std::mutex gShutdownLock;
std::condition_variable gShutdownDone;

// Every entry of the producer map, in its order (the list retains them).
llk::Ref<llk::cObjectList> ProducerEntries() {
  llk::Ref<llk::cObjectList> entries = llk::cObjectList::Create(4, true);
  llk::cObjectMap* map = ProducerMap();
  if (!entries || !map) return entries;
  for (uint32_t i = 0; i < map->Count(); ++i) entries->Add(map->ObjectAt(i, nullptr), true);
  return entries;
}

// Removes every module from the handle table, those opened through others
// first: ancillary data and cameras, then interfaces, system modules and
// the supervisor. Each goes outside cGlobal's lock; the last reference closes
// its actor.
void ReleaseModules(cGlobal* global) {
  static constexpr uint32_t kOrder[] = {pProxy::kAncillaryKind, pProxy::kCameraKind,
                                        pProxy::kInterfaceKind, pProxy::kSystemKind};
  for (const uint32_t kind : kOrder) {
    llk::ScopedPool pool;
    llk::Ref<llk::cObjectList> modules = llk::cObjectList::Create(8, true);
    if (!modules || global->CollectByKind(kind, modules) != llk::kOk) continue;
    for (uint32_t i = 0; i < modules->Count(); ++i) {
      global->Unregister(static_cast<pProxy*>(modules->ObjectAt(i)));
    }
  }
  global->ReleaseAll();
}

// Lets go of every entry's system module and environment (which unloads the
// producer), then of the supervisor's environment.
void ReleaseEnvironments(llk::cObjectList* entries, llk::Ref<cAggregate> supervisorEnvironment) {
  {
    llk::ScopedPool pool;
    for (uint32_t i = 0; i < entries->Count(); ++i) {
      static_cast<cGenTL*>(entries->ObjectAt(i))->SetSystemProxy(nullptr);
    }
  }
  {
    llk::ScopedPool pool;
    for (uint32_t i = 0; i < entries->Count(); ++i) {
      static_cast<cGenTL*>(entries->ObjectAt(i))->SetEnvironment(nullptr);
    }
  }
  llk::ScopedPool pool;
  supervisorEnvironment.Reset();
}

// Starts each system module's first enumeration in producer order and waits
// for it, polling briefly at first so that a quick producer costs no sleep of
// a whole period. One after another, the first producer that reports an
// interface id keeps it; the wait asks no request, so a producer busy with
// its enumeration is waited for no longer than the limit.
void WaitForDiscovery(llk::cObjectList* entries) {
  for (uint32_t i = 0; i < entries->Count(); ++i) {
    auto* entry = static_cast<cGenTL*>(entries->ObjectAt(i));
    auto* system = static_cast<cSystemProxy*>(entry->SystemProxy());
    if (!entry->Environment() || !system) continue;
    if (const llk::Status status = system->BeginEnumeration(); status != llk::kOk) {
      llk::TraceError("KtrStartup - '%s' cannot enumerate its interfaces (%d)", entry->Path(),
                      AsSigned(status));
      continue;
    }
    const auto deadline = std::chrono::steady_clock::now() + kDiscoveryWaitLimit;
    uint32_t pause = 1;
    while (!system->Enumerated()) {
      if (std::chrono::steady_clock::now() >= deadline) {
        llk::Trace("KtrStartup - '%s' has not enumerated its interfaces yet, going on",
                   entry->Path());
        break;
      }
      llk::platform::SleepMilliseconds(pause);
      pause = pause * 2 > kDiscoveryPollLimitMs ? kDiscoveryPollLimitMs : pause * 2;
    }
  }
}

// Steps of a start after the producers are searched; the global lock is held.
// What each producer's loading gave is kept for KtrProducersList, the files
// skipped for their name (shadowed) after those tried.
llk::Status Start(cGlobal* global, llk::cObjectList* entries,
                  std::vector<cProducerReport> shadowed) {
  uint32_t loaded = 0;
  std::vector<cProducerReport> reports;
  for (uint32_t i = 0; i < entries->Count(); ++i) {
    auto* entry = static_cast<cGenTL*>(entries->ObjectAt(i));
    llk::ScopedPool pool;
    cProducerReport report;
    entry->SetEnvironment(
        cAggregate::CreateWithProducer(entry->Path(), global, nullptr, &report));
    if (entry->Environment()) ++loaded;
    report.path = entry->Path();
    report.fileName = FileNameOf(entry->Path());
    reports.push_back(std::move(report));
  }
  for (cProducerReport& report : shadowed) reports.push_back(std::move(report));
  SetProducerReports(std::move(reports));
  if (loaded == 0) return FromSigned(KtrStatusNoProducer);

  gStart.supervisorEnvironment = cAggregate::Create(nullptr, global);
  if (!gStart.supervisorEnvironment) return llk::kNoMemory;
  gStart.supervisor = cSupervisorProxy::Create(gStart.supervisorEnvironment.get());
  if (!gStart.supervisor) return llk::kNoMemory;
  llk::Status status = global->Register(gStart.supervisor.get(), nullptr);
  if (status != llk::kOk) return status;

  for (uint32_t i = 0; i < entries->Count(); ++i) {
    auto* entry = static_cast<cGenTL*>(entries->ObjectAt(i));
    auto* environment = static_cast<cAggregate*>(entry->Environment());
    if (!environment) continue;
    llk::ScopedPool pool;
    llk::Status made = llk::kOk;
    llk::Ref<cSystemProxy> system =
        cSystemProxy::Create(global->Intern(entry->Path()), environment, &made);
    if (!system) {
      llk::TraceError("KtrStartup - no system module for '%s' (%d)", entry->Path(),
                      AsSigned(made));
      continue;
    }
    if (global->Register(system.get(), nullptr) == llk::kOk) entry->SetSystemProxy(system.get());
  }

  // The supervisor starts once the first enumerations ended: a producer may
  // host interfaces of other kinds than its own, and the system features
  // show every kind present.
  WaitForDiscovery(entries);
  return gStart.supervisor->Request(kSupervisorStartRequest, 0, nullptr, kUrgentPriority);
}

}  // namespace

}  // namespace ktr

using namespace ktr;

KTR_API KtrStatus KTR_CALL KtrStartup(void) try {
  llk::ScopedPool pool;
  cCallLogLines log("KtrStartup");
  const auto finish = [&](KtrStatus status) {
    log.Returned(status);
    return status;
  };
  if (const llk::Status construction = ConstructionStatus(); construction != llk::kOk) {
    return finish(ToPublicStatus(static_cast<int32_t>(construction)));
  }
  if (InCallback(kAnyCallbackMarker)) return finish(KtrStatusCallNotAllowed);
  cGlobal* global = cGlobal::Instance();
  llk::cMutexHold hold(GlobalLock());
  if (gStart.shuttingDown) return finish(KtrStatusCallNotAllowed);
  if (gStart.started) return finish(KtrStatusOk);

  global->SetClosing(false);
  llk::Ref<llk::cObjectList> entries;
  llk::Status status = llk::kNoMemory;
  // A start that an exception cuts short is taken down like a failed one.
  try {
    std::vector<cProducerReport> shadowed;
    SearchAllProducers(&shadowed);
    entries = ProducerEntries();
    if (entries) status = Start(global, entries.get(), std::move(shadowed));
  } catch (...) {
    status = CaughtStatus("KtrStartup");
  }
  if (status != llk::kOk) {
    // Nothing of a failed start stays registered or running; the entries
    // stay in the map, so a later start finds them again.
    global->SetClosing(true);
    ReleaseModules(global);
    gStart.supervisor.Reset();
    if (entries) ReleaseEnvironments(entries.get(), std::move(gStart.supervisorEnvironment));
    gStart.supervisorEnvironment.Reset();
    global->SetClosing(false);
    return finish(ToPublicStatus(static_cast<int32_t>(status)));
  }
  gStart.started = true;
  ApiGate().SetStarted(true);
  return finish(KtrStatusOk);
} catch (...) {
  return ::ktr::CaughtAnswer(__func__);
}

KTR_API void KTR_CALL KtrShutdown(void) try {
  cCallLogLines log("KtrShutdown");
  if (InCallback(kAnyCallbackMarker) || ConstructionStatus() != llk::kOk) {
    log.Returned(KtrStatusOk);
    return;
  }
  llk::ScopedPool pool;
  llk::cMutex* lock = GlobalLock();
  lock->Lock();
  if (gStart.shuttingDown) {
    // Another shutdown runs: return only once it has finished.
    lock->Unlock();
    std::unique_lock<std::mutex> wait(gShutdownLock);
    gShutdownDone.wait(wait, [] {
      llk::cMutexHold hold(GlobalLock());
      return !gStart.shuttingDown;
    });
    log.Returned(KtrStatusOk);
    return;
  }
  gStart.shuttingDown = true;
  const bool started = gStart.started;
  if (started) ApiGate().SetShuttingDown(true);
  lock->Unlock();

  if (started) {
    // Newcomers are refused with -15 from here; the calls inside finish.
    ApiGate().CloseAndDrain();
    cGlobal* global = cGlobal::Instance();
    llk::Ref<llk::cObjectList> entries = ProducerEntries();
    llk::Ref<pProxy> supervisor;
    llk::Ref<cAggregate> supervisorEnvironment;
    {
      // The lock only flips flags and swaps the producer map: releasing
      // modules waits for running callbacks, which may call exports.
      llk::cMutexHold hold(lock);
      global->SetClosing(true);
      if (llk::cObjectMap* map = ProducerMap()) map->RemoveAll();
      supervisor = std::move(gStart.supervisor);
      supervisorEnvironment = std::move(gStart.supervisorEnvironment);
    }
    ReleaseModules(global);
    if (llk::cObjectMap* cameras = CameraList()) {
      llk::cMutexHold hold(CameraListLock());
      cameras->RemoveAll();
    }
    supervisor.Reset();
    if (entries) ReleaseEnvironments(entries.get(), std::move(supervisorEnvironment));
    supervisorEnvironment.Reset();
    entries.Reset();
  }

  lock->Lock();
  gStart.started = false;
  gStart.shuttingDown = false;
  ApiGate().SetStarted(false);
  ApiGate().SetShuttingDown(false);
  ApiGate().Reopen();
  lock->Unlock();
  {
    std::lock_guard<std::mutex> signal(gShutdownLock);
  }
  gShutdownDone.notify_all();
  log.Returned(KtrStatusOk);
} catch (...) {
  ::ktr::CaughtAnswer(__func__);
}
