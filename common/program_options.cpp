// Parsing a program's arguments against its table of options.
#include "common/program_options.h"

#include <algorithm>
#include <cstring>

#include "common/version.h"

namespace tolmara::options {
namespace {

constexpr char kHelp[] = "--help";
constexpr char kVersionSwitch[] = "--version";

// Matches whole arguments only, so "--check=x" is no option; an alias is found here, but the
// option's name is what gets recorded.
const Option* Find(const ProgramOptions& program, std::string_view argument) {
  for (const Option& option : program.options)
    if (argument == option.name || (option.alias != nullptr && argument == option.alias)) return &option;
  return nullptr;
}

// Printable for a message: an argument is whatever bytes the caller gave.
std::string Shown(std::string_view argument) {
  constexpr size_t kLongest = 80;
  std::string shown;
  // Bytes below 0x20 and DEL become '?'. Only the first 80 bytes are shown, followed by "..." when
  // more were given.
  for (char c : argument.substr(0, kLongest)) shown += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
  if (argument.size() > kLongest) shown += "...";
  return shown;
}

Parsed Error(std::string error) {
  Parsed parsed;
  parsed.action = Action::kUsageError;
  parsed.error = std::move(error);
  return parsed;
}

}  // namespace

bool Parsed::Has(std::string_view name) const {
  for (const auto& [option, value] : given)
    if (option == name) return true;
  return false;
}

std::string Parsed::ValueOf(std::string_view name) const {
  for (const auto& [option, value] : given)
    if (option == name) return value;
  return {};
}

Parsed Parse(const ProgramOptions& program, int argc, const char* const argv[]) {
  // Both switches are sought in every argument before anything else is parsed, even in one that
  // would be another option's value. --help is sought first, so "--version --help" prints help.
  for (const char* wanted : {kHelp, kVersionSwitch})
    for (int i = 1; i < argc; ++i)
      if (std::strcmp(argv[i], wanted) == 0) {
        Parsed parsed;
        // Comparing pointers suffices, since wanted is one of the two arrays themselves.
        parsed.action = wanted == kHelp ? Action::kHelp : Action::kVersion;
        return parsed;
      }
  Parsed parsed;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    const Option* option = Find(program, argument);
    if (option == nullptr) {
      // With leaves_words, a word that does not start with '-' is skipped and never recorded.
      if (!argument.starts_with('-') && program.leaves_words) continue;
      return Error("unknown argument \"" + Shown(argument) + "\"");
    }
    std::string value;
    if (option->value_name != nullptr) {
      if (i + 1 >= argc) return Error(std::string(option->name) + " needs " + option->value_name);
      // The next argument is the value whatever it looks like, so "--name --check" gives --name
      // the value "--check".
      value = argv[++i];
    }
    // Checked by name, so an option given once by its alias and once by its name is also refused.
    if (parsed.Has(option->name)) return Error(std::string(option->name) + " given twice");
    parsed.given.emplace_back(option->name, std::move(value));
  }
  return parsed;
}

std::string Usage(const ProgramOptions& program) {
  std::string usage = std::string("Usage: ") + program.program + " [OPTION]...\n" + program.summary + "\n\n";
  auto line = [&usage](std::string names, const char* help) {
    // Pads the names to 24 columns, or to two spaces past a longer name, so the help texts line
    // up.
    names.resize(std::max<size_t>(names.size() + 2, 24), ' ');
    usage += "  " + names + help + "\n";
  };
  for (const Option& option : program.options) {
    std::string names = option.alias != nullptr ? std::string(option.alias) + ", " + option.name : option.name;
    if (option.value_name != nullptr) names += std::string(" ") + option.value_name;
    line(names, option.help);
  }
  line(kHelp, "print this help and exit");
  line(kVersionSwitch, "print the version and exit");
  return usage;
}

std::optional<int> Answer(const ProgramOptions& program, const Parsed& parsed, std::FILE* out, std::FILE* err) {
  switch (parsed.action) {
    case Action::kRun:
      return std::nullopt;
    case Action::kHelp:
      std::fputs(Usage(program).c_str(), out);
      return 0;
    case Action::kVersion:
      std::fprintf(out, "%s %s\n", program.program, kVersion);
      return 0;
    case Action::kUsageError:
      std::fprintf(err, "%s: %s\n%s", program.program, parsed.error.c_str(), Usage(program).c_str());
      return kUsageExitCode;
  }
  // Reached only for a value outside the enumerators.
  return kUsageExitCode;
}

}  // namespace tolmara::options
