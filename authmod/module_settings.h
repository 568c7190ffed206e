// The module's settings, read from tolmara.ini once per instance.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "common/connection_text.h"

namespace tolmara::authmod {

struct ModuleSettings {
  std::string provider;
  std::string connection_string;
  std::string connection_timeout_text;
  std::string user_field, pass_field, class_field, reply_field, challenge_field;
  std::string mobile_field, ipaddr_field, ipmask_field;
  std::string table_name;
  std::string custom_query, default_query;  // read and logged; nothing else uses them
  std::string command_timeout_text;
  std::string standby_connection_string;  // same Provider; empty: no standby

  // Seconds: the text as atoi reads it; the table's default (ADO's own) when the
  // entry is missing or empty, since the console always writes one.
  int ConnectionTimeout() const;
  // Seconds a statement may take: CommandTimeout, or its default when missing or out of range.
  int CommandTimeout() const;
};

using tolmara::RedactedConnectionString;

// Reads the sixteen entries through config_get, logging each as it is read.
ModuleSettings ReadModuleSettings();

// The section and key of each entry ReadModuleSettings reads, in its order.
std::vector<std::pair<std::string, std::string>> ModuleSettingKeys();

}  // namespace tolmara::authmod
