// The keys of tolmara.ini between the settings document and the pages (the 21 of
// the six pages, the daemon's own on the seventh and the [Clients] list): load
// them, tell whether anything changed, check and save them, offer the restart.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "console/autostart.h"
#include "console/ini_document.h"
#include "console/message_boxes.h"
#include "console/server_sequences.h"
#include "console/settings_pages.h"

namespace tolmara::console {

// The section and key of each key, in the order a save writes them, [Clients] aside.
std::vector<std::pair<std::string, std::string>> ConsoleSettingKeys();

class SettingsKeys {
 public:
  SettingsKeys(CIniDocument& document, SettingsPages& pages, Autostart& autostart, MessageBoxes& boxes,
               SheetNavigator& sheet, ServerSequences& server)
      : document_(document), pages_(pages), autostart_(autostart), boxes_(boxes), sheet_(sheet), server_(server) {}

  void LoadSettings();
  bool IsSettingsModified();
  bool SettingsDifferFromFile();
  // False when a value is bad: nothing was written and its page is in front.
  bool ApplySettings();

 private:
  bool ClientsDifferFromFile() const;
  bool ValuesPassChecks();
  void WriteKeys();

  CIniDocument& document_;
  SettingsPages& pages_;
  Autostart& autostart_;
  MessageBoxes& boxes_;
  SheetNavigator& sheet_;
  ServerSequences& server_;
};

}  // namespace tolmara::console
