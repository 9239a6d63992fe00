// Extension libraries: loading one into a connection, and automatic
// extensions that run for every new connection. The automatic list belongs
// to the process; every test here leaves it empty.
#include <string>
#include <vector>

#include "database.h"
#include "host.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

using namespace host;

namespace {

using entry_point = void (*)();

// The test extension library, beside this program.
std::string extension_path() {
#ifdef _WIN32
  // A null module handle asks for the running program's own path. The returned count leaves out
  // the terminating zero, so it serves directly as the string's length.
  char self[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string path(self, n);
  // The + 1 keeps the separator: "C:\t\x.exe" gives "C:\t\" and then the library's name. With no
  // separator find_last_of returns npos, the + 1 wraps it to 0, and the bare name is left.
  return path.substr(0, path.find_last_of("\\/") + 1) + TEST_EXTENSION;
#else
  char self[4096];
  // readlink writes no terminating zero and returns -1 on failure, so the length is taken from its
  // result and a failure becomes an empty path.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self);
  std::string path(self, n > 0 ? static_cast<size_t>(n) : 0);
  return path.substr(0, path.find_last_of('/') + 1) + TEST_EXTENSION;
#endif
}

// An entry point of the test extension, found the way a host finds one.
entry_point extension_symbol(const char *name) {
  const std::string path = extension_path();
#ifdef _WIN32
  // Loaded by the first call and kept for the rest of the process, so an entry point still on the
  // automatic list never points into unmapped code.
  static HMODULE library = LoadLibraryA(path.c_str());
  return reinterpret_cast<entry_point>(GetProcAddress(library, name));
#else
  static void *library = dlopen(path.c_str(), RTLD_NOW);
  return reinterpret_cast<entry_point>(dlsym(library, name));
#endif
}

// The platform loader's own text for a failed load or symbol look-up.
#ifdef _WIN32
std::string system_message(DWORD code) {
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address here,
  // which is why the address of this pointer is passed cast to char *.
  char *text = nullptr;
  const DWORD n = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char *>(&text), 0, nullptr);
  std::string result = n ? std::string(text, n) : "OsError 0x" + std::to_string(code);
  // The buffer belongs to the caller and comes from the local heap. It is released only after the
  // text has been copied into the result.
  LocalFree(text);
  return result;
}
#endif

// A row callback for sqh_exec that stores the first column. Returning 0 lets execution go on, so
// with several rows the last one would win. The value must not be NULL, because a std::string
// cannot be assigned from a null pointer.
int keep_first(void *out, int, char **values, char **) {
  *static_cast<std::string *>(out) = values[0];
  return 0;
}

// Works on the fixture's connection, db. The tests look at an extension from two sides: what
// load() reports, and whether answer() can call ext_answer() afterwards.
class Extensions : public Database {
 protected:
  void TearDown() override {
    // Done here rather than at the end of each test, so that an ASSERT that leaves a test early
    // cannot leave its entry points to run in later tests' connections.
    sqh_reset_auto_extension();
    Database::TearDown();
  }
  // Loads and returns SQLite's message (empty for none), freed with sqh_free.
  int load(const std::string &file, const char *entry, std::string *message) {
    // Starts as null so that a load that sets no message can be told from one that does.
    char *slot = nullptr;
    const int rc = sqh_load_extension(db, file.c_str(), entry, &slot);
    *message = slot ? slot : "";
    sqh_free(slot);
    return rc;
  }
  // Returns either the value or the error text, so one string comparison covers both outcomes:
  // "42" when the function exists on that connection, "no such function: ext_answer" when it does
  // not.
  std::string answer(handle connection) {
    std::string result;
    char *error = nullptr;
    if (sqh_exec(connection, "SELECT ext_answer()", reinterpret_cast<void *>(keep_first), &result,
                 &error) != 0) {
      result = error;
      sqh_free(error);
    }
    return result;
  }
};

TEST_F(Extensions, LoadingIsRefusedUntilEnabled) {
  std::string message;
  EXPECT_EQ(load(extension_path(), nullptr, &message), 1);
  EXPECT_EQ(message, "not authorized");
  // Without a place for the message the refusal must still come back as the result code.
  EXPECT_EQ(sqh_load_extension(db, extension_path().c_str(), nullptr, nullptr), SQH_ERROR);
  EXPECT_EQ(answer(db), "no such function: ext_answer");

  EXPECT_EQ(sqh_enable_load_extension(db, 1), 0);
  EXPECT_EQ(load(extension_path(), nullptr, &message), 0);
  EXPECT_EQ(message, "");
  EXPECT_EQ(answer(db), "42");

  EXPECT_EQ(sqh_enable_load_extension(db, 0), 0);
  // The switch is checked on each call: a library that was loaded a moment ago is refused as well.
  EXPECT_EQ(load(extension_path(), nullptr, &message), 1);
  EXPECT_EQ(message, "not authorized");
}

TEST_F(Extensions, NamedEntryPoint) {
  ASSERT_EQ(sqh_enable_load_extension(db, 1), 0);
  std::string message;
  EXPECT_EQ(load(extension_path(), "sqlite3_extension_init", &message), 0);
  EXPECT_EQ(answer(db), "42");
  // The entry point supplies only "refused by the test extension"; SQLite puts "error during
  // initialization: " in front of it.
  EXPECT_EQ(load(extension_path(), "refusing_init", &message), 1);
  EXPECT_EQ(message, "error during initialization: refused by the test extension");
}

TEST_F(Extensions, MissingFileAndMissingEntryPoint) {
  // SQLite 3.46.1 replaces its own "unable to open shared library [...]" and
  // "no entry point [...]" texts with the platform loader's message.
  ASSERT_EQ(sqh_enable_load_extension(db, 1), 0);
  std::string message;
  EXPECT_EQ(load(scratch_path("no-such-extension"), nullptr, &message), 1);
#ifdef _WIN32
  EXPECT_EQ(message, system_message(ERROR_MOD_NOT_FOUND));
#else
  // Only a fragment is compared, because the loader's message also contains the path of the file.
  EXPECT_NE(message.find("cannot open shared object file"), std::string::npos) << message;
#endif
  EXPECT_EQ(load(extension_path(), "no_such_init", &message), 1);
#ifdef _WIN32
  EXPECT_EQ(message, system_message(ERROR_PROC_NOT_FOUND));
#else
  EXPECT_NE(message.find("undefined symbol: no_such_init"), std::string::npos) << message;
#endif
  EXPECT_EQ(sqh_load_extension(db, extension_path().c_str(), "no_such_init", nullptr), SQH_ERROR);
  // Neither a missing file nor a missing entry point may fall back to the default entry point,
  // which would have registered the function.
  EXPECT_EQ(answer(db), "no such function: ext_answer");
}

// A host entry point: counts its calls and keeps what SQLite passed.
struct Calls {
  // One object serves the whole process, so a test that counts first resets it with calls = {}.
  int count = 0;
  handle db = nullptr;
  bool message_slot = false, api_table = false;
} calls;
// Returning 0 reports success, so the open goes on. The two pointers are only checked for null,
// not used or kept.
int counting_init(handle db, char **message_slot, const void *api) {
  ++calls.count;
  calls.db = db;
  calls.message_slot = message_slot != nullptr;
  calls.api_table = api != nullptr;
  return 0;
}
// The registration calls take a plain void (*)(), and this address is also what identifies the
// entry when it is cancelled.
const entry_point counting = reinterpret_cast<entry_point>(counting_init);

// Returns the handle even when the open is expected to fail, since SQLite still hands one out that
// carries the error and has to be closed.
handle open_memory(int expected_rc = 0) {
  handle connection = nullptr;
  EXPECT_EQ(sqh_open(":memory:", &connection), expected_rc);
  return connection;
}

TEST_F(Extensions, AutomaticEntryPointRunsOncePerNewConnection) {
  calls = {};
  EXPECT_EQ(sqh_auto_extension(counting), 0);
  EXPECT_EQ(sqh_auto_extension(counting), 0);  // kept once
  handle a = open_memory();
  EXPECT_EQ(calls.count, 1);
  EXPECT_EQ(calls.db, a);
  EXPECT_TRUE(calls.message_slot);
  EXPECT_TRUE(calls.api_table);
  handle b = open_memory();
  EXPECT_EQ(calls.count, 2);
  EXPECT_EQ(calls.db, b);

  // SQH_ERROR is 1 and here means that one entry was removed, not that the call failed. The
  // following 0 means nothing was left to remove, which also proves the double registration was
  // kept once.
  EXPECT_EQ(sqh_cancel_auto_extension(counting), SQH_ERROR);
  EXPECT_EQ(sqh_cancel_auto_extension(counting), 0);
  handle c = open_memory();
  EXPECT_EQ(calls.count, 2);
  for (handle h : {a, b, c}) EXPECT_EQ(sqh_close(h), 0);
}

// Needs no sqh_enable_load_extension, because the entry point is registered directly. It acts only
// on connections opened afterwards: fresh gets the function, db does not.
TEST_F(Extensions, AutomaticExtensionFromALibrary) {
  const entry_point init = extension_symbol("sqlite3_extension_init");
  ASSERT_NE(init, nullptr);
  EXPECT_EQ(answer(db), "no such function: ext_answer") << "opened before registration";
  ASSERT_EQ(sqh_auto_extension(init), 0);
  handle fresh = open_memory();
  EXPECT_EQ(answer(fresh), "42");
  EXPECT_EQ(answer(db), "no such function: ext_answer");
  EXPECT_EQ(sqh_close(fresh), 0);
}

TEST_F(Extensions, FailingAutomaticEntryPointFailsTheOpen) {
  calls = {};
  const entry_point refusing = extension_symbol("refusing_init");
  ASSERT_NE(refusing, nullptr);
  ASSERT_EQ(sqh_auto_extension(refusing), 0);
  // The order matters: entry points run in the order of registration, so counting shows whether
  // SQLite stops at the refusal.
  ASSERT_EQ(sqh_auto_extension(counting), 0);
  handle failed = open_memory(1);
  ASSERT_NE(failed, nullptr);
  EXPECT_STREQ(sqh_errmsg(failed),
               "automatic extension loading failed: refused by the test extension");
  EXPECT_EQ(calls.count, 0) << "entry points after the failing one must not run";
  EXPECT_EQ(sqh_close(failed), 0);

  EXPECT_EQ(sqh_cancel_auto_extension(refusing), SQH_ERROR);
  handle ok = open_memory();
  // With the refusing entry gone the open succeeds and counting, still on the list, runs for the
  // first time.
  EXPECT_EQ(calls.count, 1);
  EXPECT_EQ(sqh_close(ok), 0);
}

TEST_F(Extensions, ResetEmptiesTheList) {
  calls = {};
  ASSERT_EQ(sqh_auto_extension(counting), 0);
  ASSERT_EQ(sqh_auto_extension(extension_symbol("sqlite3_extension_init")), 0);
  sqh_reset_auto_extension();
  handle fresh = open_memory();
  EXPECT_EQ(calls.count, 0);
  EXPECT_EQ(answer(fresh), "no such function: ext_answer");
  // 0 means the entry was not found, so the reset removed it and did not merely keep it from
  // running.
  EXPECT_EQ(sqh_cancel_auto_extension(counting), 0);
  EXPECT_EQ(sqh_close(fresh), 0);
}

}  // namespace
