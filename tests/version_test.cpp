// Version data and compile options, compared with what this build is: the
// version macros of the sqlite3.h it was compiled from and the compile
// options it was given (BUILD_SQLITE_* definitions made by the build).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "host.h"

using namespace host;

namespace {

// The build's options as given, each without its "SQLITE_" prefix.
std::vector<std::string> build_options() {
  std::vector<std::string> options;
  std::stringstream list(BUILD_SQLITE_OPTIONS);
  // The macro is one comma-separated text. The prefix is cut only at the very start:
  // "SQLITE_THREADSAFE=1" gives "THREADSAFE=1", and a name without it stays whole.
  for (std::string option; std::getline(list, option, ',');)
    options.push_back(option.substr(option.rfind("SQLITE_", 0) == 0 ? 7 : 0));
  return options;
}

// What sqh_compileoption_get lists, up to its first 0.
std::vector<std::string> listed_options() {
  std::vector<std::string> listed;
  // The bound keeps the test from running on if the list never answered null.
  for (int i = 0; i < 1000; ++i) {
    text option = sqh_compileoption_get(i);
    if (option == nullptr) break;
    listed.push_back(option);
  }
  return listed;
}

std::string lower(std::string s) {
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF.
  for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

TEST(Version, TextNumberAndSourceIdOfThisBuild) {
  text version = sqh_libversion();
  // This compares addresses, not characters; the text itself is compared on the next line.
  EXPECT_EQ(sqh_version(), version) << "not SQLite's version text itself";
  EXPECT_STREQ(version, BUILD_SQLITE_VERSION);
  EXPECT_EQ(sqh_libversion_number(), BUILD_SQLITE_VERSION_NUMBER);
  EXPECT_STREQ(sqh_sourceid(), BUILD_SQLITE_SOURCE_ID);

  int x = 0, y = 0, z = 0;
  ASSERT_EQ(std::sscanf(version, "%d.%d.%d", &x, &y, &z), 3);
  // For example 3.46.1 gives 3000000 + 46000 + 1 = 3046001.
  EXPECT_EQ(sqh_libversion_number(), x * 1000000 + y * 1000 + z);

  // Constants: the same addresses on every call.
  EXPECT_EQ(sqh_libversion(), version);
  EXPECT_EQ(sqh_version(), version);
  EXPECT_EQ(sqh_sourceid(), sqh_sourceid());
}

TEST(CompileOptions, ListHoldsEveryOptionOfTheBuild) {
  const std::vector<std::string> listed = listed_options();
  // The index just past the last option answers null. This would fail if the loop had stopped at
  // its bound with options still to come.
  EXPECT_EQ(sqh_compileoption_get(static_cast<int>(listed.size())), nullptr);
  EXPECT_EQ(sqh_compileoption_get(-1), nullptr);
  EXPECT_EQ(sqh_compileoption_get(0), sqh_compileoption_get(0));

  for (const std::string &option : build_options()) {
    EXPECT_NE(std::find(listed.begin(), listed.end(), option), listed.end()) << option;
    // Each option is asked for bare, with its prefix, and in lower case, so both the prefix and
    // the case must be ignored.
    for (const std::string &name : {option, "SQLITE_" + option, lower("SQLITE_" + option)})
      EXPECT_EQ(sqh_compileoption_used(name.c_str()), 1) << name;
    // A name may stop where the option's "=value" begins.
    const size_t equals = option.find('=');
    // For "THREADSAFE=1" this asks for "threadsafe"; options without a value were covered in full
    // above.
    if (equals != std::string::npos) {
      EXPECT_EQ(sqh_compileoption_used(lower(option.substr(0, equals)).c_str()), 1) << option;
    }
  }
  // The opposite direction: what the list reports must also be found by name, including options
  // the build did not set itself.
  for (const std::string &option : listed)
    EXPECT_EQ(sqh_compileoption_used(option.c_str()), 1) << option;
}

TEST(CompileOptions, NameMustEndWhereAnOptionNameEnds) {
  const std::vector<std::string> listed = listed_options();
  // Both conditions are needed for the zeros below to mean something: "SYSTEM" is refused although
  // an option begins with it, and ENABLE_ICU because it is absent.
  ASSERT_NE(std::find(listed.begin(), listed.end(), "SYSTEM_MALLOC"), listed.end());
  ASSERT_EQ(std::find(listed.begin(), listed.end(), "ENABLE_ICU"), listed.end());
  for (text name : {"SYSTEM", "SQLITE_SYSTEM", "SYSTEM_MALLOCX", "", "SQLITE_", "ENABLE_ICU"})
    EXPECT_EQ(sqh_compileoption_used(name), 0) << '"' << name << '"';
}

TEST(Threadsafe, IsTheBuildsSetting) {
  int built_with = -1;
  // "THREADSAFE=" has 11 characters, so the rest is the number. The -1 stays if the build gives no
  // such option, and the test stops there.
  for (const std::string &option : build_options())
    if (option.rfind("THREADSAFE=", 0) == 0) built_with = std::stoi(option.substr(11));
  ASSERT_NE(built_with, -1) << "the build sets no THREADSAFE option";
  EXPECT_EQ(sqh_threadsafe(), built_with);
}

TEST(Complete, EndsInACompleteStatement) {
  // A semicolon inside quotes ends nothing, and a comment after the last one does no harm. A
  // trigger is complete only at its "END;", because the semicolons in its body belong to inner
  // statements. A lone ";" counts as complete, empty text does not.
  struct Case {
    const char *sql;
    int complete;
  } cases[] = {
      {"SELECT a FROM t;", 1},
      {"SELECT a FROM t", 0},
      {"SELECT 'a;b' FROM t", 0},
      {"SELECT 1; -- done", 1},
      {"CREATE TRIGGER r AFTER INSERT ON t BEGIN SELECT 1; END;", 1},
      {"CREATE TRIGGER r AFTER INSERT ON t BEGIN SELECT 1;", 0},
      {";", 1},
      {"", 0},
  };
  for (const Case &c : cases) EXPECT_EQ(sqh_complete(c.sql), c.complete) << c.sql;
}

}  // namespace
