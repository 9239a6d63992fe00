// SQLite's process-wide utilities as a host uses them: mutexes, VFS lookup
// and registration, URI parameters, string comparison, randomness and
// sleeping. A test that registers a VFS unregisters it again.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "database.h"
#include "host.h"

using namespace host;

namespace {

constexpr int SQLITE_BUSY = 5;
// Open flags are single bits joined with |. SQLITE_OPEN_MAIN_DB is not passed to an open here;
// SQLite sets it in the flags of xOpen for the main database file, and not for its journal.
constexpr int SQLITE_OPEN_READWRITE = 0x2, SQLITE_OPEN_CREATE = 0x4, SQLITE_OPEN_URI = 0x40,
              SQLITE_OPEN_MAIN_DB = 0x100;

// ---- Mutexes -------------------------------------------------------------------

// What another host thread gets from sqh_mutex_try on `m`; it leaves the
// mutex again if it got it.
int try_from_another_thread(handle m) {
  // Starts at a value that is neither 0 nor SQLITE_BUSY, so a result that was never written cannot
  // pass for an answer.
  int rc = -1;
  // A real second thread is needed because a recursive mutex lets its owner in again. The join
  // ends the thread before rc is read, so the captured references stay valid and rc needs no lock
  // of its own.
  std::thread([&] {
    rc = sqh_mutex_try(m);
    // The leave runs on the thread that got the mutex, since a mutex may be left only by its
    // holder.
    if (rc == 0) sqh_mutex_leave(m);
  }).join();
  return rc;
}

// Types 0 and 1 are SQLite's fast and recursive mutexes, which the caller owns and has to free,
// unlike the static types from 2 up.
TEST(Mutex, FastAndRecursiveMutexesAreNewEachTime) {
  for (int type : {0, 1}) {
    handle a = sqh_mutex_alloc(type);
    handle b = sqh_mutex_alloc(type);
    ASSERT_NE(a, nullptr) << type;
    ASSERT_NE(b, nullptr) << type;
    EXPECT_NE(a, b) << type;
    // Both are held at once on one thread. With type 0 this works only because they are separate
    // locks: entering one fast mutex twice would block forever.
    sqh_mutex_enter(a);
    sqh_mutex_enter(b);  // a second mutex is a different lock
    sqh_mutex_leave(b);
    sqh_mutex_leave(a);
    sqh_mutex_free(a);
    sqh_mutex_free(b);
  }
}

// Walks each type through held, free and held again: a rival's try gives SQLITE_BUSY, then 0, then
// SQLITE_BUSY.
TEST(Mutex, TryAnswersBusyAtOnceWhileAnotherThreadHolds) {
  for (int type : {0, 1}) {
    handle m = sqh_mutex_alloc(type);
    ASSERT_NE(m, nullptr);
    sqh_mutex_enter(m);
    EXPECT_EQ(try_from_another_thread(m), SQLITE_BUSY) << type;
    sqh_mutex_leave(m);
    // The helper leaves what it obtains, so the mutex is free again for the try that follows on
    // this thread.
    EXPECT_EQ(try_from_another_thread(m), 0) << type;
    // Obtained by trying, the mutex is held until left.
    ASSERT_EQ(sqh_mutex_try(m), 0);
    EXPECT_EQ(try_from_another_thread(m), SQLITE_BUSY) << type;
    sqh_mutex_leave(m);
    sqh_mutex_free(m);
  }
}

TEST(Mutex, RecursiveMutexIsHeldUntilLeftAsOftenAsEntered) {
  handle m = sqh_mutex_alloc(1);
  ASSERT_NE(m, nullptr);
  sqh_mutex_enter(m);
  sqh_mutex_enter(m);
  // A try by the owner succeeds and counts as a third hold. After two leaves one hold remains, so
  // the other thread is still refused; the third leave lets it in.
  EXPECT_EQ(sqh_mutex_try(m), 0);
  sqh_mutex_leave(m);
  sqh_mutex_leave(m);
  EXPECT_EQ(try_from_another_thread(m), SQLITE_BUSY);
  sqh_mutex_leave(m);
  EXPECT_EQ(try_from_another_thread(m), 0);
  sqh_mutex_free(m);
}

TEST(Mutex, StaticMutexesAreTheSameHandleEveryTime) {
  // SQLite 3.46.1 has twelve static mutexes, types 2 to 13.
  handle previous = nullptr;
  // Each handle is compared only with the one before it, so the loop proves that neighbouring
  // types differ, and that asking twice for a type gives one handle.
  for (int type = 2; type <= 13; ++type) {
    handle m = sqh_mutex_alloc(type);
    ASSERT_NE(m, nullptr) << type;
    EXPECT_EQ(sqh_mutex_alloc(type), m) << type;
    EXPECT_NE(m, previous) << type;
    previous = m;
  }
  // Freeing a static mutex does nothing: it still works as before.
  handle app = sqh_mutex_alloc(8);
  sqh_mutex_free(app);
  EXPECT_EQ(sqh_mutex_alloc(8), app);
  sqh_mutex_enter(app);
  // Shows that the handle still locks after the free, and not merely that the same address comes
  // back.
  EXPECT_EQ(try_from_another_thread(app), SQLITE_BUSY);
  sqh_mutex_leave(app);
  // Types SQLite does not have.
  EXPECT_EQ(sqh_mutex_alloc(14), nullptr);
  // -1 lies below the valid types, as 14 lies just above the last one, 13. Both give null rather
  // than some other mutex.
  EXPECT_EQ(sqh_mutex_alloc(-1), nullptr);
}

TEST(Mutex, NullMutexIsANoOp) {
  sqh_mutex_enter(nullptr);
  // Trying a null mutex reports success, so a caller with no mutex goes on as if it held one.
  EXPECT_EQ(sqh_mutex_try(nullptr), 0);
  sqh_mutex_leave(nullptr);
  sqh_mutex_free(nullptr);
}

// ---- VFS -------------------------------------------------------------------------

// sqlite3_vfs as the host lays it out (version 2: no system-call members).
struct Vfs {
  // iVersion tells SQLite how many members it may read. szOsFile is the size of the file object
  // SQLite allocates and passes to xOpen as its third argument.
  int iVersion, szOsFile, mxPathname;
  // SQLite links registered VFSes through this member, so the structure has to stay in place from
  // registration until it is unregistered.
  Vfs *pNext;
  const char *zName;
  void *pAppData;
  int (*xOpen)(Vfs *, const char *, void *, int, int *);
  int (*xDelete)(Vfs *, const char *, int);
  int (*xAccess)(Vfs *, const char *, int, int *);
  int (*xFullPathname)(Vfs *, const char *, int, char *);
  void *(*xDlOpen)(Vfs *, const char *);
  void (*xDlError)(Vfs *, int, char *);
  void (*(*xDlSym)(Vfs *, void *, const char *))();
  void (*xDlClose)(Vfs *, void *);
  int (*xRandomness)(Vfs *, int, char *);
  int (*xSleep)(Vfs *, int);
  int (*xCurrentTime)(Vfs *, double *);
  int (*xGetLastError)(Vfs *, int, char *);
  int (*xCurrentTimeInt64)(Vfs *, int64_t *);
};
// Three ints and sixteen pointers: 12 + 16 * 4 = 76 bytes with 4-byte pointers. With 8-byte ones,
// 4 bytes of padding follow the ints: 12 + 4 + 16 * 8 = 144.
static_assert(sizeof(Vfs) == (sizeof(void *) == 4 ? 76 : 144));

// Reinterprets the handle without a check, so it must be a non-null VFS pointer. The reference is
// to SQLite's own structure, not a copy.
Vfs &vfs_at(handle h) { return *static_cast<Vfs *>(h); }

// A VFS in host memory that hands every call to the VFS that was the
// default when it was made, counting the files it opens and keeping the
// name SQLite passed for the main database.
struct HostVfs {
  // Static because the lambdas below capture nothing, as they must to convert to plain function
  // pointers. The state is therefore shared by all instances, and constructing another one resets
  // it.
  static inline Vfs *base;
  static inline int opens;
  static inline const char *main_db_name;
  Vfs vfs{};

