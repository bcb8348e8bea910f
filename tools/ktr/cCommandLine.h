// The words of one command: its name, its positional arguments and its
// options. Options are "--name", "--name=value" or "--name value" (the last
// only for options the command declares as taking a value); they may stand
// anywhere after the command.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace ktrtool {

class cCommandLine {
 public:
  // Global options (--json, --sim, --verbose, --help, --version) may stand anywhere, also before
  // the command; the first other word is the command.
  cCommandLine(int argc, char** argv);
  explicit cCommandLine(std::vector<std::string> words);

  const std::string& Command() const { return command_; }
  bool Json() const { return json_; }
  bool Sim() const { return sim_; }
  bool Help() const { return help_; }
  bool Verbose() const { return verbose_; }
  bool Version() const { return version_; }

  // Declares the command's options; unknown options are a usage error.
  // Call once, before the accessors below.
  void Declare(std::initializer_list<const char*> flags, std::initializer_list<const char*> valued);

  const std::vector<std::string>& Positionals() const { return positionals_; }
  bool Flag(const char* name) const;
  std::optional<std::string> Value(const char* name) const;
  // Every value of a repeatable option, in the order given.
  std::vector<std::string> Values(const char* name) const;
  // A valued option as a number; a malformed number is a usage error.
  std::optional<uint64_t> Unsigned(const char* name) const;
  // A duration or another amount: a number greater than 0 (0 would mean
  // "no limit" to the streamer), anything else is a usage error.
  std::optional<double> Double(const char* name) const;

 private:
  struct cOption {
    std::string name;
    std::optional<std::string> value;
  };
  void Split(std::vector<std::string> words);

  std::string command_;
  bool json_ = false;
  bool sim_ = false;
  bool help_ = false;
  bool verbose_ = false;
  bool version_ = false;
  std::vector<std::string> rest_;  // after the command, before Declare
  std::vector<std::string> positionals_;
  std::vector<cOption> options_;
};

}  // namespace ktrtool
