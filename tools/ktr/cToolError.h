// A failure the tool reports as one line on stderr before it exits.
#pragma once
#include <cstdio>
#include <stdexcept>
#include <string>

namespace ktrtool {

// Exit statuses of the tool.
enum : int {
  kExitOk = 0,
  kExitFailed = 1,       // a call failed, or input named nothing usable
  kExitUsage = 2,        // the command line is wrong
  kExitFramesLost = 3,   // a stream ran but lost frames or delivered incomplete ones
  kExitNoProducer = 4,   // no GenTL producer could be loaded
};

// Where the tool's own messages go: the original stderr. The library writes
// its diagnostic lines to stderr too; unless --verbose, the tool points
// stderr elsewhere so that each failure stays one line.
std::FILE* Messages();
void SetMessages(std::FILE* stream);

class cToolError : public std::runtime_error {
 public:
  explicit cToolError(const std::string& message, int exitStatus = kExitFailed)
      : std::runtime_error(message), exitStatus_(exitStatus) {}
  int ExitStatus() const { return exitStatus_; }

 private:
  int exitStatus_;
};

// A wrong command line: the message is followed by a pointer to the help.
class cUsageError : public cToolError {
 public:
  explicit cUsageError(const std::string& message) : cToolError(message, kExitUsage) {}
};

}  // namespace ktrtool