  explicit HostVfs(const char *name) {
    // Looked up before this object is registered, so the calls go to the real VFS. If the default
    // were itself a HostVfs, base would point to a VFS whose methods call base again, without end.
    base = static_cast<Vfs *>(sqh_vfs_find(nullptr));
    opens = 0;
    main_db_name = nullptr;
    // Copying keeps the szOsFile and mxPathname of the base. Its xOpen fills the file object that
    // SQLite sizes by szOsFile, so a smaller value would make it write past the end.
    vfs = *base;
    // Version 3 adds the system-call members that Vfs lacks. Keeping a 3 copied from the base
    // would make SQLite read past the structure.
    vfs.iVersion = 2;
    vfs.pNext = nullptr;
    // Only the pointer is stored, so the name has to live as long as the VFS is registered. The
    // tests pass string literals.
    vfs.zName = name;
    vfs.pAppData = nullptr;
    // Each forwarder passes base in place of its own first argument, so the base VFS finds its own
    // pAppData and not the null set above.
    vfs.xOpen = [](Vfs *, const char *n, void *f, int flags, int *out) {
      ++opens;
      // The pointer is kept, not the text. It is good only while SQLite holds the name, and its
      // address matters because URI parameters are stored behind the text.
      if (flags & SQLITE_OPEN_MAIN_DB) main_db_name = n;
      return base->xOpen(base, n, f, flags, out);
    };
    vfs.xDelete = [](Vfs *, const char *n, int sync) { return base->xDelete(base, n, sync); };
    vfs.xAccess = [](Vfs *, const char *n, int f, int *out) {
      return base->xAccess(base, n, f, out);
    };
    vfs.xFullPathname = [](Vfs *, const char *n, int size, char *out) {
      return base->xFullPathname(base, n, size, out);
    };
    vfs.xDlOpen = [](Vfs *, const char *n) { return base->xDlOpen(base, n); };
    vfs.xDlError = [](Vfs *, int size, char *out) { base->xDlError(base, size, out); };
    vfs.xDlSym = [](Vfs *, void *h, const char *s) { return base->xDlSym(base, h, s); };
    vfs.xDlClose = [](Vfs *, void *h) { base->xDlClose(base, h); };
    vfs.xRandomness = [](Vfs *, int n, char *out) { return base->xRandomness(base, n, out); };
    vfs.xSleep = [](Vfs *, int us) { return base->xSleep(base, us); };
    vfs.xCurrentTime = [](Vfs *, double *t) { return base->xCurrentTime(base, t); };
    vfs.xGetLastError = [](Vfs *, int n, char *out) { return base->xGetLastError(base, n, out); };
    vfs.xCurrentTimeInt64 = [](Vfs *, int64_t *t) { return base->xCurrentTimeInt64(base, t); };
  }
};

TEST(Vfs, FindsTheDefaultAndThePlatformVfses) {
#ifdef _WIN32
  const char *names[] = {"win32", "win32-longpath", "win32-none", "win32-longpath-none"};
#else
  const char *names[] = {"unix", "unix-none", "unix-dotfile", "unix-excl"};
#endif
  handle default_vfs = sqh_vfs_find(nullptr);
  ASSERT_NE(default_vfs, nullptr);
  // The first name in each list is the platform's default, which a lookup by null has to return.
  EXPECT_STREQ(vfs_at(default_vfs).zName, names[0]);
  for (const char *name : names) {
    handle vfs = sqh_vfs_find(name);
    ASSERT_NE(vfs, nullptr) << name;
    EXPECT_STREQ(vfs_at(vfs).zName, name);
  }
  // Lookup by name and by null give the same structure, not two equal ones.
  EXPECT_EQ(sqh_vfs_find(names[0]), default_vfs);
  EXPECT_EQ(sqh_vfs_find("no-such-vfs"), nullptr);
}

TEST(Vfs, HostVfsAsTheDefaultWritesTheDatabase) {
  handle original = sqh_vfs_find(nullptr);
  HostVfs host("host-vfs");
  // The 1 makes it the default, so the sqh_open below, which names no VFS, goes through it.
  ASSERT_EQ(sqh_vfs_register(&host.vfs, 1), 0);
  EXPECT_EQ(sqh_vfs_find(nullptr), &host.vfs);
  EXPECT_EQ(sqh_vfs_find("host-vfs"), &host.vfs);

  const std::string path = scratch_path("host-vfs.db");
  handle db = nullptr;
  ASSERT_EQ(sqh_open(path.c_str(), &db), 0);
  EXPECT_EQ(sqh_exec(db, "CREATE TABLE t(a); INSERT INTO t VALUES('through the host')", nullptr,
                     nullptr, nullptr),
            0);
  EXPECT_EQ(sqh_close(db), 0);
  EXPECT_GE(HostVfs::opens, 2) << "the database and its journal";
  // Checked only for null: the connection is closed, so the text behind the pointer may be gone.
  ASSERT_NE(HostVfs::main_db_name, nullptr);

  // Comes after the close, because an open connection goes on calling its VFS, and before host
  // leaves the scope, because SQLite's list points into it.
  EXPECT_EQ(sqh_vfs_unregister(&host.vfs), 0);
  // Registering as default put the host VFS at the head of the list, so taking it out makes the
  // former head the default again.
  EXPECT_EQ(sqh_vfs_find(nullptr), original);
  EXPECT_EQ(sqh_vfs_find("host-vfs"), nullptr);
  EXPECT_EQ(sqh_vfs_unregister(&host.vfs), 0) << "no longer registered";

  // The file the host VFS wrote is an ordinary database.
  const int opens = HostVfs::opens;
  ASSERT_EQ(sqh_open(path.c_str(), &db), 0);
  handle stmt = nullptr;
  ASSERT_EQ(sqh_prepare_v2(db, "SELECT a FROM t", -1, &stmt, nullptr), 0);
  ASSERT_EQ(sqh_step(stmt), SQH_ROW);
  EXPECT_STREQ(sqh_column_text(stmt, 0), "through the host");
  sqh_finalize(stmt);
  EXPECT_EQ(sqh_close(db), 0);
  // An unchanged count proves that the second connection read the file without the host VFS.
  EXPECT_EQ(HostVfs::opens, opens);
}

// SQLite's append VFS keeps the file it is appended to as it was, and a
// database in it is read back through the VFS alone.
TEST(Vfs, AppendVfsPutsTheDatabaseAfterTheFile) {
  constexpr int SQLITE_OK_LOAD_PERMANENTLY = 256, SQLITE_NOTADB = 26;
  handle original = sqh_vfs_find(nullptr);
  // The entry point follows the convention of loadable extensions, where 256 means success and
  // that the extension must stay loaded. A check for 0 would take it for a failure.
  ASSERT_EQ(sqh_appendvfs_init(nullptr, nullptr, nullptr), SQLITE_OK_LOAD_PERMANENTLY);
  ASSERT_NE(sqh_vfs_find("apndvfs"), nullptr);
  EXPECT_EQ(sqh_vfs_find(nullptr), original) << "not made the default";

  const std::string path = scratch_path("appended.bin");
  const std::string prefix = "the file before the database\n";
  // Binary mode keeps the newline one byte on Windows too, so the prefix takes up exactly
  // prefix.size() bytes of the file.
  std::FILE *f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(prefix.data(), 1, prefix.size(), f);
  std::fclose(f);
  handle db = nullptr;
  // (Without CREATE, the VFS opens only a file that holds a database.)
  ASSERT_EQ(sqh_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, "apndvfs"),
            0);
  EXPECT_EQ(sqh_exec(db, "CREATE TABLE t(a); INSERT INTO t VALUES('appended')", nullptr, nullptr,
                     nullptr),
            0);
  EXPECT_EQ(sqh_close(db), 0);

