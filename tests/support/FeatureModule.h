// A module for the feature exports before the library can start itself: a
// proxy and actor pair whose bridge holds a simulated camera's description,
// read through a real device port, plus a small test document. Shared by the
// product-layer tests and the benchmarks.
#pragma once
#include "ktr/actors/cHelper.h"
#include "ktr/actors/pActor.h"
#include "ktr/actors/pProxy.h"
#include "ktr/devices/cAggregate.h"
#include "ktr/devices/cFeatures.h"
#include "ktr/devices/pPort.h"

namespace ktr_test {

// Added to the camera's description: a polled integer over the camera's user
// name register, a text computed by the engine (no register behind it) and
// a float without an increment.
inline constexpr uint32_t kPolledPeriod = 20;  // ms
inline constexpr const char* kFeatureModuleDocument = R"(<?xml version="1.0"?>
<RegisterDescription SchemaMajorVersion="1" SchemaMinorVersion="1" SchemaSubMinorVersion="0">
  <Category Name="Root"><pFeature>ExportTest</pFeature></Category>
  <Category Name="ExportTest">
    <pFeature>TestPolled</pFeature><pFeature>TestText</pFeature><pFeature>TestRatio</pFeature>
  </Category>
  <IntReg Name="TestPolled">
    <PollingTime>20</PollingTime>
    <Address>0xE8</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>
    <Cachable>WriteThrough</Cachable><Sign>Unsigned</Sign><Endianess>LittleEndian</Endianess>
  </IntReg>
  <String Name="TestText"><Value>computed text</Value></String>
  <Float Name="TestRatio"><Value>0.5</Value><Min>0</Min><Max>1</Max></Float>
</RegisterDescription>)";

class cFeatureModuleActor final : public ktr::pActor {
 public:
  llk::Status Init(ktr::pProxy* owner, ktr::cAggregate* environment, ktr::pPort* port,
                   bool withFeatures) {
    llk::Status status = pActor::Init(owner, environment);
    if (status != llk::kOk || !withFeatures) return status;
    features_ = ktr::cFeatures::Create();
    if (!features_) return llk::kNoMemory;
    features_->SetDelegate(this);
    status = features_->BeginLoading();
    if (status == llk::kOk) {
      status = features_->LoadFromPort("Device", port, false, nullptr, nullptr);
    }
    if (status == llk::kOk) status = features_->LoadFromText("Device", port, kFeatureModuleDocument);
    if (status == llk::kOk) status = features_->Finalize();
    return status;
  }
  const char* ClassName() const override { return "cFeatureModuleActor"; }
  ktr::cFeatures* GetFeatures() override { return features_.get(); }

 private:
  llk::Ref<ktr::cFeatures> features_;
};

class cFeatureModule final : public ktr::pProxy {
 public:
  // kind: the module class the proxy poses as (an interface, or the
  // supervisor for handle 1).
  llk::Status Init(uint32_t kind, ktr::cAggregate* environment, ktr::pPort* port,
                   bool withFeatures) {
    kind_ = kind;
    Setup(nullptr, nullptr, environment);
    auto* actor =
        llk::CreateAutoreleased<cFeatureModuleActor>(this, environment, port, withFeatures);
    if (!actor) return llk::kNoMemory;
    const llk::Status status = environment->Helper()->Register(actor, 0);
    if (status != llk::kOk) return status;
    SetActor(actor);
    return llk::kOk;
  }
  uint32_t KindCode() const override { return kind_; }
  const char* ClassName() const override { return "cFeatureModule"; }
  // Closes the module as closing a real one does.
  void Close() { CloseActor(); }

 private:
  uint32_t kind_ = 0;
};

}  // namespace ktr_test
