// The tool's help: one entry per command (usage, summary, options, the
// shape of its --json output), from which 'ktr help', 'ktr help COMMAND' and
// 'ktr COMMAND --help' are written. The man page and the bash completion
// file name the same commands and options; a test keeps them in step.
#pragma once
#include <string>
#include <vector>

namespace ktrtool {

struct cOptionHelp {
  const char* option;       // "--frames"
  const char* argument;     // "N", or "" for a flag
  const char* description;  // one line
};

struct cCommandHelp {
  const char* name;
  const char* usage;    // the arguments after the name
  const char* summary;  // one line, for the overview
  const char* details;  // a paragraph, or ""
  std::vector<cOptionHelp> options;
  const char* json;     // the --json output's shape, or "" when the command has none
};

// Every command, in the overview's order.
const std::vector<cCommandHelp>& CommandHelps();
// The command's entry, or null.
const cCommandHelp* FindCommandHelp(const std::string& name);
// The options every command takes.
const std::vector<cOptionHelp>& GlobalOptionHelps();

// 'ktr help': the commands, the global options and the conventions.
std::string OverviewHelpText();
// 'ktr help COMMAND': its usage, options and JSON output.
std::string CommandHelpText(const cCommandHelp& help);
// 'ktr --version': the tool's and the loaded library's versions.
std::string VersionText();

}  // namespace ktrtool
