// Sections and keys of tolmara.ini. Names are compared case-sensitively.
#pragma once

namespace tolmara::settings {

inline constexpr const char kRadius[] = "Radius";
inline constexpr const char kAdoCfg[] = "AdoCfg";
inline constexpr const char kQueryPassSQL[] = "QueryPassSQL";
inline constexpr const char kClients[] = "Clients";  // daemon only: key names are the operator's

namespace radius {
inline constexpr const char kPort[] = "Port";
inline constexpr const char kShareSecret[] = "ShareSecret";
inline constexpr const char kAuthMethod[] = "AuthMethod";
inline constexpr const char kGlobalReply[] = "GlobalReply";
inline constexpr const char kEnableClass[] = "EnableClass";
inline constexpr const char kEnableChallenge[] = "EnableChallenge";
inline constexpr const char kEnableMobile[] = "EnableMobile";
inline constexpr const char kEnableIPAddr[] = "EnableIPAddr";
// Read by the daemon only; the console keeps them as the operator wrote them.
inline constexpr const char kRequireMessageAuthenticator[] = "RequireMessageAuthenticator";
inline constexpr const char kLogLevel[] = "LogLevel";
inline constexpr const char kLogMaxSize[] = "LogMaxSize";
inline constexpr const char kThreads[] = "Threads";
inline constexpr const char kListenAddresses[] = "ListenAddresses";
inline constexpr const char kLogKeptParts[] = "LogKeptParts";
inline constexpr const char kLogLinesPerSource[] = "LogLinesPerSource";
inline constexpr const char kLogSourceInterval[] = "LogSourceInterval";
inline constexpr const char kWrongCodesAllowed[] = "WrongCodesAllowed";
inline constexpr const char kWrongPasswordsAllowed[] = "WrongPasswordsAllowed";
inline constexpr const char kWrongAnswerWindow[] = "WrongAnswerWindow";
inline constexpr const char kLockoutSeconds[] = "LockoutSeconds";
}  // namespace radius

namespace adocfg {
inline constexpr const char kProvider[] = "Provider";
inline constexpr const char kConnectionString[] = "ConnectionString";
inline constexpr const char kConnectionTimeout[] = "ConnectionTimeout";
inline constexpr const char kCfgTemplate[] = "CfgTemplate";
// Read by the module and the daemon; the console keeps them as the operator wrote them.
inline constexpr const char kCommandTimeout[] = "CommandTimeout";
inline constexpr const char kStandbyConnectionString[] = "StandbyConnectionString";
}  // namespace adocfg

namespace query {
inline constexpr const char kUserField[] = "UserField";
inline constexpr const char kPassField[] = "PassField";
inline constexpr const char kTableName[] = "TableName";
inline constexpr const char kClassField[] = "ClassField";
inline constexpr const char kChallengeField[] = "ChallengeField";
inline constexpr const char kReplyField[] = "ReplyField";
inline constexpr const char kMobileField[] = "MobileField";
inline constexpr const char kIPAddrField[] = "IPAddrField";
inline constexpr const char kIPMaskField[] = "IPMaskField";
inline constexpr const char kCustomQuery[] = "CustomQuery";
inline constexpr const char kDefaultQuery[] = "DefaultQuery";
}  // namespace query

}  // namespace tolmara::settings
