// The command-line conventions against a table of options like the programs' own.
#include "common/program_options.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/version.h"

namespace tolmara::options {
namespace {

// A table like the programs' own: a plain switch, one that takes a value, one with a short alias,
// and a single-dash option that must match exactly.
constexpr Option kOptions[] = {
    {"--check", nullptr, nullptr, "check"},
    {"--user", nullptr, "NAME", "the user"},
    {"--foreground", "-X", nullptr, "echo"},
    {"-stop", nullptr, nullptr, "stop"},
};
// The last field decides whether a word that is no option is left to the program (kLeavingWords)
// or refused (kStrict).
constexpr ProgramOptions kStrict{"prog", "Does things.", kOptions, false};
constexpr ProgramOptions kLeavingWords{"prog", "Does things.", kOptions, true};

// Puts the program name in front, so the given words become argv[1] onward.
Parsed ParseWords(const ProgramOptions& program, std::vector<const char*> words) {
  words.insert(words.begin(), "prog");
  return Parse(program, static_cast<int>(words.size()), words.data());
}

// Help wins over version whichever comes first, and either wins over other options or an unknown
// argument. A repeated option (even through its alias), a missing value, a change of case and "--"
// are usage errors.
TEST(ProgramOptionsTest, EachLineOfArgumentsGetsItsAction) {
  const struct {
    std::vector<const char*> words;
    bool leaves_words;
    Action action;
    const char* error;
  } cases[] = {
      {{}, false, Action::kRun, ""},
      {{"--help"}, false, Action::kHelp, ""},
      {{"--version"}, false, Action::kVersion, ""},
      {{"--check", "--help"}, false, Action::kHelp, ""},
      {{"--bogus", "--version"}, false, Action::kVersion, ""},
      {{"--version", "--help"}, false, Action::kHelp, ""},
      {{"--check"}, false, Action::kRun, ""},
      {{"-X"}, false, Action::kRun, ""},
      {{"--check", "--user", "alice"}, false, Action::kRun, ""},
      {{"--user"}, false, Action::kUsageError, "--user needs NAME"},
      {{"--check", "--check"}, false, Action::kUsageError, "--check given twice"},
      {{"-X", "--foreground"}, false, Action::kUsageError, "--foreground given twice"},
      {{"--bogus"}, false, Action::kUsageError, "unknown argument \"--bogus\""},
      {{"-Stop"}, true, Action::kUsageError, "unknown argument \"-Stop\""},
      {{"--Help"}, false, Action::kUsageError, "unknown argument \"--Help\""},
      {{"--"}, true, Action::kUsageError, "unknown argument \"--\""},
      {{"word"}, false, Action::kUsageError, "unknown argument \"word\""},
      {{"word"}, true, Action::kRun, ""},
      {{"word", "-stop", "other"}, true, Action::kRun, ""},
      {{"bad\x1b[2Jname"}, false, Action::kUsageError, "unknown argument \"bad?[2Jname\""},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const char* word : c.words) line += std::string(word) + " ";
    const Parsed parsed = ParseWords(c.leaves_words ? kLeavingWords : kStrict, c.words);
    EXPECT_EQ(parsed.action, c.action) << line;
    // The error text leaves out the program name, and the escape byte in the last case is shown as
    // '?'.
    EXPECT_EQ(parsed.error, c.error) << line;
  }
}

TEST(ProgramOptionsTest, OptionsAreKnownByTheirNameAndCarryTheirValue) {
  // --user takes the next word whatever it looks like, so only the second --check counts as a
  // switch and nothing is given twice.
  const Parsed parsed = ParseWords(kStrict, {"-X", "--user", "--check", "--check"});
  EXPECT_EQ(parsed.action, Action::kRun);
  EXPECT_TRUE(parsed.Has("--foreground"));
  // Options are recorded under their long name only, so the alias -X is no key.
  EXPECT_FALSE(parsed.Has("-X"));
  EXPECT_EQ(parsed.ValueOf("--user"), "--check") << "the word after --user is its value, whatever it looks like";
  EXPECT_TRUE(parsed.Has("--check"));
}

TEST(ProgramOptionsTest, AVeryLongUnknownArgumentIsShownCut) {
  const std::string huge(5000, 'q');
  const Parsed parsed = ParseWords(kStrict, {huge.c_str()});
  // Only the first 80 characters are kept, followed by an ellipsis inside the quotes.
  EXPECT_EQ(parsed.error, "unknown argument \"" + std::string(80, 'q') + "...\"");
}

// What Answer printed on standard output and standard error, and its result.
struct Answered {
  // Empty when Answer leaves the program to run.
  std::optional<int> code;
  std::string out, err;
};

// Reads the whole file from its start and closes it, so each file can be read only once.
std::string Contents(std::FILE* file) {
  std::rewind(file);
  std::string text;
  for (int c; (c = std::fgetc(file)) != EOF;) text.push_back(static_cast<char>(c));
  std::fclose(file);
  return text;
}

// Answer writes into two temporary files, whose texts are read back afterwards.
Answered AnswerTo(std::vector<const char*> words) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  Answered answered;
  answered.code = Answer(kStrict, ParseWords(kStrict, std::move(words)), out, err);
  answered.out = Contents(out);
  answered.err = Contents(err);
  return answered;
}

TEST(ProgramOptionsTest, HelpAndVersionGoToStandardOutputAndAMistakeToStandardError) {
  const Answered help = AnswerTo({"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_EQ(help.out, Usage(kStrict));
  EXPECT_EQ(help.err, "");
  for (const char* line : {"Usage: prog [OPTION]...\n", "Does things.\n", "  --user NAME", "  -X, --foreground",
                           "  --help", "  --version"})
    EXPECT_NE(help.out.find(line), std::string::npos) << line << "\n" << help.out;

  const Answered version = AnswerTo({"--version"});
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out, std::string("prog ") + kVersion + "\n");

  const Answered mistake = AnswerTo({"--bogus"});
  // A usage error writes the message, prefixed with the program's name, and then the full usage to
  // standard error, and returns kUsageExitCode.
  EXPECT_EQ(mistake.code, kUsageExitCode);
  EXPECT_EQ(mistake.out, "");
  EXPECT_EQ(mistake.err, "prog: unknown argument \"--bogus\"\n" + Usage(kStrict));

  // An ordinary run gets no code back, and the caller goes on to run.
  EXPECT_EQ(AnswerTo({"--check"}).code, std::nullopt);
}

TEST(ProgramOptionsTest, VersionIsDottedNumbers) {
  const std::string version = kVersion;
  EXPECT_FALSE(version.empty());
  // A version holds only digits and dots.
  EXPECT_EQ(version.find_first_not_of("0123456789."), std::string::npos) << version;
}

}  // namespace
}  // namespace tolmara::options
