// The rules of the client list on the advanced page, without a screen: which
// names and addresses an entry may have, and what the daemon will make of the list.
#pragma once
#include <string>
#include <vector>

#include "console/settings_pages.h"

namespace tolmara::console {

// Most characters of a client's name and of its address or range.
inline constexpr int kClientNameLimit = 64;
inline constexpr int kClientAddressLimit = 64;

// Why ENTRY cannot stand in CLIENTS at INDEX (-1 for a new entry); empty when it
// can. A bad address is refused with the daemon's own warning.
std::string ClientEntryRefusal(const std::vector<ClientEntry>& clients, int index, const ClientEntry& entry);

// Whether a save leaves [Clients] in the file: when the file had it, or the list
// has an entry. Emptying a list the file did not have leaves every address answered.
bool HasClientList(const AdvancedPageValues& values);

// The line under the list: whom the daemon answers with it.
const char* ClientListNote(const AdvancedPageValues& values);

}  // namespace tolmara::console
