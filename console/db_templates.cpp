/*
 * Reads one template section's Provider and ConnectionString through CIniDocument; a file that
 * fails to load gives nothing.
 */
#include "console/db_templates.h"

#include "console/ini_document.h"

namespace tolmara::console {

std::optional<DbTemplate> LoadDbTemplate(const std::string& template_file, const std::string& name) {
  CIniDocument document;
  document.SetPath(template_file);
  if (!document.Load()) return std::nullopt;
  return DbTemplate{document.GetString(name, "Provider"), document.GetString(name, "ConnectionString")};
}

}  // namespace tolmara::console
