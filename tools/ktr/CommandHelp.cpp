/*
 * Builds the tool's help texts as strings from two constant tables, one of commands and one of
 * global options; nothing here prints. The overview text sets both tables in aligned columns and
 * adds a wrapped paragraph of conventions. The text for one command comes from that command's
 * single entry, leaving out the parts whose strings or option list are empty, so a caller looks
 * the entry up by name first and passes it on. The version text stands apart: it uses neither
 * table and asks the library at run time.
 */
#include "CommandHelp.h"

#include <algorithm>
#include <cctype>

#include "KeltraC.h"

#ifndef KTR_TOOL_VERSION
// Must expand to a string literal, since VersionText joins it to its neighbours by literal
// concatenation; a build that defines it has to keep the quotes.
#define KTR_TOOL_VERSION "unknown"
#endif

namespace ktrtool {

namespace {

// Shared by the entries of stream, snapshot, events and chunk, so that its wording is the same in
// their help. It stands before kCommands because the entries there copy it.
const cOptionHelp kSetOption = {"--set", "NAME=VALUE",
                                "write a feature after opening the camera (repeatable)"};

// The order here is the order of the overview. Strings that do not apply are "" and never null,
// because the code below reads their first character to decide whether to print a part. Summaries
// start in lower case and have no final period: the overview prints them as they are, and
// CommandHelpText adds the capital and the period. A name should occur once, as a lookup stops at
// the first match. "help" has an entry although RunCommand's table has no row for it.
const std::vector<cCommandHelp> kCommands = {
    {"list", "", "interfaces and cameras", "", {},
     R"({
  "interfaces": [{"id": string, "transport": string, "displayName": string}],
  "cameras": [{"index": integer, "id": string, "model": string, "serialNumber": string,
               "interface": string, "access": string, "displayName": string}]
}
"access" is "Control", "ReadOnly", "ConfigOnly" and "BasicControl" joined with '|', or "none".)"},

    {"info", "[CAMERA]", "the camera's record and key features",
     "Opens the camera read-only when it refuses control access.", {},
     R"({
  "id": string, "displayName": string, "model": string, "serialNumber": string,
  "interface": string, "access": string, "openedReadOnly": boolean,
  "features": {NAME: value, ...}
}
A value is a number (integers, floats), true/false (booleans), a string
(the other types) or null when it cannot be read.)"},

