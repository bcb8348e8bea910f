// The process-wide state: the handle table, the configuration document's
// place and the scheduler settings it gives, and the start-up gate.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "cApiGate.h"
#include "ktr/actors/cGlobal.h"
#include "ktr/actors/cHelper.h"
#include "ktr/actors/pProxy.h"
#include "llk/containers/cObjectList.h"
#include "llk/core/AutoreleasePool.h"
#include "llk/system/cXMLBundle.h"
#include "llk/text/cString.h"

namespace ktr_test {
namespace {

// A registered object without a module behind it.
class cBareProxy final : public ktr::pProxy {
 public:
  llk::Status Init() override { return llk::kOk; }
  // CreateAutoreleased passes its arguments on to this overload. A null id stays null instead of
  // becoming an empty string, so a proxy can be registered without an id.
  llk::Status Init(uint32_t kind, pProxy* parent, const char* id) {
    kind_ = kind;
    Setup(parent, id ? llk::cString::WithText(id, false) : nullptr, nullptr);
    return llk::kOk;
  }
  uint32_t KindCode() const override { return kind_; }

 private:
  uint32_t kind_ = kInterfaceKind;
};

// The result belongs to the current autorelease pool, so a caller that needs it after that pool
// drains must hold a reference.
cBareProxy* Bare(uint32_t kind, ktr::pProxy* parent = nullptr, const char* id = nullptr) {
  return llk::CreateAutoreleased<cBareProxy>(kind, parent, id);
}

TEST(Global, OneInstanceWithItsHandleTable) {
  llk::ScopedPool pool;
  ktr::cGlobal* global = ktr::cGlobal::Instance();
  ASSERT_NE(global, nullptr);
  global->SetClosing(false);  // an earlier test's shutdown leaves it set
  EXPECT_EQ(ktr::cGlobal::Create("./none.xml"), nullptr);  // a second one is refused
  cBareProxy* system = Bare(ktr::pProxy::kSystemKind);
  cBareProxy* iface = Bare(ktr::pProxy::kInterfaceKind, system, "GEV-0");
  cBareProxy* camera = Bare(ktr::pProxy::kCameraKind, iface, "Cam-1");
  uint64_t handles[3] = {};
  ASSERT_EQ(global->Register(system, &handles[0]), 0u);
  ASSERT_EQ(global->Register(iface, &handles[1]), 0u);
  ASSERT_EQ(global->Register(camera, &handles[2]), 0u);
  for (uint64_t handle : handles) {
    // Handles run from 100 to 10000 inclusive, which makes 10000 - 100 + 1 = 9901 places. The test
    // of the full table relies on this count.
    EXPECT_GE(handle, 100u);
    EXPECT_LE(handle, 10000u);
  }
  EXPECT_EQ(camera->GetHandle(), handles[2]);
  // Twice: refused, the first handle stays.
  uint64_t again = 0;
  EXPECT_EQ(global->Register(camera, &again), 17u);
  EXPECT_EQ(camera->GetHandle(), handles[2]);

  EXPECT_EQ(global->FindModule(ktr::pProxy::kCameraKind, handles[2]).get(), camera);
  // A handle alone is not enough: the kind must match too, so a camera's handle finds nothing when
  // an interface is asked for. Lookup takes the handle without a kind.
  EXPECT_FALSE(global->FindModule(ktr::pProxy::kInterfaceKind, handles[2]));
  EXPECT_EQ(global->Lookup(handles[1]).get(), iface);
  EXPECT_FALSE(global->Lookup(1));
  uint64_t found = 0;
  EXPECT_EQ(global->FindModuleById(ktr::pProxy::kCameraKind, "Cam-1", &found).get(), camera);
  EXPECT_EQ(found, handles[2]);
  EXPECT_FALSE(global->FindModuleById(ktr::pProxy::kInterfaceKind, "Cam-1", nullptr));
  llk::cObjectList* list = llk::cObjectList::Create(4, true);
  ASSERT_EQ(global->CollectInterfaces(system, list), 0u);
  // Only the interface counts, neither the system itself nor the camera below the interface.
  ASSERT_EQ(list->Count(), 1u);
  EXPECT_EQ(list->ObjectAt(0), iface);
  EXPECT_EQ(global->Intern("N/A"), global->Intern("N/A"));

  // While closing nothing can be registered.
  global->SetClosing(true);
  EXPECT_EQ(global->Register(Bare(ktr::pProxy::kCameraKind), nullptr), 11u);
  // The instance is shared by the whole process, so leaving it closing would make the
  // registrations below and in later tests fail with 11.
  global->SetClosing(false);

  EXPECT_EQ(global->Unregister(camera), 0u);
  EXPECT_EQ(camera->GetHandle(), 0u);
  EXPECT_FALSE(global->Lookup(handles[2]));
  // A second removal answers 5 and not success, and the handle was already reset to 0 by the
  // first.
  EXPECT_EQ(global->Unregister(camera), 5u);
  EXPECT_EQ(global->Unregister(iface), 0u);
  EXPECT_EQ(global->Unregister(system), 0u);
}

TEST(Global, AFullTableAnswersAnErrorInsteadOfSpinning) {
  llk::ScopedPool pool;
  ktr::cGlobal* global = ktr::cGlobal::Instance();
  global->SetClosing(false);
  // Modules left registered by other tests take places too, so only the remainder is filled: with
  // 3 present, the loop registers 9898 more.
  const uint32_t before = global->ModuleCount();
  std::vector<llk::Ref<cBareProxy>> all;
  for (uint64_t i = before; i < 9901; ++i) {
    // Drains the pool's reference on each turn, so that thousands of proxies do not pile up in the
    // outer pool. The vector's references keep them alive until they are unregistered.
    llk::ScopedPool inner;
    all.emplace_back(Bare(ktr::pProxy::kInterfaceKind));
    ASSERT_EQ(global->Register(all.back(), nullptr), 0u) << i;
  }
  EXPECT_EQ(global->Register(Bare(ktr::pProxy::kInterfaceKind), nullptr), 9u);
  for (const auto& proxy : all) ASSERT_EQ(global->Unregister(proxy), 0u);
}

TEST(Global, ConfigurationBesideTheLibrary) {
  // The extension must be exactly .so, optionally followed by a numeric version, and must end the
  // file name. Thus libKeltraC.so.1.8.3 loses .so.1.8.3 and gains .xml, while .so.x, .soap, .SO or
  // a directory called ktr.so lead to the default in the working directory.
  const struct {
    const char* library;
    const char* configuration;
  } cases[] = {
      {"/opt/ktr/lib/libKeltraC.so", "/opt/ktr/lib/libKeltraC.xml"},
      {"libKeltraC.so", "libKeltraC.xml"},
      {"/opt/ktr/lib/libKeltraC.SO", "./KeltraC.xml"},
      {"/opt/ktr/lib/libKeltraC.so.1", "/opt/ktr/lib/libKeltraC.xml"},
      {"/opt/ktr/lib/libKeltraC.so.1.8.3", "/opt/ktr/lib/libKeltraC.xml"},
      {"/opt/ktr/lib/libKeltraC.so.x", "./KeltraC.xml"},
      {"/opt/ktr/lib/libKeltraC.soap", "./KeltraC.xml"},
      {"/opt/ktr.so/bin/program", "./KeltraC.xml"},
      {"/usr/bin/program", "./KeltraC.xml"},
      {nullptr, "./KeltraC.xml"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ktr::cGlobal::ConfigurationPathFor(c.library), c.configuration)
        << (c.library ? c.library : "(null)");
  }
}

TEST(Helper, SchedulerSettingsFromTheConfiguration) {
  llk::ScopedPool pool;
  // The process id keeps test processes running side by side from overwriting each other's
  // document.
  const std::string path = ::testing::TempDir() + "ktr_scheduler_" + std::to_string(getpid()) + ".xml";
  const struct {
    const char* scheduler;  // inside <Scheduler>, or null: no document
    // Defaults are 1, 6, 5 and 150. Stride is kept within 5 to 32 and timeout within 10 to 200.
    // Reversed limits are swapped before the maximum is raised to two: 3 and 0 become 3 and 1,
    // then 1 and 3, which needs no raising. Raising first would give 2 and 3.
    uint32_t minimum, maximum, stride, timeout;
  } cases[] = {
      {nullptr, 1, 6, 5, 150},
      {"", 1, 6, 5, 150},
      {"<Concurrency><Min>8</Min><Max>2</Max></Concurrency><Stride>1</Stride><Timeout>1000</Timeout>",
       2, 8, 5, 200},
      {"<Concurrency><Min>0</Min><Max>64</Max></Concurrency><Stride>40</Stride><Timeout>5</Timeout>",
       1, 32, 32, 10},
      {"<Concurrency><Min>3</Min></Concurrency><Stride>7</Stride><Timeout>99</Timeout>", 3, 6, 7, 99},
      {"<Concurrency><Max>100</Max></Concurrency>", 1, 32, 5, 150},
      {"<Concurrency><Min>40</Min><Max>50</Max></Concurrency>", 32, 32, 5, 150},
      // A producer's system actor waits for its interface actors on the same
      // scheduler: never fewer than two runners.
      {"<Concurrency><Max>1</Max></Concurrency>", 1, 2, 5, 150},
      {"<Concurrency><Min>0</Min><Max>0</Max></Concurrency>", 1, 2, 5, 150},
      {"<Concurrency><Min>3</Min><Max>0</Max></Concurrency>", 1, 3, 5, 150},
  };
  for (const auto& c : cases) {
    llk::Ref<llk::cXMLBundle> configuration;
    if (c.scheduler) {
      // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
      // and closed before the bundle below reads it.
      std::ofstream(path) << "<Settings><Scheduler>" << c.scheduler << "</Scheduler></Settings>";
      configuration = llk::cXMLBundle::Create(path.c_str(), nullptr);
      ASSERT_TRUE(configuration);
    }
    const auto settings = ktr::cHelper::SchedulerSettings(configuration);
    EXPECT_EQ(settings.minimum, c.minimum) << (c.scheduler ? c.scheduler : "none");
    EXPECT_EQ(settings.maximum, c.maximum);
    EXPECT_EQ(settings.stride, c.stride);
    EXPECT_EQ(settings.timeout, c.timeout);
    EXPECT_EQ(settings.priority, 4u);
  }
  // The supervisor's helper (no producer) never reads the document.
  std::ofstream(path) << "<Settings><Scheduler><Concurrency><Min>3</Min><Max>1</Max></Concurrency>"
                         "<Stride>9</Stride><Timeout>99</Timeout></Scheduler></Settings>";
  llk::Ref<llk::cXMLBundle> configuration = llk::cXMLBundle::Create(path.c_str(), nullptr);
  llk::Ref<ktr::cHelper> helper = ktr::cHelper::Create(nullptr, configuration);
  ASSERT_TRUE(helper);
  llk::cActiveScheduler::Configuration used{};
  helper->Scheduler()->GetConfiguration(&used);
  EXPECT_EQ(used.minimum, 1u);
  // Were the document read, 3 and 1 would be swapped to a minimum of 1 and a maximum of 3, with
  // stride 9 and timeout 99. The minimum is 1 either way, so maximum, stride and timeout are what
  // prove it was ignored.
  EXPECT_EQ(used.maximum, 6u);
  EXPECT_EQ(used.stride, 5u);
  EXPECT_EQ(used.timeout, 150u);
  EXPECT_EQ(used.priority, 4u);
  std::remove(path.c_str());
}

TEST(ApiGate, RefusesUntilStartedAndWaitsForCallsWhenClosing) {
  ktr::cApiGate gate;
  EXPECT_EQ(gate.Enter(), KtrStatusNotStarted);
  gate.SetStarted(true);
  ASSERT_EQ(gate.Enter(), KtrStatusOk);
  EXPECT_EQ(gate.InsideCount(), 1u);
  gate.SetShuttingDown(true);
  // New calls are refused while the one already inside keeps its place. A refused Enter is not
  // counted and must not be paired with Leave.
  EXPECT_EQ(gate.Enter(), KtrStatusCallNotAllowed);
  std::atomic<bool> drained{false};
  std::thread closer([&] {
    gate.CloseAndDrain();
    drained = true;
  });
  // The closer cannot finish while the call is inside.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(drained.load());
  // The last call leaving is what lets CloseAndDrain return. Joining the closer before this would
  // deadlock.
  gate.Leave();
  closer.join();
  EXPECT_TRUE(drained.load());
  gate.SetShuttingDown(false);
  EXPECT_EQ(gate.Enter(), KtrStatusNotStarted);  // closed
  // Undoes the closing only: the started flag set at the top still holds, so Enter succeeds
  // without another SetStarted.
  gate.Reopen();
  ASSERT_EQ(gate.Enter(), KtrStatusOk);
  gate.Leave();
  EXPECT_EQ(gate.InsideCount(), 0u);
}

}  // namespace
}  // namespace ktr_test
