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

const Entry<text(text, text, text, int, const void *)> sqh_create_filename{"sqh_create_filename"};
const Entry<void(text)> sqh_free_filename{"sqh_free_filename"};
const Entry<text(text)> sqh_filename_database{"sqh_filename_database"};
const Entry<text(text)> sqh_filename_journal{"sqh_filename_journal"};
const Entry<text(text)> sqh_filename_wal{"sqh_filename_wal"};
const Entry<text(text, int)> sqh_uri_key{"sqh_uri_key"};
const Entry<text(text, text)> sqh_uri_parameter{"sqh_uri_parameter"};
const Entry<handle(text)> sqh_database_file_object{"sqh_database_file_object"};
const Entry<text(handle, text)> sqh_db_filename{"sqh_db_filename"};
const Entry<int(handle, text, int, void *)> sqh_file_control{"sqh_file_control"};
const Entry<int(text, slot, int, text)> sqh_open_v2{"sqh_open_v2"};

const auto &sqh = core();

std::string str(const char *z) { return z ? z : "<null>"; }

constexpr int SQLITE_OPEN_READWRITE = 0x2, SQLITE_OPEN_CREATE = 0x4, SQLITE_OPEN_URI = 0x40;
constexpr int SQLITE_FCNTL_FILE_POINTER = 7;

TEST(FileNames, AMadeNameCarriesItsFilesAndParameters) {
  const char *parameters[] = {"cache", "shared", "mode", "ro"};
  const char *name = sqh_create_filename("/data/app.db", "/data/app.db-journal", "/data/app.db-wal",
                                         2, parameters);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(str(sqh_filename_database(name)), "/data/app.db");
  EXPECT_EQ(str(sqh_filename_journal(name)), "/data/app.db-journal");
  EXPECT_EQ(str(sqh_filename_wal(name)), "/data/app.db-wal");
  EXPECT_EQ(str(sqh_uri_key(name, 0)), "cache");
  EXPECT_EQ(str(sqh_uri_key(name, 1)), "mode");
  EXPECT_EQ(sqh_uri_key(name, 2), nullptr);
  EXPECT_EQ(sqh_uri_key(name, -1), nullptr);
  EXPECT_EQ(str(sqh_uri_parameter(name, "mode")), "ro");
  sqh_free_filename(name);
  sqh_free_filename(nullptr);  // nothing to release
}

TEST(FileNames, AnOpenDatabasesNameLeadsBackToItsFile) {
  const std::string path = std::filesystem::absolute(scratch_path("named.db")).generic_string();
  const std::string uri = "file:" + path + "?cache=private&psow=1";
  handle db = nullptr;
  ASSERT_EQ(sqh_open_v2(uri.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI, nullptr),
            0);
  const char *name = sqh_db_filename(db, "main");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(str(sqh_uri_key(name, 0)), "cache");
  EXPECT_EQ(str(sqh_uri_key(name, 1)), "psow");
  EXPECT_EQ(str(sqh_filename_database(name)), str(name));
  EXPECT_EQ(str(sqh_filename_journal(name)), str(name) + "-journal");
  EXPECT_EQ(str(sqh_filename_wal(name)), str(name) + "-wal");

  // The journal's name, as the VFS gets it, maps to the database's open file.
  void *file = nullptr;
  ASSERT_EQ(sqh_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file), 0);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(sqh_database_file_object(sqh_filename_journal(name)), file);
  EXPECT_EQ(sqh_database_file_object(sqh_filename_wal(name)), file);
  EXPECT_EQ(sqh.close(db), 0);
}

#if defined(_WIN32)
const Entry<int(int, const char *)> sqh_win32_set_directory8{"sqh_win32_set_directory8"};
const Entry<int(int, const void *)> sqh_win32_set_directory16{"sqh_win32_set_directory16"};
const Entry<int(int, const void *)> sqh_win32_set_directory{"sqh_win32_set_directory"};

