#include "console/ini_document.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/files.h"
#include "runtime/blanks.h"

namespace tolmara::console {
namespace {

constexpr mode_t kNewFileMode = 0600;  // the file holds the shared secret and the database password

std::string Trimmed(std::string_view text) { return std::string(runtime::TrimBlanks(text)); }

// An indented "[x]=y" written back as "[x] = y" would open a section on the next
// load and move every entry after it; such a line is kept verbatim instead.
bool WouldReadAsHeader(const std::string& key_part) {
  const std::string key = Trimmed(key_part);
  return !key.empty() && key[0] == '[';
}

// An entry as the daemon reads a section of names it does not know beforehand.
bool IsSectionEntry(const CIniEntry& entry) {
  return !entry.raw && !entry.key.empty() && entry.key.front() != ';' && entry.key.front() != '#';
}

std::string LineOf(const CIniEntry& entry) { return entry.raw ? entry.key : entry.key + " = " + entry.value; }

// Where a symbolic link stands for the settings file, the file it names is replaced.
std::string ResolvedTarget(const std::string& path) {
  std::error_code error;
  if (std::filesystem::is_symlink(path, error)) {
    auto target = std::filesystem::canonical(path, error);
    if (!error) return target.string();
  }
  return path;
}

std::string Serialise(const std::vector<CIniSection>& sections) {
  std::string text;
  for (const CIniEntry& entry : sections.front().entries) text += LineOf(entry) + "\n";
  for (size_t n = 1; n < sections.size(); ++n) {
    std::string last = "[" + sections[n].name + "]";
    text += last + "\n";
    for (const CIniEntry& entry : sections[n].entries) {
      last = LineOf(entry);
      text += last + "\n";
    }
    if (!last.empty()) text += "\n";  // one blank line after a section, never two
  }
  return text;
}

}  // namespace

uint32_t LeadingUnsigned(const std::string& text) {
  size_t at = text.find_first_not_of(" \t\r\n\v\f");
  uint64_t value = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    value = value * 10 + static_cast<uint64_t>(text[at] - '0');
    if (value > UINT32_MAX) return UINT32_MAX;
  }
  return static_cast<uint32_t>(value);
}

CIniDocument::CIniDocument() { sections_.push_back({kPreambleName, {}}); }

bool CIniDocument::Load() {
  std::ifstream file(path_, std::ios::binary);
  if (!file) return false;
  sections_.clear();
  CIniSection in_progress{kPreambleName, {}};
  std::string line;
  while (std::getline(file, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t close = line.find(']');
    const size_t equals = line.find('=');
    if (!line.empty() && line[0] == '[' && close != std::string::npos && close >= 2) {
      sections_.push_back(std::move(in_progress));
      in_progress = CIniSection{line.substr(1, close - 1), {}};
    } else if (equals != std::string::npos && equals >= 1 && !WouldReadAsHeader(line.substr(0, equals))) {
      in_progress.entries.push_back({Trimmed(line.substr(0, equals)), Trimmed(line.substr(equals + 1)), false});
    } else {
      in_progress.entries.push_back({line, "", true});
    }
  }
  if (file.bad()) return false;  // the section in progress is lost, as a read error loses it
  sections_.push_back(std::move(in_progress));
  return true;
}

IniSaveResult CIniDocument::Save(const std::string& path) const {
  if (path.empty()) return {IniSaveStatus::kNotCreated, ""};
  const std::string target = ResolvedTarget(path);
  int error = 0;
  switch (platform::WriteFileAtomically(target, Serialise(sections_), kNewFileMode, &error)) {
    case platform::AtomicWrite::kDone:
      return {};
    case platform::AtomicWrite::kWriteFailed:
      return {IniSaveStatus::kWriteFailed, "cannot write " + target + ": " + std::strerror(error)};
    default:
      return {IniSaveStatus::kNotCreated, ""};
  }
}

int CIniDocument::FindSection(const std::string& section) const {
  for (size_t n = 1; n < sections_.size(); ++n)
    if (sections_[n].name == section) return static_cast<int>(n);
  return -1;
}

int CIniDocument::FindKey(int section_index, const std::string& key) const {
  if (section_index <= 0 || section_index >= static_cast<int>(sections_.size())) return -1;
  const auto& entries = sections_[section_index].entries;
  for (size_t n = 0; n < entries.size(); ++n)
    if (!entries[n].raw && entries[n].key == key) return static_cast<int>(n);
  return -1;
}

std::string CIniDocument::GetString(const std::string& section, const std::string& key) const {
  const int section_index = FindSection(section);
  const int key_index = FindKey(section_index, key);
  return key_index < 0 ? std::string() : sections_[section_index].entries[key_index].value;
}

uint32_t CIniDocument::GetInt(const std::string& section, const std::string& key) const {
  return LeadingUnsigned(GetString(section, key));
}

bool CIniDocument::SetString(const std::string& section, const std::string& key, const std::string& value,
                             bool create) {
  const int section_index = FindSection(section);
  if (section_index < 0) {
    if (!create) return false;
    sections_.push_back({section, {{key, value, false}}});
    return true;
  }
  auto& entries = sections_[section_index].entries;
  const int key_index = FindKey(section_index, key);
  if (key_index < 0) {
    if (!create) return false;
    entries.push_back({key, value, false});
    return true;
  }
  entries[key_index].value = value;
  return true;
}

std::vector<std::pair<std::string, std::string>> CIniDocument::SectionEntries(const std::string& section) const {
  std::vector<std::pair<std::string, std::string>> found;
  const int section_index = FindSection(section);
  if (section_index < 0) return found;
  for (const CIniEntry& entry : sections_[section_index].entries)
    if (IsSectionEntry(entry)) found.emplace_back(entry.key, entry.value);
  return found;
}

void CIniDocument::SetSectionEntries(const std::string& section,
                                     const std::vector<std::pair<std::string, std::string>>& entries) {
  int section_index = FindSection(section);
  if (section_index < 0) {
    sections_.push_back({section, {}});
    section_index = static_cast<int>(sections_.size()) - 1;
  }
  std::vector<CIniEntry>& lines = sections_[section_index].entries;
  // An old entry stays where it stood while it is the next of the new list (its
  // value updated); one that is not goes, and the rest of the list follows the
  // last that stayed. The list's order is kept whatever the names, repeated ones too.
  std::vector<CIniEntry> kept;
  size_t next = 0, after_last_entry = 0;
  for (const CIniEntry& line : lines) {
    if (!IsSectionEntry(line)) {
      kept.push_back(line);
    } else if (next < entries.size() && entries[next].first == line.key) {
      kept.push_back({line.key, entries[next++].second, false});
      after_last_entry = kept.size();
    }
  }
  if (after_last_entry == 0)  // none stayed: the list goes after the notes, before trailing blank lines
    for (after_last_entry = kept.size(); after_last_entry > 0 && Trimmed(kept[after_last_entry - 1].key).empty();)
      --after_last_entry;
  std::vector<CIniEntry> rest;
  for (; next < entries.size(); ++next) rest.push_back({entries[next].first, entries[next].second, false});
  kept.insert(kept.begin() + static_cast<long>(after_last_entry), rest.begin(), rest.end());
  lines = std::move(kept);
}

bool CIniDocument::SetInt(const std::string& section, const std::string& key, uint32_t value, bool create) {
  return SetString(section, key, std::to_string(value), create);
}

}  // namespace tolmara::console
