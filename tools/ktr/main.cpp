// ktr: list, inspect, configure and stream cameras through the KeltraC API.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "CommandHelp.h"
#include "Commands.h"
#include "cCommandLine.h"
#include "cStreamer.h"
#include "cToolError.h"

namespace {

// 'ktr help [COMMAND]' and 'ktr [COMMAND] --help'.
int PrintHelp(ktrtool::cCommandLine& line) {
  std::string name = line.Command() == "help" ? std::string() : line.Command();
  if (line.Command() == "help") {
    line.Declare({}, {});
    const auto& words = line.Positionals();
    if (words.size() > 1) throw ktrtool::cUsageError("'help' takes one command at most");
    if (!words.empty()) name = words.front();
    // 'ktr help --help': the help command's own entry.
    if (words.empty() && line.Help()) name = "help";
  }
  if (name.empty()) {
    std::fputs(ktrtool::OverviewHelpText().c_str(), stdout);
    return ktrtool::kExitOk;
  }
  const ktrtool::cCommandHelp* help = ktrtool::FindCommandHelp(name);
  if (!help) throw ktrtool::cUsageError("unknown command '" + name + "'");
  std::fputs(ktrtool::CommandHelpText(*help).c_str(), stdout);
  return ktrtool::kExitOk;
}

extern "C" void OnInterrupt(int) { ktrtool::cStreamer::RequestStop(); }

// The tool keeps the original stderr for its messages and drops the
// library's diagnostic lines, which it writes to stderr as well.
void QuietLibrary() {
  std::fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (saved < 0 || null < 0) {
    if (saved >= 0) close(saved);
    if (null >= 0) close(null);
    return;
  }
  std::FILE* messages = fdopen(saved, "w");
  if (!messages || dup2(null, STDERR_FILENO) < 0) {
    if (messages) std::fclose(messages);
    else close(saved);
    close(null);
    return;
  }
  close(null);
  fcntl(saved, F_SETFD, FD_CLOEXEC);
  setvbuf(messages, nullptr, _IOLBF, 0);
  ktrtool::SetMessages(messages);
}

}  // namespace

int main(int argc, char** argv) {
  std::string command;
  try {
    ktrtool::cCommandLine line(argc, argv);
    command = line.Command();
    if (!line.Verbose()) QuietLibrary();
    if (line.Version()) {
      std::fputs(ktrtool::VersionText().c_str(), stdout);
      return ktrtool::kExitOk;
    }
    if (line.Command().empty() && !line.Help()) {
      std::fputs(ktrtool::OverviewHelpText().c_str(), ktrtool::Messages());
      return ktrtool::kExitUsage;
    }
    if (line.Help() || line.Command() == "help") return PrintHelp(line);
    // Ctrl-C ends a stream cleanly (the camera is left idle); a second one
    // is the default again.
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    const int status = ktrtool::RunCommand(line);
    std::fflush(stdout);
    return status;
  } catch (const ktrtool::cUsageError& e) {
    std::fflush(stdout);
    // A known command's own help is the more useful pointer.
    const bool known = command != "help" && ktrtool::FindCommandHelp(command);
    std::fprintf(ktrtool::Messages(), "ktr: %s (%s)\n", e.what(),
                 known ? ("'ktr help " + command + "' shows its usage").c_str() : "ktr --help shows the commands");
    return e.ExitStatus();
  } catch (const ktrtool::cToolError& e) {
    std::fflush(stdout);
    std::fprintf(ktrtool::Messages(), "ktr: %s\n", e.what());
    return e.ExitStatus();
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(ktrtool::Messages(), "ktr: %s\n", e.what());
    return ktrtool::kExitFailed;
  }
}
