#include "ktr/actors/ProducerReports.h"

#include <mutex>

namespace ktr {

namespace {

// Read by any thread, written by the start under the global lock.
std::mutex& ReportLock() {
  static std::mutex lock;
  return lock;
}

std::vector<cProducerReport>& Reports() {
  static std::vector<cProducerReport> reports;
  return reports;
}

}  // namespace

std::vector<cProducerReport> ProducerReports() {
  std::lock_guard<std::mutex> hold(ReportLock());
  return Reports();
}

void SetProducerReports(std::vector<cProducerReport> reports) {
  std::lock_guard<std::mutex> hold(ReportLock());
  Reports().swap(reports);
}

}  // namespace ktr
