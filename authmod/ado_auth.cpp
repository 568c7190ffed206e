#include "authmod/ado_auth.h"

#include "runtime/vantrel.h"

namespace tolmara::authmod {
namespace {

constexpr char kTag[] = "db";
// The pool may hold a few connections that one restart of the server killed.
constexpr int kAttemptsOnLostConnections = 4;

// The driver's words, on one line: servers put line breaks and tabs in theirs.
void LogDiagnostics(std::string diagnostics) {
  if (diagnostics.empty()) return;
  for (char& c : diagnostics)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  txtlog(TXTLOG_DEBUG, kTag, "db diagnostics - %s", diagnostics.c_str());
}

}  // namespace

bool AdoAuth::prepare_connection() {
  try {
    connection_ = factory_.CreateConnection(ado::kConnectionProgId);
  } catch (const ado::ComError& error) {
    txtlog(TXTLOG_ERR, kTag, "ADODB.Connection create fail");
    LogDiagnostics(error.Description());
    return false;
  }
  try {
    if (!settings_.provider.empty()) connection_->put_Provider(settings_.provider);
    if (!settings_.connection_string.empty()) connection_->put_ConnectionString(settings_.connection_string);
    connection_->put_ConnectionTimeout(settings_.ConnectionTimeout());
  } catch (const ado::ComError& error) {
    txtlog(TXTLOG_ERR, kTag, "db open fail - %s", com_error_text(error).c_str());
    return false;
  }
  ComposePrefixes();
  return true;
}

void AdoAuth::ComposePrefixes() {
  const std::string* columns[kPrefixCount] = {&settings_.pass_field,   &settings_.class_field,
                                              &settings_.reply_field,  &settings_.challenge_field,
                                              &settings_.mobile_field, &settings_.ipaddr_field,
                                              &settings_.ipmask_field};
  for (int n = 0; n < kPrefixCount; ++n)
    prefixes_[n] = "select " + *columns[n] + " from " + settings_.table_name + " where " + settings_.user_field + "=";
}

bool AdoAuth::open_connection() {
  if (!connection_) {
    txtlog(TXTLOG_ERR, kTag, "db open fail - %s", ado::ComErrorText(ado::E_POINTER).c_str());
    return false;
  }
  try {
    connection_->Open("", "", "", -1);
    return true;
  } catch (const ado::ComError& error) {
    txtlog(TXTLOG_ERR, kTag, "db open fail");
    LogDiagnostics(error.Description());
    return false;
  }
}

void AdoAuth::close_connection() {
  try {
    if (connection_ && connection_->State() != ado::kStateClosed) connection_->Close();
  } catch (const ado::ComError& error) {
    txtlog(TXTLOG_ERR, kTag, "db close fail - %s", com_error_text(error).c_str());
  }
}

bool AdoAuth::run_single_value_query(const std::string& statement, const std::string& user, std::string* value,
                                     bool null_is_empty) {
  // A pooled connection may have died with its server since its last use; it is
  // given up and the statement runs once more on a fresh one, so that a restart
  // of the database never turns into a wrong answer.
  for (int attempt = 1;; ++attempt) {
    std::unique_ptr<ado::Recordset> recordset;
    try {
      recordset = factory_.CreateRecordset(ado::kRecordsetProgId);
    } catch (const ado::ComError&) {
      // not checked: using the missing object raises E_POINTER below
    }
    try {
      if (!recordset) throw ado::ComError(ado::E_POINTER);
      recordset->Open(statement, {user}, connection_.get(), ado::kOpenDynamic, ado::kLockOptimistic,
                      ado::kCommandText);
      const ado::Variant collected = recordset->Collect(0);
      std::string text = collected.ToText();
      recordset->Close();
      *value = std::move(text);
      return true;
    } catch (const ado::ComError& error) {
      if (null_is_empty && error.Error() == ado::DISP_E_TYPEMISMATCH) {
        value->clear();
        return true;
      }
      if (attempt < kAttemptsOnLostConnections && connection_ && connection_->Lost()) {
        txtlog(TXTLOG_DEBUG, kTag, "db connection lost - opening another");
        close_connection();
        if (open_connection()) continue;
        return false;
      }
      // No row is an unknown user, which anyone on the network can ask for: not an error.
      const int level = error.Error() == ado::kNoCurrentRecord ? TXTLOG_DEBUG : TXTLOG_ERR;
      txtlog(level, kTag, "recordset open fail - %s", com_error_text(error).c_str());
      LogDiagnostics(error.Description());
      try {
        if (!recordset) throw ado::ComError(ado::E_POINTER);
        recordset->Close();
      } catch (const ado::ComError& close_error) {
        txtlog(TXTLOG_ERR, kTag, "recordset close fail - %s", com_error_text(close_error).c_str());
      }
      return false;
    }
  }
}

}  // namespace tolmara::authmod
