#include "cSimLibrary.h"

#include <dlfcn.h>

cSimLibrary::cSimLibrary(const std::string &path) : mPath(path) {
  mModule = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!mModule) {
    const char *error = dlerror();
    mError = error ? error : "dlopen failed";
    return;
  }
#define KSIM_TEST_BIND(name) name = reinterpret_cast<decltype(name)>(dlsym(mModule, #name));
  KSIM_TEST_GENTL_FUNCTIONS(KSIM_TEST_BIND)
  KSIM_TEST_CONTROL_FUNCTIONS(KSIM_TEST_BIND)
#undef KSIM_TEST_BIND
}

cSimLibrary::~cSimLibrary() {
  if (mModule)
    dlclose(mModule);
}

cSimLibrary &cSimLibrary::Default() {
  // Deliberately leaked: the producer's threads and statics outlive every test.
  static cSimLibrary *library = new cSimLibrary(PathOf("KeltraSim.cti"));
  return *library;
}

std::string cSimLibrary::PathOf(const std::string &fileName) {
  // The variants are built into their own folder beside the real producer.
  const char *folder = fileName == "KeltraSim.cti" ? KTR_SIM_DIR : KTR_SIM_DIR "/variants";
  return std::string(folder) + "/" + fileName;
}

void *cSimLibrary::Symbol(const char *name) const { return mModule ? dlsym(mModule, name) : nullptr; }
