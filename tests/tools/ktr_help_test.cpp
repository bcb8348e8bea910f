// ktr's help, version, manual page and bash completion: each command's help
// comes from one table, and the manual page and the completion file name the
// same commands and options as the table does.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "CommandHelp.h"
#include "Commands.h"
#include "KeltraC.h"
#include "cToolRun.h"

namespace ktr_tool_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Holds ktr's help output, manual page and bash completion against the tables that CommandHelps
// and GlobalOptionHelps return. The help and version tests run the tool itself, while the manual
// page and the completion file are read as text, cut into sections or word sets by the helpers and
// compared with the tables. RunBash then lets groff and bash read the two files, and calls the
// completion function as a shell would. A command or option added to the tables therefore fails
// here until both files name it.
const std::string kManPage = KTR_TOOL_SOURCE_DIR "/ktr.1";
const std::string kCompletion = KTR_TOOL_SOURCE_DIR "/ktr-completion.bash";

// A file that cannot be opened gives an empty string, so callers assert that the text is not empty
// before they search it.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Splits at any white space. The set drops order and duplicates, so a comparison sees only which
// words are there.
std::set<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::set<std::string> words;
  for (std::string w; in >> w;) words.insert(w);
  return words;
}

std::set<std::string> OptionNames(const std::vector<ktrtool::cOptionHelp>& options) {
  std::set<std::string> names;
  for (const auto& o : options) names.insert(o.option);
  return names;
}

// Runs a bash script with the simulator as the producer; its stdout, or
// "exit N" when bash failed.
std::string RunBash(const std::string& script, const std::string& folder) {
  const std::string path = folder + "/script.sh";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // script before bash opens it.
  std::ofstream(path) << script;
  // stderr is joined to stdout, so an expected "" means that the script printed nothing on either.
  const std::string command = "GENICAM_GENTL64_PATH='" KTR_SIM_DIR "' bash '" + path + "' 2>&1";
  std::FILE* pipe = popen(command.c_str(), "r");
  // No test expects this text, so a pipe that cannot be opened shows up as a failed comparison.
  if (!pipe) return "no bash";
  std::string out;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  const int status = pclose(pipe);
  // The number is the wait status as pclose returns it, not the plain exit code: on Linux a script
  // that ends with 1 gives "exit 256".
  return status == 0 ? out : out + "exit " + std::to_string(status);
}

TEST(KtrHelp, VersionNamesTheToolAndTheLibrary) {
  cTempFolder folder;
  KtrVersionInfo v{};
  ASSERT_EQ(KtrVersionQuery(&v, sizeof v), KtrStatusOk);
  const std::string version = std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
  // A command in front must not change the answer: --version wins over running stream.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--version"}, {"stream", "--version"}}) {
    const cToolResult r = RunTool(args, folder.Path());
    ASSERT_EQ(r.exitStatus, 0) << Describe(r);
    // One project: the tool carries the library's version.
    EXPECT_EQ(r.out, "ktr " + version + "\nKeltraC library " + version + "\n");
    EXPECT_EQ(r.err, "");
  }
}

