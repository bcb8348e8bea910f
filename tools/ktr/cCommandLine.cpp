/*
 * Parses the command line in two passes. Split, run by the constructors, takes out the global
 * switches and the command word and leaves the rest in order. Declare then sorts that rest into
 * options and positionals, using the flags and valued options the command names. The lookups by
 * name read what Declare stored, so a command must call it first. Wrong input is thrown as
 * cUsageError.
 */
#include "cCommandLine.h"

#include <algorithm>

#include "NumberText.h"
#include "cToolError.h"

namespace ktrtool {

cCommandLine::cCommandLine(int argc, char** argv) {
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);
  Split(std::move(words));
}

cCommandLine::cCommandLine(std::vector<std::string> words) { Split(std::move(words)); }

void cCommandLine::Split(std::vector<std::string> words) {
  bool onlyPositionals = false;
  for (auto& w : words) {
    if (!onlyPositionals) {
      if (w == "--") {
        onlyPositionals = true;
        // The "--" is kept in the rest because Declare has to find the same boundary again.
        rest_.push_back(w);
        continue;
      }
      if (w == "--json") { json_ = true; continue; }
      if (w == "--sim") { sim_ = true; continue; }
      if (w == "--verbose") { verbose_ = true; continue; }
      if (w == "--version") { version_ = true; continue; }
      if (w == "--help" || w == "-h") { help_ = true; continue; }
    }
    // The first word that does not begin with "--" is the command, unless it comes after a bare
    // "--"; a word like "-x" counts as well.
    if (command_.empty() && !onlyPositionals && w.rfind("--", 0) != 0) {
      command_ = w;
      continue;
    }
    rest_.push_back(std::move(w));
  }
}

void cCommandLine::Declare(std::initializer_list<const char*> flags, std::initializer_list<const char*> valued) {
  auto isIn = [](std::initializer_list<const char*> set, const std::string& name) {
    return std::any_of(set.begin(), set.end(), [&](const char* s) { return name == s; });
  };
  // Cleared first, so a second Declare starts over from the untouched rest.
  positionals_.clear();
  options_.clear();
  bool onlyPositionals = false;
  for (size_t i = 0; i < rest_.size(); ++i) {
    const std::string& w = rest_[i];
    // Words shorter than 3 characters or without a leading "--" are positionals, so "-" can stand
    // for a file. The first "--" is dropped as the boundary; a later one is a positional itself.
    if (onlyPositionals || w.size() < 3 || w.rfind("--", 0) != 0) {
      if (w == "--" && !onlyPositionals) {
        onlyPositionals = true;
        continue;
      }
      positionals_.push_back(w);
      continue;
    }
    const size_t eq = w.find('=');
    cOption o;
    // Cuts at the first '=' only: "--set=Gain=3" gives the name "set" and the value "Gain=3".
    o.name = w.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
    if (eq != std::string::npos) o.value = w.substr(eq + 1);
    if (isIn(flags, o.name)) {
      if (o.value) throw cUsageError("option --" + o.name + " takes no value");
    } else if (isIn(valued, o.name)) {
      if (!o.value) {
        if (i + 1 >= rest_.size()) throw cUsageError("option --" + o.name + " needs a value");
        // Takes the next word whatever it looks like, even one starting with "--", and steps over
        // it.
        o.value = rest_[++i];
      }
    } else {
      throw cUsageError("unknown option --" + o.name + (command_.empty() ? "" : " for '" + command_ + "'"));
    }
    options_.push_back(std::move(o));
  }
}

bool cCommandLine::Flag(const char* name) const {
  return std::any_of(options_.begin(), options_.end(), [&](const cOption& o) { return o.name == name; });
}

// The last occurrence wins when an option is repeated; Values returns them all in order.
std::optional<std::string> cCommandLine::Value(const char* name) const {
  std::optional<std::string> last;
  for (const auto& o : options_)
    if (o.name == name) last = o.value;
  return last;
}

std::vector<std::string> cCommandLine::Values(const char* name) const {
  std::vector<std::string> all;
  for (const auto& o : options_)
    if (o.name == name && o.value) all.push_back(*o.value);
  return all;
}

std::optional<uint64_t> cCommandLine::Unsigned(const char* name) const {
  auto text = Value(name);
  if (!text) return std::nullopt;
  uint64_t v = 0;
  if (!ParseUnsigned(*text, &v))
    throw cUsageError("--" + std::string(name) + " needs a whole number, not '" + *text + "'");
  return v;
}

std::optional<double> cCommandLine::Double(const char* name) const {
  auto text = Value(name);
  if (!text) return std::nullopt;
  double v = 0;
  // Written as !(v > 0) so that NaN is refused along with zero and negative numbers.
  if (!ParseFloat(*text, &v) || !(v > 0))
    throw cUsageError("--" + std::string(name) + " needs a number greater than 0, not '" + *text + "'");
  return v;
}

}  // namespace ktrtool
