#include "ExportModule.h"

#include "LibraryState.h"
#include "ktr/actors/cGlobal.h"
#include "ktr/actors/cHelper.h"
#include "sim/SimCameraRegisters.h"

namespace ktr_test {

const char* const kExportTestDocument = R"(<?xml version="1.0"?>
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

llk::Status cExportActor::Init(ktr::pProxy* owner, ktr::cAggregate* environment,
                               ktr::pPort* port, bool withFeatures) {
  llk::Status status = pActor::Init(owner, environment);
  if (status != llk::kOk || !withFeatures) return status;
  features_ = ktr::cFeatures::Create();
  if (!features_) return llk::kNoMemory;
  features_->SetDelegate(this);
  status = features_->BeginLoading();
  if (status == llk::kOk) status = features_->LoadFromPort("Device", port, false, nullptr, nullptr);
  if (status == llk::kOk) status = features_->LoadFromText("Device", port, kExportTestDocument);
  if (status == llk::kOk) status = features_->Finalize();
  return status;
}

llk::Status cExportProxy::Init(uint32_t kind, ktr::cAggregate* environment, ktr::pPort* port,
                               bool withFeatures) {
  kind_ = kind;
  Setup(nullptr, nullptr, environment);
  auto* actor = llk::CreateAutoreleased<cExportActor>(this, environment, port, withFeatures);
  if (!actor) return llk::kNoMemory;
  const llk::Status status = environment->Helper()->Register(actor, 0);
  if (status != llk::kOk) return status;
  SetActor(actor);
  return llk::kOk;
}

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
  auto* proxy = llk::CreateAutoreleased<cExportProxy>(kind, environment_.get(), port_.get(),
                                                      withFeatures);
  EXPECT_TRUE(proxy);
  if (!proxy) return nullptr;
  uint64_t handle = 0;
  EXPECT_EQ(ktr::cGlobal::Instance()->Register(proxy, &handle), 0u);
  modules_.emplace_back(proxy);
  if (kind == ktr::pProxy::kSupervisorKind) return reinterpret_cast<KtrHandle>(uintptr_t{1});
  return reinterpret_cast<KtrHandle>(static_cast<uintptr_t>(handle));
}

cExportProxy* cExportFixture::Module(KtrHandle handle) const {
  const auto value = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle));
  for (const auto& module : modules_) {
    if (module->GetHandle() == value || (value == 1 && module->KindCode() == ktr::pProxy::kSupervisorKind)) {
      return module.get();
    }
  }
  return nullptr;
}

}  // namespace ktr_test