  f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::string head(prefix.size(), '\0');
  EXPECT_EQ(std::fread(head.data(), 1, head.size(), f), head.size());
  std::fseek(f, 0, SEEK_END);
  // 512 bytes is SQLite's smallest page, so the file must exceed the 29 bytes of the prefix by
  // more than one such page.
  EXPECT_GT(std::ftell(f), static_cast<long>(prefix.size()) + 512);
  std::fclose(f);
  EXPECT_EQ(head, prefix);

  // The cast gives both elements one type; with a bare nullptr the list's element type could not
  // be deduced. A null name selects the default VFS.
  for (const char *vfs : {"apndvfs", static_cast<const char *>(nullptr)}) {
    // The open succeeds in both rounds, because SQLite does not read the file's header until it
    // needs the schema. Under the plain VFS the error therefore appears only at the prepare.
    ASSERT_EQ(sqh_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, vfs), 0);
    handle stmt = nullptr;
    const int rc = sqh_prepare_v2(db, "SELECT a FROM t", -1, &stmt, nullptr);
    if (vfs != nullptr) {
      ASSERT_EQ(rc, 0);
      ASSERT_EQ(sqh_step(stmt), SQH_ROW);
      EXPECT_STREQ(sqh_column_text(stmt, 0), "appended");
    } else {
      EXPECT_EQ(rc, SQLITE_NOTADB) << "the plain VFS sees the file, not the database";
    }
    sqh_finalize(stmt);
    EXPECT_EQ(sqh_close(db), 0);
  }
  EXPECT_EQ(sqh_vfs_unregister(sqh_vfs_find("apndvfs")), 0);
}

