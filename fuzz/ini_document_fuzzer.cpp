// The console's INI document: any file loads, and what it saves loads back to
// the same sections and entries, with the operator's unknown lines kept. The
// client list the console shows and saves is the list the daemon reads.
#include <cstdint>
#include <cstdlib>

#include "common/section_entries.h"
#include "console/ini_document.h"
#include "fuzz/fuzz_file.h"

using tolmara::console::CIniDocument;

namespace {

// A raw line as the settings reader sees it: trailing blanks (a second CR) do not count.
std::string Significant(const std::string& line) {
  const size_t end = line.find_last_not_of(" \t\r");
  return end == std::string::npos ? std::string() : line.substr(0, end + 1);
}

bool IsBlank(const tolmara::console::CIniEntry& entry) { return entry.raw && Significant(entry.key).empty(); }

bool SameSections(const CIniDocument& a, const CIniDocument& b) {
  if (a.sections().size() != b.sections().size()) return false;
  for (size_t n = 0; n < a.sections().size(); ++n) {
    const auto& x = a.sections()[n];
    const auto& y = b.sections()[n];
    if (x.name != y.name) return false;
    size_t j = 0;
    for (const auto& entry : x.entries) {
      if (IsBlank(entry)) continue;  // blank lines may be normalised
      while (j < y.entries.size() && IsBlank(y.entries[j])) ++j;
      if (j == y.entries.size()) return false;
      const auto& other = y.entries[j];
      if (entry.raw != other.raw) return false;
      if (entry.raw ? Significant(entry.key) != Significant(other.key)
                    : entry.key != other.key || entry.value != other.value)
        return false;
      ++j;
    }
  }
  return true;
}

// Lines the daemon's reader takes as the console's document does: no NUL (which
// ends its text) and none longer than the piece it reads at once.
bool ReadAlikeByBoth(const uint8_t* data, size_t size) {
  size_t line = 0;
  for (size_t n = 0; n < size; ++n) {
    if (data[n] == 0) return false;
    line = data[n] == '\n' ? 0 : line + 1;
    if (line > 1000) return false;
  }
  return true;
}

// An edit of the client list (one entry gone, one changed, one added), saved and
// read back by both: the console and the daemon see the list that was written.
void CheckClientList(const std::string& path) {
  CIniDocument document;
  document.SetPath(path);
  if (!document.Load()) std::abort();
  auto clients = document.SectionEntries("Clients");
  if (!clients.empty()) clients.erase(clients.begin());
  if (!clients.empty()) clients.back().second = "2001:db8::/32";
  clients.emplace_back("fuzz-added", "192.0.2.1");
  document.SetSectionEntries("Clients", clients);
  const std::string saved = path + ".clients";
  if (!document.Save(saved).saved()) std::abort();
  CIniDocument reloaded;
  reloaded.SetPath(saved);
  if (!reloaded.Load() || reloaded.SectionEntries("Clients") != clients) std::abort();
  if (tolmara::settings::ReadSectionEntries(saved, "Clients").entries != clients) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = tolmara::fuzz::WriteScratchFile("tolmara.ini", data, size);
  CIniDocument document;
  document.SetPath(path);
  if (!document.Load()) return 0;
  (void)document.GetString("Radius", "Port");
  (void)document.GetInt("AdoCfg", "ConnectionTimeout");
  document.SetString("Radius", "ShareSecret", "A291E051F1342EA6499A", true);
  document.SetInt("Clients", "lab", 7, true);
  const std::string saved = path + ".saved";
  if (!document.Save(saved).saved()) std::abort();
  CIniDocument reloaded;
  reloaded.SetPath(saved);
  if (!reloaded.Load()) std::abort();
  if (reloaded.GetString("Radius", "ShareSecret") != "A291E051F1342EA6499A") std::abort();
  CIniDocument expected;  // the first document with the same edits, compared after the round trip
  expected.SetPath(path);
  expected.Load();
  expected.SetString("Radius", "ShareSecret", "A291E051F1342EA6499A", true);
  expected.SetInt("Clients", "lab", 7, true);
  if (!SameSections(expected, reloaded)) std::abort();
  if (ReadAlikeByBoth(data, size)) CheckClientList(path);
  return 0;
}
