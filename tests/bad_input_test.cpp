// The mistakes a script makes with values: lengths computed wrong, counts
// left at -1, null cells and texts, codes out of range, sleeps too long.
// Each gets a clear answer; none crashes or reads past the host's data.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <utility>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "callbacks.h"
#include "database.h"
#include "host.h"

using namespace host;

namespace {

using log_callback = void (*)(void *, int, const char *);

// Host data that ends where an inaccessible page begins: reading one byte
// past it faults.
class DataBeforeAGuardPage {
 public:
  // Two adjacent pages are mapped and the second is made inaccessible, then the bytes are placed
  // so that their last one touches the boundary. The string must fit in one page, because it is
  // laid out backwards from that boundary.
  explicit DataBeforeAGuardPage(const std::string &bytes) {
#ifdef _WIN32
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    page_ = info.dwPageSize;
    base_ = static_cast<char *>(
        VirtualAlloc(nullptr, 2 * page_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    DWORD old;
    // VirtualProtect fails if it gets no place to store the previous protection, so `old` is
    // passed although nothing reads it.
    VirtualProtect(base_ + page_, page_, PAGE_NOACCESS, &old);
#else
    page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    base_ = static_cast<char *>(
        mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    mprotect(base_ + page_, page_, PROT_NONE);
#endif
    // With a page of 4096 bytes and "abc", data_ is base_ + 4093: data_[2] is the last readable
    // byte and data_[3] already faults.
    data_ = base_ + page_ - bytes.size();
    std::memcpy(data_, bytes.data(), bytes.size());  // no terminator before the guard
  }
  ~DataBeforeAGuardPage() {
#ifdef _WIN32
    // MEM_RELEASE takes the address VirtualAlloc returned and a size of 0, and frees both pages at
    // once.
    VirtualFree(base_, 0, MEM_RELEASE);
#else
    munmap(base_, 2 * page_);
#endif
  }
  // Valid only while this object lives. There is no NUL, so a callee has to be told the length;
  // one that looks for a terminator runs into the guard page.
  const char *data() const { return data_; }

 private:
  size_t page_;
  char *base_;
  char *data_;
};

// Counts of 2^31 and more, those with the top bit set among them.
const int64_t too_long[] = {int64_t{0x80000000}, (int64_t{1} << 32) + 3, INT64_MIN, INT64_MIN + 5,
                            int64_t{-1}};

class BadInput : public Database {};

TEST_F(BadInput, LengthCellsFromTwoToTheThirtyOneUpAreTooBigAndReadNothing) {
  const DataBeforeAGuardPage guarded("abc");
  handle stmt = prepare("SELECT ?1");
  // The low 32 bits of these lengths look harmless: 2^32 + 3 would shrink to 3, the true length,
  // and INT64_MIN + 5 to 5, two bytes past the data. A bind that narrowed the cell before checking
  // it would not answer SQH_TOOBIG here.
  for (int64_t length : too_long) {
    const value_cell cell = value_cell::of_int64(length);
    releases = {};
    EXPECT_EQ(sqh_bind_blob64(stmt, 1, guarded.data(), cell.address(), release), SQH_TOOBIG)
        << length;
    EXPECT_EQ(sqh_bind_text64(stmt, 1, guarded.data(), cell.address(), release, 1), SQH_TOOBIG)
        << length;
    // One call for the blob and one for the text: a refused bind still hands the bytes back to the
    // host through its destructor.
    EXPECT_EQ(releases.calls, 2) << length;
    EXPECT_EQ(releases.last, guarded.data());
  }
  // The right length still binds exactly the host's bytes.
  const value_cell three = value_cell::of_int64(3);
  ASSERT_EQ(sqh_bind_text64(stmt, 1, guarded.data(), three.address(), kTransient, 1), 0);
  ASSERT_EQ(sqh_step(stmt), SQH_ROW);
  EXPECT_STREQ(sqh_column_text(stmt, 0), "abc");
}

// A host SQL function that answers with whatever `answer` does.
std::function<void(handle)> answer;
// SQLite takes a plain function pointer, which cannot carry captures, so this one forwards to the
// global `answer`. A test sets `answer` before run(), and whatever its lambda captures by
// reference must still be alive then.
void answering_function(handle ctx, int, handle *) { answer(ctx); }

class FunctionResults : public Database {
 protected:
  // The base SetUp comes first because the function is registered on its `db`. The 0 is the
  // argument count and the 1 is SQLite's code for UTF-8.
  void SetUp() override {
    Database::SetUp();
    ASSERT_EQ(
        sqh_create_function(db, "answer", 0, 1, nullptr, answering_function, nullptr, nullptr), 0);
  }
  // The statement's result code, and its text or error message.
  std::pair<int, std::string> run() {
    // 100 is SQLite's "row" code; after any other code the error message is taken instead. Both
    // pointers belong to SQLite, so the text is copied into `out` before the statement is
    // finalized. A null pointer becomes "NULL", which makes an SQL NULL look the same as the text
    // 'NULL'.
    handle stmt = nullptr;
    EXPECT_EQ(sqh_prepare_v2(db, "SELECT answer()", -1, &stmt, nullptr), 0);
    const int rc = sqh_step(stmt);
    const char *z = rc == 100 ? sqh_column_text(stmt, 0) : sqh_errmsg(db);
    std::pair<int, std::string> out{rc, z ? z : "NULL"};
    sqh_finalize(stmt);
    return out;
  }
};

TEST_F(FunctionResults, LengthCellsFromTwoToTheThirtyOneUpFailTheStatementAsTooBig) {
  const DataBeforeAGuardPage guarded("abc");
  for (int64_t length : too_long) {
    const value_cell cell = value_cell::of_int64(length);
    for (bool text : {false, true}) {
      // Reset for each run, so the count of 1 below belongs to this length and this kind of result
      // alone.
      releases = {};
      answer = [&](handle ctx) {
        if (text) sqh_result_text64(ctx, guarded.data(), cell.address(), release, 1);
        else sqh_result_blob64(ctx, guarded.data(), cell.address(), release);
      };
      // The function itself returns nothing to the caller, so the refusal shows up as the result
      // of the step: 18 is SQLite's "too big" code.
      EXPECT_EQ(run(), std::make_pair(18, std::string("string or blob too big"))) << length;
      EXPECT_EQ(releases.calls, 1) << length;
    }
  }
}

TEST_F(BadInput, NegativeBlobCountIsMisuseAndReleasesTheBytes) {
  static const char data[] = "abc";
  handle stmt = prepare("SELECT ?1");
  releases = {};
  // A blob has no terminator to search for, so a negative count has no meaning, unlike the text
  // bind further down.
  EXPECT_EQ(sqh_bind_blob(stmt, 1, data, -1, release), SQH_MISUSE);
  EXPECT_EQ(releases.calls, 1);
  EXPECT_EQ(releases.last, data);
  // A text's -1 still means "up to the NUL".
  ASSERT_EQ(sqh_bind_text(stmt, 1, data, -1, kStatic), 0);
  ASSERT_EQ(sqh_step(stmt), SQH_ROW);
  EXPECT_STREQ(sqh_column_text(stmt, 0), "abc");
}

TEST_F(FunctionResults, NegativeBlobCountFailsTheStatementAndReleasesTheBytes) {
  // SQLite 3.46.1 answers it itself: "too big", the destructor called once.
  const DataBeforeAGuardPage guarded("abc");
  releases = {};
  // The same count of -1 that a bind answers with SQH_MISUSE has to surface here as a failed
  // statement, since a result call has no code to return.
  answer = [&](handle ctx) { sqh_result_blob(ctx, guarded.data(), -1, release); };
  EXPECT_EQ(run(), std::make_pair(18, std::string("string or blob too big")));
  EXPECT_EQ(releases.calls, 1);
}

TEST_F(FunctionResults, ErrorCodeZeroOrNegativeFailsTheStatement) {
  // 0 is SQLite's success code, yet a function that reports an error must not end in a row. Zero
  // and the negative codes all turn into 1, the generic error.
  for (int code : {0, -1, -21}) {
    answer = [&](handle ctx) { sqh_result_error_code(ctx, code); };
    EXPECT_EQ(run(), std::make_pair(1, std::string("SQL logic error"))) << code;
  }
  // An ordinary positive code passes through unchanged, with SQLite's own message for it.
  answer = [](handle ctx) { sqh_result_error_code(ctx, 19); };
  EXPECT_EQ(run(), std::make_pair(19, std::string("constraint failed")));
}

TEST_F(FunctionResults, NullValueCellSetsNoResult) {
  // A function that sets no result yields SQL NULL, so the statement still returns its row and
  // run() reports the null text pointer as "NULL".
  answer = [](handle ctx) { sqh_result_int64(ctx, nullptr); };
  EXPECT_EQ(run(), std::make_pair(100, std::string("NULL")));
}

TEST_F(BadInput, NullValueCellsAreMisuseWithoutCallingSqlite) {
  handle stmt = prepare("SELECT ?1");
  EXPECT_EQ(sqh_bind_int64(stmt, 1, nullptr), SQH_MISUSE);
  EXPECT_EQ(sqh_bind_double(stmt, 1, nullptr), SQH_MISUSE);
  EXPECT_EQ(sqh_bind_blob64(stmt, 1, "x", nullptr, kStatic), SQH_MISUSE);
  handle blob = nullptr;
  // This test creates no table t, so an attempt to look it up would give another error; SQH_MISUSE
  // shows that the null row cell is noticed first.
  EXPECT_EQ(sqh_blob_open(db, "main", "t", "b", nullptr, 0, &blob), SQH_MISUSE);
  EXPECT_EQ(blob, nullptr);
  // A result cell still comes back, holding 0; the limit was not changed.
  void *limit = sqh_soft_heap_limit64(nullptr);
  // The returned cell is the caller's to free, even when the argument was null.
  ASSERT_NE(limit, nullptr);
  EXPECT_EQ(read_int64(limit), 0);
  free_cell(limit);
}

int logged = 0;
void count_log(void *, int, const char *) { ++logged; }

TEST_F(BadInput, NullTextsThatSqliteNeedsAreRefused) {
  slot message = nullptr;
  EXPECT_EQ(sqh_load_extension(db, nullptr, nullptr, &message), SQH_MISUSE);
  EXPECT_EQ(message, nullptr);
  ASSERT_EQ(sqh_config_log(count_log, nullptr), 0);
  // The null format must not reach the callback; the next call must. That is why two calls leave
  // the counter at 1.
  sqh_log(1, nullptr, nullptr);
  sqh_log(1, "logged", nullptr);
  EXPECT_EQ(logged, 1);
  // Takes the callback out again so that later tests do not log into the counter.
  ASSERT_EQ(sqh_config_log(nullptr, nullptr), 0);
  // Texts SQLite checks itself keep its own answers.
  handle stmt = nullptr;
  EXPECT_EQ(sqh_prepare_v2(db, nullptr, -1, &stmt, nullptr), SQH_MISUSE);
}

// ---- Parameter and column indexes from anywhere in the int range -------------

// Each is SQLite's answer to an index out of range (SQLITE_RANGE, a null
// column), computed without overflow at INT_MIN or INT_MAX.
TEST_F(Database, IndexesOutOfRangeGetTheOutOfRangeAnswer) {
  // Binds get a statement that was never stepped, because a stepped one answers SQH_MISUSE and
  // would hide the range check. Columns need a current row, so they get their own statement.
  handle unstepped = prepare("SELECT ?1, ?2");
  handle stmt = row("SELECT 7 AS seven, 'x'");
  const value_cell eight_bytes = value_cell::of_int64(8);
  using index_call = std::function<intptr_t(handle, int)>;
  const std::pair<const char *, index_call> binds[] = {
      {"int", [](handle s, int i) { return sqh_bind_int(s, i, 5); }},
      {"int64", [&](handle s, int i) { return sqh_bind_int64(s, i, eight_bytes.address()); }},
      {"double", [&](handle s, int i) { return sqh_bind_double(s, i, eight_bytes.address()); }},
      {"double_f", [](handle s, int i) { return sqh_bind_double_f(s, i, 1.5f); }},
      {"null", [](handle s, int i) { return sqh_bind_null(s, i); }},
      {"text", [](handle s, int i) { return sqh_bind_text(s, i, "a", 1, nullptr); }},
      {"text16", [](handle s, int i) { return sqh_bind_text16(s, i, u"a", 2, nullptr); }},
      {"text64",
       [&](handle s, int i) {
         // The length cell says 8 while "a" has 2 bytes with its NUL, so this lambda suits only
         // indexes that are refused before the bytes are read.
         return sqh_bind_text64(s, i, "a", eight_bytes.address(), nullptr, 1);
       }},
      {"blob", [](handle s, int i) { return sqh_bind_blob(s, i, "a", 1, nullptr); }},
      {"blob64",
       [&](handle s, int i) { return sqh_bind_blob64(s, i, "a", eight_bytes.address(), nullptr); }},
      {"zeroblob", [](handle s, int i) { return sqh_bind_zeroblob(s, i, 4); }},
      {"zeroblob64",
       [&](handle s, int i) { return sqh_bind_zeroblob64(s, i, eight_bytes.address()); }},
      {"pointer", [](handle s, int i) { return sqh_bind_pointer(s, i, nullptr, "p", nullptr); }},
  };
  // Each lambda is arranged so that the out-of-range answer is 0: the type has SQH_NULL
  // subtracted, and pointers are converted to integers. One comparison then serves the whole
  // table.
  const std::pair<const char *, index_call> columns[] = {
      {"type", [](handle s, int i) { return sqh_column_type(s, i) - SQH_NULL; }},
      {"int", [](handle s, int i) { return sqh_column_int(s, i); }},
      {"bytes", [](handle s, int i) { return sqh_column_bytes(s, i); }},
      {"bytes16", [](handle s, int i) { return sqh_column_bytes16(s, i); }},
      {"text", [](handle s, int i) { return reinterpret_cast<intptr_t>(sqh_column_text(s, i)); }},
      {"blob", [](handle s, int i) { return reinterpret_cast<intptr_t>(sqh_column_blob(s, i)); }},
      {"name", [](handle s, int i) { return reinterpret_cast<intptr_t>(sqh_column_name(s, i)); }},
      {"name16",
       [](handle s, int i) { return reinterpret_cast<intptr_t>(sqh_column_name16(s, i)); }},
      {"decltype",
       [](handle s, int i) { return reinterpret_cast<intptr_t>(sqh_column_decltype(s, i)); }},
      {"table_name",
       [](handle s, int i) { return reinterpret_cast<intptr_t>(sqh_column_table_name(s, i)); }},
  };
  // INT_MIN is written as a subtraction because 2147483648 does not fit in an int, and the minus
  // sign is applied only after the literal is read.
  constexpr int int_min = -2147483647 - 1, int_max = 2147483647;
  // Parameters count from 1 and columns from 0. With two of each, 0 and 3 are the nearest bad
  // parameters, while 0 is a good column. At INT_MIN, taking 1 away to get a zero-based index
  // would overflow.
  for (int index : {int_min, int_min + 1, -1, 0, 3, int_max}) {
    for (const auto &[name, bind] : binds) {
      EXPECT_EQ(bind(unstepped, index), SQH_RANGE) << "bind_" << name << " " << index;
    }
    if (index == 0) continue;  // column 0 is there
    for (const auto &[name, column] : columns) {
      EXPECT_EQ(column(stmt, index), 0) << "column_" << name << " " << index;
    }
  }
  EXPECT_EQ(sqh_column_int(stmt, 0), 7);
}

// ---- Sleeping: the default VFS's sleep, recorded instead of slept ------------

struct Vfs {
  // These fields follow the layout of sqlite3_vfs, since a pointer from SQLite is cast to this
  // struct and a copy is handed back. Their order, types and number must stay as they are.
  int iVersion, szOsFile, mxPathname;
  void *pNext;
  const char *zName;
  void *pAppData;
  void *methods[16];  // xOpen ... xNextSystemCall; xSleep is the tenth
};
constexpr int sleep_method = 9;

// 64 bits, because the longest case adds up to 2147483647000 microseconds, far beyond an int.
int64_t slept_microseconds = 0;
int longest_microseconds = 0;
// Claims to have slept the full time without waiting. One sqh_sleep may arrive as several calls,
// so the total and the longest single request are kept apart.
int record_sleep(void *, int microseconds) {
  slept_microseconds += microseconds;
  if (microseconds > longest_microseconds) longest_microseconds = microseconds;
  return microseconds;
}

TEST(Sleep, AnyNonNegativeTimeIsSleptWholeAndNegativeIsNone) {
  const Vfs *platform = static_cast<const Vfs *>(sqh_vfs_find(nullptr));
  ASSERT_NE(platform, nullptr);
  // Working on a copy leaves the platform's VFS untouched and keeps its other methods in use; only
  // the sleep is replaced.
  Vfs recording = *platform;
  recording.zName = "recording-sleep";
  recording.pNext = nullptr;
  recording.methods[sleep_method] = reinterpret_cast<void *>(&record_sleep);
  // The 1 makes this VFS the default, the one sqh_sleep goes through.
  ASSERT_EQ(sqh_vfs_register(&recording, 1), 0);

  struct Case {
    int ms;
    int returned;
    int64_t slept_us;
  } cases[] = {
      {5, 5, 5000},
      {0, 0, 0},
      {-2, 0, 0},
      {2147482, 2147482, 2147482000},  // the most the Windows VFS can round up
      {2147483, 2147483, 2147483000},
      {2147484, 2147484, 2147484000},
      {2147483647, 2147483647, int64_t{2147483647} * 1000},
  };
  for (const Case &c : cases) {
    slept_microseconds = longest_microseconds = 0;
    EXPECT_EQ(sqh_sleep(c.ms), c.returned) << c.ms;
    EXPECT_EQ(slept_microseconds, c.slept_us) << c.ms;
    // The Windows VFS sleeps (microseconds + 999) / 1000 ms, in an int.
    EXPECT_LE(longest_microseconds, 2147483647 - 999) << c.ms;
  }
  // SQLite keeps the pointer it was given, so the local `recording` must be unregistered before it
  // goes out of scope.
  ASSERT_EQ(sqh_vfs_unregister(&recording), 0);
}

}  // namespace