    {"features", "[CAMERA] [--all] [--detail] [--visibility beginner|expert|guru]",
     "the feature tree in the description's order with types, access and values",
     "Categories stand as a tree in the order the camera's descriptions declare them. Integers show by their "
     "representation (IPv4 addresses dotted, MAC addresses with colons, hex numbers as 0x...).",
     {{"--all", "", "every feature, also the invisible ones and those outside the categories"},
      {"--detail", "", "ranges, increments and the available enumeration entries too"},
      {"--visibility", "LEVEL", "the features up to beginner, expert or guru (the default)"}},
     R"({
  "camera": string,
  "features": [{"name": string, "category": string, "type": string, "access": "RW"|"RO"|"WO"|"NA",
                "visibility": string, "unit": string|null, "value": value,
                "representation": string|null}]
}
With --detail, integers and floats also have "range": {"min": number, "max": number,
"increment": number|null}|null and enumerations "entries": [{"name": string,
"value": integer, "available": boolean}]. "value" as in 'ktr help get'.)"},

    {"get", "[CAMERA] NAME...", "feature values",
     "With more than one word the first may name the camera. Each feature that cannot be read is reported on "
     "stderr and makes the exit status 1; the others are still shown.",
     {},
     R"({"camera": string, "features": {NAME: value, ...}}
A value is a number (integers, floats), true/false (booleans), a string
(enumeration symbols, strings, raw bytes in hex, a command's "done" or
"running") or null when it cannot be read. An integer whose representation
is an IPv4 address, a MAC address or a hex number is an object
{"value": integer, "text": string}, e.g. {"value": 3232238091, "text": "192.168.10.11"}.)"},

    {"set", "[CAMERA] NAME=VALUE...", "write features and show them read back",
     "Integers take decimal, 0x hex, a dotted IPv4 address or a MAC address with ':' or '-'; enumerations a "
     "symbol, booleans true/false (also 1/0, on/off, yes/no), raw features hex bytes; a "
     "command runs by its NAME alone or NAME=run. The writes run in the order given; the first refused one ends "
     "the command.",
     {}, ""},

    {"stream", "[CAMERA] [--frames N | --seconds S] [--buffers K] [--callback | --wait] [--set NAME=VALUE]...",
     "stream and report frames, fps, MB/s and losses",
     "Without --frames, streams for 5 seconds; Ctrl-C ends the stream early and cleanly. A terminal gets a "
     "progress line. Exit status 3 when frames were lost or incomplete.",
     {{"--frames", "N", "stop after N frames (at least 1)"},
      {"--seconds", "S", "stop after S seconds (greater than 0; the default is 5)"},
      {"--buffers", "K", "frame buffers queued at a time, 1 to 1024 (default 8)"},
      {"--callback", "", "take frames through the frame callback (the default)"},
      {"--wait", "", "take frames by waiting for each one"},
      kSetOption},
     R"({
  "camera": string, "frames": integer, "complete": integer, "incomplete": integer,
  "lost": integer, "underruns": integer, "bytes": integer,
  "seconds": number (acquisition start to end),
  "firstToLastSeconds": number, "fps": number (frames - 1 over the first to last frame),
  "megabytesPerSecond": number,
  "latencySpread": {"frames": integer, "medianMs": number, "p99Ms": number, "maxMs": number}|null
}
"underruns": deliveries after which the tool held every buffer, so none was queued.
"latencySpread": each frame's delivery time minus its time stamp, less the
smallest such difference of the run (camera and host clocks share no origin).)"},

    {"snapshot", "[CAMERA] FILE.png [--set NAME=VALUE]...", "one frame as PNG",
     "Mono8, Mono16, RGB8 and BGR8 frames can be written.", {kSetOption}, ""},

    {"save", "[CAMERA] FILE.xml", "the camera's settings into a file",
     "Opens the camera read-only when it refuses control access; the save then only reads, storing each "
     "selector at its current entry.",
     {},
     R"({"camera": string, "file": string,
 "stored": {"features": integer, "selectors": integer, "selectorValues": integer, "ignored": integer}})"},

    {"load", "[CAMERA] FILE.xml", "settings from a file into the camera",
     "Names the features it wrote and those it skipped, with the reason; exit status 1 when some stored values "
     "could not be written (the JSON output is written first).",
     {},
     R"({"camera": string, "file": string, "stored": {...as for save...},
 "written": [string], "skipped": [{"name": string, "reason": string}], "complete": boolean})"},

    {"events", "[CAMERA] [--seconds S] [--no-stream] [--set NAME=VALUE]...",
     "camera events and feature invalidations",
     "Turns on the camera's event notifications for the time and streams meanwhile, so that the camera sends "
     "frame events.",
     {{"--seconds", "S", "watch for S seconds (greater than 0; the default is 5)"},
      {"--no-stream", "", "watch without streaming"},
      kSetOption},
     R"(One record per line, written as it happens:
{"type": "start", "camera": string, "seconds": number, "watching": integer,
 "notifications": [string], "streaming": boolean}
{"type": "event", "seconds": number, "event": string, "timestamp": integer|null, "frameId": integer|null}
{"type": "change", "seconds": number, "feature": string, "value": value}
{"type": "end", "camera": string, "events": integer, "changes": integer, "unwatched": integer}
"seconds" of events and changes: the time since the start; "value" as in
'ktr help get', null when it cannot be read.)"},

    {"chunk", "[CAMERA] [--frames N] [--set NAME=VALUE]...", "stream with chunk data and print it",
     "Turns chunk mode and every chunk on for the stream and chunk mode back off afterwards.",
     {{"--frames", "N", "frames to take (at least 1; the default is 5)"}, kSetOption},
     R"({
  "camera": string,
  "frames": [{"index": integer, "frameId": integer|null, "complete": boolean, "chunkData": boolean,
              "problem": string|null, "chunks": {NAME: value, ...}, "unreadable": {NAME: string}}],
  "stream": {...as for 'ktr help stream', without "camera"...}|null
}
"stream" is null when the stream failed (the message is on stderr).)"},

    {"mem", "CAMERA read ADDR LEN | CAMERA write ADDR HEX [read ADDR LEN | write ADDR HEX]...",
     "raw camera memory as a hex dump, or written",
     "ADDR is a hexadecimal address (0x may lead), LEN a byte count up to 1048576 (decimal, or hexadecimal "
     "after 0x), HEX the bytes to write as pairs of hex digits (0x may lead; ':', '-' and spaces between bytes "
     "are skipped). The operations run in the order given, on one open camera; the first failing one ends the "
     "command. Goes past the features: the camera's description is not consulted.",
     {},
     R"({
  "camera": string,
  "operations": [{"operation": "read", "address": integer, "addressHex": string,
                  "length": integer, "data": string (the bytes read, in hex)}
               | {"operation": "write", "address": integer, "addressHex": string,
                  "written": integer}]
}
Nothing is written on the standard output when an operation fails.)"},

    {"reg", "CAMERA ADDR[=VALUE]...", "raw 32-bit registers read or written",
     "ADDR and VALUE are hexadecimal (0x may lead); ADDR alone reads the register, ADDR=VALUE writes it. The "
     "words run in the order given, each run of reads or writes in one request. Values are shown as the camera's "
     "registers hold them, in the host's order as the library delivers them.",
     {},
     R"({
  "camera": string,
  "registers": [{"address": integer, "addressHex": string, "value": integer,
                 "valueHex": string, "written": boolean}]
}
Nothing is written on the standard output when a request fails.)"},

    {"producers", "", "the GenTL producers found, loaded or refused and why",
     "Lists every producer file (.cti) of the current folder and of GENICAM_GENTL64_PATH (its entries are "
     "folders or .cti files), in search order, each loaded or refused with the reason. Exit status 4 when none "
     "loaded.",
     {},
     R"({"searchPath": string|null,
 "producers": [{"path": string, "file": string, "loaded": boolean,
                "status": string (the status name), "statusCode": integer,
                "reason": string ("" when loaded), "transportType": string,
                "gentlVersion": string ("1.5", or "" when not known)}]})"},

    {"describe", "[CAMERA] NAME...", "everything about features",
     "Type, access, value, unit, range and increment, enumeration entries (with their values, the available "
     "ones marked), representation, visibility, category, tool tip and description, and the features it "
     "selects, is selected by and affects. Exit status 1 when a name is not known.",
     {},
     R"({"camera": string, "features": [{
  "name": string, "displayName": string, "type": string, "access": string,
  "flags": {"readable": boolean, "writable": boolean, "constant": boolean,
            "volatile": boolean, "writeAround": boolean},
  "value": value, "unit": string|null,
  "range": {"min": number, "max": number, "increment": number|null}|null  (integers, floats)
  | "entries": [{"name": string, "value": integer, "available": boolean}]  (enumerations),
  "representation": string|null, "visibility": string, "category": string,
  "nameSpace": string, "pollingTime": integer, "streamable": boolean,
  "toolTip": string, "description": string,
  "selects": [string], "selectedBy": [string], "affects": [string]}]}
