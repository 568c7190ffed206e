// What each page of the sheet holds, as plain values the Qt pages bind to.
#pragma once
#include <string>
#include <vector>

#include "common/control_ids.h"
#include "common/settings_schema.h"

namespace tolmara::console {

using Page = settings::ConsolePage;

struct RunningStatePageValues {
  int autostart = 0;
};

struct RadiusPageValues {  // CRadiusPage
  std::string port_text;
  std::string secret;
  std::string confirm;
  int auth_method = 0;  // 0 PAP, 1 CHAP
};

struct DbConnPageValues {  // CDbConnPage
  std::string provider;
  std::string connection_string;
  std::string timeout_text;
  std::string cfg_template;
};

struct SqlQueryPageValues {  // CSQLQueryPage
  std::string user_field;
  std::string pass_field;
  std::string table_name;
};

struct RadiusClassPageValues {  // CRadiusClassPage
  int enable_class = 0;
  std::string class_field;
  int enable_challenge = 0;
  std::string reply_field;
  std::string challenge_field;
  std::string global_reply;
};

struct MobileAndIPPageValues {  // CMobileAndIPPage
  int enable_mobile = 0;
  std::string mobile_field;
  int enable_ipaddr = 0;
  std::string ipaddr_field;
  std::string ipmask_field;
};

// One entry of [Clients]: the operator's name for a client and its address or range.
struct ClientEntry {
  std::string name;
  std::string address;
  bool operator==(const ClientEntry&) const = default;
};

// 高级设置: the settings only the daemon reads. Texts as the operator wrote them;
// the two lists are indexes among their setting's words.
struct AdvancedPageValues {
  std::string listen_addresses;
  std::vector<ClientEntry> clients;
  bool clients_section = false;  // the file had [Clients] when loaded (an empty one drops every request)
  std::string threads;
  int require_message_authenticator = 0;
  std::string command_timeout;
  std::string standby_connection_string;
};

// 日志与锁定: the log's size and throttle and the lockout after wrong answers,
// read only by the daemon. Texts as the operator wrote them; the level is its number.
struct LogAndLockoutPageValues {
  int log_level = 0;
  std::string log_max_size;
  std::string log_kept_parts;
  std::string log_lines_per_source;
  std::string log_source_interval;
  std::string wrong_codes_allowed;
  std::string wrong_passwords_allowed;
  std::string wrong_answer_window;
  std::string lockout_seconds;
};

struct SettingsPages {
  RunningStatePageValues running;
  RadiusPageValues radius;
  DbConnPageValues db_conn;
  SqlQueryPageValues sql_query;
  RadiusClassPageValues radius_class;
  MobileAndIPPageValues mobile_and_ip;
  AdvancedPageValues advanced;
  LogAndLockoutPageValues log_and_lockout;
};

// What the rules need of the sheet: bring a page forward and focus a control on it.
class SheetNavigator {
 public:
  virtual ~SheetNavigator() = default;
  virtual void ActivatePage(Page page) = 0;
  virtual void FocusControl(int control_id) = 0;
};

}  // namespace tolmara::console