TEST(KtrHelp, EachCommandHasItsOwnUsageOptionsAndJsonOutput) {
  cTempFolder folder;
  const cToolResult overview = RunTool({"help"}, folder.Path());
  ASSERT_EQ(overview.exitStatus, 0) << Describe(overview);
  EXPECT_EQ(RunTool({"--help"}, folder.Path()).out, overview.out);
  for (const auto& o : ktrtool::GlobalOptionHelps()) EXPECT_THAT(overview.out, HasSubstr(o.option));

  for (const auto& c : ktrtool::CommandHelps()) {
    // The spaces on both sides make the name a whole word in the list, so a command is not found
    // merely as part of a longer one.
    EXPECT_THAT(overview.out, HasSubstr(std::string("  ") + c.name + " ")) << c.name;
    EXPECT_THAT(overview.out, HasSubstr(c.summary)) << c.name;
    const cToolResult help = RunTool({"help", c.name}, folder.Path());
    ASSERT_EQ(help.exitStatus, 0) << c.name << "\n" << Describe(help);
    EXPECT_EQ(help.err, "") << c.name;
    EXPECT_THAT(help.out, HasSubstr("usage: ktr " + std::string(c.name))) << c.name;
    EXPECT_THAT(help.out, HasSubstr(c.usage)) << c.name;
    for (const auto& o : c.options) {
      // An option without an argument has an empty string there, and then no space is added: "--x"
      // with "N" is looked for as "--x N", with "" as "--x".
      EXPECT_THAT(help.out, HasSubstr(std::string(o.option) + (*o.argument ? " " : "") + o.argument)) << c.name;
      EXPECT_THAT(help.out, HasSubstr(o.description)) << c.name;
    }
    // An empty json text means that the heading must be absent, so a command without JSON output
    // cannot show an empty section.
    if (*c.json)
      EXPECT_THAT(help.out, HasSubstr("JSON output (--json):")) << c.name;
    else
      EXPECT_THAT(help.out, Not(HasSubstr("JSON output (--json):"))) << c.name;
    // The same from the command's own --help, wherever it stands.
    EXPECT_EQ(RunTool({c.name, "--help"}, folder.Path()).out, help.out) << c.name;
    EXPECT_EQ(RunTool({"-h", c.name}, folder.Path()).out, help.out) << c.name;
  }
  const cToolResult get = RunTool({"help", "get"}, folder.Path());
  EXPECT_THAT(get.out, HasSubstr("\"features\": {NAME: value, ...}"));

  // Each of these has to end with status 2 and a single line on stderr.
  struct {
    std::vector<std::string> args;
    const char* cause;
  } const wrong[] = {
      {{"help", "frobnicate"}, "unknown command 'frobnicate'"},
      {{"frobnicate", "--help"}, "unknown command 'frobnicate'"},
      {{"help", "get", "set"}, "'help' takes one command at most"},
      // A known command's usage error points at its own help.
      {{"stream", "--frames", "many"}, "('ktr help stream' shows its usage)"},
  };
  for (const auto& w : wrong) {
    const cToolResult r = RunTool(w.args, folder.Path());
    EXPECT_EQ(r.exitStatus, 2) << w.cause << "\n" << Describe(r);
    ASSERT_EQ(r.ErrLines().size(), 1u) << Describe(r);
    EXPECT_THAT(r.err, HasSubstr(w.cause));
  }
  // Without a command: the overview on stderr, and wrong usage.
  const cToolResult bare = RunTool({}, folder.Path());
  EXPECT_EQ(bare.exitStatus, 2);
  // The text must equal the overview exactly, so no extra error line may come before it.
  EXPECT_EQ(bare.err, overview.out);
}

TEST(KtrHelp, EveryCommandThatRunsHasHelpAndEveryHelpEntryRuns) {
  // The test compares two sets in both directions: each dispatched name needs a help entry, and
  // each help entry needs a dispatched name unless it is listed as an exception.
  std::set<std::string> helped;
  for (const auto& c : ktrtool::CommandHelps()) helped.insert(c.name);
  std::set<std::string> runs;
  for (const auto& name : ktrtool::CommandNames()) {
    EXPECT_TRUE(helped.count(name)) << name << " has no help entry";
    runs.insert(name);
  }
  // 'help' is the tool's own; these commands' help is written ahead of them.
  const std::set<std::string> notDispatched = {"help"};
  for (const auto& name : helped)
    EXPECT_TRUE(runs.count(name) || notDispatched.count(name)) << name << " has help but does not run";
}

// The manual page's section of a command: from its ".SS \"ktr NAME" to the
// next heading.
std::string ManSection(const std::string& page, const std::string& name) {
  const std::string heading = "\n.SS \"ktr " + name;
  // Goes on past headings that only begin with the same letters, until one names exactly this
  // command.
  for (size_t at = page.find(heading); at != std::string::npos; at = page.find(heading, at + 1)) {
    // The name must end at a space or the closing quote: for "set", a heading "ktr settings" is
    // passed over. At the very end of the page this index reads the terminating NUL, which
    // std::string allows.
    const char next = page[at + heading.size()];
    if (next != ' ' && next != '"') continue;
    // npos is the largest size_t, so min picks whichever heading exists. The search starts one
    // past `at` so that it does not find the section's own heading again.
    const size_t end = std::min(page.find("\n.SS ", at + 1), page.find("\n.SH ", at + 1));
    // Leaves out the line ends at both borders: with at = 10 and end = 50 it takes 39 characters,
    // positions 11 to 49. Without a following heading it takes the rest of the page.
    return page.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
  }
  return "";
}

// An option as groff spells it: "\-\-frames".
std::string ManText(const std::string& text) {
  std::string out;
  // The page is searched as source, where each hyphen of an option has a backslash before it, so a
  // plain "--frames" would not be found.
  for (char c : text) out += c == '-' ? std::string("\\-") : std::string(1, c);
  return out;
}

// The text between `start` and the next double quote, or "" without `start`.
std::string Quoted(const std::string& text, const std::string& start) {
  const size_t at = text.find(start);
  if (at == std::string::npos) return "";
  const size_t from = at + start.size();
  // Without a closing quote the count is far too large, and substr then stops at the end of the
  // text.
  return text.substr(from, text.find('"', from) - from);
}

