// Rules of the console's window that need no screen: command line, trimming,
// template choice, the day's log, the page templates and the connection templates.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "console/command_line.h"
#include "console/db_templates.h"
#include "console/page_layouts.h"
#include "console/page_rules.h"
#include "console/today_log.h"
#include "platform/run_program.h"
#include "testsupport/test_support.h"

namespace tolmara::console {
namespace {

// Only an argv[1] equal byte for byte to "-Hide" asks for a hidden start; case, a trailing blank
// and later positions don't count, and arguments after it are ignored.
TEST(CommandLineTest, HideCountsOnlyExactlyAsTheFirstArgument) {
  struct Case {
    std::vector<const char*> argv;
    bool hide;
  };
  const Case cases[] = {
      {{"TolmaraConf"}, false},
      {{"TolmaraConf", "-Hide"}, true},
      {{"TolmaraConf", "-Hide", "more"}, true},
      {{"TolmaraConf", "-hide"}, false},
      {{"TolmaraConf", "-Hide "}, false},
      {{"TolmaraConf", "x", "-Hide"}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HideRequested(static_cast<int>(c.argv.size()), c.argv.data()), c.hide) << c.argv.size();
}

TEST(CommandLineTest, DebugLineCarriesTheFirstArgumentCutTo99Bytes) {
  const char* none[] = {"TolmaraConf"};
  // With no argument the line is just the five-byte prefix.
  EXPECT_EQ(StartupDebugLine(1, none), "[xx] ");
  const char* hide[] = {"TolmaraConf", "-Hide", "other"};
  EXPECT_EQ(StartupDebugLine(3, hide), "[xx] -Hide");
  const std::string long_arg(200, 'a');
  const char* long_argv[] = {"TolmaraConf", long_arg.c_str()};
  EXPECT_EQ(StartupDebugLine(2, long_argv), "[xx] " + std::string(94, 'a'));
  // A cut never leaves half a character behind.
  std::string chinese;
  // Each of the 40 characters is three UTF-8 bytes, 120 in all; 94 bytes hold 31 whole ones, so
  // the line is 98 bytes and its argument part divides by three.
  for (int n = 0; n < 40; ++n) chinese += "隐";
  const char* chinese_argv[] = {"TolmaraConf", chinese.c_str()};
  const std::string line = StartupDebugLine(2, chinese_argv);
  EXPECT_LE(line.size(), 99u);
  EXPECT_EQ((line.size() - 5) % 3, 0u);
}

// Space, tab, CR, LF, vertical tab and form feed go from both ends; the blank inside "a b" stays,
// and an all-blank string becomes empty.
TEST(PageRulesTest, TrimmingRemovesWhiteSpaceAtBothEndsOnly) {
  const std::pair<std::string, std::string> cases[] = {
      {" username", "username"}, {"name\t \r\n", "name"}, {"\v\fa b\f", "a b"}, {"   ", ""}, {"", ""},
      {"x", "x"},
  };
  for (const auto& [raw, trimmed] : cases) EXPECT_EQ(TrimWhiteSpace(raw), trimmed) << raw;
}

TEST(PageRulesTest, TemplateNameChoosesTheFirstItemBeginningWithItIgnoringCase) {
  const std::vector<const char*> items{"Access 2000", "Access 97", "Ms SQL Server", "DSN", "MySQL", "Other"};
  // Matching is a case-blind prefix test in list order: "m" picks "Ms SQL Server" at 2 before
  // "MySQL", an empty name or one longer than its item gives -1, and the embedded NUL keeps
  // "Oth\0er" from matching as "Oth".
  const std::pair<std::string, int> cases[] = {
      {"Other", 5}, {"other", 5}, {"access", 0}, {"Access 9", 1}, {"m", 2}, {"MY", 4}, {"", -1},
      {"Oracle", -1}, {"Other database", -1}, {std::string("Oth\0er", 6), -1},
  };
  for (const auto& [name, index] : cases) EXPECT_EQ(TemplateItemIndex(items, name), index) << name;
}

TEST(TodayLogTest, TheDaysLogIsNamedFromTheLocalDate) {
  // Pinning TZ to UTC and calling tzset makes the local date the same on every machine.
  testing::ScopedEnv zone("TZ", "UTC");
  ::tzset();
  EXPECT_EQ(DayLogPath("/opt/t", 0), "/opt/t/log/19700101.log");
  EXPECT_EQ(DayLogPath("/opt/t", 1765497600), "/opt/t/log/20251212.log");  // 2025-12-12 00:00
  // One second earlier the name falls back a day, and an empty root still gives a path under /log.
  EXPECT_EQ(DayLogPath("", 1765497599), "/log/20251211.log");
}

TEST(TodayLogTest, APathWithBlanksAndQuotesStaysOneWord) {
  // Blanks, quotes, a dollar sign, backticks and a backslash must all survive quoting and
  // splitting as a single word.
  for (const std::string path : {"/opt/my dir/log/1.log", "/opt/it's/\"x\"/$HOME/`id`\\n.log"}) {
    EXPECT_EQ(platform::SplitShellWords(ShellQuoted(path)), std::vector<std::string>{path});
  }
}

TEST(PageLayoutsTest, EveryPageFitsItsTemplateAndBindsControlsThatExist) {
  std::set<int> dialogs;
  // Dialog ids are unique across pages; within a page control ids are unique except kNoId, and
  // every control lies inside kPageWidth by kPageHeight.
  for (const PageLayout& layout : SheetPages()) {
    EXPECT_TRUE(dialogs.insert(layout.dialog_id).second);
    std::set<int> ids;
    for (const ControlSpec& spec : layout.controls) {
      if (spec.id != kNoId) {
        EXPECT_TRUE(ids.insert(spec.id).second) << layout.caption << " " << spec.id;
      }
      EXPECT_LE(spec.x + spec.width, kPageWidth) << layout.caption << " " << spec.text;
      // A combo is checked as 14 units tall whatever its height field holds.
      EXPECT_LE(spec.y + (spec.kind == ControlKind::kCombo ? 14 : spec.height), kPageHeight) << layout.caption;
    }
    // Bindings and enable rules may only name controls placed on the same page.
    for (const Binding& binding : layout.bindings) EXPECT_TRUE(ids.count(binding.id)) << binding.id;
    for (const EnableRule& rule : layout.enable_rules) {
      EXPECT_TRUE(ids.count(rule.check_id));
      for (int id : rule.dependents) EXPECT_TRUE(ids.count(id));
    }
  }
  EXPECT_EQ(SheetPages().size(), 8u);
}

// The settings table's page and control of a setting are a control of that page
// that exchanges a value, and every control that exchanges one shows a setting.
TEST(PageLayoutsTest, TheSettingsTableNamesTheControlThatShowsEachSetting) {
  std::set<std::pair<Page, int>> shown;
  for (const settings::SettingRow& row : settings::Settings()) {
    // Rows with no page are skipped; every other row must be bound on its own page, the secret
    // excepted.
    if (row.page == Page::kNone) continue;
    const PageLayout& layout = LayoutOf(row.page);
    const bool bound = std::any_of(layout.bindings.begin(), layout.bindings.end(),
                                   [&](const Binding& binding) { return binding.id == row.control; });
    const bool secret = row.control == control::kRadiusSecret;  // with its confirmation
    EXPECT_TRUE(bound || secret) << row.section << "/" << row.key;
    shown.emplace(row.page, row.control);
  }
  for (const PageLayout& layout : SheetPages()) {
    for (const Binding& binding : layout.bindings) {
      // The secret's confirmation and autostart are bound without a settings row of their own, so
      // the reverse check leaves them out.
      if (binding.id != control::kRadiusConfirm && binding.id != control::kAutostart) {
        EXPECT_TRUE(shown.count({layout.page, binding.id})) << layout.caption << " " << binding.id;
      }
    }
  }
}

// The shipped templates name drivers as odbcinst.ini registers them.
TEST(DbTemplatesTest, ShippedTemplatesNameRegisteredDrivers) {
  const std::string file = testing::StagePath("AdoCfgTemp.ini");
  // odbcinst -q -d lists each registered driver as a bracketed name; the test needs odbcinst and
  // these drivers installed.
  FILE* query = ::popen("odbcinst -q -d", "r");
  ASSERT_NE(query, nullptr);
  std::string registered;
  // A line longer than the buffer arrives in pieces, which the concatenation joins again.
  char line[256];
  while (std::fgets(line, sizeof line, query)) registered += line;
  ::pclose(query);
  for (const char* section : {"Access 2000", "Access 97", "Ms SQL Server", "MySQL", "Other", "PostgreSQL"}) {
    const auto chosen = LoadDbTemplate(file, section);
    ASSERT_TRUE(chosen) << section;
    EXPECT_NE(registered.find("[" + chosen->provider + "]"), std::string::npos) << section << ": " << chosen->provider;
    EXPECT_FALSE(chosen->connection_string.empty()) << section;
  }
  const auto mysql = LoadDbTemplate(file, "MySQL");
  EXPECT_EQ(mysql->provider, "MariaDB Unicode");
  EXPECT_EQ(mysql->connection_string, "Server=127.0.0.1;Port=3306;Database=radius;User=radius;Password=PASSWORD");
  // DSN is not in the driver check above; its provider is MSDASQL.
  EXPECT_EQ(LoadDbTemplate(file, "DSN")->provider, "MSDASQL");
  const auto postgresql = LoadDbTemplate(file, "PostgreSQL");
  EXPECT_EQ(postgresql->provider, "PostgreSQL Unicode");
  EXPECT_EQ(postgresql->connection_string,
            "Servername=127.0.0.1;Port=5432;Database=radius;Username=radius;Password=PASSWORD");
  // A section absent from the file still yields a template, with an empty provider; only an
  // unreadable file yields none.
  const auto missing = LoadDbTemplate(file, "Oracle");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->provider, "");
  EXPECT_FALSE(LoadDbTemplate("/nonexistent/AdoCfgTemp.ini", "Other"));
}

}  // namespace
}  // namespace tolmara::console
