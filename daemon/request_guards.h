// What every thread that answers requests shares: the client list, the memory
// of clients that sign, the answers given lately, the drop counters, the users'
// wrong answers, and what keeps the log readable under a flood.
#pragma once
#include <chrono>
#include <string>

#include "common/tolmara_names.h"
#include "daemon/client_list.h"
#include "daemon/daemon_settings.h"
#include "daemon/drop_counters.h"
#include "daemon/duplicate_cache.h"
#include "daemon/log_rotation.h"
#include "daemon/signed_clients.h"
#include "daemon/source_throttle.h"
#include "daemon/wrong_answers.h"

namespace tolmara::daemon {

struct RequestGuards {
  // The day's files in LOG_DIRECTORY are rotated as SETTINGS say; without one, never.
  explicit RequestGuards(ClientList client_list, const DaemonSettings& settings = DaemonSettings(),
                         const std::string& log_directory = {})
      : clients(std::move(client_list)),
        reject_lines(settings.log_lines_per_source, std::chrono::seconds(settings.log_source_interval)),
        log_rotation(log_directory, names::kDaemonLogName, log_directory.empty() ? 0 : settings.log_max_size,
                     settings.log_kept_parts),
        wrong_answers({settings.wrong_codes_allowed, settings.wrong_passwords_allowed,
                       std::chrono::seconds(settings.wrong_answer_window),
                       std::chrono::seconds(settings.lockout_seconds)}) {}
  const ClientList clients;
  SignedClients signed_clients;
  DuplicateCache answers;
  DropCounters drops;
  SourceThrottle reject_lines;
  LogRotation log_rotation;
  WrongAnswers wrong_answers;
};

}  // namespace tolmara::daemon
