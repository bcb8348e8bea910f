// Modules for the feature exports before the library can start itself: a
// proxy and actor pair whose bridge holds a simulated camera's description,
// read through a real device port, plus a small test document. The fixture
// registers them in cGlobal and marks the library started.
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

namespace ktr_test {

// Added to the camera's description: a polled integer over the camera's user
// name register, a text computed by the engine (no register behind it) and
// a float without an increment.
extern const char* const kExportTestDocument;
inline constexpr uint32_t kPolledPeriod = 20;  // ms

class cExportActor final : public ktr::pActor {
 public:
  llk::Status Init(ktr::pProxy* owner, ktr::cAggregate* environment, ktr::pPort* port,
                   bool withFeatures);
  const char* ClassName() const override { return "cExportActor"; }
  ktr::cFeatures* GetFeatures() override { return features_.get(); }

 private:
  llk::Ref<ktr::cFeatures> features_;
};

class cExportProxy final : public ktr::pProxy {
 public:
  // kind: the module class the proxy poses as (interface, or the supervisor
  // for handle 1).
  llk::Status Init(uint32_t kind, ktr::cAggregate* environment, ktr::pPort* port,
                   bool withFeatures);
  uint32_t KindCode() const override { return kind_; }
  const char* ClassName() const override { return "cExportProxy"; }
  // Closes the module as closing a real one does.
  void Close() { CloseActor(); }

 private:
  uint32_t kind_ = 0;
};

// A started library with modules over the simulated camera.
class cExportFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A registered module; its handle as the exports take it.
  KtrHandle AddModule(uint32_t kind = ktr::pProxy::kInterfaceKind, bool withFeatures = true);
  ktr::cAggregate* Environment() const { return environment_.get(); }
  ktr::cDirectPort* Port() const { return port_.get(); }
  cExportProxy* Module(KtrHandle handle) const;

  llk::ScopedPool pool_;
  std::unique_ptr<cSimSession> session_;
  llk::Ref<ktr::cDirectPort> port_;
  llk::Ref<ktr::cAggregate> environment_;
  std::vector<llk::Ref<cExportProxy>> modules_;
};

}  // namespace ktr_test