constexpr int DATA_DIRECTORY = 1, TEMP_DIRECTORY = 2;

// The files SQLite has made in `dir` for temporary data.
int temporary_files(const std::filesystem::path &dir) {
  int n = 0;
  for (const auto &entry : std::filesystem::directory_iterator(dir))
    n += entry.path().filename().string().rfind("etilqs_", 0) == 0;
  return n;
}

TEST(Win32Directories, TemporaryFilesGoWhereTheHostSays) {
  const std::filesystem::path dir = std::filesystem::absolute(scratch_path("temporary"));
  std::filesystem::create_directory(dir);
  ASSERT_EQ(sqh_win32_set_directory8(TEMP_DIRECTORY, dir.string().c_str()), 0);
  handle db = nullptr;
  ASSERT_EQ(sqh.open(":memory:", &db), 0);
  EXPECT_EQ(first_value(db, "PRAGMA temp_store_directory"), dir.string());
  // A temporary table that outgrows its cache is written to a file.
  ASSERT_EQ(sqh.exec(db,
                     "PRAGMA temp_store = FILE; PRAGMA temp.cache_size = 2;"
                     "CREATE TEMP TABLE scratch(a);"
                     "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                     "WHERE x < 200) INSERT INTO scratch SELECT randomblob(1000) FROM c",
                     nullptr, nullptr, nullptr),
            0)
      << sqh.errmsg(db);
  EXPECT_GE(temporary_files(dir), 1);
  EXPECT_EQ(sqh.close(db), 0);
  EXPECT_EQ(temporary_files(dir), 0) << "SQLite deletes them on close";

  ASSERT_EQ(sqh_win32_set_directory8(TEMP_DIRECTORY, nullptr), 0);
  ASSERT_EQ(sqh.open(":memory:", &db), 0);
  handle stmt = nullptr;
  ASSERT_EQ(sqh.prepare_v2(db, "PRAGMA temp_store_directory", -1, &stmt, nullptr), 0);
  EXPECT_EQ(sqh.step(stmt), 101) << "no directory set: no row";
  sqh.finalize(stmt);
  EXPECT_EQ(sqh.close(db), 0);
  EXPECT_EQ(sqh_win32_set_directory8(3, dir.string().c_str()), 1) << "no such directory type";
}

TEST(Win32Directories, RelativeDatabaseNamesResolveInTheDataDirectoryFromUtf16) {
  const struct {
    const char *what;
    const Entry<int(int, const void *)> &entry;
  } variants[] = {{"16", sqh_win32_set_directory16}, {"plain", sqh_win32_set_directory}};
  for (const auto &v : variants) {
    const std::filesystem::path dir =
        std::filesystem::absolute(scratch_path(std::string("data-") + v.what));
    std::filesystem::create_directory(dir);
    ASSERT_EQ(v.entry(DATA_DIRECTORY, dir.wstring().c_str()), 0) << v.what;
    handle db = nullptr;
    ASSERT_EQ(sqh.open("relative.db", &db), 0) << v.what;
    ASSERT_EQ(sqh.exec(db, "CREATE TABLE t(a)", nullptr, nullptr, nullptr), 0) << v.what;
    EXPECT_EQ(sqh.close(db), 0);
    EXPECT_TRUE(std::filesystem::exists(dir / "relative.db")) << v.what;
    EXPECT_FALSE(std::filesystem::exists("relative.db")) << v.what;
    ASSERT_EQ(v.entry(DATA_DIRECTORY, nullptr), 0) << v.what;
  }
}
#else
TEST(Win32Directories, OnlyTheWindowsBuildHasThem) {
  for (const char *name :
       {"sqh_win32_set_directory", "sqh_win32_set_directory8", "sqh_win32_set_directory16"}) {
    EXPECT_EQ(find(name), nullptr) << name;
  }
}
#endif

}  // namespace
