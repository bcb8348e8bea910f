// ktr: list, inspect, configure and stream cameras through the KeltraC API.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "Commands.h"
#include "cCommandLine.h"
#include "cStreamer.h"
#include "cToolError.h"

namespace {

// Entry point of the command-line tool: it parses the arguments, silences the library's stderr
// output, and hands the parsed line to RunCommand, whose return value becomes the exit status.
// Parsing comes first because --verbose decides whether stderr is redirected, and the signal
// handlers go in last, after the paths that only print help. Failures travel as exceptions to
// main, which turns them into one message line and a status. After a successful redirection,
// descriptor 2 leads to /dev/null, so text meant for the user must go through Messages().
const char kUsage[] =
    "usage: ktr [--sim] [--json] [--verbose] COMMAND [ARGS]\n"
    "\n"
    "  list                                 interfaces and cameras\n"
    "  info [CAMERA]                        the camera's record and key features\n"
    "  features [CAMERA] [--all] [--visibility beginner|expert|guru]\n"
    "                                       the feature tree with types, access and values\n"
    "  get [CAMERA] NAME...                 feature values\n"
    "  set [CAMERA] NAME=VALUE...           write features (enumerations by symbol,\n"
    "                                       commands by name alone or NAME=run)\n"
    "  stream [CAMERA] [--frames N | --seconds S] [--buffers K] [--callback | --wait]\n"
    "                                       stream and report frames, fps (first to last\n"
    "                                       frame), MB/s, losses, underruns and the spread\n"
    "                                       of the delivery latency\n"
    "  snapshot [CAMERA] FILE.png           one frame as PNG\n"
    "  save [CAMERA] FILE.xml               the camera's settings into a file\n"
    "  load [CAMERA] FILE.xml               settings from a file into the camera\n"
    "  events [CAMERA] [--seconds S] [--no-stream]\n"
    "                                       camera events and feature invalidations\n"
    "  chunk [CAMERA] [--frames N]          stream with chunk data and print it\n"
    "                  stream, snapshot, events and chunk take --set NAME=VALUE (repeatable),\n"
    "                  written after the camera opened as 'set' writes it\n"
    "  reset [CAMERA]                       with --sim: forget the kept settings\n"
    "  demo [CAMERA] [--out DIR]            a guided run (list, info, features, stream,\n"
    "                                       snapshot, settings) on the first camera\n"
    "\n"
    "CAMERA is an id, a serial number, a user-defined name or an index (0 = the\n"
    "first); omitted, the first camera (an empty CAMERA is an error). --json:\n"
    "machine-readable output of list, info, features, get, stream,\n"
    "save, load and chunk, and of events as one record per line as they\n"
    "arrive, in UTF-8 (bytes\n"
    "of a text that are no valid UTF-8 are written as \\ufffd, one per ill-formed\n"
    "sequence). --sim: use the bundled simulated producer when\n"
    "GENICAM_GENTL64_PATH names none; the simulated cameras then keep their\n"
    "settings between runs (in KTR_STATE_DIR, else $XDG_STATE_HOME/keltrac, else\n"
    "~/.local/state/keltrac). --verbose: show the library's diagnostic\n"
    "lines too. Numbers are read and written with a decimal point, whatever the\n"
    "locale.\n"
    "Exit status: 0 done, 1 failed, 2 wrong usage, 3 frames lost or incomplete,\n"
    "4 no producer.\n";

// Runs in signal context, so whatever RequestStop does must be async-signal-safe: no locks,
// allocation or stdio.
extern "C" void OnInterrupt(int) { ktrtool::cStreamer::RequestStop(); }

// The tool keeps the original stderr for its messages and drops the
// library's diagnostic lines, which it writes to stderr as well.
void QuietLibrary() {
  std::fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  // Either descriptor may have failed, so only the valid one is closed; stderr stays in place and
  // SetMessages is not called.
  if (saved < 0 || null < 0) {
    if (saved >= 0) close(saved);
    if (null >= 0) close(null);
    return;
  }
  // On success the stream owns `saved`, which is why the failure branch uses either fclose or
  // close, not both.
  std::FILE* messages = fdopen(saved, "w");
  if (!messages || dup2(null, STDERR_FILENO) < 0) {
    if (messages) std::fclose(messages);
    else close(saved);
    close(null);
    return;
  }
  // Descriptor 2 now holds its own reference to /dev/null, so this one is no longer needed.
  close(null);
  // dup does not carry over the close-on-exec flag, so it is set here to keep the descriptor out
  // of executed programs.
  fcntl(saved, F_SETFD, FD_CLOEXEC);
  // Must precede the first write to the stream; line buffering makes each message appear at its
  // newline even when the target is a file or pipe.
  setvbuf(messages, nullptr, _IOLBF, 0);
  ktrtool::SetMessages(messages);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    ktrtool::cCommandLine line(argc, argv);
    if (!line.Verbose()) QuietLibrary();
    if (line.Command().empty() || line.Command() == "help") {
      // A bare `ktr` is a usage error: the text goes to Messages() with status 2. `ktr help`, or
      // help requested without a command, prints to stdout with status 0.
      std::fputs(kUsage, line.Command().empty() && !line.Help() ? ktrtool::Messages() : stdout);
      return line.Command().empty() && !line.Help() ? ktrtool::kExitUsage : ktrtool::kExitOk;
    }
    if (line.Help()) {
      std::fputs(kUsage, stdout);
      return ktrtool::kExitOk;
    }
    // Ctrl-C ends a stream cleanly (the camera is left idle); a second one
    // is the default again.
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    // The reset applies per signal: after one SIGINT, a first SIGTERM still reaches the handler.
    // Without SA_RESTART, a blocking system call may return EINTR.
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    const int status = ktrtool::RunCommand(line);
    std::fflush(stdout);
    return status;
  } catch (const ktrtool::cUsageError& e) {
    // Flushing first keeps results already printed ahead of the message when both go to the same
    // place. The handlers run from most to least derived, since an earlier base class would catch
    // the usage errors too.
    std::fflush(stdout);
    std::fprintf(ktrtool::Messages(), "ktr: %s (ktr --help shows the commands)\n", e.what());
    return e.ExitStatus();
  } catch (const ktrtool::cToolError& e) {
    std::fflush(stdout);
    std::fprintf(ktrtool::Messages(), "ktr: %s\n", e.what());
    return e.ExitStatus();
  } catch (const std::exception& e) {
    // Other standard exceptions carry no exit status, so they count as a plain failure, 1.
    std::fflush(stdout);
    std::fprintf(ktrtool::Messages(), "ktr: %s\n", e.what());
    return ktrtool::kExitFailed;
  }
}
