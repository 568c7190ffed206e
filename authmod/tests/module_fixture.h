// The staged module loaded as the daemon loads it, with its settings file, its
// log directory and a SQLite user database of the test's own.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "authmod/mod_desc.h"
#include "testsupport/test_support.h"

namespace tolmara::authmod {

// A user table with every kind of value the lookups meet.
extern const char kUserTableSql[];

class ModuleTest : public ::testing::Test {
 protected:
  ModuleTest();
  ~ModuleTest() override;

  // Settings for the test database with these QueryPassSQL columns and extra lines.
  std::string Settings(const std::string& adocfg_extra = {}, const std::string& query_overrides = {}) const;
  void UseSettings(const std::string& text);
  mod_handle Init();

  // A lookup's result and the text it wrote into a zero-filled buffer of SIZE bytes.
  struct Looked {
    int result;
    std::string text;
  };
  Looked Lookup(mod_lookup lookup, const char* user, int size = 256);

  // The log lines written so far, each without its time stamp.
  std::vector<std::string> LogLines() const;
  bool Logged(const std::string& line) const;
  std::string LastError() const { return module_->get_error(); }

  tolmara::testing::TempDir dir_;
  std::string database_;
  const mod_desc* module_ = nullptr;
  mod_handle handle_ = nullptr;
};

}  // namespace tolmara::authmod
