/*
 * Performs tolmarad --check. It prints the settings the daemon or module reads, with secrets and
 * connection-string passwords hidden, then reads them as the daemon does and refuses an empty or
 * unprotected secret. It then loads the module and looks up one password. The result is 0 when the
 * lookup works; with --user, the user's password must also be found. The module's log goes to a
 * temporary directory, whose error and warning lines are printed when a step fails.
 */
#include "daemon/installation_check.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "common/connection_text.h"
#include "common/secret_protection.h"
#include "common/settings_schema.h"
#include "common/tolmara_names.h"
#include "daemon/daemon_settings.h"
#include "daemon/module_host.h"
#include "runtime/vantrel.h"

namespace tolmara::daemon {
namespace {

using settings::Kind;
using settings::SettingRow;

// A name no user has: its lookup shows that the database and the statement answer.
constexpr char kProbeUser[] = "tolmarad --check";

bool HoldsPasswords(const SettingRow& row) {
  return std::string_view(row.section) == settings::kAdoCfg &&
         (std::string_view(row.key) == settings::adocfg::kConnectionString ||
          std::string_view(row.key) == settings::adocfg::kStandbyConnectionString);
}

std::string Shown(const SettingRow& row, const std::string& value) {
  // A secret is shown only as its decoded length, never its value.
  if (row.kind == Kind::kSecret) {
    if (value.empty()) return "(empty)";
    if (!IsProtectedForm(value)) return "(not a protected value)";
    return "(protected, " + std::to_string(UnprotectSecret(value).size()) + " bytes)";
  }
  // An empty value shows the schema default, if there is one.
  if (value.empty()) return *row.default_text ? std::string("(default: ") + row.default_text + ")" : "(empty)";
  return HoldsPasswords(row) ? RedactedConnectionString(value) : value;
}

void PrintSettings(const std::string& path, std::FILE* out) {
  std::fprintf(out, "settings: %s\n", path.c_str());
  for (const SettingRow& row : settings::Settings()) {
    // Only rows read by the daemon or by the module are printed.
    if ((row.readers & (settings::kDaemonReads | settings::kModuleReads)) == 0) continue;
    char value[1024] = {};
    config_file_get(path.c_str(), row.section, row.key, value);
    std::fprintf(out, "  %s/%s = %s\n", row.section, row.key, Shown(row, value).c_str());
  }
}

// What the caller should look at, by how the lookup ended.
std::string OutcomeReason(int outcome) {
  switch (outcome) {
    case MOD_OUTCOME_UNAVAILABLE:
      return "no database could be reached (the provider, the connection string)";
    case MOD_OUTCOME_DEADLINE:
      return "the database did not answer within AdoCfg/CommandTimeout";
    case MOD_OUTCOME_BAD_ARGUMENT:
      return "the module refused the user name";
    default:
      return "the database refused the statement (the table and column names)";
  }
}

int Failed(std::FILE* out, const std::string& reason) {
  std::fprintf(out, "FAILED: %s\n", reason.c_str());
  return 1;
}

// The module logs its reasons ("db open fail" and its target); they go to a file
// of the check's own, never into the daemon's log, and are shown from there.
class PrivateLog {
 public:
  PrivateLog() {
    char pattern[] = "/tmp/tolmarad-check-XXXXXX";
    if (::mkdtemp(pattern) != nullptr) dir_ = pattern;
    txtlog_init(names::kDaemonLogName, dir_.c_str());
    txtlog_everyday(0);
  }
  ~PrivateLog() {
    std::error_code ignored;
    // The whole temporary directory is removed; errors are ignored.
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }
  void PrintProblems(std::FILE* out) const {
    std::ifstream log(dir_ + "/" + names::kDaemonLogName + ".log");
    // Only lines tagged [ERR] or [WARNING] are copied to the output.
    for (std::string line; std::getline(log, line);)
      if (line.find("] [ERR] [") != std::string::npos || line.find("] [WARNING] [") != std::string::npos)
        std::fprintf(out, "  module: %s\n", line.c_str());
  }

 private:
  std::string dir_;
};

int Lookup(const ModuleLibrary& library, const std::optional<std::string>& user, const PrivateLog& log,
           std::FILE* out) {
  std::string error;
  auto host = ModuleHost::Create(library, &error);
  // The comma expression prints the module's logged problems and then returns Failed's 1.
  if (!host) return log.PrintProblems(out), Failed(out, error);
  char password[256] = {};
  const std::string name = user.value_or(kProbeUser);
  const int length = host->module().get_pass(host->handle(), name.c_str(), password, sizeof password);
  // Without the outcome extension, a failed lookup counts as MOD_OUTCOME_FAILED and gets the
  // default reason.
  const int outcome = library.extensions().outcome ? library.extensions().outcome() : MOD_OUTCOME_FAILED;
  // For the probe name, "no such row" still shows that the database and statement answered, so it
  // counts as success.
  if (length >= 0 || outcome == MOD_OUTCOME_NO_ROW) {
    if (!user) return std::fprintf(out, "database: answers\n"), 0;
    if (length >= 0) return std::fprintf(out, "user %s: found, a password is stored\n", name.c_str()), 0;
    // With --user, a missing row fails the check.
    return Failed(out, "user " + name + ": no such user");
  }
  log.PrintProblems(out);
  return Failed(out, "the password lookup failed: " + OutcomeReason(outcome));
}

}  // namespace

int CheckInstallation(const std::string& install_dir, const std::optional<std::string>& user, std::FILE* out) {
  const std::string path = install_dir + "/" + names::kSettingsFile;
  if (::access(path.c_str(), R_OK) != 0) return Failed(out, "cannot read the settings file " + path);
  if (::chdir(install_dir.c_str()) != 0) return Failed(out, "cannot work in " + install_dir);
  PrintSettings(path, out);
  const SettingsReading reading = ReadDaemonSettings(path);
  for (const std::string& warning : reading.warnings) std::fprintf(out, "warning: %s\n", warning.c_str());
  if (!reading.fatal.empty()) return Failed(out, reading.fatal);
  // Without its secret no answer can be signed that a client accepts.
  if (reading.settings.shared_secret.empty())
    return Failed(out, "Radius/ShareSecret is empty: set it with tolmarad --protect-secret or the console");
  // The unprotected-secret case is found by comparing the warning text with kSecretNotProtected.
  for (const std::string& warning : reading.warnings)
    if (warning == kSecretNotProtected) return Failed(out, "Radius/ShareSecret is not a protected value");

  // Created before the module is loaded, so whatever the module logs from then on goes to the
  // private file.
  PrivateLog log;
  config_set_path(path.c_str());
  std::string error;
  auto library = ModuleLibrary::Load(install_dir, &error);
  if (!library) return Failed(out, error);
  std::fprintf(out, "module: %s/%s loaded\n", install_dir.c_str(), names::kModuleLibrary);
  const int status = Lookup(*library, user, log, out);
  if (status == 0) std::fprintf(out, "all is well\n");
  return status;
}

}  // namespace tolmara::daemon
