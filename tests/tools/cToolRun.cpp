/*
 * Runs a command-line program in a child process and hands its exit status and output back to a
 * test. RunTool builds the environment, puts the input in a file, forks, and lets WaitFor poll the
 * child before it reads and deletes the capture files. Output goes to files rather than pipes, so
 * a child that prints a lot cannot block while the parent only waits. The folder passed in must
 * already exist, which a cTempFolder that outlives the call provides.
 */
#include "cToolRun.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace ktr_tool_test {

namespace {

// A file that cannot be opened reads as an empty string, the same as an empty one.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Waits for the child, killing it after the limit: a hung tool fails the
// test instead of the suite.
int WaitFor(pid_t pid, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    // WNOHANG makes waitpid return 0 while the child still runs, so the loop gets to check the
    // deadline.
    const pid_t done = waitpid(pid, &status, WNOHANG);
    // A child ended by a signal gives -1, just like one killed at the limit.
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (done < 0 && errno != EINTR) return -1;
    if (std::chrono::steady_clock::now() > end) {
      kill(pid, SIGKILL);
      // Reaps the killed child, which would otherwise remain a zombie.
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

std::vector<std::string> cToolResult::ErrLines() const {
  std::vector<std::string> lines;
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

std::string Describe(const cToolResult& r) {
  return "exit " + std::to_string(r.exitStatus) + "\nstdout:\n" + r.out + "\nstderr:\n" + r.err;
}

cTempFolder::cTempFolder() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/ktr-tool-test-XXXXXX";
  // mkdtemp overwrites the X characters in place, hence the writable buffer. On failure path_
  // stays empty and the destructor removes nothing.
  if (mkdtemp(pattern.data())) path_ = pattern;
}

cTempFolder::~cTempFolder() {
  std::error_code ignored;
  // The error_code overload reports failures without throwing, as a destructor must not throw.
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

std::string cTempFolder::Write(const std::string& name, const std::string& text) const {
  const std::string path = path_ + "/" + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

cToolResult RunTool(const std::vector<std::string>& args, const std::string& folder,
                    const std::map<std::string, std::string>& env, const std::string& input) {
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e; ++e) {
    const std::string kv = *e;
    const size_t eq = kv.find('=');
    if (eq != std::string::npos) vars[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  vars.erase("KELTRA_SIM_CONFIG");
  vars["GENICAM_GENTL64_PATH"] = KTR_SIM_DIR;
  // Settings that --sim keeps stay in the test's folder, never the user's.
  vars["KTR_STATE_DIR"] = folder + "/.ktr-state";
  // Applied last, so the caller's values win over both inherited variables and the defaults above;
  // an empty value leaves the variable set but empty.
  for (const auto& [k, v] : env) vars[k] = v;
  std::vector<std::string> envText;
  for (const auto& [k, v] : vars) envText.push_back(k + "=" + v);

  static int serial = 0;
  // The counter gives each run in a folder its own file names: .run1.out, then .run2.out.
  const std::string stem = folder + "/.run" + std::to_string(++serial);
  const std::string outPath = stem + ".out", errPath = stem + ".err", inPath = stem + ".in";
  std::ofstream(inPath, std::ios::binary) << input;

  std::vector<char*> argv{const_cast<char*>(KTR_TOOL)};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  // These pointers refer into envText, so it must be complete before they are taken and stay
  // unchanged until execve.
  for (auto& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);

  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open(inPath.c_str(), O_RDONLY);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The files are opened before chdir, so a relative folder still resolves against the parent's
    // directory.
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
        chdir(folder.c_str()) != 0)
      _exit(127);
    execve(KTR_TOOL, argv.data(), envp.data());
    // _exit skips the exit handlers and stdio buffers copied from the parent. Status 127 therefore
    // also marks a failed redirection, chdir or execve.
    _exit(127);
  }
  cToolResult result;
  if (pid < 0) return result;
  result.exitStatus = WaitFor(pid, std::chrono::seconds(120));
  result.out = ReadFile(outPath);
  result.err = ReadFile(errPath);
  unlink(outPath.c_str());
  unlink(errPath.c_str());
  unlink(inPath.c_str());
  return result;
}

bool IsJson(const std::string& text, const std::string& folder) {
  const std::string path = folder + "/.json-check";
  std::ofstream(path, std::ios::binary) << text;
  // json.load raises on text that does not parse, which makes python3 exit with a non-zero status.
  const std::string command = "python3 -c 'import json,sys; json.load(open(sys.argv[1]))' '" + path + "'";
  const int status = std::system(command.c_str());
  unlink(path.c_str());
  return status == 0;
}

}  // namespace ktr_tool_test
