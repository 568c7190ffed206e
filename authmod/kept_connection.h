// One database target of a module instance: its connection, opened at the first
// lookup and kept, and the statements compiled on it once each.
#pragma once
#include <array>
#include <chrono>
#include <memory>
#include <string>

#include "ado/command.h"
#include "ado/object_factory.h"
#include "authmod/target_health.h"

namespace tolmara::authmod {

// The statement prefixes, in the order init composes them.
enum class Prefix { kPassword, kClass, kReply, kChallenge, kMobile, kIPAddr, kIPMask };
inline constexpr int kPrefixCount = 7;

class KeptConnection {
 public:
  using Clock = std::chrono::steady_clock;
  // A kept connection is given up and opened anew after this long, so that a
  // SQLite file replaced by another (renamed over, or copied) is read within it.
  static constexpr std::chrono::seconds kRenewAfter{5};

  // Its statements get STATEMENT_TIMEOUT seconds where the driver keeps a time-out.
  KeptConnection(std::string connection_string, long statement_timeout, TargetHealth& health)
      : connection_string_(std::move(connection_string)),
        statement_timeout_(statement_timeout),
        health_(health),
        slot_(health_.Attach()) {}
  ~KeptConnection();

  // Creates the connection object with the instance's properties. Raises ComError.
  void Create(ado::ObjectFactory& factory, const std::string& provider, long login_timeout);
  bool HasObject() const { return connection_ != nullptr; }
  // Opens the connection unless it is open and younger than kRenewAfter. Raises ComError.
  void Ensure(Clock::time_point now);
  // The compiled statement TEXT for PREFIX, compiled at its first use on this
  // connection. Raises ComError.
  ado::Command& CommandFor(Prefix prefix, const std::string& text);
  // Ends the connection and its statements, whatever state they are in.
  void GiveUp();

  // A database in a file (SQLite) locks and checks its file for every statement
  // run on its own; the lookups of one request then read under one transaction,
  // which the host's end of the request closes. Servers read each on its own.
  bool ReadsInOneTransaction() const { return one_transaction_; }
  bool Reading() const { return reading_; }
  void BeginReads();  // raises ComError
  void EndReads();    // a failure gives the connection up
  bool Lost() const { return connection_ && connection_->Lost(); }

  TargetHealth& health() const { return health_; }
  TargetHealth::Slot* slot() const { return slot_; }
  // The connection as ODBC gets it, passwords shown as ***: which file, which server and port.
  std::string Target() const;

  KeptConnection(const KeptConnection&) = delete;
  KeptConnection& operator=(const KeptConnection&) = delete;

 private:
  std::string connection_string_;
  const long statement_timeout_;
  TargetHealth& health_;
  TargetHealth::Slot* const slot_;  // this connection's call in flight, as its target's health sees it
  ado::ObjectFactory* factory_ = nullptr;  // what Create was given, to make a new object
  std::string provider_;
  long login_timeout_ = 0;
  std::unique_ptr<ado::Connection> connection_;
  std::array<std::unique_ptr<ado::Command>, kPrefixCount> commands_;
  std::unique_ptr<ado::Command> begin_, end_;
  bool one_transaction_ = false;
  bool reading_ = false;  // inside the transaction of a request's reads
  Clock::time_point opened_at_{};
};

}  // namespace tolmara::authmod
