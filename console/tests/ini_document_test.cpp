/*
 * Exercises CIniDocument through real files: a load and save keep every line where it stood while
 * normalising key lines, lookups match section names exactly, numbers parse as unsigned decimal,
 * and a save replaces the file whole while keeping its link, mode and neighbours. The fixture's
 * RoundTrip writes text, loads it, saves it and returns what was written, so most tests start from
 * a document loaded from a known file.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "console/ini_document.h"
#include "runtime/vantrel.h"
#include "testsupport/test_support.h"

namespace tolmara::console {
namespace {

using tolmara::testing::ReadFile;
using tolmara::testing::TempDir;
using tolmara::testing::WriteFile;

class IniDocumentTest : public ::testing::Test {
 protected:
  // Loads TEXT from a file and returns what a save writes back.
  std::string RoundTrip(const std::string& text) {
    WriteFile(path_, text);
    document_.SetPath(path_);
    EXPECT_TRUE(document_.Load());
    EXPECT_TRUE(document_.Save().saved());
    return ReadFile(path_);
  }

  TempDir dir_;
  std::string path_ = dir_.File("tolmara.ini");
  CIniDocument document_;
};

TEST_F(IniDocumentTest, EveryLineKeepsItsPlace) {
  const std::string original =
      "; written by hand\n"
      "Owner = ops\n"
      "\n"
      "[Radius] ; main\n"
      "Port=1812\n"
      "  ShareSecret   =  A291  \n"
      "; a=b\n"
      "=x\n"
      "no equals here\n"
      "[]\n"
      "  [AdoCfg]\n"
      "\n"
      "[ Radius ]\n"
      "Port = 1\n"
      "[Radius]\n"
      "Port = 2\n";
  // Key lines become "key = value" with both sides trimmed, and so does a ';' line holding '='; a
  // header loses its trailing comment; lines with an empty key, no '=', an empty header or an
  // indented header stay verbatim; each section but the leading one ends with a blank line, added
  // only where missing.
  const std::string expected =
      "; written by hand\n"
      "Owner = ops\n"
      "\n"
      "[Radius]\n"
      "Port = 1812\n"
      "ShareSecret = A291\n"
      "; a = b\n"
      "=x\n"
      "no equals here\n"
      "[]\n"
      "  [AdoCfg]\n"
      "\n"
      "[ Radius ]\n"
      "Port = 1\n"
      "\n"
      "[Radius]\n"
      "Port = 2\n"
      "\n";
  EXPECT_EQ(RoundTrip(original), expected);
  EXPECT_EQ(RoundTrip(expected), expected) << "saving again adds nothing";
  EXPECT_EQ(RoundTrip("[Radius]\r\nPort=1812\r\n"), "[Radius]\nPort = 1812\n\n") << "CR LF files read alike";
}

// A packaged installation keeps its settings in /etc/tolmara and a link beside the programs.
TEST_F(IniDocumentTest, SaveThroughALinkWritesItsTargetAndKeepsTheLinkAndTheMode) {
  TempDir etc;
  const std::string target = etc.File("tolmara.ini");
  WriteFile(target, "[Radius]\nPort = 1812\n");
  ::chmod(target.c_str(), 0640);
  std::filesystem::create_symlink(target, path_);
  document_.SetPath(path_);
  ASSERT_TRUE(document_.Load());
  document_.SetString("Radius", "Port", "1999", false);
  ASSERT_TRUE(document_.Save().saved());
  EXPECT_TRUE(std::filesystem::is_symlink(path_));
  EXPECT_EQ(ReadFile(target).find("[Radius]\nPort = 1999\n"), 0u) << ReadFile(target);
  struct stat status {};
  ASSERT_EQ(::stat(target.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  // Only the target remains in its directory, so the save's temporary file was made and removed
  // there.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(etc.path()), {}), 1) << "no temporary file left";
}

TEST_F(IniDocumentTest, SectionsAreFoundByExactNameFromOne) {
  // Section 0 holds the lines before any header; "[ Radius ]" is a different name, so the first
  // exact "Radius" is index 2, and the leading section is never found by name.
  RoundTrip("x = preamble\n[ Radius ]\nPort = 1\n[Radius]\nPort = 2\n[Radius]\nPort = 3\n");
  EXPECT_EQ(document_.FindSection("Radius"), 2);
  EXPECT_EQ(document_.FindSection("[note]"), -1);
  EXPECT_EQ(document_.FindSection("radius"), -1);
  // Keys of the leading section are not found either.
  EXPECT_EQ(document_.FindKey(0, "x"), -1);
  EXPECT_EQ(document_.FindKey(2, "Port"), 0);
  EXPECT_EQ(document_.GetString("[note]", "x"), "");
  EXPECT_EQ(document_.GetString("Radius", "Port"), "2");

  // Writing goes to that first exact match, so the third section keeps Port = 3.
  document_.SetString("Radius", "Port", "20", true);
  EXPECT_TRUE(document_.Save().saved());
  EXPECT_EQ(ReadFile(path_),
            "x = preamble\n[ Radius ]\nPort = 1\n\n[Radius]\nPort = 20\n\n[Radius]\nPort = 3\n\n");
}

TEST_F(IniDocumentTest, NewKeysAndSectionsGoToTheEnd) {
  RoundTrip("[ Radius ]\nPort = 1\n[AdoCfg]\n; provider below\n\n[Empty]\n");
  // A new key goes after the section's comment and blank line, ahead of the blank the save
  // appends.
  EXPECT_TRUE(document_.SetString("AdoCfg", "Provider", "SQLite3", true));
  // No section is named exactly "Radius", so create adds one at the end of the file.
  EXPECT_TRUE(document_.SetString("Radius", "Port", "1812", true));
  // Without create, a missing section or a missing key is refused.
  EXPECT_FALSE(document_.SetString("Missing", "Key", "v", false));
  EXPECT_FALSE(document_.SetString("AdoCfg", "Missing", "v", false));
  EXPECT_TRUE(document_.Save().saved());
  EXPECT_EQ(ReadFile(path_),
            "[ Radius ]\nPort = 1\n\n"
            "[AdoCfg]\n; provider below\n\nProvider = SQLite3\n\n"
            "[Empty]\n\n"
            "[Radius]\nPort = 1812\n\n");
}

TEST_F(IniDocumentTest, NumbersAreUnsignedDecimal) {
  // Digits are read from the start of the value and stop at the first non-digit: "1812abc" gives
  // 1812, "abc" and empty give 0.
  RoundTrip("[Radius]\nEmpty =\nMixed = 1812abc\nWord = abc\nSpaced =   42\n");
  EXPECT_EQ(document_.GetInt("Radius", "Empty"), 0u);
  EXPECT_EQ(document_.GetInt("Radius", "Mixed"), 1812u);
  EXPECT_EQ(document_.GetInt("Radius", "Word"), 0u);
  EXPECT_EQ(document_.GetInt("Radius", "Spaced"), 42u);
  EXPECT_EQ(document_.GetInt("Radius", "Missing"), 0u);
  document_.SetInt("Radius", "Zero", 0, true);
  document_.SetInt("Radius", "Minus", static_cast<uint32_t>(-1), true);
  EXPECT_EQ(document_.GetString("Radius", "Zero"), "0");
  EXPECT_EQ(document_.GetString("Radius", "Minus"), "4294967295");
  // Values beyond 32 bits saturate rather than wrap.
  EXPECT_EQ(LeadingUnsigned("99999999999"), UINT32_MAX);
}

TEST_F(IniDocumentTest, LoadAndSaveFailuresLeaveThingsAsTheyWere) {
  CIniDocument fresh;
  // A document with no path cannot save, yet it still holds the leading section.
  EXPECT_EQ(fresh.Save().status, IniSaveStatus::kNotCreated) << "no path";
  EXPECT_EQ(fresh.sections().size(), 1u);

  RoundTrip("[Radius]\nPort = 1812\n");
  document_.SetPath(dir_.File("absent.ini"));
  EXPECT_FALSE(document_.Load());
  EXPECT_EQ(document_.GetString("Radius", "Port"), "1812") << "kept its content";

  WriteFile(path_, "");
  document_.SetPath(path_);
  // An empty file loads as the leading section alone, named "[note]".
  EXPECT_TRUE(document_.Load());
  ASSERT_EQ(document_.sections().size(), 1u);
  EXPECT_EQ(document_.sections()[0].name, "[note]");
  EXPECT_TRUE(document_.sections()[0].entries.empty());

  // A target that cannot be replaced: nothing is written and nothing is left behind.
  ::mkdir(dir_.File("occupied").c_str(), 0755);
  WriteFile(dir_.File("occupied/file"), "x");
  // A directory in the way and a missing parent directory both fail before anything is written.
  EXPECT_EQ(document_.Save(dir_.File("occupied")).status, IniSaveStatus::kNotCreated);
  EXPECT_EQ(document_.Save(dir_.File("missing-dir/tolmara.ini")).status, IniSaveStatus::kNotCreated);
  size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir_.path())) ++entries;
  EXPECT_EQ(entries, 2u) << "tolmara.ini and occupied only";
}

TEST_F(IniDocumentTest, AnIndentedLineThatLooksLikeAHeaderKeepsTheSectionsAsTheyWere) {
  const std::string original = "[Radius]\n  [AdoCfg]ort = 1812\n [x = y]\nShareSecret = A291\n";
  // The indented header-like lines stay inside [Radius] as plain lines, so the file comes back
  // unchanged but for the closing blank.
  EXPECT_EQ(RoundTrip(original), original + "\n");
  CIniDocument reloaded;
  reloaded.SetPath(path_);
  ASSERT_TRUE(reloaded.Load());
  EXPECT_EQ(reloaded.GetString("Radius", "ShareSecret"), "A291");
  EXPECT_EQ(reloaded.FindSection("AdoCfg"), -1);
}

TEST_F(IniDocumentTest, ANewFileIsForItsOwnerOnly) {
  // No file exists yet at path_, so this save creates it.
  document_.SetString("Radius", "ShareSecret", "A291", true);
  ASSERT_TRUE(document_.Save(path_).saved());
  struct stat info {};
  ::stat(path_.c_str(), &info);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
}

TEST_F(IniDocumentTest, SaveKeepsThePermissionsOfTheFile) {
  RoundTrip("[Radius]\nPort = 1812\n");
  ::chmod(path_.c_str(), 0640);
  document_.SetString("Radius", "Port", "1813", true);
  ASSERT_TRUE(document_.Save().saved());
  struct stat info {};
  ::stat(path_.c_str(), &info);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(IniDocumentTest, AReaderNeverSeesAHalfWrittenFile) {
  std::string text = "; notes\n";
  for (const char* section : {"Radius", "AdoCfg", "QueryPassSQL"}) {
    text += std::string("[") + section + "]\n";
    for (int n = 0; n < 40; ++n) text += "Key" + std::to_string(n) + " = value " + std::string(n, 'v') + "\n";
  }
  RoundTrip(text);
  std::atomic<bool> saving{true};
  std::atomic<int> lookups{0}, misses{0};
  std::thread reader([&] {
    char value[1024];
    while (saving) {
      // config_file_get opens the file anew on each lookup; a result of 0 counts as a miss of the
      // last key of the last section, which a partly written file would lack.
      if (config_file_get(path_.c_str(), "QueryPassSQL", "Key39", value) == 0) ++misses;
      ++lookups;
    }
  });
  for (int n = 0; n < 300; ++n) {
    document_.SetString("Radius", "Key0", std::to_string(n), true);
    ASSERT_TRUE(document_.Save().saved());
  }
  saving = false;
  reader.join();
  // A positive count shows the reader ran while the 300 saves replaced the file.
  EXPECT_GT(lookups.load(), 0);
  EXPECT_EQ(misses.load(), 0);
}

}  // namespace
}  // namespace tolmara::console
