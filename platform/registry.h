// The local machine hive, kept in files: key HKEY_LOCAL_MACHINE\A\B is the
// directory <root>/HKLM/A/B, a string value NAME the file NAME.sz holding its
// bytes, a 32-bit number NAME.dword holding its decimal text.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace tolmara::platform {

// $TOLMARA_REGISTRY_DIR, else /var/lib/tolmara/registry.
std::string RegistryRoot();
// True when the hive is the system's own rather than one named by the environment.
bool IsSystemRegistry();

class RegistryKey {
 public:
  // Opens the existing key PATH ("SOFTWARE\Dromvik\Tolmara"); full access needs
  // the right to write it. Null when it is missing or the access is refused.
  static std::unique_ptr<RegistryKey> Open(const std::string& path, bool full_access = true);
  // Opens PATH, creating it and its parents when missing. Null without rights.
  static std::unique_ptr<RegistryKey> Create(const std::string& path);

  bool ReadString(const std::string& name, std::string* value) const;
  bool WriteString(const std::string& name, const std::string& value);
  bool ReadDword(const std::string& name, uint32_t* value) const;
  bool WriteDword(const std::string& name, uint32_t value);
  bool DeleteValue(const std::string& name);
  // Removes subkey NAME with its values; refused while it has subkeys of its own.
  bool DeleteSubKey(const std::string& name);

  const std::string& directory() const { return directory_; }

 private:
  explicit RegistryKey(std::string directory) : directory_(std::move(directory)) {}
  std::string directory_;
};

}  // namespace tolmara::platform
