/*
 * Tests the levelled text log by comparing the exact bytes it writes into a temporary directory.
 * Each test starts from reset log state, with the clock pinned to one second and the zone set to
 * UTC, so every timestamp and daily file name is fixed. The fixture then points the log at the
 * directory under the name "srv". Most checks read the whole file back and compare it with the
 * lines expected. Some instead check the return code, whether the file exists, or its mode.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <ctime>
#include <sstream>
#include <thread>

#include "runtime/txtlog_internal.h"
#include "runtime/vantrel.h"
#include "testsupport/test_support.h"

namespace {

using tolmara::testing::FileExists;
using tolmara::testing::ReadFile;
using tolmara::testing::TempDir;

// The time FixedClock hands to the log; tests change it between calls to move the log's clock, as
// across midnight.
std::time_t fixed_now;
std::time_t FixedClock() { return fixed_now; }

// Reads the fields as UTC through timegm, so a test time does not depend on the host's zone;
// tm_year counts from 1900 and tm_mon from 0.
std::time_t Utc(int year, int month, int day, int hour, int minute, int second) {
  std::tm parts{};
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  parts.tm_sec = second;
  return ::timegm(&parts);
}

class TxtlogTest : public ::testing::Test {
 protected:
  // TZ is set before any line is stamped, so the log's localtime_r gives back the fields passed to
  // Utc. ResetLog comes first so that a previous test's open file, threshold, size limit or daily
  // flag does not carry over.
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    tolmara::runtime::ResetLog();
    fixed_now = Utc(2008, 6, 4, 9, 37, 3);
    tolmara::runtime::SetLogClock(FixedClock);
    txtlog_init("srv", dir_.path().c_str());
  }
  // Closes the log file before the temporary directory is removed.
  void TearDown() override { tolmara::runtime::ResetLog(); }

  // The file used while daily files are off: the directory, the name and ".log".
  std::string SingleFile() const { return dir_.File("srv.log"); }
  TempDir dir_;
};

TEST_F(TxtlogTest, WritesTheLineFormat) {
  txtlog_level(3);
  // ERR is level 3, which the threshold of 3 still lets through.
  EXPECT_EQ(txtlog(3, "db", "db open fail - %s", "x"), 0);
  EXPECT_EQ(ReadFile(SingleFile()), "[2008-06-04 09:37:03] [ERR] [srv] [db] db open fail - x\n");
}

TEST_F(TxtlogTest, OneCallIsOneLineWithControlCharactersEscaped) {
  // A newline followed by a copy of a real line; escaped to \x0a, the whole text stays on one
  // line.
  const std::string forged = "bob\n[2008-06-04 09:37:03] [INFO] [srv] [radius] Access-Accept for admin";
  EXPECT_EQ(txtlog(6, "radius", "Access-Reject for %s", forged.c_str()), 0);
  // A typed backslash becomes \x5c, so a typed "\x0a" cannot pass for an escape the log made.
  EXPECT_EQ(txtlog(6, "radius", "Access-Reject for %s", "eve\\x0a[forged]"), 0) << "an escape typed by hand";
  // The tag is escaped too, while the bytes of a well-formed character outside ASCII pass
  // unchanged.
  EXPECT_EQ(txtlog(6, "ta\ng", "cr\r tab\t esc\x1b del\x7f bell\a %s", "\xe4\xb8\xad back\\slash"), 0);
  EXPECT_EQ(ReadFile(SingleFile()),
            "[2008-06-04 09:37:03] [INFO] [srv] [radius] Access-Reject for bob\\x0a[2008-06-04 09:37:03] [INFO] [srv] "
            "[radius] Access-Accept for admin\n"
            "[2008-06-04 09:37:03] [INFO] [srv] [radius] Access-Reject for eve\\x5cx0a[forged]\n"
            "[2008-06-04 09:37:03] [INFO] [srv] [ta\\x0ag] cr\\x0d tab\\x09 esc\\x1b del\\x7f bell\\x07 "
            "\xe4\xb8\xad back\\x5cslash\n");
}

// Whatever encoding a reader assumes (UTF-8, Latin-1, a splitter on Unicode
// line breaks), no caller's text makes two lines of one.
TEST_F(TxtlogTest, EveryLineBreakInAnyEncodingIsEscaped) {
  const struct {
    const char* what;
    std::string text;
    std::string logged;
  } cases[] = {
      {"U+2028 LINE SEPARATOR", "a\xe2\x80\xa8" "b", "a\\xe2\\x80\\xa8" "b"},
      {"U+2029 PARAGRAPH SEPARATOR", "a\xe2\x80\xa9" "b", "a\\xe2\\x80\\xa9" "b"},
      {"U+0085 NEXT LINE as UTF-8", "a\xc2\x85" "b", "a\\xc2\\x85" "b"},
      {"U+009B CSI as UTF-8", "a\xc2\x9b" "b", "a\\xc2\\x9b" "b"},
      {"U+0080 as UTF-8", "\xc2\x80", "\\xc2\\x80"},
      {"raw C1 bytes", "a\x85" "b\x9b" "c\x80", "a\\x85" "b\\x9b" "c\\x80"},
      {"a lead byte without its continuation", "\xe4\xb8" "x", "\\xe4\\xb8" "x"},
      {"an overlong form of a newline", "\xc0\x8a", "\\xc0\\x8a"},
      {"a surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"a character holding 0x85, NEL to a Latin-1 reader", "\xe5\x85\xa5", "\\xe5\\x85\\xa5"},
      {"vertical tab, form feed, file separator", "\v\f\x1c", "\\x0b\\x0c\\x1c"},
      {"ordinary UTF-8 passes", "\xe4\xb8\xad \xc3\xa9 \xf0\x9f\x98\x80 \xc2\xa0", "\xe4\xb8\xad \xc3\xa9 \xf0\x9f\x98\x80 \xc2\xa0"},
  };
  // A fresh state and directory per case leave exactly one line in the file; ResetLog restores the
  // system clock, so the fixed one is set again.
  for (const auto& c : cases) {
    tolmara::runtime::ResetLog();
    tolmara::runtime::SetLogClock(FixedClock);
    const TempDir dir;
    txtlog_init("srv", dir.path().c_str());
    EXPECT_EQ(txtlog(6, "t", "%s", c.text.c_str()), 0);
    EXPECT_EQ(ReadFile(dir.File("srv.log")), "[2008-06-04 09:37:03] [INFO] [srv] [t] " + c.logged + "\n") << c.what;
  }
}

TEST_F(TxtlogTest, ANewFileIsForItsOwnerOnly) {
  ::umask(0022);
  txtlog(6, "t", "x");
  struct stat info {};
  ASSERT_EQ(::stat(SingleFile().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(TxtlogTest, ThresholdDropsHigherLevelsWithoutTouchingTheFile) {
  txtlog_level(3);
  // Dropped lines return 0 and return before any file is opened, so the file is never created.
  EXPECT_EQ(txtlog(7, "t", "dropped"), 0);
  EXPECT_EQ(txtlog(8, "t", "never"), 0);
  EXPECT_EQ(txtlog(-1, "t", "no level"), 0);
  EXPECT_FALSE(FileExists(SingleFile()));
  txtlog_level(7);
  // Level 8 is above every threshold the setter accepts, so it is never written.
  EXPECT_EQ(txtlog(8, "t", "never"), 0);
  EXPECT_FALSE(FileExists(SingleFile()));
}

TEST_F(TxtlogTest, SettersStoreWhatTheyMay) {
  // The setter returns its argument even when it does not store it: 8 and -1 leave the threshold
  // at 3, as the next three lines show.
  EXPECT_EQ(txtlog_level(3), 3);
  EXPECT_EQ(txtlog_level(8), 8);
  EXPECT_EQ(txtlog_level(-1), -1);
  EXPECT_EQ(txtlog(3, "t", "kept at 3"), 0);
  EXPECT_EQ(txtlog(4, "t", "above 3"), 0);
  EXPECT_EQ(ReadFile(SingleFile()).find("above"), std::string::npos);

  // Request and result pairs: a positive size below 512 is raised to 512, and zero or a negative
  // size turns the limit off.
  const int sizes[][2] = {{100, 512}, {1, 512}, {511, 512}, {512, 512}, {0, 0}, {4096, 4096}, {-5, 0}};
  for (const auto& s : sizes) EXPECT_EQ(txtlog_maxsize(s[0]), s[1]) << s[0];
  // Any nonzero flag is stored as 1.
  EXPECT_EQ(txtlog_everyday(5), 1);
  EXPECT_EQ(txtlog_everyday(0), 0);
}

TEST_F(TxtlogTest, LevelNamesIgnoreCase) {
  // "NONE" is not among the names searched, so it returns 0 just as an unknown or empty name does.
  const std::pair<const char*, int> names[] = {{"debug", 7}, {"Warning", 4}, {"EMERG", 0}, {"err", 3},
                                               {"NONE", 0},  {"", 0},        {"verbose", 0}};
  for (const auto& [name, level] : names) EXPECT_EQ(txtlog_str_level(name), level) << name;
  EXPECT_EQ(txtlog_str_level(nullptr), 0);
}

TEST_F(TxtlogTest, DailyFilesFollowTheLocalDate) {
  txtlog_everyday(1);
  // In UTC these two times fall on different dates, so the second call closes the first day's file
  // and opens a file named for the new date.
  fixed_now = Utc(2008, 6, 4, 23, 59, 59);
  EXPECT_EQ(txtlog(6, "t", "before midnight"), 0);
  fixed_now = Utc(2008, 6, 5, 0, 0, 1);
  EXPECT_EQ(txtlog(6, "t", "after midnight"), 0);
  EXPECT_EQ(ReadFile(dir_.File("20080604.log")), "[2008-06-04 23:59:59] [INFO] [srv] [t] before midnight\n");
  EXPECT_EQ(ReadFile(dir_.File("20080605.log")), "[2008-06-05 00:00:01] [INFO] [srv] [t] after midnight\n");
}

TEST_F(TxtlogTest, SizeLimitWrapsToTheStartWithoutTruncating) {
  // The log seeks back to the start once its position reaches the limit less 256 bytes: 512 - 256
  // = 256, which the fourth line reaches.
  txtlog_maxsize(512);
  // Each line is 64 bytes: 39 of prefix and tag, 24 of message, one line end.
  for (int n = 0; n < 4; ++n) ASSERT_EQ(txtlog(6, "t", "line %019d", n), 0);
  const std::string four_lines = ReadFile(SingleFile());
  ASSERT_EQ(four_lines.size(), 256u) << "the fourth line reaches the wrap point";
  ASSERT_EQ(txtlog(6, "t", "line %019d", 4), 0);
  const std::string wrapped = ReadFile(SingleFile());
  EXPECT_EQ(wrapped.size(), 256u);
  EXPECT_NE(wrapped.find("line 0000000000000000004"), std::string::npos);
  EXPECT_EQ(wrapped.find("line 0000000000000000000\n"), std::string::npos) << "the oldest line is overwritten";
  // The fifth line overwrote only the first 64 bytes; the file is not truncated, so the last three
  // lines remain.
  EXPECT_EQ(wrapped.substr(64), four_lines.substr(64));
}

// vsnprintf is given 1023 bytes, which holds 1022 characters and the NUL.
TEST_F(TxtlogTest, LongMessageIsCutAt1022Characters) {
  const std::string message(2000, 'm');
  EXPECT_EQ(txtlog(6, "t", "%s", message.c_str()), 0);
  const std::string line = ReadFile(SingleFile());
  EXPECT_EQ(line, "[2008-06-04 09:37:03] [INFO] [srv] [t] " + std::string(1022, 'm') + "\n");
}

TEST_F(TxtlogTest, MissingDirectoryFailsEveryCallUntilItExists) {
  const std::string missing = dir_.File("log");
  // This directory does not exist yet; daily mode makes the next calls look for the dated file
  // there.
  txtlog_init("srv", missing.c_str());
  txtlog_everyday(1);
  // Each call retries the open and returns 1 while the directory is missing.
  EXPECT_EQ(txtlog(3, "t", "lost"), 1);
  EXPECT_EQ(txtlog(3, "t", "lost"), 1);
  EXPECT_FALSE(FileExists(missing));
  ::mkdir(missing.c_str(), 0755);
  // The file pointer is still null after the failures, so this call opens the file now that its
  // directory exists.
  EXPECT_EQ(txtlog(3, "t", "kept"), 0);
  EXPECT_EQ(ReadFile(missing + "/20080604.log"), "[2008-06-04 09:37:03] [ERR] [srv] [t] kept\n");
}

TEST_F(TxtlogTest, PathLongerThanItsBufferIsNotCutToAnotherFile) {
  const std::string deep = dir_.path() + "/" + std::string(250, 'd');
  ::mkdir(deep.c_str(), 0755);
  // The directory fits its 520-byte buffer, but the full file path exceeds 260 bytes, and the log
  // refuses it rather than cut it.
  txtlog_init("srv", deep.c_str());
  EXPECT_EQ(txtlog(3, "t", "too long"), 1);
}

TEST_F(TxtlogTest, LongNameAndDirectoryAreCutToTheirBuffers) {
  // Daily mode keeps the long name out of the file path, so only the name's buffer limits it.
  txtlog_everyday(1);
  txtlog_init(std::string(1000, 'n').c_str(), dir_.path().c_str());
  EXPECT_EQ(txtlog(3, std::string(5000, 't').c_str(), "x"), 0);
  const std::string line = ReadFile(dir_.File("20080604.log"));
  // The name is cut to 255 characters by its 256-byte buffer; the tag has no such buffer and is
  // written whole.
  EXPECT_EQ(line, "[2008-06-04 09:37:03] [ERR] [" + std::string(255, 'n') + "] [" + std::string(5000, 't') + "] x\n");

  // 700 characters are cut to the directory buffer, which still leaves a path too long to build.
  const std::string long_directory = dir_.path() + "/" + std::string(700, 'd');
  txtlog_init("srv", long_directory.c_str());
  EXPECT_EQ(txtlog(3, "t", "nowhere to go"), 1);
}

TEST_F(TxtlogTest, ReadOnlyFileIsMadeWritable) {
  tolmara::testing::WriteFile(SingleFile(), "old\n");
  ::chmod(SingleFile().c_str(), 0444);
  // Owner write permission is added before the file is reopened; old content is kept and the new
  // line goes at its end.
  EXPECT_EQ(txtlog(3, "t", "new"), 0);
  struct stat info {};
  ::stat(SingleFile().c_str(), &info);
  EXPECT_TRUE(info.st_mode & S_IWUSR);
  EXPECT_EQ(ReadFile(SingleFile()), "old\n[2008-06-04 09:37:03] [ERR] [srv] [t] new\n");
}

TEST_F(TxtlogTest, LinesFromManyThreadsStayWhole) {
  // 64 KiB makes the file wrap several times, so only part of the 8000 lines remains.
  txtlog_maxsize(64 * 1024);
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t)
    writers.emplace_back([t] {
      for (int n = 0; n < 2000; ++n) txtlog(6, "t", "writer %d line %06d", t, n);
    });
  for (auto& writer : writers) writer.join();
  std::istringstream lines(ReadFile(SingleFile()));
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    ++count;
    // rfind with position 0 tests for the prefix at the start; a line mixed from two writers would
    // fail it.
    EXPECT_EQ(line.rfind("[2008-06-04 09:37:03] [INFO] [srv] [t] writer ", 0), 0u) << line;
  }
  EXPECT_GT(count, 100);
}

}  // namespace
