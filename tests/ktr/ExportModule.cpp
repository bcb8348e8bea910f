/*
 * Starts the library on the simulator, fetches the producer it loaded through cGlobal, and builds
 * a camera port and an environment on top of it. AddModule registers a feature module with cGlobal
 * and keeps a reference in modules_, where Module finds it again by its handle. TearDown goes the
 * other way, from modules to environment, port and session, and shuts the library down last
 * because the session borrows its producer.
 */
#include "ExportModule.h"

#include <cstdlib>

#include "KeltraC.h"
#include "ktr/actors/cGlobal.h"
#include "ktr/actors/cHelper.h"
#include "llk/containers/cObjectList.h"

namespace ktr_test {

namespace {

// Returns null if the collection fails or finds no system, which SetUp turns into a failed test.
// With several systems the first one is taken.
ktr::cProducer* StartedProducer() {
  llk::Ref<llk::cObjectList> systems = llk::cObjectList::Create(2, true);
  if (!systems || ktr::cGlobal::Instance()->CollectByKind(ktr::pProxy::kSystemKind, systems) != 0 ||
      systems->Count() == 0) {
    return nullptr;
  }
  return static_cast<ktr::pProxy*>(systems->ObjectAt(0))->Environment()->Producer();
}

}  // namespace

void cExportFixture::SetUp() {
  // The library started for real, on the simulator; the test's modules use
  // the producer it loaded.
  setenv("GENICAM_GENTL64_PATH", KTR_SIM_DIR, 1);
  ASSERT_EQ(KtrStartup(), KtrStatusOk);
  ktr::cProducer* producer = StartedProducer();
  ASSERT_NE(producer, nullptr);
  session_ = std::make_unique<cSimSession>(producer);
  const cSimSession::cCamera camera = session_->OpenCamera(kGevInterface, kGevCamera1);
  ASSERT_NE(camera.remote, nullptr);
  port_ = ktr::cDirectPort::Create(session_->Producer(), camera.remote, false);
  ASSERT_TRUE(port_);
  environment_ = ktr::cAggregate::Create(session_->Producer(), ktr::cGlobal::Instance());
  ASSERT_TRUE(environment_);
}

void cExportFixture::TearDown() {
  // Each module is unregistered while modules_ still holds it, and the references are dropped only
  // afterwards.
  for (const auto& module : modules_) ktr::cGlobal::Instance()->Unregister(module);
  modules_.clear();
  // Closing the modules waits for their work; then the environment goes.
  environment_.Reset();
  port_.Reset();
  session_.reset();
  KtrShutdown();
}

KtrHandle cExportFixture::AddModule(uint32_t kind, bool withFeatures) {
  auto* proxy = llk::CreateAutoreleased<cFeatureModule>(kind, environment_.get(), port_.get(),
                                                      withFeatures);
  EXPECT_TRUE(proxy);
  if (!proxy) return nullptr;
  uint64_t handle = 0;
  EXPECT_EQ(ktr::cGlobal::Instance()->Register(proxy, &handle), 0u);
  modules_.emplace_back(proxy);
  return reinterpret_cast<KtrHandle>(static_cast<uintptr_t>(handle));
}

cFeatureModule* cExportFixture::Module(KtrHandle handle) const {
  const auto value = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle));
  for (const auto& module : modules_) {
    if (module->GetHandle() == value) return module.get();
  }
  return nullptr;
}

}  // namespace ktr_test
