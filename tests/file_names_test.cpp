// Database file names as SQLite hands them to a VFS (made, taken apart and
// mapped back to the open file), and, in the Windows build, the directories
// SQLite puts temporary and relative database files in.
#include <cstdint>
#include <filesystem>
#include <string>

#include "database.h"
#include "host.h"

using namespace host;

namespace {

// Lets a null result show up as an ordinary mismatch; building a std::string from a null pointer
// is undefined.
std::string str(const char *z) { return z ? z : "<null>"; }

// Bits that are combined with |: the open below passes 0x2 | 0x4 | 0x40 = 0x46.
constexpr int SQLITE_OPEN_READWRITE = 0x2, SQLITE_OPEN_CREATE = 0x4, SQLITE_OPEN_URI = 0x40;
constexpr int SQLITE_FCNTL_FILE_POINTER = 7;

TEST(FileNames, AMadeNameCarriesItsFilesAndParameters) {
  const char *parameters[] = {"cache", "shared", "mode", "ro"};
  // The 2 counts key and value pairs, not strings: four array elements make the pairs cache=shared
  // and mode=ro.
  const char *name = static_cast<const char *>(sqh_create_filename(
      "/data/app.db", "/data/app.db-journal", "/data/app.db-wal", 2, parameters));
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(str(sqh_filename_database(name)), "/data/app.db");
  EXPECT_EQ(str(sqh_filename_journal(name)), "/data/app.db-journal");
  EXPECT_EQ(str(sqh_filename_wal(name)), "/data/app.db-wal");
  EXPECT_EQ(str(sqh_uri_key(name, 0)), "cache");
  EXPECT_EQ(str(sqh_uri_key(name, 1)), "mode");
  // Keys are numbered from 0, so with two parameters index 2 is the first one past the end. It and
  // a negative index both give null.
  EXPECT_EQ(sqh_uri_key(name, 2), nullptr);
  EXPECT_EQ(sqh_uri_key(name, -1), nullptr);
  EXPECT_EQ(str(sqh_uri_parameter(name, "mode")), "ro");
  // The caller owns a made name and releases it after the last look-up that starts from it.
  sqh_free_filename(name);
  sqh_free_filename(nullptr);  // nothing to release
}

TEST(FileNames, AnOpenDatabasesNameLeadsBackToItsFile) {
  // generic_string() writes forward slashes on every platform, as a URI needs. The absolute path
  // keeps the name independent of the current directory.
  const std::string path = std::filesystem::absolute(scratch_path("named.db")).generic_string();
  const std::string uri = "file:" + path + "?cache=private&psow=1";
  handle db = nullptr;
  // SQLITE_OPEN_URI makes SQLite split the name at the question mark. Without it, and with URI
  // handling off by default, the whole text would be taken as a file name.
  ASSERT_EQ(sqh_open_v2(uri.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI, nullptr),
            0);
  const char *name = sqh_db_filename(db, "main");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(str(sqh_uri_key(name, 0)), "cache");
  EXPECT_EQ(str(sqh_uri_key(name, 1)), "psow");
  // The handed-out name is itself the database name; the journal and WAL names are that text with
  // "-journal" and "-wal" added.
  EXPECT_EQ(str(sqh_filename_database(name)), str(name));
  EXPECT_EQ(str(sqh_filename_journal(name)), str(name) + "-journal");
  EXPECT_EQ(str(sqh_filename_wal(name)), str(name) + "-wal");

  // The journal's name, as the VFS gets it, maps to the database's open file.
  void *file = nullptr;
  // SQLite writes the address of its open file object into the variable. It is the reference both
  // mapped names are compared with, and it is valid only while the connection is open.
  ASSERT_EQ(sqh_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file), 0);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(sqh_database_file_object(sqh_filename_journal(name)), file);
  EXPECT_EQ(sqh_database_file_object(sqh_filename_wal(name)), file);
  EXPECT_EQ(sqh_close(db), 0);
}

#if defined(_WIN32)

constexpr int DATA_DIRECTORY = 1, TEMP_DIRECTORY = 2;

// The files SQLite has made in `dir` for temporary data.
int temporary_files(const std::filesystem::path &dir) {
  int n = 0;
  // rfind with start 0 can match only at the beginning, so this is a prefix test. The comparison
  // adds 1 for a match and 0 otherwise.
  for (const auto &entry : std::filesystem::directory_iterator(dir))
    n += entry.path().filename().string().rfind("etilqs_", 0) == 0;
  return n;
}

