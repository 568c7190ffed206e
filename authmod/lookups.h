// The password check and the value lookups: one routine, one table row per lookup.
#pragma once
#include "authmod/ado_auth.h"
#include "authmod/mod_desc.h"

namespace tolmara::authmod {

inline constexpr LookupKind kPasswordLookup{Prefix::kPassword, "pass sql - %s", true};
inline constexpr LookupKind kClassLookup{Prefix::kClass, "classinfo sql - %s", false};
inline constexpr LookupKind kReplyLookup{Prefix::kReply, "reply sql - %s", false};
inline constexpr LookupKind kChallengeLookup{Prefix::kChallenge, "challenge sql - %s", true};
inline constexpr LookupKind kMobileLookup{Prefix::kMobile, "Mobile sql - %s", false};
inline constexpr LookupKind kIPAddrLookup{Prefix::kIPAddr, "IPAddr sql - %s", false};
inline constexpr LookupKind kIPMaskLookup{Prefix::kIPMask, "IPMask sql - %s", false};

// Statements longer than this are refused, never cut.
inline constexpr size_t kLongestStatement = 511;

// USER with every single quote doubled, as the statement log shows it.
std::string EscapeQuotes(const char* user);

int RunLookup(const LookupKind& kind, mod_handle handle, const char* user, char* buffer, int size);

// The entry point for one kind of lookup, as the descriptor holds it.
template <const LookupKind& kind>
int LookupEntry(mod_handle handle, const char* user, char* buffer, int size) {
  return RunLookup(kind, handle, user, buffer, size);
}

int Authenticate(mod_handle handle, const char* user, const char* password);

// How the calling thread's last lookup ended, as a mod_outcome.
int LastOutcome();

}  // namespace tolmara::authmod
