// REAL arithmetic where the library meets host code: callbacks that SQLite
// calls while its own MXCSR is held, calls into the library from inside them
// in a state of their own, SQLite's worker threads, and SQLite's methods
// called by the host outside any entry point. From host threads in several
// floating-point states: every result is SQLite's, nothing traps, a callback
// runs in the state the host called with, a call from a callback leaves the
// callback's state as it found it, and after the outer call the host has its
// own state, or what its callback deliberately left.
//
// Also built as fpu_crossing_no_tls_test, whose process has no TLS index
// left when it loads the library, and fpu_crossing_tls_used_up_test, whose
// process uses them all up after the load, before any REAL operation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "fpu_state.h"
#include "host.h"
#include "module.h"

using namespace host;

namespace {

#if defined(_WIN32) && SQH_TEST_TLS_USED_UP
// Every TLS index taken before the library loads (SQH_TEST_TLS_USED_UP=1)
// or after it loads and before its first REAL operation (2), and kept.
struct TlsUsedUp {
  TlsUsedUp() {
    if (SQH_TEST_TLS_USED_UP == 2) host::library();
    while (TlsAlloc() != TLS_OUT_OF_INDEXES) {
    }
    host::library();
  }
} const tls_used_up;
#endif

const HostState host_states[] = {
    {"SQLite's own", {0x037F, 0x1F80}},
    {"53-bit, overflow, zero-divide and invalid unmasked", {0x1272, 0x1900}},
    {"round toward zero, flush-to-zero, denormals-are-zero", {0x0E7F, 0xFFC0}},
    {"SSE: every exception unmasked", {0x037F, 0x0000}},
};

// Callbacks are called on the thread under test only; what they see and do
// goes through these.
struct Seen {
  FpuReading at_entry{}, after_nested{};
  uint64_t product = 0, overflow = 0;
  std::vector<std::string> exec_texts;
};
Seen seen;
uint32_t callback_mxcsr;  // the MXCSR a callback sets for itself
handle nested_product = nullptr, nested_overflow = nullptr, nested_db = nullptr;

constexpr uint64_t two = 0x4000000000000000ull;                  // 2.0
constexpr uint64_t two_times_1_1 = 0x400199999999999Aull;        // 2.0 * 1.1
constexpr uint64_t below_0_7 = 0x3FE6666666666666ull;            // 0.7 (rounded down)
constexpr uint64_t below_0_7_times_1_1 = 0x3FE8A3D70A3D70A4ull;  // its product with 1.1
constexpr uint64_t infinity = 0x7FF0000000000000ull;

void set_mxcsr(uint32_t mxcsr) { asm volatile("ldmxcsr %0" : : "m"(mxcsr) : "memory"); }

uint64_t bits_in(const void *cell) {
  uint64_t bits;
  std::memcpy(&bits, cell, 8);
  return bits;
}

uint64_t first_double(handle stmt) {
  unsigned char cell[8] = {};
  EXPECT_EQ(sqh_step(stmt), SQH_ROW);
  sqh_column_double_into(stmt, 0, cell);
  sqh_reset(stmt);
  return bits_in(cell);
}

// A callback that keeps its own MXCSR around a call into the library.
void keeps_its_mxcsr(handle ctx, int, handle *argv) {
  seen.at_entry = read_fpu();
  unsigned char cell[8];
  sqh_value_double_into(argv[0], cell);
  set_mxcsr(seen.at_entry.mxcsr);
  sqh_result_double(ctx, cell);
}

int record_exec_row(void *, int n, char **values, char **) {
  for (int i = 0; i < n; ++i) seen.exec_texts.push_back(values[i] ? values[i] : "NULL");
  return 0;
}

// A callback that sets an MXCSR of its own and has the library do REAL work
// in it (statements prepared before, and sqh_exec), then restores its entry
// state.
void nested_real_work(handle ctx, int, handle *) {
  seen.at_entry = read_fpu();
  set_mxcsr(callback_mxcsr);
  seen.product = first_double(nested_product);
  seen.overflow = first_double(nested_overflow);
  sqh_exec(nested_db, "SELECT 1e308*10, 0.7*1.1", record_exec_row, nullptr, nullptr);
  seen.after_nested = read_fpu();
  set_mxcsr(seen.at_entry.mxcsr);
  sqh_result_int(ctx, 1);
}

// A callback that leaves its own MXCSR for the host.
void leaves_its_mxcsr(handle ctx, int, handle *) {
  seen.at_entry = read_fpu();
  set_mxcsr(callback_mxcsr);
  sqh_result_int(ctx, 1);
}

// A virtual table of one row and one REAL column, whose xColumn method
// leaves its own MXCSR, as leaves_its_mxcsr does; its xFindFunction gives
// `probe` on the column, which records the state it sees.
struct Table {
  const void *pModule;
  int nRef;
  char *zErrMsg;
};
struct Cursor {
  void *pVtab;
  int row;
};
FpuReading probe_entry{};
int vt_connect(handle db, void *, int, const char *const *, void **table_slot, char **) {
  sqh_declare_vtab(db, "CREATE TABLE x(c REAL)");
  *table_slot = new Table{};
  return 0;
}
int vt_best_index(void *, void *) { return 0; }
int vt_disconnect(void *table) {
  delete static_cast<Table *>(table);
  return 0;
}
int vt_open(void *, void **cursor_slot) {
  *cursor_slot = new Cursor{};
  return 0;
}
int vt_close(void *cursor) {
  delete static_cast<Cursor *>(cursor);
  return 0;
}
int vt_filter(void *cursor, int, const char *, int, handle *) {
  static_cast<Cursor *>(cursor)->row = 0;
  return 0;
}
int vt_next(void *cursor) {
  ++static_cast<Cursor *>(cursor)->row;
  return 0;
}
int vt_eof(void *cursor) { return static_cast<Cursor *>(cursor)->row > 0; }
int vt_column(void *, handle ctx, int) {
  seen.at_entry = read_fpu();
  set_mxcsr(callback_mxcsr);
  const value_cell two_cell = value_cell::of_int64(static_cast<int64_t>(two));
  sqh_result_double(ctx, two_cell.address());
  return 0;
}
int vt_rowid(void *, void *rowid_slot) {
  std::memset(rowid_slot, 0, 8);
  return 0;
}
void probe(handle ctx, int, handle *argv) {
  probe_entry = read_fpu();
  sqh_result_value(ctx, argv[0]);
}
int vt_find_function(void *, int, const char *name, void **function, void **) {
  if (std::strcmp(name, "probe") != 0) return 0;
  *function = code(probe);
  return 1;
}
const Module module = [] {
  Module m = table_module({code(vt_connect), code(vt_best_index), code(vt_disconnect),
                           code(vt_open), code(vt_close), code(vt_filter), code(vt_next),
                           code(vt_eof), code(vt_column), code(vt_rowid), nullptr});
  m.xFindFunction = code(vt_find_function);
  return m;
}();

struct Connection {
  handle db = nullptr;
  Connection() {
    EXPECT_EQ(sqh_open(":memory:", &db), 0);
    EXPECT_EQ(sqh_create_function(db, "keeps_its_mxcsr", 1, SQH_UTF8, nullptr, keeps_its_mxcsr,
                                  nullptr, nullptr),
              0);
    EXPECT_EQ(sqh_create_function(db, "nested_real_work", 1, SQH_UTF8, nullptr, nested_real_work,
                                  nullptr, nullptr),
              0);
    EXPECT_EQ(sqh_create_function(db, "leaves_its_mxcsr", 0, SQH_UTF8, nullptr, leaves_its_mxcsr,
                                  nullptr, nullptr),
              0);
    EXPECT_EQ(sqh_create_module(db, "one_row", &module, nullptr), 0);
    EXPECT_EQ(sqh_overload_function(db, "probe", 1), 0);
    exec("CREATE TABLE t(x REAL); CREATE VIRTUAL TABLE v USING one_row");
    handle insert = prepare("INSERT INTO t VALUES(?1)");
    const value_cell x = value_cell::of_int64(static_cast<int64_t>(below_0_7));
    sqh_bind_double(insert, 1, x.address());
    EXPECT_EQ(sqh_step(insert), SQH_DONE);
    sqh_finalize(insert);
  }
  ~Connection() { EXPECT_EQ(sqh_close(db), 0); }
  void exec(const char *sql) const {
    EXPECT_EQ(sqh_exec(db, sql, nullptr, nullptr, nullptr), 0) << sql << ": " << sqh_errmsg(db);
  }
  handle prepare(const char *sql) const {
    handle stmt = nullptr;
    EXPECT_EQ(sqh_prepare_v2(db, sql, -1, &stmt, nullptr), 0) << sql << ": " << sqh_errmsg(db);
    return stmt;
  }
  // Binds the bits of a double to ?1.
  static void bind(handle stmt, uint64_t bits) {
    const value_cell cell = value_cell::of_int64(static_cast<int64_t>(bits));
    sqh_bind_double(stmt, 1, cell.address());
  }
};

// Runs `work` on a new host thread in `state` (the connection is made there
// too) and returns the state the thread had after it.
template <class Work>
FpuReading in_host_state(const FpuState &state, Work work) {
  FpuReading after{};
  on_new_thread([&] {
    seen = Seen{};
    load_fpu(state);
    {
      Connection c;
      work(c);
    }
    after = read_fpu();
    load_fpu(default_fpu);
  });
  return after;
}

// What a host callback must see at entry: the host's own state. (The Linux
// build's callbacks run in SQLite's, which its frame loads at entry.)
void expect_host_state_in_callback([[maybe_unused]] const FpuState &host) {
#ifdef _WIN32
  EXPECT_EQ(seen.at_entry.mxcsr, host.mxcsr);
  EXPECT_EQ(seen.at_entry.x87_control, host.x87_control);
#endif
}

class Crossing : public ::testing::TestWithParam<HostState> {};

TEST_P(Crossing, ACallbackThatKeepsItsMxcsrLeavesTheHostsState) {
  const FpuState host = GetParam().fpu;
  uint64_t result = 0;
  const FpuReading after = in_host_state(host, [&](Connection &c) {
    handle stmt = c.prepare("SELECT keeps_its_mxcsr(?1 * 1.1)");
    Connection::bind(stmt, two);
    EXPECT_EQ(sqh_step(stmt), SQH_ROW);
    unsigned char cell[8];
    sqh_column_double_into(stmt, 0, cell);
    result = bits_in(cell);
    sqh_finalize(stmt);
  });
  EXPECT_EQ(result, two_times_1_1);
  expect_host_state_in_callback(host);
  EXPECT_EQ(after.mxcsr, host.mxcsr);
  EXPECT_EQ(after.x87_control, host.x87_control);
}

// The callback's own MXCSR: round toward zero with exceptions masked, three
// exceptions unmasked (1e308*10 would trap), every one unmasked, and
// flush-to-zero with round toward zero.
const uint32_t callback_states[] = {0x7F80, 0x1900, 0x0000, 0xFFC0};

TEST_P(Crossing, RealWorkCalledFromACallbackIsSqlitesAndLeavesTheCallbacksState) {
  const FpuState host = GetParam().fpu;
  for (const uint32_t own : callback_states) {
    SCOPED_TRACE(testing::Message() << "callback MXCSR " << std::hex << own);
    callback_mxcsr = own;
    int outer = 0;
    const FpuReading after = in_host_state(host, [&](Connection &c) {
      nested_db = c.db;
      nested_product = c.prepare("SELECT ?1 * 1.1");
      Connection::bind(nested_product, below_0_7);
      nested_overflow = c.prepare("SELECT 1e308*10");
      // The argument's product holds SQLite's MXCSR before the callback.
      handle stmt = c.prepare("SELECT nested_real_work(x * 1.1) FROM t");
      EXPECT_EQ(sqh_step(stmt), SQH_ROW);
      outer = sqh_column_int(stmt, 0);
      sqh_finalize(stmt);
      sqh_finalize(nested_product);
      sqh_finalize(nested_overflow);
    });
    EXPECT_EQ(outer, 1);
    EXPECT_EQ(seen.product, below_0_7_times_1_1);
    EXPECT_EQ(seen.overflow, infinity);
    EXPECT_EQ(seen.exec_texts, (std::vector<std::string>{"Inf", "0.77"}));
    expect_host_state_in_callback(host);
    EXPECT_EQ(seen.after_nested.mxcsr, own);
    EXPECT_EQ(after.mxcsr, host.mxcsr);
    EXPECT_EQ(after.x87_control, host.x87_control);
  }
}

// The callback leaves an MXCSR of its own: SQLite's arithmetic after it is
// still SQLite's (no trap, round to nearest), and the host gets what the
// callback left, without SQLite's flags.
TEST_P(Crossing, WhatACallbackLeavesIsTheHostsAfterTheCall) {
#ifndef _WIN32
  GTEST_SKIP() << "the Linux build's callbacks run in SQLite's state";
#endif
  const FpuState host = GetParam().fpu;
  for (const uint32_t own : callback_states) {
    SCOPED_TRACE(testing::Message() << "callback MXCSR " << std::hex << own);
    callback_mxcsr = own;
    uint64_t product = 0, overflow = 0;
    const FpuReading after = in_host_state(host, [&](Connection &c) {
      handle stmt = c.prepare("SELECT leaves_its_mxcsr(), x * 1.1, x * 1e308 * 10 FROM t");
      EXPECT_EQ(sqh_step(stmt), SQH_ROW);
      unsigned char cell[8];
      product = bits_in(sqh_column_double_into(stmt, 1, cell));
      overflow = bits_in(sqh_column_double_into(stmt, 2, cell));
      sqh_finalize(stmt);
    });
    EXPECT_EQ(product, below_0_7_times_1_1);
    EXPECT_EQ(overflow, infinity);
    expect_host_state_in_callback(host);
    EXPECT_EQ(after.mxcsr, own);
    EXPECT_EQ(after.x87_control, host.x87_control);
  }
}

// The methods of a host's virtual-table module are callbacks too: the
// column method runs in the host's state and what it leaves is the host's,
// SQLite's arithmetic around it is SQLite's, and a function the module's
// xFindFunction gives runs in the host's state.
TEST_P(Crossing, AModulesMethodsRunInTheHostsState) {
#ifndef _WIN32
  GTEST_SKIP() << "the Linux build's callbacks run in SQLite's state";
#endif
  const FpuState host = GetParam().fpu;
  for (const uint32_t own : callback_states) {
    SCOPED_TRACE(testing::Message() << "method MXCSR " << std::hex << own);
    callback_mxcsr = own;
    uint64_t product = 0, column = 0, overflow = 0, probed = 0;
    FpuReading after_probe{};
    const FpuReading after = in_host_state(host, [&](Connection &c) {
      handle stmt = c.prepare("SELECT x * 1.1, c, x * 1e308 * 10 FROM t, v");
      EXPECT_EQ(sqh_step(stmt), SQH_ROW);
      unsigned char cell[8];
      product = bits_in(sqh_column_double_into(stmt, 0, cell));
      column = bits_in(sqh_column_double_into(stmt, 1, cell));
      overflow = bits_in(sqh_column_double_into(stmt, 2, cell));
      sqh_finalize(stmt);
      set_mxcsr(host.mxcsr);
      probe_entry = FpuReading{};
      // The product holds SQLite's MXCSR before probe is called.
      stmt = c.prepare("SELECT x * 1.1, probe(c) FROM t, v");
      EXPECT_EQ(sqh_step(stmt), SQH_ROW);
      probed = bits_in(sqh_column_double_into(stmt, 1, cell));
      sqh_finalize(stmt);
      after_probe = read_fpu();
    });
    EXPECT_EQ(product, below_0_7_times_1_1);
    EXPECT_EQ(column, two);
    EXPECT_EQ(overflow, infinity);
    EXPECT_EQ(probed, two);
    expect_host_state_in_callback(host);
    EXPECT_EQ(probe_entry.mxcsr & ~0x3Fu, own & ~0x3Fu);  // the column method's, left to the host
    EXPECT_EQ(after_probe.mxcsr, own);
    EXPECT_EQ(after.x87_control, host.x87_control);
  }
}

// A VFS method that does REAL work (the current time as a Julian day),
// called by the host through SQLite's structure, outside any entry point:
// it leaves the thread's state as it was, and the next call is SQLite's.
TEST_P(Crossing, AMethodCalledOutsideAnEntryPointLeavesNoHold) {
#ifndef _WIN32
  GTEST_SKIP() << "the Linux build's SQLite computes in the thread's state outside an entry point";
#endif
  const FpuState host = GetParam().fpu;
  handle vfs = sqh_vfs_find(nullptr);
  ASSERT_NE(vfs, nullptr);
  // sqlite3_vfs: three ints, then pNext, zName, pAppData and ten methods
  // before xCurrentTime.
  const size_t at = (3 * sizeof(int) + sizeof(void *) - 1) / sizeof(void *) * sizeof(void *) +
                    13 * sizeof(void *);
  int (*current_time)(handle, void *);
  std::memcpy(&current_time, static_cast<const char *>(vfs) + at, sizeof current_time);
  unsigned char now[8] = {};
  FpuReading after_method{};
  uint64_t product = 0;
  const FpuReading after = in_host_state(host, [&](Connection &c) {
    EXPECT_EQ(current_time(vfs, now), 0);
    after_method = read_fpu();
    handle stmt = c.prepare("SELECT x * 1.1 FROM t");
    product = first_double(stmt);
    sqh_finalize(stmt);
  });
  EXPECT_EQ(after_method.mxcsr, host.mxcsr);
  EXPECT_EQ(product, below_0_7_times_1_1);
  EXPECT_EQ(after.mxcsr, host.mxcsr);
  double julian_day;
  std::memcpy(&julian_day, now, 8);
  EXPECT_GT(julian_day, 2440587.5);  // after 1970
}

// SQLite's worker threads sort REAL values: the order is right and the host
// thread's state is kept.
TEST_P(Crossing, SqlitesWorkerThreadsSortRealValues) {
  const FpuState host = GetParam().fpu;
  constexpr int rows = 120000;
  std::vector<uint64_t> sorted;
  const FpuReading after = in_host_state(host, [&](Connection &c) {
    c.exec("PRAGMA threads=4; PRAGMA cache_size=100");
    c.exec(
        "CREATE TABLE r(x REAL); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n "
        "LIMIT 120000) INSERT INTO r SELECT (i * 7919 % 100003) * 1.37e-3 - 50.0 + i * 1e-9 "
        "FROM n");
    handle stmt = c.prepare("SELECT x FROM r ORDER BY x * 1.5 + 0.25");
    unsigned char cell[8];
    while (sqh_step(stmt) == SQH_ROW)
      sorted.push_back(bits_in(sqh_column_double_into(stmt, 0, cell)));
    sqh_finalize(stmt);
  });
  EXPECT_EQ(after.mxcsr, host.mxcsr);
  EXPECT_EQ(after.x87_control, host.x87_control);
  ASSERT_EQ(sorted.size(), static_cast<size_t>(rows));
  std::vector<double> values(sorted.size());
  std::memcpy(values.data(), sorted.data(), sorted.size() * 8);
  EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
}

// FTS5's callbacks: a host tokenizer's methods, an auxiliary function, its
// query-phrase and token callbacks and its auxiliary data's destructor each
// run in the host's state.
std::vector<std::pair<std::string, FpuReading>> fts5_entries;
void fts5_entered(const char *what) { fts5_entries.emplace_back(what, read_fpu()); }
int fts5_create(void *, char **, int, void *out) {
  fts5_entered("xCreate");
  static int tokenizer;
  void *address = &tokenizer;
  std::memcpy(out, &address, sizeof address);
  return SQH_OK;
}
void fts5_delete(void *) { fts5_entered("xDelete"); }
int fts5_tokenize(void *, void *ctx, int, const void *text, int n, const void *, int, void *token) {
  fts5_entered("xTokenize");
  return sqh_fts5_token(token, ctx, 0, text, n, 0, n);  // the whole text is one token
}
int fts5_phrase_row(handle, handle, void *) {
  fts5_entered("query-phrase callback");
  return SQH_DONE;
}
int fts5_token_seen(void *, int, const void *, int, int, int) {
  fts5_entered("token callback");
  return SQH_OK;
}
void fts5_auxdata_freed(void *) { fts5_entered("auxiliary data destructor"); }
void fts5_function(handle api, handle fts, handle ctx, int, handle *) {
  fts5_entered("auxiliary function");
  sqh_fts5_query_phrase(api, fts, 0, nullptr, fts5_phrase_row);
  sqh_fts5_tokenize(api, fts, "word", 4, nullptr, fts5_token_seen);
  if (sqh_fts5_get_auxdata(api, fts, 0) == nullptr)
    sqh_fts5_set_auxdata(api, fts, &fts5_entries, fts5_auxdata_freed);
  sqh_result_int(ctx, 1);
}

TEST_P(Crossing, Fts5CallbacksRunInTheHostsState) {
  const FpuState host = GetParam().fpu;
  fts5_entries.clear();
  in_host_state(host, [&](Connection &c) {
    EXPECT_EQ(sqh_fts5_create_tokenizer(c.db, "whole", nullptr, fts5_create, fts5_delete,
                                        fts5_tokenize, nullptr),
              SQH_OK);
    EXPECT_EQ(sqh_fts5_create_function(c.db, "probe5", nullptr, fts5_function, nullptr), SQH_OK);
    c.exec(
        "CREATE VIRTUAL TABLE f USING fts5(x, tokenize = 'whole');"
        "INSERT INTO f VALUES('word'), ('word')");
    handle stmt = c.prepare("SELECT probe5(f) FROM f WHERE f MATCH 'word'");
    while (sqh_step(stmt) == SQH_ROW) continue;
    sqh_finalize(stmt);
  });
  std::set<std::string> kinds;
  for (const auto &[what, state] : fts5_entries) {
    kinds.insert(what);
#ifdef _WIN32
    EXPECT_EQ(state.mxcsr, host.mxcsr) << what;
    EXPECT_EQ(state.x87_control, host.x87_control) << what;
#endif
  }
  EXPECT_EQ(kinds.size(), 7u);
}

INSTANTIATE_TEST_SUITE_P(States, Crossing, ::testing::ValuesIn(host_states),
                         host_state_test_name<::testing::TestParamInfo<HostState>>);

#if defined(_WIN32) && defined(__i386__)
// A callback's stack is aligned to 16 bytes, as code that keeps SSE values
// on it may assume, also when the host called the library with its stack 8
// bytes off (code that keeps 4-byte alignment may).
uintptr_t frame_alignment = ~uintptr_t{0};
__attribute__((noinline)) void function_noting_frame(handle ctx, int, handle *) {
  frame_alignment = reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) & 15;
  sqh_result_int(ctx, 1);
}
__attribute__((noinline)) int collation_noting_frame(void *, int, const void *, int, const void *) {
  frame_alignment = reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) & 15;
  return 0;
}

