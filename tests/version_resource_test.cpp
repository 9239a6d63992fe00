// The DLL's version resource, read back the way Windows reads it for the
// file's properties: through version.dll, from the loaded library's file.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "database.h"
#include "host.h"

using namespace host;

namespace {

class VersionResource : public Database {
 protected:
  void SetUp() override {
    Database::SetUp();
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(static_cast<HMODULE>(library()), path, sizeof path);
    ASSERT_GT(length, 0u);
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(path, &ignored);
    ASSERT_GT(size, 0u) << "no version resource in " << path;
    info.resize(size);
    ASSERT_TRUE(GetFileVersionInfoA(path, 0, size, info.data()));
  }

  // A string of the resource's first translation, or "(none)".
  std::string string_value(const char *name) {
    struct translation {
      WORD language;
      WORD code_page;
    } *translations = nullptr;
    UINT bytes = 0;
    if (!VerQueryValueA(info.data(), "\\VarFileInfo\\Translation",
                        reinterpret_cast<void **>(&translations), &bytes) ||
        bytes < sizeof *translations)
      return "(no translation)";
    char query[128];
    wsprintfA(query, "\\StringFileInfo\\%04x%04x\\%s", translations->language,
              translations->code_page, name);
    char *value = nullptr;
    if (!VerQueryValueA(info.data(), query, reinterpret_cast<void **>(&value), &bytes))
      return "(none)";
    return value;
  }

  // The SQLite version the library runs, asked through the library itself.
  std::string running_sqlite_version() {
    const char *version = sqh_column_text(row("SELECT sqlite_version()"), 0);
    return version ? version : "(null)";
  }

  std::vector<char> info;
};

TEST_F(VersionResource, FixedPartCarriesTheProjectVersionOfADll) {
  VS_FIXEDFILEINFO *fixed = nullptr;
  UINT bytes = 0;
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void **>(&fixed), &bytes));
  ASSERT_EQ(bytes, sizeof *fixed);
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  const DWORD ms = (SQH_VERSION_MAJOR << 16) | SQH_VERSION_MINOR;
  const DWORD ls = SQH_VERSION_PATCH << 16;
  EXPECT_EQ(fixed->dwFileVersionMS, ms);
  EXPECT_EQ(fixed->dwFileVersionLS, ls);
  EXPECT_EQ(fixed->dwProductVersionMS, ms);
  EXPECT_EQ(fixed->dwProductVersionLS, ls);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
  EXPECT_EQ(fixed->dwFileFlags & fixed->dwFileFlagsMask, 0u) << "a debug or pre-release build";
}

TEST_F(VersionResource, StringsNameTheFileAndItsVersions) {
  EXPECT_EQ(string_value("FileVersion"), SQH_VERSION);
  EXPECT_EQ(string_value("ProductVersion"), SQH_VERSION);
  EXPECT_EQ(string_value("ProductName"), "sqh");
  EXPECT_EQ(string_value("OriginalFilename"), library_file());
  EXPECT_EQ(string_value("LegalCopyright"), "Public domain");
}

// The SQLite version in the resource is the one compiled in, and the
// description, which the file's properties show, names it too.
TEST_F(VersionResource, NamesTheSqliteVersionTheLibraryRuns) {
  const std::string sqlite = running_sqlite_version();
  EXPECT_EQ(string_value("SQLiteVersion"), sqlite);
  EXPECT_NE(string_value("FileDescription").find("SQLite " + sqlite), std::string::npos)
      << string_value("FileDescription");
}

}  // namespace
