/*
 * Parses tolmarad's command line and runs one of three modes: protecting a shared secret read on
 * standard input, checking the installation, or serving as the daemon. The parse result first
 * passes through Judged, which turns clashing switches into a usage error. When options::Answer
 * returns an exit code, the process ends with it; only a plain run goes on. The install directory
 * is the program's own directory, so the settings file is looked for beside the binary.
 */
#include "daemon/daemon_program.h"

#include <cstdio>
#include <iterator>

#include "common/program_options.h"
#include "daemon/daemon.h"
#include "daemon/installation_check.h"
#include "daemon/secret_input.h"
#include "platform/module_dir.h"

namespace tolmara::daemon {
namespace {

constexpr char kCheck[] = "--check";
constexpr char kUser[] = "--user";
constexpr char kProtectSecret[] = "--protect-secret";
constexpr char kForeground[] = "--foreground";

// The second field is another spelling of the switch (-X for --foreground), and the third names
// the value the switch takes.
constexpr options::Option kOptions[] = {
    {kCheck, nullptr, nullptr, "check the settings, the module and the database, then exit (0: all is well)"},
    {kUser, nullptr, "NAME", "with --check: look up the password of NAME as well"},
    {kProtectSecret, nullptr, nullptr, "read a shared secret on standard input, print its Radius/ShareSecret value"},
    {kForeground, "-X", nullptr, "copy the log lines to standard error as well"},
};

constexpr options::ProgramOptions kProgram{
    "tolmarad",
    "Answers RADIUS on the port of tolmara.ini beside the program until its stop event is set or it gets SIGTERM.",
    kOptions};

options::Parsed Mistake(const char* text) {
  options::Parsed parsed;
  parsed.action = options::Action::kUsageError;
  parsed.error = text;
  return parsed;
}

// The switches that pick what the run does exclude each other.
options::Parsed Judged(options::Parsed parsed) {
  // Only a plain run is judged; help and parse errors pass through unchanged.
  if (parsed.action != options::Action::kRun) return parsed;
  // Each bool counts as 0 or 1, so "--check --foreground" gives 2 and is refused.
  const int modes = parsed.Has(kCheck) + parsed.Has(kProtectSecret) + parsed.Has(kForeground);
  if (modes > 1) return Mistake("--check, --protect-secret and --foreground exclude each other");
  // Without --check, --user alone is a usage error.
  if (parsed.Has(kUser) && !parsed.Has(kCheck)) return Mistake("--user goes with --check");
  return parsed;
}

}  // namespace

int RunDaemonProgram(int argc, const char* const argv[]) {
  const options::Parsed parsed = Judged(options::Parse(kProgram, argc, argv));
  if (const auto code = options::Answer(kProgram, parsed, stdout, stderr)) return *code;
  // Checked before the install directory is looked up, because protecting a secret needs no
  // settings file.
  if (parsed.Has(kProtectSecret)) return ProtectSecretFromInput(stdin, stdout, stderr);
  const std::string install_dir = platform::GetModuleDir();
  if (parsed.Has(kCheck)) {
    std::optional<std::string> user;
    if (parsed.Has(kUser)) user = parsed.ValueOf(kUser);
    return CheckInstallation(install_dir, user, stdout);
  }
  return Daemon(install_dir, parsed.Has(kForeground) ? stderr : nullptr).Run();
}

}  // namespace tolmara::daemon
