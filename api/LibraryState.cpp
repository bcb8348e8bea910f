/*
 * Builds one set of library-wide objects inside a function-local static and hands them out through
 * plain accessors. The initialiser of gBuiltAtLoad forces the build at load, but an accessor
 * called earlier by another static initialiser triggers it just the same. After a failed build the
 * objects are released again, so the construction status has to be checked before a pointer is
 * used.
 */
#include "LibraryState.h"

#include "CallLog.h"
#include "cApiGate.h"
#include "ktr/actors/cGlobal.h"
#include "llk/core/AutoreleasePool.h"
#include "llk/containers/cObjectMap.h"
#include "llk/system/cMutex.h"

namespace ktr {

namespace {

class cLoadedLibrary {
 public:
  cLoadedLibrary() {
    llk::ScopedPool pool;
    lock_ = llk::Retained(llk::cMutex::Create());
    global_ = llk::Retained(cGlobal::Create(nullptr));
    cameraLock_ = llk::Retained(llk::cMutex::Create());
    cameras_ = llk::Retained(llk::cObjectMap::Create(16, 0, true));
    if (!lock_ || !global_ || !cameraLock_ || !cameras_) {
      status_ = llk::kNoMemory;
      Release();
      return;
    }
    // Comes last because the log's settings are read from global_, which must exist by then.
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
  llk::cMutex* cameraLock_ = nullptr;
  llk::cObjectMap* cameras_ = nullptr;

 private:
  // Detaches the call log first, then releases in reverse order of creation. After a failed
  // construction it runs twice, there and in the destructor.
  void Release() {
    SetCallLog(nullptr);
    llk::ReleaseIf(cameras_);
    llk::ReleaseIf(cameraLock_);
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

llk::cMutex* CameraListLock() { return Loaded().cameraLock_; }

llk::cObjectMap* CameraList() { return Loaded().cameras_; }

}  // namespace ktr
