// The connection templates of AdoCfgTemp.ini beside the console.
#pragma once
#include <optional>
#include <string>

namespace tolmara::console {

struct DbTemplate {
  std::string provider;
  std::string connection_string;
};

// The template of section NAME; a missing section or key reads as empty text.
// Nothing when the file cannot be read.
std::optional<DbTemplate> LoadDbTemplate(const std::string& template_file, const std::string& name);

}  // namespace tolmara::console
