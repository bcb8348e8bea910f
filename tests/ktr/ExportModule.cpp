#include "ExportModule.h"

#include "LibraryState.h"
#include "ktr/actors/cGlobal.h"
#include "ktr/actors/cHelper.h"

namespace ktr_test {

void cExportFixture::SetUp() {
  session_ = std::make_unique<cSimSession>();
  const cSimSession::cCamera camera = session_->OpenCamera(kGevInterface, kGevCamera1);
  ASSERT_NE(camera.remote, nullptr);
  port_ = ktr::cDirectPort::Create(session_->Producer(), camera.remote, false);
  ASSERT_TRUE(port_);
  environment_ = ktr::cAggregate::Create(session_->Producer(), ktr::cGlobal::Instance());
  ASSERT_TRUE(environment_);
  ktr::MarkStartedForTests(true);
}

void cExportFixture::TearDown() {
  ktr::MarkStartedForTests(false);
  for (const auto& module : modules_) ktr::cGlobal::Instance()->Unregister(module);
  modules_.clear();
  // Closing the modules waits for their work; then the environment goes.
  environment_.Reset();
  port_.Reset();
  session_.reset();
}

KtrHandle cExportFixture::AddModule(uint32_t kind, bool withFeatures) {
  auto* proxy = llk::CreateAutoreleased<cFeatureModule>(kind, environment_.get(), port_.get(),
                                                      withFeatures);
  EXPECT_TRUE(proxy);
  if (!proxy) return nullptr;
  uint64_t handle = 0;
  EXPECT_EQ(ktr::cGlobal::Instance()->Register(proxy, &handle), 0u);
  modules_.emplace_back(proxy);
  if (kind == ktr::pProxy::kSupervisorKind) return reinterpret_cast<KtrHandle>(uintptr_t{1});
  return reinterpret_cast<KtrHandle>(static_cast<uintptr_t>(handle));
}

cFeatureModule* cExportFixture::Module(KtrHandle handle) const {
  const auto value = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle));
  for (const auto& module : modules_) {
    if (module->GetHandle() == value || (value == 1 && module->KindCode() == ktr::pProxy::kSupervisorKind)) {
      return module.get();
    }
  }
  return nullptr;
}

}  // namespace ktr_test
