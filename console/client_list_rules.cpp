#include "console/client_list_rules.h"

#include "common/address_settings.h"
#include "console/console_texts.h"

namespace tolmara::console {
namespace {

// A name is a key of [Clients]: a character that ends or comments a key, opens
// a section or breaks the line would make the file read otherwise.
bool IsKeyName(const std::string& name) {
  if (name.front() == ' ' || name.back() == ' ') return false;
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7f || c == '=' || c == ';' || c == '#' || c == '[' || c == ']') return false;
  return true;
}

}  // namespace

std::string ClientEntryRefusal(const std::vector<ClientEntry>& clients, int index, const ClientEntry& entry) {
  if (entry.name.empty()) return texts::kClientNameEmpty;
  if (!IsKeyName(entry.name) || entry.name.size() > kClientNameLimit) return texts::kClientNameBad;
  for (size_t n = 0; n < clients.size(); ++n)
    if (static_cast<int>(n) != index && clients[n].name == entry.name) return texts::kClientNameTaken;
  return settings::ClientEntryProblem(entry.name, entry.address);
}

const char* ClientListNote(const AdvancedPageValues& values) {
  if (!values.clients_section) return texts::kClientsEveryone;
  return values.clients.empty() ? texts::kClientsNobody : texts::kClientsListed;
}

}  // namespace tolmara::console
