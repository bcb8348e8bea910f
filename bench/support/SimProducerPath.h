// Where benchmarks find the simulated producer: the path in KELTRA_SIM_CTI,
// else beside the benchmark's own folder (../sim/KeltraSim.cti).
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <string>

inline std::string SimProducerPath() {
  if (const char* path = std::getenv("KELTRA_SIM_CTI"); path && *path) return path;
  char self[4096] = {};
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string dir = n > 0 ? std::string(self, size_t(n)) : std::string("./x");
  dir.resize(dir.rfind('/'));
  return dir + "/../sim/KeltraSim.cti";
}

// The folder of that producer, for a library start that should find it.
inline std::string SimProducerFolder() {
  const std::string path = SimProducerPath();
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}