// ---- URI parameters ------------------------------------------------------------

// A database opened by URI through a host VFS. The file name that SQLite
// holds, as sqh_db_filename returns it and as the VFS receives it, carries
// the URI parameters after its terminating NUL.
class UriParameters : public ::testing::Test {
 protected:
  void SetUp() override {
    // The 0 registers it without making it the default, so the open below has to name it.
    ASSERT_EQ(sqh_vfs_register(&host.vfs, 0), 0);
    std::string uri = "file:" + scratch_path("uri.db");
    for (char &c : uri)
      if (c == '\\') c = '/';
    // big is 2^32, which needs more than 32 bits, and bad starts with digits but is not a number
    // as a whole.
    uri += "?answer=42&big=0x100000000&flag=yes&off=0&word=hello&bad=12x";
    ASSERT_EQ(sqh_open_v2(uri.c_str(), &db,
                          SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI, "uri-vfs"),
              0);
    // The pointer belongs to the connection and ends with it. It must be passed on as it is: a
    // copy of the text would lose the parameters behind the NUL.
    name = sqh_db_filename(db, "main");
    ASSERT_NE(name, nullptr);
  }
  void TearDown() override {
    // Closed first, because the connection uses the VFS until it is gone.
    EXPECT_EQ(sqh_close(db), 0);
    EXPECT_EQ(sqh_vfs_unregister(&host.vfs), 0);
  }
  int64_t uri_int64(const char *param, int64_t fallback) {
    // The 64-bit default goes in by address, and the answer comes back in a cell that the caller
    // reads and then frees.
    const value_cell cell = value_cell::of_int64(fallback);
    void *result = sqh_uri_int64(name, param, cell.address());
    EXPECT_NE(result, nullptr);
    const int64_t value = read_int64(result);
    free_cell(result);
    return value;
  }