"value" as in 'ktr help get'.)"},

    {"xml", "[CAMERA] [FILE]", "the camera's description as the library loaded it",
     "Written to FILE ('-' or none: the standard output), unpacked when the camera keeps it zipped. With one "
     "word, a camera of that name wins over a file name.",
     {}, ""},

    {"reset", "[CAMERA]", "with --sim: forget the simulated cameras' kept settings",
     "With --sim, the simulated cameras keep their settings between runs of ktr, like a camera: saved when a "
     "command that opened one for control ends, loaded when it is opened again, in KTR_STATE_DIR, else "
     "$XDG_STATE_HOME/keltrac, else ~/.local/state/keltrac. 'ktr --sim reset' forgets them all, or CAMERA's.",
     {}, ""},

    {"demo", "[CAMERA] [--out DIR]", "a guided run on the first camera",
     "Lists, shows the camera's record and features, streams, takes a snapshot and saves and loads settings.",
     {{"--out", "DIR", "where the snapshot and the settings file go (default: the current folder)"}}, ""},

    {"help", "[COMMAND]", "the commands, or one command's usage, options and JSON output", "", {}, ""},
};

// Printed in full by the overview only. The usage line there and the closing line of
// CommandHelpText name some of these options in fixed text, so a renamed option has to be changed
// in those places too.
const std::vector<cOptionHelp> kGlobalOptions = {
    {"--sim", "", "the bundled simulator when GENICAM_GENTL64_PATH names none (see 'ktr help reset')"},
    {"--json", "", "machine-readable output in UTF-8 (see each command's JSON output)"},
    {"--verbose", "", "show the library's diagnostic lines too"},
    {"--help", "", "this help, or with a command that command's help (also -h)"},
    {"--version", "", "the tool's and the library's versions"},
};

