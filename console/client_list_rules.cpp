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

// UTF-8 characters, as the name's field counts them.
int CharactersIn(const std::string& text) {
  int characters = 0;
  for (unsigned char c : text) characters += (c & 0xC0) != 0x80;
  return characters;
}

}  // namespace

std::string ClientEntryRefusal(const std::vector<ClientEntry>& clients, int index, const ClientEntry& entry) {
  if (entry.name.empty()) return texts::kClientNameEmpty;
  if (!IsKeyName(entry.name) || CharactersIn(entry.name) > kClientNameLimit) return texts::kClientNameBad;
  // An entry keeps its own name, even one the file gave twice.
  const bool renamed = index < 0 || clients[static_cast<size_t>(index)].name != entry.name;
  for (size_t n = 0; n < clients.size() && renamed; ++n)
    if (clients[n].name == entry.name) return texts::kClientNameTaken;
  return settings::ClientEntryProblem(entry.name, entry.address);
}

bool HasClientList(const AdvancedPageValues& values) { return values.clients_section || !values.clients.empty(); }

const char* ClientListNote(const AdvancedPageValues& values) {
  if (!HasClientList(values)) return texts::kClientsEveryone;
  return values.clients.empty() ? texts::kClientsNobody : texts::kClientsListed;
}

}  // namespace tolmara::console
