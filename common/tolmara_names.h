// Names that more than one program of the installation must spell the same way.
#pragma once

namespace tolmara::names {

// Named kernel objects: a mutex tells that a process is alive, an event asks it to stop.
inline constexpr const char kDaemonMutex[] = "QUELTO_MUTEX_TOLMARAD_26581944";
inline constexpr const char kDaemonEvent[] = "QUELTO_EVENT_TOLMARAD_26581944";
inline constexpr const char kKeeperMutex[] = "QUELTO_MUTEX_TOLMARA_KEEPER_26581944";
inline constexpr const char kKeeperEvent[] = "QUELTO_EVENT_TOLMARA_KEEPER_26581944";

// Files of the installation directory, joined to GetModuleDir() with '/'.
inline constexpr const char kDaemonProgram[] = "tolmarad";
inline constexpr const char kKeeperProgram[] = "Tolmara_Keeper";
inline constexpr const char kConsoleProgram[] = "TolmaraConf";
inline constexpr const char kAutoRunProgram[] = "TolmaraAutoRun";
inline constexpr const char kModuleLibrary[] = "libdrusket.so";
inline constexpr const char kSettingsFile[] = "tolmara.ini";
inline constexpr const char kTemplateFile[] = "AdoCfgTemp.ini";
inline constexpr const char kLogDirectory[] = "log";
// Present in an installation whose daemon the service manager runs: the unit's name.
inline constexpr const char kServiceUnitFile[] = "service-unit";

// The daemon's log name: the second bracketed field of its log lines.
inline constexpr const char kDaemonLogName[] = "tolmarad";
// The keeper's own log, log/Tolmara_Keeper.log beside the daemon's days.
inline constexpr const char kKeeperLogName[] = "Tolmara_Keeper";

// Autostart: the boot-time service and the registry value that tells it the console's directory.
inline constexpr char kAutoRunService[] = "TolmaraAutoRun";
inline constexpr char kVendorKey[] = "SOFTWARE\\Dromvik";
inline constexpr char kProductSubKey[] = "Tolmara";
inline constexpr char kProductKey[] = "SOFTWARE\\Dromvik\\Tolmara";
inline constexpr char kConsoleDirectoryValue[] = "TolmaraAutoRun";

}  // namespace tolmara::names
