// The transport kind an environment learns from its producer: the type text,
// the "Custom" technology text, and the USB3 Vision spelling that depends on
// the GenTL version (reported, or derived from the bound functions).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "SimSession.h"
#include "ktr/ProductStatus.h"
#include "ktr/devices/cAggregate.h"

namespace ktr_test {
namespace {

// KELTRA_SIM_CONFIG for the producers loaded while the object lives.
class cSimConfiguration {
 public:
  explicit cSimConfiguration(const std::string& rootAttributes) {
    if (rootAttributes.empty()) return;
    path_ = ::testing::TempDir() + "ktr_kind_" + std::to_string(getpid()) + ".xml";
    std::ofstream(path_) << "<KeltraSim " << rootAttributes << "/>\n";
    setenv("KELTRA_SIM_CONFIG", path_.c_str(), 1);
  }
  ~cSimConfiguration() {
    if (path_.empty()) return;
    unsetenv("KELTRA_SIM_CONFIG");
    std::remove(path_.c_str());
  }

 private:
  std::string path_;
};

TEST(TransportKind, FromTheProducersTypeAndVersion) {
  struct {
    const char* file;
    const char* configuration;  // root attributes, or empty for the build's own
    bool versionUnanswered;     // the producer does not tell its GenTL version
    llk::Status status;
    uint32_t kind;
  } const cases[] = {
      {"KeltraSim.cti", "", false, 0, ktr::kTransportGigEVision},
      {"KeltraSim_CL.cti", "", false, 0, ktr::kTransportCameraLink},
      {"KeltraSim_Custom.cti", "", false, 0, ktr::kTransportCSI2},
      {"KeltraSim.cti", R"(tlType="Custom" customType="Other")", false, 0, ktr::kTransportUnknown},
      {"KeltraSim.cti", R"(tlType="CSI-2")", false, 0, ktr::kTransportCSI2},
      {"KeltraSim.cti", R"(tlType="IIDC")", false, 0, ktr::kTransportIIDC},
      {"KeltraSim_USB3.cti", "", false, 0, ktr::kTransportUSB3Vision},
      {"KeltraSim.cti", R"(tlType="U3V" versionMinor="4")", false, 0, ktr::kTransportUSB3Vision},
      // The spelling that does not fit the version is refused.
      {"KeltraSim.cti", R"(tlType="USB3" versionMinor="4")", false, 8, ktr::kTransportUnknown},
      {"KeltraSim.cti", R"(tlType="U3V" versionMinor="3")", false, 8, ktr::kTransportUnknown},
      {"KeltraSim.cti", R"(tlType="Fancy")", false, 8, ktr::kTransportUnknown},
      // Interfaces of several kinds: each interface tells its own.
      {"KeltraSim.cti", R"(tlType="Mixed")", false, 0, ktr::kTransportUnknown},
      {"KeltraSim.cti", R"(versionMajor="2")", false, ktr::FromSigned(GC_ERR_NOT_IMPLEMENTED),
       ktr::kTransportUnknown},
      // Without version infos the functions tell: 1.4 (parents, no parts)
      // spells "U3V", 1.3 "USB3".
      {"KeltraSim_V14.cti", R"(tlType="U3V")", true, 0, ktr::kTransportUSB3Vision},
      {"KeltraSim_USB3.cti", "", true, 0, ktr::kTransportUSB3Vision},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.configuration);
    cSimConfiguration configuration(c.configuration);
    cSimSession session(c.file);
    ASSERT_TRUE(session.Producer());
    if (c.versionUnanswered) {
      ASSERT_EQ(session.Control().KSimFailNextCalls("GCGetInfo", 1, GC_ERR_NOT_IMPLEMENTED),
                GC_ERR_SUCCESS);
    }
    uint32_t kind = 99;
    EXPECT_EQ(ktr::cAggregate::LearnTransportKind(session.Producer(), &kind), c.status);
    EXPECT_EQ(kind, c.kind);
  }
}

}  // namespace
}  // namespace ktr_test
