// The library started on the simulator, with feature modules over a
// simulated camera registered in cGlobal beside its own.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "SimSession.h"
#include "ktr/actors/pActor.h"
#include "ktr/actors/pProxy.h"
#include "ktr/devices/cAggregate.h"
#include "ktr/devices/cDirectPort.h"
#include "ktr/devices/cFeatures.h"
#include "tests/support/FeatureModule.h"

namespace ktr_test {

// A started library with modules over the simulated camera.
class cExportFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A registered module; its handle as the exports take it.
  KtrHandle AddModule(uint32_t kind = ktr::pProxy::kInterfaceKind, bool withFeatures = true);
  ktr::cAggregate* Environment() const { return environment_.get(); }
  ktr::cDirectPort* Port() const { return port_.get(); }
  cFeatureModule* Module(KtrHandle handle) const;

  llk::ScopedPool pool_;
  std::unique_ptr<cSimSession> session_;
  llk::Ref<ktr::cDirectPort> port_;
  llk::Ref<ktr::cAggregate> environment_;
  std::vector<llk::Ref<cFeatureModule>> modules_;
};

}  // namespace ktr_test