// sqh_exec(db, sql, 0, 0, 0), called with the stack 8 bytes off alignment.
int exec_off_alignment(handle db, const char *sql) {
  void *const exec = symbol("sqh_exec");
  int rc;
  asm volatile(
      "movl %%esp, %%edi\n\t"
      "andl $-16, %%esp\n\t"
      "subl $4, %%esp\n\t"
      "pushl $0\n\tpushl $0\n\tpushl $0\n\t"
      "pushl %2\n\tpushl %1\n\t"
      "call *%3\n\t"
      "movl %%edi, %%esp"
      : "=a"(rc)
      : "r"(db), "r"(sql), "r"(exec)
      : "edi", "ecx", "edx", "memory", "cc");
  return rc;
}

TEST(CallbackStack, IsAlignedTo16BytesForTheHostsFunction) {
  handle db = nullptr;
  ASSERT_EQ(sqh_open(":memory:", &db), 0);
  ASSERT_EQ(sqh_create_function(db, "noting", 0, SQH_UTF8, nullptr, function_noting_frame, nullptr,
                                nullptr),
            0);
  ASSERT_EQ(sqh_create_collation(db, "noting", SQH_UTF8, nullptr, collation_noting_frame), 0);
  // A function (the checked build's trampolines) and a collation (the
  // crossing's): the frame pointer sits 8 bytes below an aligned call.
  for (const char *sql : {"SELECT noting()", "SELECT 'a' = 'b' COLLATE noting"}) {
    frame_alignment = ~uintptr_t{0};
    EXPECT_EQ(exec_off_alignment(db, sql), 0) << sql;
    EXPECT_EQ(frame_alignment, 8u) << sql;
  }
  EXPECT_EQ(sqh_close(db), 0);
}
#endif

}  // namespace
