// The descriptions the load and rewrite benchmarks measure: the large test
// description (generated into the build tree, about 2700 nodes) and the
// biggest hand-written ones, then, with an external corpus, its largest real
// descriptions.
#pragma once
#include <string>
#include <vector>

struct cBenchDescription {
  std::string label;
  std::string path;
};

inline const std::vector<cBenchDescription>& LargeDescriptions() {
  static const std::vector<cBenchDescription> descriptions = [] {
    std::vector<cBenchDescription> list = {
        {"KeltraTest_GigE_Large.xml", KTR_LARGE_DESCRIPTION},
        {"KeltraTest_GigE_AreaScan.xml", KTR_TEST_DESCRIPTIONS_DIR "/KeltraTest_GigE_AreaScan.xml"},
        {"KeltraTest_U3V_Mono.xml", KTR_TEST_DESCRIPTIONS_DIR "/KeltraTest_U3V_Mono.xml"},
    };
#ifdef KTR_CORPUS_DIR
    for (const char* file : {"Hikrobot_GigE.xml", "Basler_acA2040-35gm.xml",
                             "FLIR_ORX_10G_245S8M.xml", "FLIR_BFS_U3_161S7M.xml"}) {
      list.push_back({file, std::string(KTR_CORPUS_DIR) + "/" + file});
    }
#endif
    return list;
  }();
  return descriptions;
}

// The benchmark argument range over the list.
inline int LastDescription() { return int(LargeDescriptions().size()) - 1; }
