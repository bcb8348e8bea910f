// The producer map: every ".cti" file found by a start, under its file name,
// in the order found. An entry (cGenTL) keeps the file's path and, once the
// start created them, the producer's environment and system module.
//
// The map is process-wide and not locked: KtrStartup and KtrShutdown, which
// fill and empty it, run under the library's global lock.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "llk/core/Ref.h"
#include "llk/core/pObject.h"
#include "ktr/actors/ProducerReports.h"

namespace llk {
class cObjectMap;
class cString;
}  // namespace llk

namespace ktr {

class cGenTL final : public llk::pObject {
 public:
  // Paths longer than this are skipped, never cut: a cut path may name
  // another file.
  static constexpr size_t kMaxPath = 255;

  // Autoreleased; null when memory runs out.
  static cGenTL* Create(const char* path);
  llk::Status Init() override { return llk::kNotSupported; }
  llk::Status Init(const char* path);

  const char* Path() const;
  // The producer's environment and its system module, set by the start and
  // cleared by the shutdown or a failed start (retained while set).
  llk::pObject* Environment() const { return environment_.get(); }
  void SetEnvironment(llk::pObject* environment) { environment_ = environment; }
  llk::pObject* SystemProxy() const { return systemProxy_.get(); }
  void SetSystemProxy(llk::pObject* proxy) { systemProxy_ = proxy; }

 private:
  llk::Ref<llk::cString> path_;
  llk::Ref<llk::pObject> environment_;
  llk::Ref<llk::pObject> systemProxy_;
};

// The process-wide map from file name to cGenTL.
llk::cObjectMap* ProducerMap();

// A producer path's file name, the name the map knows it by: what follows
// the last '/', or the whole path.
const char* FileNameOf(const char* path);

// Adds every ".cti" file of the folder whose name the map does not hold yet
// (the first folder that supplies a name wins). 5 when the folder cannot be
// listed; `added` (optional) receives the number of new entries.
// Files skipped for a name found first elsewhere are reported in *shadowed
// (when given).
llk::Status SearchProducers(const char* folder, uint32_t* added = nullptr,
                            std::vector<cProducerReport>* shadowed = nullptr);
// Adds one named ".cti" file under its file name, as SearchProducers adds
// those of a folder.
llk::Status SearchProducerFile(const char* path,
                               std::vector<cProducerReport>* shadowed = nullptr);

// The folders of a GENICAM_GENTL64_PATH value, in order: split at ';' and,
// on POSIX, also at ':'. Texts are kept as given; empty ones are dropped.
std::vector<std::string> SplitSearchPath(const char* value);

// The search of a start: "./" first, then each entry of GENICAM_GENTL64_PATH:
// a folder, or a ".cti" file named directly.
void SearchAllProducers(std::vector<cProducerReport>* shadowed = nullptr);

}  // namespace ktr
