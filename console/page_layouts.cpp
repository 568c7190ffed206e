/*
 * Describes the configuration sheet as data. Each page lists its controls, given by kind, id, four
 * layout numbers, initial text and, for edits and combos, a character limit, a style and items.
 * Each page also lists exchanges that bind controls to members of SettingsPages. MakePages builds
 * all eight pages. SheetPages keeps them in a function-local static, and LayoutOf looks one up by
 * Page. The client dialog and the wait text are separate fixed control lists built the same way.
 */
#include "console/page_layouts.h"

#include <stdexcept>

#include "common/settings_keys.h"
#include "console/client_list_rules.h"
#include "console/console_texts.h"

namespace tolmara::console {
namespace {

// Expands to two initializer values: an accessor returning a reference to a string member of
// SettingsPages, and nullptr in the number slot. TEXT therefore goes with the kText and kItemText
// exchanges.
#define TEXT(member) [](SettingsPages& p) -> std::string& { return p.member; }, nullptr
// The mirror of TEXT: nullptr in the string slot and an accessor returning a reference to an int
// member. It is used with the kIndex and kSwitch exchanges, so each exchange has exactly one
// accessor that is not null.
#define NUMBER(member) nullptr, [](SettingsPages& p) -> int& { return p.member; }

using K = ControlKind;

// A combo box's items: the words of Radius/KEY in the settings table.
std::vector<const char*> WordsOf(const char* key) { return settings::WordsOf(settings::SettingOf(settings::kRadius, key)); }
using E = Exchange;

// Called only from SheetPages, once. The order of the pushes is the order of the returned vector,
// and LayoutOf returns the first page that matches.
std::vector<PageLayout> MakePages() {
  std::vector<PageLayout> pages;
  // Only the autostart check is exchanged, as a switch into running.autostart. The state label and
  // the start/stop button begin with the stopped and start texts, and the two buttons have no
  // exchange.
  pages.push_back({Page::kRunningState, 129, "运行状态",
                   {
                       {K::kLabel, kNoId, 20, 22, 66, 8, "服务器运行状态："},
                       {K::kLabel, control::kStateLabel, 88, 22, 60, 8, texts::kStateStopped},
                       {K::kButton, control::kStartStop, 20, 40, 50, 14, texts::kButtonStart},
                       {K::kCheck, control::kAutostart, 20, 66, 130, 10, "开机时自动启动"},
                       {K::kButton, control::kViewLog, 20, 86, 50, 14, "查看日志"},
                   },
                   {{control::kAutostart, E::kSwitch, NUMBER(running.autostart)}},
                   {},
                   {}});
  // The port edit allows 5 digits, enough for 65535. The secret and its confirmation are separate
  // password edits of 50 characters, exchanged into two separate strings. The method combo
  // exchanges its index, so 0 is PAP and 1 is CHAP, in the order the items are listed.
  pages.push_back({Page::kRadius, 131, "Radius配置",
                   {
                       {K::kLabel, kNoId, 12, 20, 72, 8, "认证端口(1~65535)："},
                       {K::kLabel, kNoId, 12, 40, 41, 8, "共享密钥："},
                       {K::kLabel, kNoId, 12, 60, 57, 8, "确认共享密钥："},
                       {K::kLabel, kNoId, 12, 80, 43, 11, "认证方法："},
                       {K::kEdit, control::kRadiusPort, 89, 17, 94, 14, "", 5, kStyleDigits},
                       {K::kEdit, control::kRadiusSecret, 89, 37, 94, 14, "", 50, kStylePassword},
                       {K::kEdit, control::kRadiusConfirm, 89, 57, 94, 14, "", 50, kStylePassword},
                       {K::kCombo, control::kRadiusAuthMethod, 89, 79, 94, 66, "", 0, kStylePlain, {"PAP", "CHAP"}},
                   },
                   {{control::kRadiusSecret, E::kText, TEXT(radius.secret)},
                    {control::kRadiusConfirm, E::kText, TEXT(radius.confirm)},
                    {control::kRadiusPort, E::kText, TEXT(radius.port_text)},
                    {control::kRadiusAuthMethod, E::kIndex, NUMBER(radius.auth_method)}},
                   {},
                   {}});
  // The template combo is exchanged by item text, not index, so db_conn.cfg_template holds words
  // such as "MySQL" and reordering the items changes no stored value. The time-out edit takes up
  // to 4 digits; RefuseConnectionTest then refuses only text whose leading number is below 1.
  pages.push_back({Page::kDbConn, 132, "数据库连接配置",
                   {
                       {K::kLabel, kNoId, 7, 15, 49, 8, "数据提供者："},
                       {K::kLabel, kNoId, 7, 35, 49, 8, "连接字符串："},
                       {K::kLabel, kNoId, 7, 55, 58, 8, "连接时间(秒)："},
                       {K::kLabel, kNoId, 7, 75, 65, 8, "选择数据库模板："},
                       {K::kEdit, control::kDbProvider, 72, 14, 123, 14, "", 256},
                       {K::kEdit, control::kDbConnectionString, 72, 36, 123, 14, "", 256},
                       {K::kEdit, control::kDbTimeout, 72, 54, 123, 14, "", 4, kStyleDigits},
                       {K::kCombo, control::kDbTemplate, 72, 71, 99, 62, "", 0, kStylePlain,
                        {"Access 2000", "Access 97", "Ms SQL Server", "DSN", "MySQL", "Other", "PostgreSQL"}},
                       {K::kButton, control::kDbTest, 81, 92, 50, 14, "连接测试"},
                   },
                   {{control::kDbProvider, E::kText, TEXT(db_conn.provider)},
                    {control::kDbConnectionString, E::kText, TEXT(db_conn.connection_string)},
                    {control::kDbTemplate, E::kItemText, TEXT(db_conn.cfg_template)},
                    {control::kDbTimeout, E::kText, TEXT(db_conn.timeout_text)}},
                   {},
                   {}});
  // The three edits come before their labels in the list, and the exchanges name them in another
  // order. The last list holds the user field, the password field and the table name, the same
  // order as the three empty-field texts in console_texts.h.
  pages.push_back({Page::kSQLQuery, 130, "SQL查询配置",
                   {
                       {K::kEdit, control::kSqlUserField, 77, 25, 118, 14, ""},
                       {K::kEdit, control::kSqlPassField, 77, 50, 118, 14, ""},
                       {K::kEdit, control::kSqlTableName, 77, 75, 118, 14, ""},
                       {K::kLabel, kNoId, 7, 28, 65, 8, "用户名字段名称："},
                       {K::kLabel, kNoId, 7, 52, 57, 8, "密码字段名称："},
                       {K::kLabel, kNoId, 7, 76, 49, 8, "数据表名称："},
                   },
                   {{control::kSqlTableName, E::kText, TEXT(sql_query.table_name)},
                    {control::kSqlUserField, E::kText, TEXT(sql_query.user_field)},
                    {control::kSqlPassField, E::kText, TEXT(sql_query.pass_field)}},
                   {},
                   {control::kSqlUserField, control::kSqlPassField, control::kSqlTableName}});
  // The sixth field pairs each check box with the edits of its group: the class check with the
  // class field, and the challenge check with the prompt, global reply and challenge edits. Both
  // checks are exchanged as int switches.
  pages.push_back({Page::kRadiusClass, 136, "分组与挑战",
                   {
                       {K::kGroup, kNoId, 7, 3, 188, 37, "radius分组"},
                       {K::kGroup, kNoId, 7, 40, 188, 66, "radius挑战"},
                       {K::kCheck, control::kClassEnable, 14, 14, 76, 10, "启用radius分组"},
                       {K::kLabel, kNoId, 14, 26, 65, 8, "分组信息字段名称"},
                       {K::kEdit, control::kClassField, 90, 24, 100, 12, "", 50},
                       {K::kCheck, control::kChallengeEnable, 14, 50, 85, 10, "启用radius挑战认证"},
                       {K::kLabel, kNoId, 14, 62, 65, 8, "挑战密码字段名称"},
                       {K::kEdit, control::kChallengeField, 90, 60, 100, 12, "", 50},
                       {K::kLabel, kNoId, 14, 77, 65, 8, "挑战提示字段名称"},
                       {K::kEdit, control::kChallengePromptField, 90, 75, 100, 12, "", 50},
                       {K::kLabel, kNoId, 14, 92, 49, 8, "全局挑战提示"},
                       {K::kEdit, control::kGlobalReply, 90, 90, 100, 12, "", 50},
                   },
                   {{control::kChallengeField, E::kText, TEXT(radius_class.challenge_field)},
                    {control::kClassField, E::kText, TEXT(radius_class.class_field)},
                    {control::kChallengeEnable, E::kSwitch, NUMBER(radius_class.enable_challenge)},
                    {control::kGlobalReply, E::kText, TEXT(radius_class.global_reply)},
                    {control::kClassEnable, E::kSwitch, NUMBER(radius_class.enable_class)},
                    {control::kChallengePromptField, E::kText, TEXT(radius_class.reply_field)}},
                   {{control::kClassEnable, {control::kClassField}}, {control::kChallengeEnable, {control::kChallengePromptField, control::kGlobalReply, control::kChallengeField}}},
                   {}});
  // Built like the group-and-challenge page: each check is paired with the edits of its group, the
  // mobile check with one field and the IP check with the address and mask fields.
  pages.push_back({Page::kMobileAndIP, 137, "Radius扩展属性",
                   {
                       {K::kGroup, kNoId, 7, 3, 188, 41, "手机号码"},
                       {K::kGroup, kNoId, 7, 47, 188, 60, "虚拟ip地址和ip子网掩码"},
                       {K::kCheck, control::kMobileEnable, 14, 15, 105, 10, "返回手机号码"},
                       {K::kLabel, kNoId, 14, 30, 65, 8, "手机号码字段名称"},
                       {K::kEdit, control::kMobileField, 90, 28, 100, 12, "", 50},
                       {K::kCheck, control::kIPEnable, 14, 60, 129, 10, "返回ip地址和ip子网掩码"},
                       {K::kLabel, kNoId, 14, 75, 55, 8, "ip地址字段名称"},
                       {K::kEdit, control::kIPAddrField, 90, 73, 100, 12, "", 50},
                       {K::kLabel, kNoId, 14, 90, 71, 8, "ip子网掩码字段名称"},
                       {K::kEdit, control::kIPMaskField, 90, 88, 100, 12, "", 50},
                   },
                   {{control::kIPEnable, E::kSwitch, NUMBER(mobile_and_ip.enable_ipaddr)},
                    {control::kMobileEnable, E::kSwitch, NUMBER(mobile_and_ip.enable_mobile)},
                    {control::kIPAddrField, E::kText, TEXT(mobile_and_ip.ipaddr_field)},
                    {control::kIPMaskField, E::kText, TEXT(mobile_and_ip.ipmask_field)},
                    {control::kMobileField, E::kText, TEXT(mobile_and_ip.mobile_field)}},
                   {{control::kMobileEnable, {control::kMobileField}}, {control::kIPEnable, {control::kIPAddrField, control::kIPMaskField}}},
                   {}});
  // The daemon's own settings; the client list is exchanged by its page.
  pages.push_back({Page::kAdvanced, 139, texts::kAdvancedCaption,
                   {
                       {K::kLabel, kNoId, 7, 5, 44, 8, "监听地址："},
                       {K::kEdit, control::kListenAddresses, 52, 3, 143, 12, "", 255},
                       {K::kLabel, kNoId, 7, 19, 150, 8, "客户端（名称 = 地址或网段）："},
                       {K::kList, control::kClientList, 7, 29, 143, 44, ""},
                       {K::kButton, control::kClientAdd, 155, 29, 40, 12, "添加..."},
                       {K::kButton, control::kClientEdit, 155, 44, 40, 12, "编辑..."},
                       {K::kButton, control::kClientRemove, 155, 59, 40, 12, "删除"},
                       {K::kLabel, control::kClientListNote, 7, 76, 188, 8, ""},
                       {K::kLabel, kNoId, 7, 90, 50, 8, "工作线程数："},
                       {K::kEdit, control::kThreads, 58, 88, 40, 12, "", 5},
                       {K::kLabel, kNoId, 103, 90, 40, 8, "消息认证码："},
                       {K::kCombo, control::kRequireMessageAuthenticator, 144, 88, 51, 40, "", 0, kStylePlain,
                        WordsOf(settings::radius::kRequireMessageAuthenticator)},
                       {K::kLabel, kNoId, 7, 104, 50, 8, "查询时限(秒)："},
                       {K::kEdit, control::kCommandTimeout, 58, 102, 40, 12, "", 2, kStyleDigits},
                       {K::kLabel, kNoId, 103, 104, 40, 8, "备用连接："},
                       {K::kEdit, control::kStandbyConnectionString, 144, 102, 51, 12, "", 1000},
                   },
                   {{control::kListenAddresses, E::kText, TEXT(advanced.listen_addresses)},
                    {control::kThreads, E::kText, TEXT(advanced.threads)},
                    {control::kRequireMessageAuthenticator, E::kIndex, NUMBER(advanced.require_message_authenticator)},
                    {control::kCommandTimeout, E::kText, TEXT(advanced.command_timeout)},
                    {control::kStandbyConnectionString, E::kText, TEXT(advanced.standby_connection_string)}},
                   {},
                   {control::kListenAddresses, control::kThreads, control::kStandbyConnectionString}});
  // The log's size and throttle, and the lockout after wrong answers.
  pages.push_back({Page::kLogAndLockout, 140, texts::kLogAndLockoutCaption,
                   {
                       {K::kGroup, kNoId, 7, 3, 188, 52, "日志"},
                       {K::kLabel, kNoId, 12, 15, 48, 8, "日志大小上限："},
                       {K::kEdit, control::kLogMaxSize, 61, 13, 36, 12, "", 10, kStyleDigits},
                       {K::kLabel, kNoId, 101, 15, 48, 8, "日志级别："},
                       {K::kCombo, control::kLogLevel, 150, 13, 41, 80, "", 0, kStylePlain,
                        WordsOf(settings::radius::kLogLevel)},
                       {K::kLabel, kNoId, 12, 29, 48, 8, "保留分卷数："},
                       {K::kEdit, control::kLogKeptParts, 61, 27, 36, 12, "", 1, kStyleDigits},
                       {K::kLabel, kNoId, 101, 29, 48, 8, "单一来源行数："},
                       {K::kEdit, control::kLogLinesPerSource, 150, 27, 41, 12, "", 6, kStyleDigits},
                       {K::kLabel, kNoId, 12, 43, 48, 8, "统计周期(秒)："},
                       {K::kEdit, control::kLogSourceInterval, 61, 41, 36, 12, "", 4, kStyleDigits},
                       {K::kGroup, kNoId, 7, 58, 188, 45, "错误答复后锁定"},
                       {K::kLabel, kNoId, 12, 70, 48, 8, "挑战码错误数："},
                       {K::kEdit, control::kWrongCodesAllowed, 61, 68, 36, 12, "", 4, kStyleDigits},
                       {K::kLabel, kNoId, 101, 70, 48, 8, "密码错误数："},
                       {K::kEdit, control::kWrongPasswordsAllowed, 150, 68, 41, 12, "", 4, kStyleDigits},
                       {K::kLabel, kNoId, 12, 86, 48, 8, "计数窗口(秒)："},
                       {K::kEdit, control::kWrongAnswerWindow, 61, 84, 36, 12, "", 5, kStyleDigits},
                       {K::kLabel, kNoId, 101, 86, 48, 8, "锁定时长(秒)："},
                       {K::kEdit, control::kLockoutSeconds, 150, 84, 41, 12, "", 5, kStyleDigits},
                   },
                   {{control::kLogMaxSize, E::kText, TEXT(log_and_lockout.log_max_size)},
                    {control::kLogLevel, E::kIndex, NUMBER(log_and_lockout.log_level)},
                    {control::kLogKeptParts, E::kText, TEXT(log_and_lockout.log_kept_parts)},
                    {control::kLogLinesPerSource, E::kText, TEXT(log_and_lockout.log_lines_per_source)},
                    {control::kLogSourceInterval, E::kText, TEXT(log_and_lockout.log_source_interval)},
                    {control::kWrongCodesAllowed, E::kText, TEXT(log_and_lockout.wrong_codes_allowed)},
                    {control::kWrongPasswordsAllowed, E::kText, TEXT(log_and_lockout.wrong_passwords_allowed)},
                    {control::kWrongAnswerWindow, E::kText, TEXT(log_and_lockout.wrong_answer_window)},
                    {control::kLockoutSeconds, E::kText, TEXT(log_and_lockout.lockout_seconds)}},
                   {},
                   {}});
  // Eight pages, in the order they were pushed.
  return pages;
}

#undef TEXT
#undef NUMBER

}  // namespace

// The static is built on the first call, and that initialization is thread-safe in C++11 and
// later. Every caller shares one vector for the rest of the program, so the references LayoutOf
// returns stay valid.
const std::vector<PageLayout>& SheetPages() {
  static const std::vector<PageLayout> pages = MakePages();
  return pages;
}

// A linear search over the eight pages in sheet order.
const PageLayout& LayoutOf(Page page) {
  for (const PageLayout& layout : SheetPages())
    if (layout.page == page) return layout;
  // Reached only for a Page value that MakePages never pushed.
  throw std::logic_error("no layout for a page");
}

// The name and address edits carry kClientNameLimit and kClientAddressLimit. The name limit is the
// one ClientEntryRefusal also enforces, counting UTF-8 characters.
const std::vector<ControlSpec>& ClientDialogControls() {
  static const std::vector<ControlSpec> controls = {
      {ControlKind::kLabel, kNoId, 7, 9, 40, 8, "名称："},
      {ControlKind::kEdit, control::kClientName, 48, 7, 125, 12, "", kClientNameLimit},
      {ControlKind::kLabel, kNoId, 7, 27, 40, 8, "地址或网段："},
      {ControlKind::kEdit, control::kClientAddress, 48, 25, 125, 12, "", kClientAddressLimit},
  };
  return controls;
}

const ControlSpec& WaitTextControl() {
  // A single label that starts with the starting text.
  static const ControlSpec text{ControlKind::kLabel, control::kWaitText, 10, 10, 131, 8, texts::kStarting};
  return text;
}

}  // namespace tolmara::console