// Joins an option and its argument with one space: "--frames" with "N" gives "--frames N", while a
// flag such as "--all", whose argument is "", stays without a trailing space. The argument must
// not be null, as its first character is read.
std::string OptionText(const cOptionHelp& o) {
  return std::string(o.option) + (*o.argument ? std::string(" ") + o.argument : std::string());
}

// Rows of "  NAME   DESCRIPTION", the descriptions in one column.
std::string Rows(const std::vector<std::pair<std::string, std::string>>& rows) {
  // The widest left cell has to be known before the first row can be padded, hence two passes over
  // the rows. Sizes are bytes, so the columns line up only for ASCII text on the left. No rows
  // give an empty string.
  size_t width = 0;
  for (const auto& [left, right] : rows) width = std::max(width, left.size());
  std::string text;
  // The subtraction cannot wrap below zero because width is the largest left size, and the 2 keeps
  // a gap even after the widest cell. In the options of stream the widest is "--set NAME=VALUE"
  // with 16 characters, so "--frames N" with 10 gets 16 - 10 + 2 = 8 spaces. The right cell is not
  // wrapped, so long descriptions make long lines.
  for (const auto& [left, right] : rows) text += "  " + left + std::string(width - left.size() + 2, ' ') + right + "\n";
  return text;
}

// Words wrapped at 78 columns, each line indented.
std::string Wrapped(const std::string& paragraph, const std::string& indent) {
  // line collects the words of the current output line without the indent; text holds the finished
  // lines, each with its indent and newline.
  std::string text, line;
  size_t start = 0;
  while (start < paragraph.size()) {
    // Only a space separates words. A newline inside the paragraph would stay within a word and be
    // counted as part of its width, so paragraphs given here should hold none.
    size_t end = paragraph.find(' ', start);
    if (end == std::string::npos) end = paragraph.size();
    const std::string word = paragraph.substr(start, end - start);
    // The 1 is the space that would join the word to the line. With no indent, a line of 70
    // characters still takes a word of 7 (70 + 1 + 7 = 78), but a word of 8 starts a new line. The
    // test for an empty line lets a word longer than the limit stand uncut on its own line,
    // without a blank line before it.
    if (!line.empty() && indent.size() + line.size() + 1 + word.size() > 78) {
      text += indent + line + "\n";
      line.clear();
    }
    // Two spaces in a row yield an empty word; skipping it reduces them to one space in the
    // output.
    if (!word.empty()) line += (line.empty() ? "" : " ") + word;
    // Steps over the space. After the last word end is the paragraph's size, so start goes past it
    // and the loop ends.
    start = end + 1;
  }
  // The loop writes a line only when the next word does not fit, so the last one is still pending
  // here. An empty paragraph leaves nothing pending and gives an empty string, without a newline.
  if (!line.empty()) text += indent + line + "\n";
  return text;
}

}  // namespace

// Hands out the table itself, not a copy. It is filled during static initialization, so code that
// runs before main in another source file may find it still empty.
const std::vector<cCommandHelp>& CommandHelps() { return kCommands; }

// Compares the whole name, case included; abbreviations do not match. The pointer leads into the
// constant table, stays valid while the program runs and must not be freed. The caller has to test
// for null before passing the entry to CommandHelpText.
const cCommandHelp* FindCommandHelp(const std::string& name) {
  for (const auto& c : kCommands)
    if (name == c.name) return &c;
  return nullptr;
}

const std::vector<cOptionHelp>& GlobalOptionHelps() { return kGlobalOptions; }

