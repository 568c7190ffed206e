// The command-line conventions every program keeps: --help and --version, and
// usage on standard error with exit code 2 for an argument it does not know.
#pragma once
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolmara::options {

struct Option {
  const char* name;        // "--check", "-Hide"
  const char* alias;       // "-X", or null
  const char* value_name;  // "NAME" when the option takes the next argument as its value, else null
  const char* help;
};

struct ProgramOptions {
  const char* program;
  const char* summary;  // what running it without options does
  std::span<const Option> options;
  // Words that do not begin with '-' are the program's own business (the keeper
  // and the console ignore them); otherwise they are unknown arguments.
  bool leaves_words = false;
};

enum class Action { kRun, kHelp, kVersion, kUsageError };

struct Parsed {
  Action action = Action::kRun;
  std::vector<std::pair<std::string, std::string>> given;  // option name (never its alias), value
  std::string error;                                       // for kUsageError

  bool Has(std::string_view name) const;
  std::string ValueOf(std::string_view name) const;  // empty when not given
};

// --help or --version anywhere wins over everything else, --help first.
Parsed Parse(const ProgramOptions& program, int argc, const char* const argv[]);

std::string Usage(const ProgramOptions& program);

// Prints what --help, --version or a usage error call for and gives the exit
// code; nothing when the program should go on and run.
std::optional<int> Answer(const ProgramOptions& program, const Parsed& parsed, std::FILE* out, std::FILE* err);

inline constexpr int kUsageExitCode = 2;

}  // namespace tolmara::options