TEST(KtrHelp, TheManualPageNamesEveryCommandAndOption) {
  const std::string page = ReadText(kManPage);
  ASSERT_FALSE(page.empty()) << kManPage;
  for (const auto& c : ktrtool::CommandHelps()) {
    const std::string section = ManSection(page, c.name);
    ASSERT_FALSE(section.empty()) << c.name << " has no section in ktr.1";
    // Options are looked for in their own command's section, so the same option under another
    // command does not count.
    for (const auto& o : c.options) EXPECT_THAT(section, HasSubstr(ManText(o.option))) << c.name;
  }
  // substr throws when the heading is missing, which also fails the test. The text starts with the
  // line end before the heading, so the search for the next section begins at 1 and not at 0.
  const std::string globals = page.substr(page.find("\n.SH GLOBAL OPTIONS"));
  for (const auto& o : ktrtool::GlobalOptionHelps())
    EXPECT_THAT(globals.substr(0, globals.find("\n.SH ", 1)), HasSubstr(ManText(o.option)));
  cTempFolder folder;
  // groff reads it without a warning.
  EXPECT_EQ(RunBash("command -v groff >/dev/null || exit 0\ngroff -man -Tutf8 -ww '" + kManPage + "' >/dev/null", folder.Path()), "");
}

TEST(KtrHelp, TheCompletionFileNamesEveryCommandAndItsOptions) {
  const std::string text = ReadText(kCompletion);
  ASSERT_FALSE(text.empty()) << kCompletion;
  std::set<std::string> helped;
  for (const auto& c : ktrtool::CommandHelps()) helped.insert(c.name);
  // The sets must be equal, so a word left in the file after its command is gone fails too, unlike
  // in the manual page test.
  EXPECT_EQ(Words(Quoted(text, "local commands=\"")), helped);
  EXPECT_EQ(Words(Quoted(text, "local globals=\"")), OptionNames(ktrtool::GlobalOptionHelps()));

  // "    a | b) opts=\"--x --y\" ;;": the options of each command.
  std::map<std::string, std::set<std::string>> options;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    // Only lines with this text hold a command's options, and the other lines of the script are
    // passed over.
    const size_t at = line.find(") opts=\"");
    if (at == std::string::npos) continue;
    std::string names = line.substr(0, at);
    // With the bars turned into spaces, Words splits "    a | b" into a and b, and both get the
    // set {--x, --y}.
    std::replace(names.begin(), names.end(), '|', ' ');
    for (const auto& name : Words(names)) options[name] = Words(Quoted(line, "opts=\""));
  }
  for (const auto& c : ktrtool::CommandHelps()) {
    // This check has to come first: operator[] below would add an empty set for a missing command,
    // which would pass for one without options.
    ASSERT_TRUE(options.count(c.name)) << c.name << " has no options line in the completion file";
    EXPECT_EQ(options[c.name], OptionNames(c.options)) << c.name;
  }
}

TEST(KtrHelp, TheCompletionFileIsBashAndCompletesCommandsOptionsAndCameras) {
  cTempFolder folder;
  // bash -n parses the file without running it, so this finds syntax errors only.
  EXPECT_EQ(RunBash("bash -n '" + kCompletion + "'", folder.Path()), "");
  // Completions for the words so far; the last one is being typed.
  auto complete = [&](const std::string& words) {
    // The words go into the array unquoted, so the shell splits them at spaces. "stream --b" makes
    // three entries with the tool's path, and COMP_CWORD becomes 2, the index of the last one.
    return RunBash("source '" + kCompletion + "'\nCOMP_WORDS=('" KTR_TOOL "' " + words +
                       ")\nCOMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n_ktr\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n",
                   folder.Path());
  };
  EXPECT_EQ(complete("sn"), "snapshot\n");
  EXPECT_EQ(complete("stream --b"), "--buffers\n");
  EXPECT_EQ(complete("--v"), "--verbose\n--version\n");
  // After an option that takes a value, the candidates are its values and not options or cameras.
  EXPECT_EQ(complete("features --visibility g"), "guru\n");
  EXPECT_EQ(complete("help ev"), "events\n");
  // For mem the position decides: the word after the camera is completed as an operation.
  EXPECT_EQ(complete("mem SimCam-GEV-1 w"), "write\n");
  // Cameras come from the tool itself.
  EXPECT_EQ(complete("info SimCam-"), "SimCam-GEV-1\nSimCam-GEV-2\nSimCam-U3V-1\n");
  // Neither the global option before the command nor the 3 that belongs to --frames may keep the
  // last word from being completed as a camera.
  EXPECT_EQ(complete("--sim stream --frames 3 SimCam-U"), "SimCam-U3V-1\n");
}

}  // namespace
}  // namespace ktr_tool_test