  HostVfs host{"uri-vfs"};
  handle db = nullptr;
  const char *name = nullptr;
};

TEST_F(UriParameters, TextParameters) {
  EXPECT_STREQ(sqh_uri_parameter(name, "word"), "hello");
  EXPECT_STREQ(sqh_uri_parameter(name, "answer"), "42");
  EXPECT_EQ(sqh_uri_parameter(name, "missing"), nullptr);
  // A missing parameter, a null parameter name and a null file name all give null, not an empty
  // string.
  EXPECT_EQ(sqh_uri_parameter(name, nullptr), nullptr);
  EXPECT_EQ(sqh_uri_parameter(nullptr, "word"), nullptr);
}

TEST_F(UriParameters, BooleanParametersAndDefaultsAreZeroOrOne) {
  EXPECT_EQ(sqh_uri_boolean(name, "flag", 0), 1);
  EXPECT_EQ(sqh_uri_boolean(name, "off", 1), 0);
  // The default is reduced to 0 or 1 as well, so 5 comes back as 1.
  EXPECT_EQ(sqh_uri_boolean(name, "missing", 5), 1);
  EXPECT_EQ(sqh_uri_boolean(name, "missing", 0), 0);
  EXPECT_EQ(sqh_uri_boolean(name, "word", 7), 1) << "not a boolean: the default";
}

TEST_F(UriParameters, IntegerParametersThroughCells) {
  // This is -2^40 - 3, which does not fit in 32 bits. Cut to its low half it would come back as -3
  // and fail the comparisons.
  constexpr int64_t fallback = -(int64_t{1} << 40) - 3;
  EXPECT_EQ(uri_int64("answer", fallback), 42);
  EXPECT_EQ(uri_int64("big", fallback), int64_t{1} << 32);
  EXPECT_EQ(uri_int64("missing", fallback), fallback);
  EXPECT_EQ(uri_int64("bad", fallback), fallback) << "not an integer";
}

TEST_F(UriParameters, NameTheVfsReceivesCarriesThem) {
  // Still valid here, since the fixture keeps the connection open until TearDown.
  const char *opened = HostVfs::main_db_name;
  ASSERT_NE(opened, nullptr);
  EXPECT_STREQ(sqh_uri_parameter(opened, "word"), "hello");
  EXPECT_EQ(sqh_uri_boolean(opened, "flag", 0), 1);
  const value_cell fallback = value_cell::of_int64(-1);
  void *answer = sqh_uri_int64(opened, "answer", fallback.address());
  EXPECT_EQ(read_int64(answer), 42);
  free_cell(answer);
}

