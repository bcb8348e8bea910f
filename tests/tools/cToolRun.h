// Runs the ktr binary as a user would: in a folder of its own, with the
// environment the test gives, its output captured.
#pragma once
#include <map>
#include <string>
#include <vector>

namespace ktr_tool_test {

struct cToolResult {
  int exitStatus = -1;  // -1: did not exit on its own (killed after the limit)
  std::string out;
  std::string err;
  // The lines of err that are not empty.
  std::vector<std::string> ErrLines() const;
};

// The exit status and both outputs, for the message of a failed check.
std::string Describe(const cToolResult& r);

// A fresh temporary folder, removed with everything in it.
class cTempFolder {
 public:
  cTempFolder();
  ~cTempFolder();
  const std::string& Path() const { return path_; }
  std::string Write(const std::string& name, const std::string& text) const;

 private:
  std::string path_;
};

// env: variables set (an empty value sets it empty); GENICAM_GENTL64_PATH
// defaults to the simulator's folder, KTR_STATE_DIR to folder/.ktr-state,
// KELTRA_SIM_CONFIG is unset unless given. The tool runs in `folder` (current folder; no .cti there).
cToolResult RunTool(const std::vector<std::string>& args, const std::string& folder,
                    const std::map<std::string, std::string>& env = {}, const std::string& input = "");

// Runs python3 on the text: true when it parses as JSON.
bool IsJson(const std::string& text, const std::string& folder);

}  // namespace ktr_tool_test
