// One module instance: its settings, its kept connections (the primary database
// and the optional standby) and its statements.
#pragma once
#include <array>
#include <memory>
#include <string>

#include "ado/object_factory.h"
#include "authmod/kept_connection.h"
#include "authmod/lookup_outcome.h"
#include "authmod/module_settings.h"

namespace tolmara::authmod {

// One kind of lookup: its prefix, its statement's log line and its NULL rule.
struct LookupKind {
  Prefix prefix;
  const char* log_format;  // the statement's log line, level 7, tag "db"
  bool null_is_empty;      // a NULL value reads as the empty text instead of failing
};

class AdoAuth {
 public:
  AdoAuth(ado::ObjectFactory& factory, ModuleSettings settings)
      : factory_(factory), settings_(std::move(settings)) {}
  virtual ~AdoAuth() = default;

  // Creates and configures the connection objects and composes the prefixes.
  bool prepare_connection();
  // The value of KIND for USER: from the primary database, or from the standby
  // when the primary is down or does not answer in time. LOGGED is the statement
  // as the log shows it, with the name quoted in; the database gets the name bound.
  LookupOutcome Lookup(const LookupKind& kind, const std::string& user, const std::string& logged,
                       std::string* value);
  // The host's word that a request's lookups are over: the reads of a request
  // on a database file share one transaction from then on, ended here.
  void EndRequest();
  static std::string com_error_text(const ado::ComError& error) { return error.ErrorMessage(); }

  const std::string& prefix(Prefix which) const { return prefixes_[static_cast<int>(which)]; }
  // The column the settings name for WHICH.
  const std::string& column_name(Prefix which) const;
  const ModuleSettings& settings() const { return settings_; }

 private:
  struct Attempt;
  void ComposePrefixes();
  LookupOutcome TryTarget(KeptConnection& target, Attempt& attempt);
  bool open_connection(KeptConnection& target);
  LookupOutcome run_single_value_query(KeptConnection& target, Attempt& attempt);
  void LogChange(const KeptConnection& target, TargetHealth::Change change, const std::string& why) const;

  ado::ObjectFactory& factory_;
  ModuleSettings settings_;
  std::unique_ptr<KeptConnection> primary_;
  std::unique_ptr<KeptConnection> standby_;  // null without StandbyConnectionString
  std::unique_ptr<ado::Recordset> recordset_;  // made at the first lookup, reused by every one
  bool request_ends_known_ = false;  // the host ends its requests: a transaction may span one
  std::array<std::string, kPrefixCount> prefixes_;
  std::array<std::string, kPrefixCount> statements_;  // each prefix with the '?' its name is bound to
};

}  // namespace tolmara::authmod
