// What the last start learnt of each producer file it found: loaded, or
// refused and why. Kept from one start to the next (also after a failed
// start and after the shutdown), so a caller can tell a user why nothing
// loaded.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace ktr {

struct cProducerReport {
  std::string path;      // as searched (folder "/" name, or the path given)
  std::string fileName;  // the name alone
  bool loaded = false;
  int32_t status = 0;    // 0 loaded, else why not (internal or GenTL code)
  std::string reason;    // empty when loaded
  std::string typeText;  // the producer's transport-layer type, when learnt
  uint32_t versionMajor = 0;  // GenTL version, when learnt
  uint32_t versionMinor = 0;
};

// The reports of the last start, in the order found (a copy).
std::vector<cProducerReport> ProducerReports();
// Replaces the reports (the start, once it tried every producer).
void SetProducerReports(std::vector<cProducerReport> reports);

}  // namespace ktr
