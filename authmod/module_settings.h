// The module's settings, read from tolmara.ini once per instance.
#pragma once
#include <string>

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

  // Seconds: the text as atoi reads it; ADO's own default of 15 when the entry is
  // missing or empty, since the console always writes one.
  int ConnectionTimeout() const;
  // Seconds a statement may take: CommandTimeout, 3 when missing or not 1 to 20.
  int CommandTimeout() const;
};

// CONNECTION as ODBC reads it, with the values of PWD and Password shown as ***.
std::string RedactedConnectionString(const std::string& connection);

// Reads the sixteen entries through config_get, logging each as it is read.
ModuleSettings ReadModuleSettings();

}  // namespace tolmara::authmod
