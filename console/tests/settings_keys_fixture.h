// The settings keys over a real file, a registry of the test's own and scripted
// answers: what the tests of the console's load, compare, check and save share.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/settings_keys.h"
#include "fakes.h"
#include "testsupport/test_support.h"

namespace tolmara::console {

class RecordingSheet : public SheetNavigator {
 public:
  void ActivatePage(Page page) override { pages.push_back(page); }
  void FocusControl(int control_id) override { controls.push_back(control_id); }
  std::vector<Page> pages;
  std::vector<int> controls;
};

class SettingsKeysTest : public ::testing::Test {
 protected:
  // What the sheet does at its start: load the document, read autostart, load the pages.
  void Open(const std::string& text) {
    tolmara::testing::WriteFile(path_, text);
    document_.SetPath(path_);
    ASSERT_TRUE(document_.Load());
    pages_.running.autostart = autostart_.GetAutoStartState() ? 1 : 0;
    keys_.LoadSettings();
  }

  // Page values that pass every check.
  void FillValidValues() {
    pages_.radius.port_text = "1812";
    pages_.radius.secret = pages_.radius.confirm = "testing123";
    pages_.db_conn.provider = "SQLite3";
    pages_.db_conn.connection_string = "Database=users.db;NoCreat=1";
    pages_.db_conn.timeout_text = "15";
    pages_.db_conn.cfg_template = "Other";
    pages_.sql_query = {"username", "password", "users"};
    pages_.radius_class.class_field = "class";
    pages_.radius_class.reply_field = "reply";
    pages_.radius_class.challenge_field = "challenge";
    pages_.mobile_and_ip.mobile_field = "mobile";
    pages_.mobile_and_ip.ipaddr_field = "ipaddr";
    pages_.mobile_and_ip.ipmask_field = "ipmask";
  }

  // Applies and reports the check message it stopped at, or "" when it passed.
  std::string ApplyFailingAt() {
    boxes_.shown.clear();
    if (keys_.ApplySettings()) return "";
    return boxes_.shown.empty() ? "<no message>" : boxes_.shown.back().text;
  }

  tolmara::testing::TempDir dir_, registry_;
  tolmara::testing::ScopedEnv registry_env_{"TOLMARA_REGISTRY_DIR", registry_.path()};
  std::string path_ = dir_.File("tolmara.ini");
  CIniDocument document_;
  SettingsPages pages_;
  Autostart autostart_{dir_.path()};
  RecordingBoxes boxes_;
  RecordingSheet sheet_;
  ScriptedServer server_;
  RecordingWaits waits_;
  ServerSequences sequences_{server_, waits_, boxes_};
  SettingsKeys keys_{document_, pages_, autostart_, boxes_, sheet_, sequences_};
};

}  // namespace tolmara::console
