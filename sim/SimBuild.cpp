// The fixed properties of this build variant, set by the build through
// compile definitions (one .cti per variant, same sources).
#include "cSimConfig.h"

#ifndef KSIM_TLTYPE
#define KSIM_TLTYPE "GEV"
#endif
#ifndef KSIM_MODEL
#define KSIM_MODEL "KeltraSim"
#endif
#ifndef KSIM_GENTL_MINOR
#define KSIM_GENTL_MINOR 5
#endif

namespace sim {

const cSimBuild &SimBuild() {
#ifdef KSIM_CUSTOM_TYPE
  static const cSimBuild build{KSIM_TLTYPE, KSIM_MODEL, KSIM_CUSTOM_TYPE, KSIM_GENTL_MINOR};
#else
  static const cSimBuild build{KSIM_TLTYPE, KSIM_MODEL, nullptr, KSIM_GENTL_MINOR};
#endif
  return build;
}

} // namespace sim
