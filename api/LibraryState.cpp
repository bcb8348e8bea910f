#include "LibraryState.h"

#include "CallLog.h"
#include "cApiGate.h"
#include "ktr/actors/cGlobal.h"
#include "llk/core/AutoreleasePool.h"
#include "llk/system/cMutex.h"

namespace ktr {

namespace {

class cLoadedLibrary {
 public:
  cLoadedLibrary() {
    llk::ScopedPool pool;
    lock_ = llk::Retained(llk::cMutex::Create());
    global_ = llk::Retained(cGlobal::Create(nullptr));
    if (!lock_ || !global_) {
      status_ = llk::kNoMemory;
      Release();
      return;
    }
    SetCallLog(OpenConfiguredCallLog(global_->Configuration()));
  }
  ~cLoadedLibrary() {
    llk::ScopedPool pool;
    Release();
  }

  llk::Status status_ = llk::kOk;
  llk::cMutex* lock_ = nullptr;
  cApiGate gate_;
  cGlobal* global_ = nullptr;

 private:
  void Release() {
    SetCallLog(nullptr);
    llk::ReleaseIf(global_);
    llk::ReleaseIf(lock_);
  }
};

cLoadedLibrary& Loaded() {
  static cLoadedLibrary loaded;
  return loaded;
}

// Built when the library is loaded, not at the first call.
[[maybe_unused]] const bool gBuiltAtLoad = (Loaded(), true);

}  // namespace

llk::Status ConstructionStatus() { return Loaded().status_; }

llk::cMutex* GlobalLock() { return Loaded().lock_; }

cApiGate& ApiGate() { return Loaded().gate_; }

void MarkStartedForTests(bool started) {
  if (cGlobal* global = cGlobal::Instance(); global && started) global->SetClosing(false);
  ApiGate().SetStarted(started);
}

}  // namespace ktr
