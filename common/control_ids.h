// The ids of the console's controls, named once, page by page, as the dialog
// templates number them. A number may stand on two pages for two controls; the
// layouts and the code that binds them use these names, never the numbers.
#pragma once

namespace tolmara::console::control {

// 运行状态
inline constexpr int kAutostart = 1006;
inline constexpr int kViewLog = 1007;
inline constexpr int kStartStop = 1008;
inline constexpr int kStateLabel = 1009;

// Radius配置
inline constexpr int kRadiusPort = 1010;
inline constexpr int kRadiusSecret = 1011;
inline constexpr int kRadiusConfirm = 1012;
inline constexpr int kRadiusAuthMethod = 1016;

// 数据库连接配置
inline constexpr int kDbProvider = 1011;
inline constexpr int kDbConnectionString = 1012;
inline constexpr int kDbTimeout = 1013;
inline constexpr int kDbTemplate = 1014;
inline constexpr int kDbTest = 1026;

// SQL查询配置
inline constexpr int kSqlUserField = 1000;
inline constexpr int kSqlPassField = 1001;
inline constexpr int kSqlTableName = 1002;

// 分组与挑战
inline constexpr int kClassEnable = 1024;
inline constexpr int kClassField = 1025;
inline constexpr int kChallengeEnable = 1026;
inline constexpr int kChallengeField = 1027;
inline constexpr int kChallengePromptField = 1028;
inline constexpr int kGlobalReply = 1030;

// Radius扩展属性
inline constexpr int kMobileEnable = 1029;
inline constexpr int kMobileField = 1030;
inline constexpr int kIPEnable = 1031;
inline constexpr int kIPAddrField = 1032;
inline constexpr int kIPMaskField = 1033;

// 高级设置
inline constexpr int kListenAddresses = 1040;
inline constexpr int kClientList = 1041;
inline constexpr int kClientAdd = 1042;
inline constexpr int kClientEdit = 1043;
inline constexpr int kClientRemove = 1044;
inline constexpr int kThreads = 1045;
inline constexpr int kRequireMessageAuthenticator = 1048;
inline constexpr int kCommandTimeout = 1049;
inline constexpr int kStandbyConnectionString = 1050;
inline constexpr int kClientListNote = 1051;

// 日志与锁定
inline constexpr int kLogLevel = 1070;
inline constexpr int kLogMaxSize = 1071;
inline constexpr int kLogKeptParts = 1072;
inline constexpr int kLogLinesPerSource = 1073;
inline constexpr int kLogSourceInterval = 1074;
inline constexpr int kWrongCodesAllowed = 1075;
inline constexpr int kWrongPasswordsAllowed = 1076;
inline constexpr int kWrongAnswerWindow = 1077;
inline constexpr int kLockoutSeconds = 1078;

// The client entry dialog
inline constexpr int kClientName = 1060;
inline constexpr int kClientAddress = 1061;

// The wait dialog
inline constexpr int kWaitText = 1015;

}  // namespace tolmara::console::control
