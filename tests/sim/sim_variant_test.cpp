// The build variants for the library's loading tests: each lacks exactly what
// its name says and reports its technology and GenTL version.
#include <set>
#include <ostream>

#include "SimTest.h"
#include "StaticTls.h"

namespace simtest {
namespace {

// These names are compared as strings with the function names that the checks in
// ExportsAndIdentity stringise, so each must be spelled exactly as in the KSIM_TEST lists. A
// function that a build lacks but that is misspelled here fails its check.
const std::vector<std::string> kUnion = {"UnionCreate",      "UnionDelete", "UnionLinkup",  "UnionUnlink",
                                         "UnionWait",        "UnionKill",   "UnionGetData", "UnionGetDataStacked",
                                         "UnionGetDataInfo", "UnionFlush"};
// kParents and kParts are kept apart because the builds drop them in different combinations: the
// two reporting minor version 3 lack both, KeltraSim_V14.cti lacks only kParts, and
// KeltraSim_NoParents.cti lacks only kParents while reporting minor version 5.
const std::vector<std::string> kParents = {"IFGetParentTL", "DevGetParentIF", "DSGetParentDev"};
const std::vector<std::string> kParts = {"DSGetNumBufferParts", "DSGetBufferPartInfo"};

// Concatenates the lists in the order given: Join({kParents, kParts}) yields 3 + 2 = 5 names.
// Duplicates would stay here, but the test copies the result into a set, where they collapse.
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> lists) {
  std::vector<std::string> all;
  for (const auto &list : lists)
    all.insert(all.end(), list.begin(), list.end());
  return all;
}

// One expected build. The file name does triple duty: it locates the library, must equal the
// reported TL_INFO_NAME, and gives the case its name. tlType is expected both from the library and
// from its first interface.
struct cVariant {
  const char *file;
  std::vector<std::string> missing;
  const char *tlType;
  uint32_t minor;
  const char *modelPart;  // null: not looked at
  const char *customType; // info 1000, null: not looked at
};
// Short case names for test listings (the default prints raw bytes).
void PrintTo(const cVariant& c, std::ostream* os) { *os << c.file; }

class SimVariant : public ::testing::TestWithParam<cVariant> {};

std::string Text(cSimLibrary &L, TL_INFO_CMD cmd) {
  return QueryInfo([&](INFO_DATATYPE *t, void *b, size_t *s) { return L.GCGetInfo(cmd, t, b, s); }).Text();
}

// Exports are checked first, on the loaded but uninitialised library; the identity queries and the
// walk from system to interface to device count follow initialisation.
TEST_P(SimVariant, ExportsAndIdentity) {
  const cVariant &v = GetParam();
  cSimLibrary L(cSimLibrary::PathOf(v.file));
  ASSERT_TRUE(L.Loaded()) << L.Error();
  const std::set<std::string> missing(v.missing.begin(), v.missing.end());
// Comparing two booleans checks both directions: a function fails when it is absent but unlisted,
// and also when it is listed as missing but still exported. For KeltraSim_NoCloseLib.cti,
// GCCloseLib must be null (true == true); if it were exported, false == true would fail.
#define KSIM_TEST_CHECK(name)                                                                                          \
  EXPECT_EQ(L.name == nullptr, missing.count(#name) == 1) << #name << (L.name ? " exported" : " missing");
  KSIM_TEST_GENTL_FUNCTIONS(KSIM_TEST_CHECK)
  KSIM_TEST_CONTROL_FUNCTIONS(KSIM_TEST_CHECK)
#undef KSIM_TEST_CHECK
  EXPECT_EQ(L.Symbol("_ZN3sim9cSimWorld8InstanceEv"), nullptr) << "only C functions are exported";
  // Loaded with dlopen by every consumer: its thread-local state is static.
  EXPECT_EQ(DynamicTlsProblem(cSimLibrary::PathOf(v.file)), "");

  // The pointer is null in the build without GCInitLibEx, so it is tested before the call and
  // plain GCInitLib takes its place.
  ASSERT_EQ(L.GCInitLibEx ? L.GCInitLibEx(1) : L.GCInitLib(), GC_ERR_SUCCESS);
  EXPECT_EQ(Text(L, TL_INFO_TLTYPE), v.tlType);
  EXPECT_EQ(QueryInfo([&](INFO_DATATYPE *t, void *b, size_t *s) {
              return L.GCGetInfo(TL_INFO_GENTL_VER_MINOR, t, b, s);
            }).As<uint32_t>(),
            v.minor);
  EXPECT_EQ(Text(L, TL_INFO_NAME), v.file);
  if (v.modelPart) {
    EXPECT_NE(Text(L, TL_INFO_MODEL).find(v.modelPart), std::string::npos) << Text(L, TL_INFO_MODEL);
  }
  if (v.customType) {
    EXPECT_EQ(Text(L, KELTRA_TL_INFO_CUSTOM_TYPE), v.customType);
  }
  // Every variant still simulates cameras.
  TL_HANDLE tl = nullptr;
  ASSERT_EQ(L.TLOpen(&tl), GC_ERR_SUCCESS);
  ASSERT_EQ(L.TLUpdateInterfaceList(tl, nullptr, 0), GC_ERR_SUCCESS);
  uint32_t n = 0;
  ASSERT_EQ(L.TLGetNumInterfaces(tl, &n), GC_ERR_SUCCESS);
  EXPECT_GE(n, 1u);
  char id[128] = {};
  // In GenTL the size goes in as the buffer's capacity and comes back as the length used, so it
  // must be set before the call.
  size_t size = sizeof id;
  ASSERT_EQ(L.TLGetInterfaceID(tl, 0, id, &size), GC_ERR_SUCCESS);
  IF_HANDLE iface = nullptr;
  ASSERT_EQ(L.TLOpenInterface(tl, id, &iface), GC_ERR_SUCCESS);
  // The device list has to be updated before the count is read, just as the interface list was
  // above.
  ASSERT_EQ(L.IFUpdateDeviceList(iface, nullptr, 0), GC_ERR_SUCCESS);
  ASSERT_EQ(L.IFGetNumDevices(iface, &n), GC_ERR_SUCCESS);
  EXPECT_GE(n, 1u);
  const std::string ifType = QueryInfo([&](INFO_DATATYPE *t, void *b, size_t *s) {
                               return L.IFGetInfo(iface, INTERFACE_INFO_TLTYPE, t, b, s);
                             }).Text();
  EXPECT_EQ(ifType, v.tlType);
  // Handles are closed child first: the interface, then the system that it was opened from, then
  // the library.
  EXPECT_EQ(L.IFClose(iface), GC_ERR_SUCCESS);
  EXPECT_EQ(L.TLClose(tl), GC_ERR_SUCCESS);
  // Null in the build that lacks GCCloseLib; that case ends without closing the library.
  if (L.GCCloseLib) {
    EXPECT_EQ(L.GCCloseLib(), GC_ERR_SUCCESS);
  }
}

// An empty missing list demands every function in the KSIM_TEST lists. A new build needs a row
// here with a file stem of its own, since GoogleTest requires case names to be unique.
INSTANTIATE_TEST_SUITE_P(
    Builds, SimVariant,
    ::testing::Values(cVariant{"KeltraSim.cti", {}, "GEV", 5, nullptr, nullptr},
                      cVariant{"KeltraSim_NoUnion.cti", kUnion, "GEV", 5, nullptr, nullptr},
                      cVariant{"KeltraSim_NoInitLibEx.cti", {"GCInitLibEx"}, "GEV", 5, nullptr, nullptr},
                      cVariant{"KeltraSim_NoChunkData.cti", {"DSGetBufferChunkData"}, "GEV", 5, nullptr, nullptr},
                      cVariant{"KeltraSim_NoDSGetInfo.cti", {"DSGetInfo"}, "GEV", 5, nullptr, nullptr},
                      cVariant{"KeltraSim_NoCloseLib.cti", {"GCCloseLib"}, "GEV", 5, nullptr, nullptr},
                      cVariant{"KeltraSim_NoInfoAndRevoke.cti", {"DSGetBufferInfoAndRevoke"}, "GEV", 5, nullptr,
                               nullptr},
                      cVariant{"KeltraSim_NoInfoRecord.cti", {"DSGetBufferInfoAndRevoke"}, "GEV", 5, nullptr,
                               nullptr},
                      cVariant{"KeltraSim_V13.cti", Join({kParents, kParts}), "GEV", 3, nullptr, nullptr},
                      cVariant{"KeltraSim_V14.cti", kParts, "GEV", 4, nullptr, nullptr},
                      cVariant{"KeltraSim_NoParents.cti", kParents, "GEV", 5, nullptr, nullptr},
                      cVariant{"KeltraSim_CL.cti", {}, "CL", 5, "CL Config", nullptr},
                      cVariant{"KeltraSim_Custom.cti", {}, "Custom", 5, nullptr, "CSI-2"},
                      cVariant{"KeltraSim_USB3.cti", Join({kParents, kParts}), "USB3", 3, nullptr, nullptr}),
    [](const ::testing::TestParamInfo<cVariant> &info) {
      // Drops the extension and replaces underscores, so KeltraSim_V13.cti becomes KeltraSimxV13.
      // GoogleTest does not accept a dot in a case name.
      std::string name = info.param.file;
      name = name.substr(0, name.find('.'));
      for (char &c : name)
        if (c == '_')
          c = 'x';
      return name;
    });

} // namespace
} // namespace simtest