// ---- Strings, randomness, sleep --------------------------------------------------

TEST(Strings, GlobIsCaseSensitiveAndHandlesNull) {
  // answer is 0 for a match and 1 for none. Null matches only null, and "a*" does not match empty
  // text because the a is required.
  struct Case {
    const char *pattern, *text;
    int answer;
  } cases[] = {
      {"a*", "abc", 0}, {"a*", "Abc", 1},  {"a?c", "abc", 0}, {"[a-c]x", "bx", 0},   {"a*", "", 1},
      {"*", "", 0},     {nullptr, "a", 1}, {"a", nullptr, 1}, {nullptr, nullptr, 0},
  };
  for (const Case &c : cases)
    EXPECT_EQ(sqh_strglob(c.pattern, c.text), c.answer)
        << (c.pattern ? c.pattern : "(null)") << " / " << (c.text ? c.text : "(null)");
}

// Reduces a comparison result to -1, 0 or 1, since only its sign is fixed when two strings differ.
int sign(int v) { return (v > 0) - (v < 0); }

TEST(Strings, CaseInsensitiveComparisonOfAsciiLetters) {
  // n limits strnicmp alone. "abc" and "abd" differ in their third byte, so with n = 2 they are
  // equal though stricmp gives a negative result. An n of zero or less compares nothing.
  struct Case {
    const char *left, *right;
    int stricmp_sign;
    int n, strnicmp_sign;
  } cases[] = {
      {"ABC", "abc", 0, 3, 0},
      {"abc", "abd", -1, 2, 0},
      {"abd", "ABC", 1, 3, 1},
      {"ab", "abc", -1, 2, 0},
      {"xyz", "abc", 1, 0, 0},
      {"xyz", "abc", 1, -4, 0},
      // Only ASCII letters fold: the UTF-8 bytes of "Ä" and "ä" differ.
      {"\xC3\x84", "\xC3\xA4", -1, 2, -1},
      {nullptr, nullptr, 0, 5, 0},
      {nullptr, "a", -1, 5, -1},
      {"a", nullptr, 1, 5, 1},
  };
  for (const Case &c : cases) {
    const std::string what =
        std::string(c.left ? c.left : "(null)") + " / " + (c.right ? c.right : "(null)");
    const int stricmp = sqh_stricmp(c.left, c.right);
    const int strnicmp = sqh_strnicmp(c.left, c.right, c.n);
    EXPECT_EQ(sign(stricmp), c.stricmp_sign) << what;
    EXPECT_EQ(sign(strnicmp), c.strnicmp_sign) << what << " n=" << c.n;
    // With a null side no bytes are compared, so the result itself is checked and not just its
    // sign.
    if (!c.left || !c.right) {
      EXPECT_EQ(stricmp, c.stricmp_sign) << what << ": exactly -1, 0, 1";
    }
  }
}

TEST(Randomness, WritesExactlyTheCount) {
  unsigned char buffer[64];
  std::memset(buffer, 0xA5, sizeof buffer);
  // Fills bytes 16 to 47 and leaves 16 marked bytes on each side to show a write outside the
  // range.
  sqh_randomness(32, buffer + 16);
  int changed = 0;
  for (int i = 0; i < 64; ++i) {
    if (i < 16 || i >= 48) EXPECT_EQ(buffer[i], 0xA5) << "byte " << i << " outside the count";
    else changed += buffer[i] != 0xA5;
  }
  // A random byte equals the 0xA5 marker once in 256 times, so a few of the 32 may look untouched;
  // 25 changed ones are enough.
  EXPECT_GT(changed, 24) << "32 random bytes";

  std::memset(buffer, 0xA5, sizeof buffer);
  sqh_randomness(0, buffer);
  sqh_randomness(-8, buffer);
  for (unsigned char byte : buffer) EXPECT_EQ(byte, 0xA5);
  // A null buffer with a positive count has nowhere to write; the call only has to return.
  sqh_randomness(16, nullptr);
}

TEST(Sleep, AnswersTheMillisecondsSlept) {
#ifdef _WIN32
  EXPECT_EQ(sqh_sleep(10), 10);
#else
  // The Unix VFS of this build sleeps whole seconds.
  EXPECT_GE(sqh_sleep(10), 10);
#endif
  // A zero sleep stays zero even where sleeps are rounded up to whole seconds.
  EXPECT_EQ(sqh_sleep(0), 0);
}

}  // namespace
