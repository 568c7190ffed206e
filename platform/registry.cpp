/*
 * Maps registry keys onto directories and values onto files under a root chosen by the
 * environment. Key paths are split on backslashes into directory names. Values are read whole and
 * written by atomic replace. Each write of one kind removes the value of the other kind with the
 * same name, so a name holds either a string or a number.
 */
#include "platform/registry.h"

#include "platform/files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace tolmara::platform {
namespace {

std::string KeyDirectory(const std::string& path) {
  std::string directory = RegistryRoot() + "/HKLM";
  std::string part;
  std::istringstream parts(path);
  // Empty parts, "." and ".." are dropped, so "A\\..\\B" becomes <root>/HKLM/A/B.
  while (std::getline(parts, part, '\\'))
    if (!part.empty() && part != "." && part != "..") directory += "/" + part;
  return directory;
}

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool ReadWhole(const std::string& path, std::string* content) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  // The whole stream buffer is copied, so binary bytes and embedded NULs are kept.
  text << in.rdbuf();
  *content = text.str();
  return true;
}

bool WriteAtomically(const std::string& path, const std::string& content) {
  int error = 0;
  // New value files get mode 0644; the errno is dropped and only success is reported.
  return WriteFileAtomically(path, content, 0644, &error) == AtomicWrite::kDone;
}

}  // namespace

std::string RegistryRoot() {
  const char* root = std::getenv("TOLMARA_REGISTRY_DIR");
  return root && *root ? root : "/var/lib/tolmara/registry";
}

bool IsSystemRegistry() {
  const char* root = std::getenv("TOLMARA_REGISTRY_DIR");
  return !(root && *root);
}

std::unique_ptr<RegistryKey> RegistryKey::Open(const std::string& path, bool full_access) {
  const std::string directory = KeyDirectory(path);
  // Reading a key needs read and search rights on its directory; full access adds write, checked
  // with the caller's real ids as access does.
  if (!IsDirectory(directory) || ::access(directory.c_str(), full_access ? (R_OK | W_OK | X_OK) : (R_OK | X_OK)) != 0)
    return nullptr;
  return std::unique_ptr<RegistryKey>(new RegistryKey(directory));
}

std::unique_ptr<RegistryKey> RegistryKey::Create(const std::string& path) {
  std::string error;
  // Missing parents are created with mode 0755, and the final Open still applies the full-access
  // check.
  if (!MakeDirectories(KeyDirectory(path), 0755, &error)) return nullptr;
  return Open(path, true);
}

bool RegistryKey::ReadString(const std::string& name, std::string* value) const {
  return ReadWhole(directory_ + "/" + name + ".sz", value);
}

bool RegistryKey::WriteString(const std::string& name, const std::string& value) {
  ::unlink((directory_ + "/" + name + ".dword").c_str());
  return WriteAtomically(directory_ + "/" + name + ".sz", value);
}

bool RegistryKey::ReadDword(const std::string& name, uint32_t* value) const {
  std::string text;
  if (!ReadWhole(directory_ + "/" + name + ".dword", &text)) return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long long number = std::strtoull(text.c_str(), &end, 10);
  // Text with no leading digits, a range error or a value above 32 bits is refused; text after the
  // digits is not checked, so "42\n" reads as 42.
  if (end == text.c_str() || errno != 0 || number > UINT32_MAX) return false;
  *value = static_cast<uint32_t>(number);
  return true;
}

bool RegistryKey::WriteDword(const std::string& name, uint32_t value) {
  ::unlink((directory_ + "/" + name + ".sz").c_str());
  return WriteAtomically(directory_ + "/" + name + ".dword", std::to_string(value));
}

bool RegistryKey::DeleteValue(const std::string& name) {
  const bool string_gone = ::unlink((directory_ + "/" + name + ".sz").c_str()) == 0;
  const bool number_gone = ::unlink((directory_ + "/" + name + ".dword").c_str()) == 0;
  // True when at least one of the two kinds existed and was removed.
  return string_gone || number_gone;
}

bool RegistryKey::DeleteSubKey(const std::string& name) {
  // These names are refused so that NAME always stays a direct child of this key.
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return false;
  const std::string subkey = directory_ + "/" + name;
  DIR* listing = ::opendir(subkey.c_str());
  if (listing == nullptr) return false;
  std::vector<std::string> values;
  bool has_subkeys = false;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string entry_name = entry->d_name;
    if (entry_name == "." || entry_name == "..") continue;
    if (IsDirectory(subkey + "/" + entry_name)) has_subkeys = true;
    else values.push_back(entry_name);
  }
  ::closedir(listing);
  if (has_subkeys) return false;
  for (const std::string& value : values) ::unlink((subkey + "/" + value).c_str());
  return ::rmdir(subkey.c_str()) == 0;
}

}  // namespace tolmara::platform
