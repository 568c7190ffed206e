/*
 * Checks ReadDaemonSettings against tolmara.ini files written into a temporary directory. Each
 * test builds a [Radius] section, by default followed by a one-entry [Clients] section, and
 * inspects the SettingsReading that comes back. That reading holds the settings, a fatal message
 * that stops the start, warnings for values replaced by defaults or left out, and the in_force
 * list of daemon-only values. Several tests compare keys, defaults, ranges and warning words with
 * the shared settings table through SettingOf, DefaultNumberOf and kDaemonReads, so a change to a
 * table row shows up here.
 */
#include <gtest/gtest.h>
#include "common/settings_schema.h"
#include "testsupport/settings_table_check.h"

#include "daemon/daemon_settings.h"
#include "runtime/vantrel.h"
#include "testsupport/test_support.h"

namespace tolmara::daemon {
namespace {

using tolmara::testing::TempDir;
using tolmara::testing::WriteFile;

class DaemonSettingsTest : public ::testing::Test {
 protected:
  // The file is "[Radius]\n", then radius_section, then more, so radius_section must end each key
  // with a newline; the default more lists one client so tests don't also get the
  // missing-[Clients] warning.
  SettingsReading Read(const std::string& radius_section, const std::string& more = "[Clients]\nhere = 127.0.0.1\n") {
    WriteFile(dir_.File("tolmara.ini"), "[Radius]\n" + radius_section + more);
    return ReadDaemonSettings(dir_.File("tolmara.ini"));
  }
  TempDir dir_;
};

TEST_F(DaemonSettingsTest, ReadsEveryRadiusKey) {
  const SettingsReading reading = Read(
      "Port = 1812\nShareSecret = A2B5B400916FAE2B7970\nAuthMethod = chap\nGlobalReply = Enter your token\n"
      "EnableClass = 1\nEnableChallenge = 0\nEnableMobile = 1\nEnableIPAddr = 1\n");
  EXPECT_TRUE(reading.fatal.empty());
  EXPECT_TRUE(reading.warnings.empty());
  const DaemonSettings& s = reading.settings;
  EXPECT_EQ(s.port, 1812);
  // The secret's form in the file must read back as this plain value.
  EXPECT_EQ(s.shared_secret, "testing123");
  EXPECT_EQ(s.auth_method, AuthMethod::kChap);
  EXPECT_EQ(s.global_reply, "Enter your token");
  EXPECT_TRUE(s.enable_class);
  EXPECT_FALSE(s.enable_challenge);
  EXPECT_TRUE(s.enable_mobile);
  EXPECT_TRUE(s.enable_ip_address);
}

TEST_F(DaemonSettingsTest, BadValuesAreReportedAndReplacedSafely) {
  // A leading zero in Port is read as decimal, giving 8080, and is not fatal; the lowercase secret
  // reads back the same as the uppercase one.
  const SettingsReading reading =
      Read("Port = 08080\nShareSecret = a2e47ac033eb1f471098\nAuthMethod = mschap\nEnableClass = yes\nEnableMobile = 2\n");
  EXPECT_TRUE(reading.fatal.empty());
  EXPECT_EQ(reading.settings.port, 8080);
  EXPECT_EQ(reading.settings.shared_secret, "testing123");
  EXPECT_EQ(reading.settings.auth_method, AuthMethod::kPap);
  // Flag text other than 0 or 1, here "yes" and "2", is taken as 0.
  EXPECT_FALSE(reading.settings.enable_class);
  EXPECT_FALSE(reading.settings.enable_mobile);
  // Three values are bad and each gets one warning; only the first two texts are checked.
  ASSERT_EQ(reading.warnings.size(), 3u);
  EXPECT_EQ(reading.warnings[0], "Radius/AuthMethod is \"mschap\", neither pap nor chap; taken as pap");
  EXPECT_EQ(reading.warnings[1], "Radius/EnableClass is \"yes\", not 0 or 1; taken as 0");
}

TEST_F(DaemonSettingsTest, PortMustBeANumberFrom1To65535) {
  // Each of these is fatal, not a warning: empty, blank, zero, above 65535, negative, trailing
  // letters and a number far past the range.
  for (const char* bad : {"", "0", "65536", "-1", "1812x", " ", "999999"}) {
    const SettingsReading reading = Read(std::string("Port = ") + bad + "\n");
    EXPECT_FALSE(reading.fatal.empty()) << bad;
  }
  // Both ends of the range are accepted.
  EXPECT_EQ(Read("Port = 65535\n").settings.port, 65535);
  EXPECT_EQ(Read("Port = 1\n").settings.port, 1);
}

TEST_F(DaemonSettingsTest, EmptySecretIsReported) {
  // An empty secret is kept as empty and only warned about.
  const SettingsReading reading = Read("Port = 1812\nShareSecret =\n");
  EXPECT_EQ(reading.settings.shared_secret, "");
  ASSERT_EQ(reading.warnings.size(), 1u);
  EXPECT_EQ(reading.warnings[0], "Radius/ShareSecret is empty");
}

TEST_F(DaemonSettingsTest, SecretWrittenInTheClearIsReportedWithoutShowingIt) {
  // The warning is the fixed kSecretNotProtected text, so the secret never reaches the log through
  // it.
  const SettingsReading reading = Read("Port = 1812\nShareSecret = mysecret123\n");
  ASSERT_EQ(reading.warnings.size(), 1u);
  EXPECT_EQ(reading.warnings[0], kSecretNotProtected);
  EXPECT_EQ(reading.warnings[0].find("mysecret123"), std::string::npos);
}

TEST_F(DaemonSettingsTest, DaemonOnlySettingsHaveSafeDefaultsAndAreLogged) {
  // in_force names each daemon-only key as "Section/Key = value" in a fixed order, defaults
  // included, even when the file sets none of them; 104857600 is 100 × 1024 × 1024 bytes.
  const SettingsReading reading = Read("Port = 1812\nShareSecret = A2B5B400916FAE2B7970\n");
  EXPECT_TRUE(reading.warnings.empty());
  EXPECT_EQ(reading.settings.require_message_authenticator, SignatureRule::kAuto);
  EXPECT_EQ(reading.settings.log_level, 6);
  EXPECT_EQ(reading.settings.log_max_size, 104857600);
  EXPECT_EQ(reading.in_force, (std::vector<std::string>{"Radius/ListenAddresses = 0.0.0.0, ::",
                                                         "Radius/RequireMessageAuthenticator = auto",
                                                         "Radius/LogLevel = 6", "Radius/LogMaxSize = 104857600",
                                                         "Radius/LogKeptParts = 2", "Radius/LogLinesPerSource = 30",
                                                         "Radius/LogSourceInterval = 60", "Radius/WrongCodesAllowed = 3",
                                                         "Radius/WrongPasswordsAllowed = 10",
                                                         "Radius/WrongAnswerWindow = 3600", "Radius/LockoutSeconds = 3600",
                                                         "Radius/Threads = 1", "AdoCfg/CommandTimeout = 3"}));
  EXPECT_EQ(reading.settings.command_timeout, 3);
}

TEST_F(DaemonSettingsTest, ListenAddressesAreIpAddressesOfEitherFamily) {
  const std::string head = "Port = 1812\nShareSecret = A2B5B400916FAE2B7970\n";
  // Joins the parsed listen addresses, each followed by a space, so order and duplicates show in
  // one string.
  const auto listened = [&](const std::string& line) {
    std::string texts;
    for (const IpAddress& address : Read(head + line + "\n").settings.listen_addresses) texts += address.ToString() + " ";
    return texts;
  };
  // With no ListenAddresses line both wildcard addresses are used.
  EXPECT_EQ(listened(""), "0.0.0.0 :: ");
  EXPECT_EQ(listened("ListenAddresses = 127.0.0.1,::1"), "127.0.0.1 ::1 ");
  // Spaces also separate entries, and a repeated address is kept once.
  EXPECT_EQ(listened("ListenAddresses = 192.0.2.1  192.0.2.1, 2001:db8::7"), "192.0.2.1 2001:db8::7 ");
  // A bad list stops the start: its default would listen on every address.
  for (const std::string bad : {"127.0.0.1, localhost", "[::1]", ",", "0.0.0.0, 127.0.0.1", ":: ::1", "::ffff:1.2.3.4/8",
                                "1.1.1.1 1.1.1.2 1.1.1.3 1.1.1.4 1.1.1.5 1.1.1.6 1.1.1.7 1.1.1.8 1.1.1.9 1.1.1.10 "
                                "1.1.1.11 1.1.1.12 1.1.1.13 1.1.1.14 1.1.1.15 1.1.1.16 1.1.1.17"}) {
    // The cases are a host name, a bracketed address, an empty entry, a wildcard beside another
    // address of its family in each family, a range suffix and 17 addresses, one over the limit;
    // the message quotes the raw text.
    const SettingsReading reading = Read(head + "ListenAddresses = " + bad + "\n");
    EXPECT_EQ(reading.fatal, "Radius/ListenAddresses is \"" + bad + "\", not up to 16 IP addresses separated by commas, 0.0.0.0 or :: alone in its family") << bad;
  }
}

// Each case sets a single daemon-only key and checks all three values, so a value for one key must
// leave the other two at their defaults.
TEST_F(DaemonSettingsTest, DaemonOnlySettingsAreCheckedAgainstTheirTable) {
  const struct {
    const char* line;
    SignatureRule rule;
    int level;
    int max_size;
    const char* warning;  // null: none
  } cases[] = {
      {"RequireMessageAuthenticator = yes", SignatureRule::kAlways, 6, 104857600, nullptr},
      {"RequireMessageAuthenticator = NO", SignatureRule::kNever, 6, 104857600, nullptr},
      {"RequireMessageAuthenticator = maybe", SignatureRule::kAuto, 6, 104857600,
       "Radius/RequireMessageAuthenticator is \"maybe\", not auto, yes or no; taken as auto"},
      {"LogLevel = 7", SignatureRule::kAuto, 7, 104857600, nullptr},
      {"LogLevel = warning", SignatureRule::kAuto, 4, 104857600, nullptr},
      {"LogLevel = emerg", SignatureRule::kAuto, 0, 104857600, nullptr},
      {"LogLevel = 8", SignatureRule::kAuto, 6, 104857600,
       "Radius/LogLevel is \"8\", not a level from 0 to 7 or its name; taken as 6"},
      {"LogLevel = none", SignatureRule::kAuto, 6, 104857600,
       "Radius/LogLevel is \"none\", not a level from 0 to 7 or its name; taken as 6"},
      {"LogMaxSize = 0", SignatureRule::kAuto, 6, 0, nullptr},
      {"LogMaxSize = 2147483647", SignatureRule::kAuto, 6, 2147483647, nullptr},
      {"LogMaxSize = 2147483648", SignatureRule::kAuto, 6, 104857600,
       "Radius/LogMaxSize is \"2147483648\", not a byte count from 0 to 2147483647; taken as 104857600"},
      {"LogMaxSize = -1", SignatureRule::kAuto, 6, 104857600,
       "Radius/LogMaxSize is \"-1\", not a byte count from 0 to 2147483647; taken as 104857600"},
  };
  // Words match regardless of case ("NO"); LogLevel takes 0 to 7 or a syslog level name, warning
  // being 4 and emerg 0; LogMaxSize takes 0 up to 2147483647, and one more is rejected.
  for (const auto& c : cases) {
    const SettingsReading reading = Read("Port = 1812\nShareSecret = A2B5B400916FAE2B7970\n" + std::string(c.line) + "\n");
    EXPECT_EQ(reading.settings.require_message_authenticator, c.rule) << c.line;
    EXPECT_EQ(reading.settings.log_level, c.level) << c.line;
    EXPECT_EQ(reading.settings.log_max_size, c.max_size) << c.line;
    // A bad value yields exactly one warning naming the key, the raw text and the default taken.
    if (c.warning) EXPECT_EQ(reading.warnings, std::vector<std::string>{c.warning}) << c.line;
    else EXPECT_TRUE(reading.warnings.empty()) << c.line;
  }
}

// The numbers of the log's and the lockout's rows: their range, and every
// hostile text replaced by the default with the table's words.
TEST_F(DaemonSettingsTest, LogAndLockoutNumbersKeepToTheirRows) {
  // Member pointers let one loop check seven int fields the same way.
  const struct {
    const char* key;
    int DaemonSettings::*field;
    const char* good;
    int read;
  } rows[] = {
      {"LogKeptParts", &DaemonSettings::log_kept_parts, "9", 9},
      {"LogLinesPerSource", &DaemonSettings::log_lines_per_source, "1", 1},
      {"LogSourceInterval", &DaemonSettings::log_source_interval, "3600", 3600},
      {"WrongCodesAllowed", &DaemonSettings::wrong_codes_allowed, "1000", 1000},
      {"WrongPasswordsAllowed", &DaemonSettings::wrong_passwords_allowed, "1", 1},
      {"WrongAnswerWindow", &DaemonSettings::wrong_answer_window, "86400", 86400},
      {"LockoutSeconds", &DaemonSettings::lockout_seconds, "1", 1},
  };
  const std::string head = "Port = 1812\nShareSecret = A2B5B400916FAE2B7970\n";
  for (const auto& row : rows) {
    const settings::SettingRow& setting = settings::SettingOf("Radius", row.key);
    // A default-built DaemonSettings holds the values every bad text must fall back to.
    const DaemonSettings defaults;
    // The struct's default must equal the table row's default.
    EXPECT_EQ(defaults.*row.field, settings::DefaultNumberOf(setting)) << row.key;
    EXPECT_EQ(Read(head + row.key + " = " + row.good + "\n").settings.*row.field, row.read) << row.key;
    // One above the row's max is the smallest too-large value.
    const std::string too_big = std::to_string(setting.max + 1);
    // The bad texts are zero, above max, negative, trailing junk, control bytes, quotes and a
    // 40-digit number beyond any int; each must keep the default and give one warning built from
    // the row's expected and default_text.
    for (const std::string& bad : {std::string("0"), too_big, std::string("-3"), std::string("5x"),
                                  std::string("\x01\x7f"), std::string("'1'"), std::string(40, '9')}) {
      const SettingsReading reading = Read(head + row.key + " = " + bad + "\n");
      EXPECT_EQ(reading.settings.*row.field, defaults.*row.field) << row.key << " " << bad;
      EXPECT_EQ(reading.warnings, std::vector<std::string>{std::string("Radius/") + row.key + " is \"" + bad +
                                                           "\", not " + setting.expected + "; taken as " +
                                                           setting.default_text})
          << row.key << " " << bad;
    }
  }
}

TEST_F(DaemonSettingsTest, ClientListTakesAddressesAndRanges) {
  // Only the [Clients] section is read, so the entry under [Other] is ignored; lab, nas1, odd and
  // v6 are kept, while bad, worse and name are left out with one warning each.
  const SettingsReading reading = Read("Port = 1812\nShareSecret = A2B5B400916FAE2B7970\n",
                                       "[Clients]\nlab = 10.1.0.0/16\nnas1 = 192.0.2.7\nodd = 172.16.5.9/12\n"
                                       "bad = 300.1.1.1\nworse = 10.0.0.0/33\nname = nas.example\nv6 = 2001:db8:1::/48\n"
                                       "[Other]\nx = 1.2.3.4\n");
  const ClientList& clients = reading.settings.clients;
  EXPECT_TRUE(clients.restricted());
  EXPECT_EQ(clients.size(), 4u);
  const struct {
    const char* address;
    bool listed;
  } cases[] = {{"10.1.2.3", true},       {"10.2.2.3", false},      {"192.0.2.7", true},   {"192.0.2.8", false},
               {"172.31.0.1", true},     {"172.32.0.1", false},    {"1.2.3.4", false},    {"127.0.0.1", false},
               {"2001:db8:1:ff::9", true}, {"2001:db8:2::1", false}, {"::ffff:10.1.0.9", true}};
  // Every address in the table is valid, so Parse's result is dereferenced without a check.
  for (const auto& c : cases) EXPECT_EQ(clients.Contains(*IpAddress::Parse(c.address)), c.listed) << c.address;
  EXPECT_EQ(reading.warnings.size(), 3u);
  EXPECT_EQ(reading.warnings[0], "Clients/bad is \"300.1.1.1\", not an IP address or range; left out");
}

TEST_F(DaemonSettingsTest, WithoutAClientListEveryoneIsAnsweredAndTheLogSaysSo) {
  // An empty more leaves no [Clients] section, so the list is unrestricted and holds any address,
  // with one warning.
  const SettingsReading reading = Read("Port = 1812\nShareSecret = A2B5B400916FAE2B7970\n", "");
  EXPECT_FALSE(reading.settings.clients.restricted());
  EXPECT_TRUE(reading.settings.clients.Contains(*IpAddress::Parse("1.2.3.4")));
  EXPECT_EQ(reading.warnings, std::vector<std::string>{"no [Clients] section: requests from every address are answered"});

  // A section holding only a comment restricts the list to nothing, so every request is dropped.
  const SettingsReading empty = Read("Port = 1812\nShareSecret = A2B5B400916FAE2B7970\n", "[Clients]\n; none yet\n");
  EXPECT_TRUE(empty.settings.clients.restricted());
  EXPECT_FALSE(empty.settings.clients.Contains(*IpAddress::Parse("127.0.0.1")));
  EXPECT_EQ(empty.warnings, std::vector<std::string>{"[Clients] lists no address: every request is dropped"});
}

TEST_F(DaemonSettingsTest, ThreadsDefaultToOneAndBadCountsAreReported) {
  const std::string head = "Port = 1812\nShareSecret = A2B5B400916FAE2B7970\n";
  EXPECT_EQ(Read(head).settings.threads, 1);
  // "cores" gives at least 1, and an empty value falls back to 1 without a warning.
  EXPECT_GE(Read(head + "Threads = cores\n").settings.threads, 1);
  EXPECT_TRUE(Read(head + "Threads =\n").warnings.empty());
  EXPECT_EQ(Read(head + "Threads = 3\n").settings.threads, 3);
  // 256 is the upper bound.
  EXPECT_EQ(Read(head + "Threads = 256\n").settings.threads, 256);
  // Each bad count falls back to 1 with one warning: zero, too big, negative, trailing junk,
  // exponent form, overflowing, a control byte or a word.
  for (const char* bad : {"0", "257", "-2", "4x", "1e3", "99999999999", "\x01", "two"}) {
    const SettingsReading reading = Read(head + "Threads = " + bad + "\n");
    EXPECT_EQ(reading.settings.threads, 1) << bad;
    EXPECT_EQ(reading.warnings, std::vector<std::string>{std::string("Radius/Threads is \"") + bad +
                                                         "\", not a number from 1 to 256 or cores; taken as 1"})
        << bad;
  }
}

// The daemon reads exactly the table's rows that name it as a reader, and a bad
// value's warning speaks the table's words.
TEST_F(DaemonSettingsTest, EveryKeyTheDaemonReadsIsARowOfTheSettingsTable) {
  // The keys the daemon reads must be exactly the table rows that name the daemon as a reader.
  tolmara::testing::ExpectReadsAreTheTablesRows(DaemonSettingKeys(), settings::kDaemonReads);
  const settings::SettingRow& threads = settings::SettingOf("Radius", "Threads");
  // The warning text is built from the row's expected and default_text, so changing the row
  // changes the message.
  EXPECT_EQ(Read("Port = 1812\nShareSecret = A2B5B400916FAE2B7970\nThreads = 0\n").warnings,
            std::vector<std::string>{std::string("Radius/Threads is \"0\", not ") + threads.expected + "; taken as " +
                                     threads.default_text});
}

}  // namespace
}  // namespace tolmara::daemon
