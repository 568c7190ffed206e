#include "authmod/ado_auth.h"

#include <algorithm>

#include "runtime/vantrel.h"

namespace tolmara::authmod {
namespace {

constexpr char kTag[] = "db";

// The driver's words, on one line: servers put line breaks and tabs in theirs.
std::string OneLine(std::string diagnostics) {
  for (char& c : diagnostics)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  return diagnostics;
}

// A recordset left open by a failure is closed before the next lookup opens it.
void CloseQuietly(ado::Recordset* recordset) {
  if (recordset != nullptr && recordset->State() != ado::kStateClosed) recordset->Close();
}

// Why a value cannot be handed over whole as a NUL-terminated text; null when it can.
// A cut value could match what it should not (a code "4711\0x" matched by "4711")
// or name another address.
const char* UnusableValue(const ado::Variant& column) {
  if (column.IsBinary()) return "binary data";
  if (!column.IsNull() && column.ToText().find('\0') != std::string::npos) return "a NUL";
  return nullptr;
}

void LogDiagnostics(const std::string& diagnostics) {
  if (!diagnostics.empty()) txtlog(TXTLOG_DEBUG, kTag, "db diagnostics - %s", OneLine(diagnostics).c_str());
}

}  // namespace

// One lookup on its way through the targets.
struct AdoAuth::Attempt {
  const LookupKind& kind;
  const std::string& user;
  const std::string& logged;
  std::string* value;
  bool statement_logged = false;
  std::string why_down;  // what the last failed target said, for the switch line
};

bool AdoAuth::prepare_connection() {
  const int command_timeout = settings_.CommandTimeout();
  const std::chrono::milliseconds hung_after(command_timeout * 1000 / 2);
  primary_ = std::make_unique<KeptConnection>(settings_.connection_string, command_timeout,
                                              HealthOf("primary " + settings_.connection_string, hung_after));
  if (!settings_.standby_connection_string.empty())
    standby_ = std::make_unique<KeptConnection>(
        settings_.standby_connection_string, command_timeout,
        HealthOf("standby " + settings_.standby_connection_string, hung_after));
  for (KeptConnection* target : {primary_.get(), standby_.get()}) {
    if (target == nullptr) continue;
    try {
      // A login may not take longer than the lookup it serves.
      const int login = settings_.ConnectionTimeout() > 0 ? std::min(settings_.ConnectionTimeout(), command_timeout)
                                                          : command_timeout;
      target->Create(factory_, settings_.provider, login);
    } catch (const ado::ComError& error) {
      if (!target->HasObject()) {
        txtlog(TXTLOG_ERR, kTag, "ADODB.Connection create fail");
        LogDiagnostics(error.Description());
      } else {
        txtlog(TXTLOG_ERR, kTag, "db open fail - %s", com_error_text(error).c_str());
      }
      return false;
    }
  }
  ComposePrefixes();
  return true;
}

const std::string& AdoAuth::column_name(Prefix which) const {
  const std::string* columns[kPrefixCount] = {&settings_.pass_field,   &settings_.class_field,
                                              &settings_.reply_field,  &settings_.challenge_field,
                                              &settings_.mobile_field, &settings_.ipaddr_field,
                                              &settings_.ipmask_field};
  return *columns[static_cast<int>(which)];
}

void AdoAuth::ComposePrefixes() {
  for (int n = 0; n < kPrefixCount; ++n) {
    prefixes_[n] = "select " + column_name(static_cast<Prefix>(n)) + " from " + settings_.table_name + " where " +
                   settings_.user_field + "=";
    statements_[n] = prefixes_[n] + "?";
  }
}

LookupOutcome AdoAuth::Lookup(const LookupKind& kind, const std::string& user, const std::string& logged,
                              std::string* value) {
  Attempt attempt{kind, user, logged, value, false, {}};
  LookupOutcome outcome = TryTarget(*primary_, attempt);
  if (standby_ && !AnsweredByDatabase(outcome)) {
    const LookupOutcome standby = TryTarget(*standby_, attempt);
    if (AnsweredByDatabase(standby) || outcome == LookupOutcome::kUnavailable) outcome = standby;
  }
  return outcome;
}

// Admitted by the target's health or refused at once; what happened is reported
// back to it, and a change of its state is logged by the one call that made it.
LookupOutcome AdoAuth::TryTarget(KeptConnection& target, Attempt& attempt) {
  CloseQuietly(recordset_.get());  // whatever left it open, it must not outlive a renewal below
  TargetHealth::Change change = TargetHealth::Change::kNone;
  const TargetHealth::Call call = target.health().Admit(target.slot(), TargetHealth::Clock::now(), &change);
  if (change != TargetHealth::Change::kNone) LogChange(target, change, "no answer in time");
  if (call.admission == TargetHealth::Admission::kRefuse) return LookupOutcome::kUnavailable;
  LookupOutcome outcome = LookupOutcome::kUnavailable;
  if (open_connection(target)) outcome = run_single_value_query(target, attempt);
  else attempt.why_down = "no connection";
  change = target.health().Finish(target.slot(), call, outcome, TargetHealth::Clock::now());
  if (change != TargetHealth::Change::kNone) LogChange(target, change, attempt.why_down);
  return outcome;
}

void AdoAuth::LogChange(const KeptConnection& target, TargetHealth::Change change, const std::string& why) const {
  const bool primary = &target == primary_.get();
  const std::string where = target.Target();
  if (change == TargetHealth::Change::kDown) {
    if (primary && standby_)
      txtlog(TXTLOG_WARNING, kTag, "database %s unavailable (%s): switching to the standby %s", where.c_str(),
             why.c_str(), standby_->Target().c_str());
    else
      txtlog(TXTLOG_WARNING, kTag, "database %s unavailable (%s): lookups fail at once, one a second tries it again",
             where.c_str(), why.c_str());
  } else if (change == TargetHealth::Change::kBack) {
    txtlog(TXTLOG_INFO, kTag, primary && standby_ ? "database %s answers again: back to the primary"
                                                  : "database %s answers again",
           where.c_str());
  }
}

void AdoAuth::EndRequest() {
  request_ends_known_ = true;
  for (KeptConnection* target : {primary_.get(), standby_.get()})
    if (target != nullptr) target->EndReads();
}

bool AdoAuth::open_connection(KeptConnection& target) {
  if (!target.HasObject()) {
    txtlog(TXTLOG_ERR, kTag, "db open fail - %s", ado::ComErrorText(ado::E_POINTER).c_str());
    return false;
  }
  try {
    target.Ensure(KeptConnection::Clock::now());
    return true;
  } catch (const ado::ComError& error) {
    txtlog(TXTLOG_ERR, kTag, "db open fail");
    txtlog(TXTLOG_ERR, kTag, "db open fail at %s - %s", target.Target().c_str(),
           error.Description().empty() ? com_error_text(error).c_str() : OneLine(error.Description()).c_str());
    return false;
  }
}

// The first column of the first row, read through the target's compiled
// statement. A connection that was lost since its last use (a restarted server)
// is given up and the statement runs once more on a new one, so that a restart
// of the database never turns into a wrong answer.
LookupOutcome AdoAuth::run_single_value_query(KeptConnection& target, Attempt& attempt) {
  const int index = static_cast<int>(attempt.kind.prefix);
  if (!attempt.statement_logged) {
    txtlog(TXTLOG_DEBUG, kTag, attempt.kind.log_format, attempt.logged.c_str());
    attempt.statement_logged = true;
  }
  for (int run = 1;; ++run) {
    // One recordset object serves every lookup of the instance, opened and closed each time.
    if (!recordset_) {
      try {
        recordset_ = factory_.CreateRecordset(ado::kRecordsetProgId);
      } catch (const ado::ComError&) {
        // not checked: using the missing object raises E_POINTER below
      }
    }
    ado::Recordset* recordset = recordset_.get();
    try {
      if (!recordset) throw ado::ComError(ado::E_POINTER);
      if (request_ends_known_ && target.ReadsInOneTransaction() && !target.Reading()) target.BeginReads();
      ado::Command& command = target.CommandFor(attempt.kind.prefix, statements_[index]);
      recordset->Open(command, attempt.user);
      const ado::Variant& column = recordset->Collect(0);
      if (const char* unusable = UnusableValue(column)) {
        txtlog(TXTLOG_ERR, kTag, "value refused - column %s of user '%s' holds %s",
               column_name(attempt.kind.prefix).c_str(), attempt.user.c_str(), unusable);
        recordset->Close();
        return LookupOutcome::kFailed;
      }
      *attempt.value = column.ToText();
      recordset->Close();
      return LookupOutcome::kValue;
    } catch (const ado::ComError& error) {
      if (attempt.kind.null_is_empty && error.Error() == ado::DISP_E_TYPEMISMATCH) {
        attempt.value->clear();
        CloseQuietly(recordset);
        return LookupOutcome::kValue;
      }
      const LookupOutcome outcome = ClassifyStatementError(error, target.Lost());
      if (outcome == LookupOutcome::kUnavailable && run == 1) {
        CloseQuietly(recordset);  // ends its result before the connection goes
        txtlog(TXTLOG_DEBUG, kTag, "db connection lost - opening another");
        LogDiagnostics(error.Description());
        target.GiveUp();
        if (open_connection(target)) continue;
        attempt.why_down = OneLine(error.Description());
        return outcome;
      }
      // No row is an unknown user, which anyone on the network can ask for: not an error.
      const int level = outcome == LookupOutcome::kNoRow ? TXTLOG_DEBUG : TXTLOG_ERR;
      txtlog(level, kTag, "recordset open fail - %s", com_error_text(error).c_str());
      LogDiagnostics(error.Description());
      try {
        if (!recordset) throw ado::ComError(ado::E_POINTER);
        recordset->Close();
      } catch (const ado::ComError& close_error) {
        txtlog(TXTLOG_ERR, kTag, "recordset close fail - %s", com_error_text(close_error).c_str());
      }
      // A connection that failed or timed out mid-statement is not trusted again.
      if (outcome == LookupOutcome::kUnavailable || outcome == LookupOutcome::kMissed) {
        attempt.why_down = OneLine(error.Description());
        target.GiveUp();
      }
      return outcome;
    }
  }
}

}  // namespace tolmara::authmod
