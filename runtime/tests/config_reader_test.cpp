/*
 * Pins the settings-file syntax that config_file_get reads, by writing each case into a temporary
 * file and looking up one section and key. Get fills the destination with a marker before each
 * lookup, so a case can tell nothing written from an empty value; both give 0, as the result is
 * the length of the copied value. Further tests cover missing files, lines longer than the
 * reader's 1023-character pieces, and the process-wide path behind config_get, which keeps at most
 * 511 characters.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "runtime/vantrel.h"
#include "testsupport/test_support.h"

namespace {

using tolmara::testing::TempDir;
using tolmara::testing::WriteFile;

constexpr char kUntouched[] = "untouched";

struct Lookup {
  int result;
  std::string value;
};

// The 1024-byte destination exceeds the longest value any case expects, the 1009 characters of the
// long-line test.
Lookup Get(const std::string& path, const char* section, const char* key) {
  char value[1024];
  std::strcpy(value, kUntouched);
  const int result = config_file_get(path.c_str(), section, key, value);
  return {result, value};
}

struct ReaderCase {
  const char* what;
  const char* file;
  const char* section;
  const char* key;
  int result;
  const char* value;  // kUntouched when nothing may be written
};

// A header counts only at the start of its line, with nothing after ']' and nothing but the name
// inside; names and keys match whole and by case; the first matching entry in the section wins,
// and a later block of the same section is searched too. Blanks and tabs around '=' and at the
// line end are dropped, the value keeps any '=' and ';', and a line starting with ';' is an entry
// whose key begins with ';'.
const ReaderCase kCases[] = {
    {"blanks around '='", "[AdoCfg]\nProvider = SQLOLEDB.1\n", "AdoCfg", "Provider", 10, "SQLOLEDB.1"},
    {"no blanks", "[AdoCfg]\nProvider=SQLOLEDB.1\n", "AdoCfg", "Provider", 10, "SQLOLEDB.1"},
    {"value holds '=' and ';'", "[AdoCfg]\nConnectionString = Provider=SQLOLEDB.1;Data Source=db1\n", "AdoCfg",
     "ConnectionString", 35, "Provider=SQLOLEDB.1;Data Source=db1"},
    {"indented header belongs to the open section", "[Radius]\n  [AdoCfg]\nProvider = x\n", "Radius", "Provider",
     1, "x"},
    {"indented header opens nothing", "[Radius]\n  [AdoCfg]\nProvider = x\n", "AdoCfg", "Provider", 0, kUntouched},
    {"header with trailing comment", "[AdoCfg] ; database\nProvider = x\n", "AdoCfg", "Provider", 0, kUntouched},
    {"blanks inside brackets", "[ AdoCfg ]\nProvider = x\n", "AdoCfg", "Provider", 0, kUntouched},
    {"section case", "[adocfg]\nProvider = x\n", "AdoCfg", "Provider", 0, kUntouched},
    {"key case", "[AdoCfg]\nprovider = x\n", "AdoCfg", "Provider", 0, kUntouched},
    {"longer key is no match", "[AdoCfg]\nConnectionTimeoutMs = 5\n", "AdoCfg", "ConnectionTimeout", 0, kUntouched},
    {"shorter key is no match", "[AdoCfg]\nConnectionTimeout = 5\n", "AdoCfg", "ConnectionTimeoutMs", 0, kUntouched},
    {"entry before any header", "Provider = x\n[AdoCfg]\n", "AdoCfg", "Provider", 0, kUntouched},
    {"first of two entries", "[AdoCfg]\nProvider = a\nProvider = b\n", "AdoCfg", "Provider", 1, "a"},
    {"second block of a section", "[AdoCfg]\nX = 1\n[Radius]\nPort = 1\n[AdoCfg]\nProvider = p2\n", "AdoCfg",
     "Provider", 2, "p2"},
    {"repeated header closes the section", "[AdoCfg]\n[AdoCfg]\nProvider = x\n", "AdoCfg", "Provider", 0, kUntouched},
    {"empty value", "[Radius]\nShareSecret =\n", "Radius", "ShareSecret", 0, ""},
    {"blank lines and tabs", "[Radius]\n\n \t \nPort = 1812\n", "Radius", "Port", 4, "1812"},
    {"CR LF line ends", "[Radius]\r\nPort = 1812\r\n", "Radius", "Port", 4, "1812"},
    {"tabs around the entry", "[Radius]\n\tPort\t=\t1812\t\n", "Radius", "Port", 4, "1812"},
    {"comment with '=' is an entry nobody asks for", "[Radius]\n;Port = 1\nPort = 2\n", "Radius", "Port", 1, "2"},
    {"empty file", "", "Radius", "Port", 0, kUntouched},
    {"missing section", "[Radius]\nPort = 1\n", "AdoCfg", "Port", 0, kUntouched},
};

TEST(ConfigReaderTest, ReadsTheSyntaxAsDefined) {
  TempDir dir;
  const std::string path = dir.File("tolmara.ini");
  for (const ReaderCase& c : kCases) {
    WriteFile(path, c.file);
    const Lookup got = Get(path, c.section, c.key);
    EXPECT_EQ(got.result, c.result) << c.what;
    EXPECT_EQ(got.value, c.value) << c.what;
  }
}

TEST(ConfigReaderTest, MissingFileOrEmptyPathGivesZeroAndLeavesTheDestination) {
  TempDir dir;
  // The marker shows that a missing file writes nothing into the destination.
  EXPECT_EQ(Get(dir.File("absent.ini"), "Radius", "Port").value, kUntouched);
  EXPECT_EQ(Get("", "Radius", "Port").result, 0);
  EXPECT_EQ(Get(dir.path(), "Radius", "Port").result, 0) << "a directory is no settings file";
}

TEST(ConfigReaderTest, LongLinesAreReadInPiecesWithoutOverflow) {
  TempDir dir;
  const std::string path = dir.File("long.ini");
  // A 3000-character value: its first piece holds the key and 1017 characters of it.
  const std::string long_value(3000, 'v');
  WriteFile(path, "[Radius]\nGlobalReply = " + long_value + "\nPort = 1812\n");
  Lookup got = Get(path, "Radius", "GlobalReply");
  // "GlobalReply = " is 14 characters, so a 1023-character piece leaves 1009 for the value.
  EXPECT_EQ(got.result, 1023 - 14);
  EXPECT_EQ(got.value, std::string(1023 - 14, 'v'));
  // The rest of the long line is read as further pieces, and the Port line after it is still
  // found.
  EXPECT_EQ(Get(path, "Radius", "Port").value, "1812");
  // A later piece that looks like an entry is one: the reader has no line memory.
  WriteFile(path, "[Radius]\n" + std::string(1023, ';') + "Port = 7\n");
  // The 1023 ';' characters fill one piece exactly, so "Port = 7" starts the next piece and is
  // read as an entry.
  EXPECT_EQ(Get(path, "Radius", "Port").value, "7");
  // Pieces that are all blanks or all '=' stay within the buffer.
  WriteFile(path, "[Radius]\n" + std::string(5000, ' ') + "\n" + std::string(5000, '=') + "\nPort = 9\n");
  EXPECT_EQ(Get(path, "Radius", "Port").value, "9");
}

TEST(ConfigReaderTest, StoredPathIsUsedAndCutAt511Characters) {
  TempDir dir;
  // Before any path is set (this process never set one), nothing is found.
  char value[1024] = "untouched";
  // config_get reads the stored path; none has been set yet, so the lookup finds nothing and
  // writes nothing.
  EXPECT_EQ(config_get("Radius", "Port", value), 0);
  EXPECT_STREQ(value, kUntouched);

  const std::string path = dir.File("tolmara.ini");
  WriteFile(path, "[Radius]\nPort = 1812\n");
  EXPECT_STREQ(config_set_path(path.c_str()), path.c_str());
  EXPECT_EQ(config_get("Radius", "Port", value), 4);
  EXPECT_STREQ(value, "1812");

  const std::string long_path(600, 'p');
  // config_set_path returns the stored copy, cut to 511 characters; the cut path names no file, so
  // the next lookup gives 0.
  EXPECT_EQ(std::string(config_set_path(long_path.c_str())), long_path.substr(0, 511));
  EXPECT_EQ(config_get("Radius", "Port", value), 0);
}

}  // namespace
