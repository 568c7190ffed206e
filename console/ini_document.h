// The console's settings file in memory: sections of entries in file order,
// keeping every line it cannot interpret so that an operator's notes survive a save.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tolmara::console {

// How a save ended. Either failure leaves the file on disk as it was.
enum class IniSaveStatus {
  kSaved,
  kNotCreated,   // the file could not be created or replaced (no path, no rights, no directory)
  kWriteFailed,  // writing failed once the file was open (a full disk, a size limit)
};

struct IniSaveResult {
  IniSaveStatus status = IniSaveStatus::kSaved;
  std::string error;  // what failed, for kWriteFailed

  bool saved() const { return status == IniSaveStatus::kSaved; }
};

struct CIniEntry {
  std::string key;    // a raw line's whole text
  std::string value;  // empty for a raw line
  bool raw = false;   // a line kept verbatim: blank, comment, anything but a key line
};

struct CIniSection {
  std::string name;  // between '[' and the first ']', untrimmed
  std::vector<CIniEntry> entries;
};

class CIniDocument {
 public:
  // The lines before the first header; no header can produce this name.
  static constexpr char kPreambleName[] = "[note]";

  CIniDocument();
  virtual ~CIniDocument() = default;

  void SetPath(const std::string& path) { path_ = path; }
  const std::string& path() const { return path_; }

  // True when the whole file was read; a file that cannot be opened leaves the document as it was.
  bool Load();
  // Writes a temporary file beside the target and renames it over the target,
  // keeping the target's permissions, so a reader sees the old file or the new
  // one and never a part.
  IniSaveResult Save() const { return Save(path_); }
  IniSaveResult Save(const std::string& path) const;

  // Index from 1 of the first section of that name; -1 when there is none.
  int FindSection(const std::string& section) const;
  // Index of the first entry of KEY in section SECTION_INDEX; -1 when missing.
  int FindKey(int section_index, const std::string& key) const;

  std::string GetString(const std::string& section, const std::string& key) const;
  uint32_t GetInt(const std::string& section, const std::string& key) const;
  bool SetString(const std::string& section, const std::string& key, const std::string& value, bool create);
  bool SetInt(const std::string& section, const std::string& key, uint32_t value, bool create);

  // The entries of SECTION in file order, as the daemon reads a section of names
  // it does not know beforehand: an entry whose key begins with ';' or '#', or
  // is empty, is none. Empty when the section has none or is missing.
  std::vector<std::pair<std::string, std::string>> SectionEntries(const std::string& section) const;
  // Makes ENTRIES, in their order, the entries of SECTION, creating it when
  // missing: an entry that stays keeps its place and the notes around it, one
  // that goes is removed, and new ones follow the last that stayed.
  void SetSectionEntries(const std::string& section, const std::vector<std::pair<std::string, std::string>>& entries);

  const std::vector<CIniSection>& sections() const { return sections_; }

 private:
  std::vector<CIniSection> sections_;
  std::string path_;
};

// The unsigned decimal number a text begins with, after leading white space, as
// the standard unsigned conversion reads it: 0 without digits, saturated when too large.
uint32_t LeadingUnsigned(const std::string& text);

}  // namespace tolmara::console