TEST(Win32Directories, TemporaryFilesGoWhereTheHostSays) {
  const std::filesystem::path dir = std::filesystem::absolute(scratch_path("temporary"));
  // The directory has to exist before it is used: SQLite creates files in it but not the
  // directory, and directory_iterator throws when it is missing.
  std::filesystem::create_directory(dir);
  // The setting belongs to the process, not to a connection, so it is made before the open and
  // taken back further down.
  ASSERT_EQ(sqh_win32_set_directory8(TEMP_DIRECTORY, dir.string().c_str()), 0);
  handle db = nullptr;
  ASSERT_EQ(sqh_open(":memory:", &db), 0);
  EXPECT_EQ(first_value(db, "PRAGMA temp_store_directory"), dir.string());
  // A temporary table that outgrows its cache is written to a file.
  ASSERT_EQ(sqh_exec(db,
                     "PRAGMA temp_store = FILE; PRAGMA temp.cache_size = 2;"
                     "CREATE TEMP TABLE scratch(a);"
                     "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                     "WHERE x < 200) INSERT INTO scratch SELECT randomblob(1000) FROM c",
                     nullptr, nullptr, nullptr),
            0)
      << sqh_errmsg(db);
  // 200 rows of 1000 random bytes are about 200,000 bytes, far more than two cached pages hold. At
  // least one file is required, since how many SQLite uses is its own affair.
  EXPECT_GE(temporary_files(dir), 1);
  EXPECT_EQ(sqh_close(db), 0);
  EXPECT_EQ(temporary_files(dir), 0) << "SQLite deletes them on close";

  ASSERT_EQ(sqh_win32_set_directory8(TEMP_DIRECTORY, nullptr), 0);
  ASSERT_EQ(sqh_open(":memory:", &db), 0);
  handle stmt = nullptr;
  ASSERT_EQ(sqh_prepare_v2(db, "PRAGMA temp_store_directory", -1, &stmt, nullptr), 0);
  EXPECT_EQ(sqh_step(stmt), SQH_DONE) << "no directory set: no row";
  sqh_finalize(stmt);
  EXPECT_EQ(sqh_close(db), 0);
  // 1 and 2 are the types in use here, so 3 must be refused even with a valid path.
  EXPECT_EQ(sqh_win32_set_directory8(3, dir.string().c_str()), SQH_ERROR)
      << "no such directory type";
}

TEST(Win32Directories, RelativeDatabaseNamesResolveInTheDataDirectoryFromUtf16) {
  const struct {
    const char *what;
    const decltype(sqh_win32_set_directory) &entry;  // and of the 16 variant
  } variants[] = {{"16", sqh_win32_set_directory16}, {"plain", sqh_win32_set_directory}};
  for (const auto &v : variants) {
    // Each variant gets its own directory, so a database left by the first cannot make the second
    // pass.
    const std::filesystem::path dir =
        std::filesystem::absolute(scratch_path(std::string("data-") + v.what));
    std::filesystem::create_directory(dir);
    // On Windows wstring() is UTF-16, the form both of these entry points take.
    ASSERT_EQ(v.entry(DATA_DIRECTORY, dir.wstring().c_str()), 0) << v.what;
    handle db = nullptr;
    ASSERT_EQ(sqh_open("relative.db", &db), 0) << v.what;
    ASSERT_EQ(sqh_exec(db, "CREATE TABLE t(a)", nullptr, nullptr, nullptr), 0) << v.what;
    EXPECT_EQ(sqh_close(db), 0);
    EXPECT_TRUE(std::filesystem::exists(dir / "relative.db")) << v.what;
    // Rules out a file in the current directory, where a relative name would go if the setting
    // were ignored.
    EXPECT_FALSE(std::filesystem::exists("relative.db")) << v.what;
    // Cleared again because it holds for the whole process and would redirect relative names in
    // later tests.
    ASSERT_EQ(v.entry(DATA_DIRECTORY, nullptr), 0) << v.what;
  }
}
#else
TEST(Win32Directories, OnlyTheWindowsBuildHasThem) {
  for (const char *name :
       {"sqh_win32_set_directory", "sqh_win32_set_directory8", "sqh_win32_set_directory16"}) {
    // The functions are looked up by name rather than called, since their absence is the expected
    // result.
    EXPECT_EQ(find(name), nullptr) << name;
  }
}
#endif

}  // namespace