std::string OverviewHelpText() {
  // The seven spaces before the second and third form set them under the first, after "usage: ".
  std::string text = "usage: ktr [--sim] [--json] [--verbose] COMMAND [ARGS]\n       ktr help [COMMAND]\n"
                     "       ktr --version\n\nCommands:\n";
  std::vector<std::pair<std::string, std::string>> rows;
  for (const auto& c : kCommands) rows.emplace_back(c.name, c.summary);
  text += Rows(rows);
  text += "\nGlobal options (anywhere on the line):\n";
  // The vector is reused for the second table. Without clearing it the commands would appear again
  // under the options, and the options' column would take its width from both tables.
  rows.clear();
  for (const auto& o : kGlobalOptions) rows.emplace_back(OptionText(o), o.description);
  text += Rows(rows);
  text += "\n";
  text += Wrapped(
      "'ktr help COMMAND' or 'ktr COMMAND --help' shows a command's usage, options and JSON output. CAMERA is an "
      "id, a serial number, a user-defined name or an index (0 = the first); omitted, the first camera (an empty "
      "CAMERA is an error; a name two cameras share is an error listing them). JSON output is UTF-8 (bytes of a "
      "text that are no valid UTF-8 are written as \\ufffd, one per ill-formed sequence). Numbers are read and "
      "written with a decimal point, whatever the locale.",
      "");
  // Added outside Wrapped because it brings its own line breaks. The numbers are plain text, not
  // taken from the exit status constants, so a changed status has to be edited here as well.
  text += "\nExit status: 0 done, 1 failed, 2 wrong usage, 3 frames lost or incomplete,\n4 no producer.\n";
  return text;
}

// Puts the usage, summary, details, options and JSON shape together in that order. It reads only
// the entry it is given and does not look it up in the table.
std::string CommandHelpText(const cCommandHelp& help) {
  // The space before the usage is added only when there is one, so the entry for list gives
  // "usage: ktr list" with nothing trailing.
  std::string text = "usage: ktr " + std::string(help.name) + (*help.usage ? " " : "") + help.usage + "\n\n";
  std::string summary = help.summary;
  // Works on a copy, since the table's literals must not be modified. The inner cast is needed
  // because toupper is undefined for negative values, which a plain char can hold for bytes above
  // 127.
  if (!summary.empty()) summary[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(summary[0])));
  // Summary and details are wrapped as one paragraph. For snapshot it begins "One frame as PNG.
  // Mono8, Mono16, ..."; an entry without details ends after the period.
  text += Wrapped(summary + "." + (*help.details ? std::string(" ") + help.details : std::string()), "");
  if (!help.options.empty()) {
    text += "\nOptions:\n";
    std::vector<std::pair<std::string, std::string>> rows;
    // The column width comes from this command's options alone, so it differs from one command's
    // help to the next.
    for (const auto& o : help.options) rows.emplace_back(OptionText(o), o.description);
    text += Rows(rows);
  }
  text += "\nGlobal options: --sim, --json, --verbose (see 'ktr help').\n";
  // An empty shape, as for set or snapshot, leaves out the heading too.
  if (*help.json) {
    text += "\nJSON output (--json):\n";
    std::string json = help.json;
    size_t start = 0;
    // Copies the shape line by line instead of wrapping it, because its line breaks and inner
    // indentation show the nesting. The last line has no newline after it: end then becomes the
    // size, start the size plus 1, and the loop stops. With <=, a shape ending in a newline would
    // get one more line holding just the indent.
    while (start <= json.size()) {
      size_t end = json.find('\n', start);
      if (end == std::string::npos) end = json.size();
      text += "  " + json.substr(start, end - start) + "\n";
      start = end + 1;
    }
  }
  return text;
}

std::string VersionText() {
  std::string text = "ktr " KTR_TOOL_VERSION "\n";
  // Starts zeroed, and its fields are read only after the query reports success.
  KtrVersionInfo v{};
  // A failed query is reported as a line of the text and not thrown, so the tool's own version is
  // shown either way.
  if (KtrVersionQuery(&v, sizeof v) == KtrStatusOk)
    text += "KeltraC library " + std::to_string(v.major) + "." + std::to_string(v.minor) + "." +
            std::to_string(v.patch) + "\n";
  else
    text += "KeltraC library: version not known\n";
  return text;
}

}  // namespace ktrtool
