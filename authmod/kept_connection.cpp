#include "authmod/kept_connection.h"

#include <unistd.h>

#include "authmod/module_settings.h"

namespace tolmara::authmod {

KeptConnection::~KeptConnection() {
  GiveUp();
  health_.Detach(slot_);
}

void KeptConnection::Create(ado::ObjectFactory& factory, const std::string& provider, long login_timeout) {
  factory_ = &factory;
  provider_ = provider;
  login_timeout_ = login_timeout;
  connection_ = factory.CreateConnection(ado::kConnectionProgId);
  if (!provider.empty()) connection_->put_Provider(provider);
  if (!connection_string_.empty()) connection_->put_ConnectionString(connection_string_);
  connection_->put_ConnectionTimeout(login_timeout);
}

// A request's reads stay on one connection, so that they see one state of the
// file: the renewal waits for the next request.
void KeptConnection::Ensure(Clock::time_point now) {
  if (connection_->State() == ado::kStateOpen) {
    if (reading_ || now - opened_at_ < kRenewAfter) return;
    GiveUp();
  }
  connection_->Open("", "", "", -1);
  opened_at_ = now;
  one_transaction_ = connection_->DbmsName().rfind("SQLite", 0) == 0;
}

void KeptConnection::BeginReads() {
  if (!begin_) begin_ = std::make_unique<ado::Command>(*connection_, "BEGIN", 0, false);
  begin_->Execute({});
  begin_->CloseResult();
  reading_ = true;
}

void KeptConnection::EndReads() {
  if (!reading_) return;
  reading_ = false;
  try {
    if (!end_) end_ = std::make_unique<ado::Command>(*connection_, "COMMIT", 0, false);
    end_->Execute({});
    end_->CloseResult();
  } catch (const ado::ComError&) {
    GiveUp();  // a transaction that cannot be ended must not hold the file
  }
}

ado::Command& KeptConnection::CommandFor(Prefix prefix, const std::string& text) {
  std::unique_ptr<ado::Command>& command = commands_[static_cast<int>(prefix)];
  if (!command) command = std::make_unique<ado::Command>(*connection_, text, statement_timeout_);
  return *command;
}

void KeptConnection::GiveUp() {
  if (reading_) {
    reading_ = false;
    try {
      if (end_) end_->Execute({});  // a read transaction ends before its connection does
    } catch (const ado::ComError&) {
      // the close below ends it, or drops the connection
    }
  }
  for (std::unique_ptr<ado::Command>& command : commands_) command.reset();
  begin_.reset();
  end_.reset();
  if (!connection_ || connection_->State() == ado::kStateClosed) return;
  try {
    connection_->Close();
  } catch (const ado::ComError&) {
    // A connection the driver will not let go is dropped, and the next lookup
    // opens a new object, rather than reopening one that is still in use.
    try {
      Create(*factory_, provider_, login_timeout_);
    } catch (const ado::ComError&) {
      connection_.reset();  // HasObject() false: lookups fail with the E_POINTER line
    }
  }
}

// A database file named by a relative path is found from the working directory,
// which the line then names too.
std::string KeptConnection::Target() const {
  const std::string odbc = connection_ ? ado::OdbcConnectionString(connection_->get_Provider(), connection_string_)
                                       : connection_string_;
  std::string target = RedactedConnectionString(odbc);
  const size_t file = odbc.find("Database=");
  if (file != std::string::npos && (file == 0 || odbc[file - 1] == ';') && file + 9 < odbc.size() &&
      odbc[file + 9] != '/' && odbc.find("Server") == std::string::npos) {
    char directory[4096];
    if (::getcwd(directory, sizeof directory) != nullptr) target += std::string(" (from ") + directory + ")";
  }
  return target;
}

}  // namespace tolmara::authmod
