// One module instance: its settings, its ADO connection and its statement prefixes.
#pragma once
#include <array>
#include <memory>
#include <string>

#include "authmod/module_settings.h"
#include "ado/object_factory.h"

namespace tolmara::authmod {

// The statement prefixes, in the order init composes them.
enum class Prefix { kPassword, kClass, kReply, kChallenge, kMobile, kIPAddr, kIPMask };
inline constexpr int kPrefixCount = 7;

class AdoAuth {
 public:
  AdoAuth(ado::ObjectFactory& factory, ModuleSettings settings)
      : factory_(factory), settings_(std::move(settings)) {}
  virtual ~AdoAuth() = default;

  // Creates and configures the connection object and composes the prefixes.
  bool prepare_connection();
  bool open_connection();
  // Closes an open connection; a failure is logged and goes no further.
  void close_connection();
  // The first column of the first row of STATEMENT, whose one '?' marker takes
  // USER as a bound parameter, as text; a NULL value gives the empty text when
  // NULL_IS_EMPTY, and a failure otherwise.
  bool run_single_value_query(const std::string& statement, const std::string& user, std::string* value,
                              bool null_is_empty);
  static std::string com_error_text(const ado::ComError& error) { return error.ErrorMessage(); }

  const std::string& prefix(Prefix which) const { return prefixes_[static_cast<int>(which)]; }
  const ModuleSettings& settings() const { return settings_; }

 private:
  void ComposePrefixes();

  ado::ObjectFactory& factory_;
  ModuleSettings settings_;
  std::unique_ptr<ado::Connection> connection_;
  std::array<std::string, kPrefixCount> prefixes_;
};

}  // namespace tolmara::authmod
