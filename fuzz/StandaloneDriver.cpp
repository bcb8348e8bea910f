// Runs a fuzz target over the files given on the command line (folders are
// listed), for builds without libFuzzer: the seed corpus becomes a test.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Defined by the one fuzz target linked with this driver; C linkage keeps the name unmangled, so
// both objects agree on it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// Returns 1 for a file that cannot be opened. The target's own result is ignored: a bad input
// shows itself by ending the process.
int RunFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return 1;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  return 0;
}

int RunPath(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    std::fprintf(stderr, "no such input %s\n", path.c_str());
    return 1;
  }
  if (!S_ISDIR(info.st_mode)) return RunFile(path);
  int failures = 0;
  if (DIR* dir = opendir(path.c_str())) {
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      // Without this skip the recursion would re-enter the same folder through "." and climb out
      // of it through "..".
      if (name == "." || name == "..") continue;
      failures += RunPath(path + "/" + name);
    }
    closedir(dir);
  }
  return failures;
}

}  // namespace

int main(int argc, char** argv) {
  int failures = 0, inputs = 0;
  for (int i = 1; i < argc; ++i, ++inputs) failures += RunPath(argv[i]);
  std::printf("%d inputs run, %d unreadable\n", inputs, failures);
  // Folded to 0 or 1, because a count of 256 would become 0 in an 8-bit exit status.
  return failures ? 1 : 0;
}
