// sqh-bench: what the library costs a host. Each workload runs through
// sqh.dll (loaded by name, stdcall pointers, cells) and through the same
// SQLite linked into this program, in alternating rounds in one process;
// every round gives one ratio per way, and the medians (with the smallest
// and largest ratio) are printed. All ways must compute the same checksum.
//
//   sqh-bench [--quick] [--rounds N] [--sizes N,N,...] [--only TEXT] [--x87 CW]
//             [--mxcsr VALUE] [--library FILE]
#include <windows.h>

#include <algorithm>
#include <cpuid.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fpu_scope.h"
#include "fpu_state.h"
#include "ways.h"

namespace bench {
namespace {

// ---- Options ------------------------------------------------------------------

struct Options {
  int rounds = 9;
  std::vector<int> sizes = {10000, 100000, 1000000};
  int micro_calls = 2000000;    // calls per sample of a per-call benchmark
  int min_read_units = 200000;  // a read sample repeats until it covers this many
  std::string only;             // run only workloads whose name contains this
  uint16_t x87 = 0x037F;        // the thread's x87 control word for every workload
  uint32_t mxcsr = 0x1F80;      // and its MXCSR
};
Options options;

[[noreturn]] void fail(const std::string &what) {
  std::fprintf(stderr, "sqh-bench: %s\n", what.c_str());
  std::exit(1);
}

// ---- The thread's floating-point state ------------------------------------------

// A state that unmasks an exception, x87 or SSE: the targets allow more.
bool unmasked_state() { return (options.x87 & 0x3F) != 0x3F || (options.mxcsr & 0x1F80) != 0x1F80; }

// ---- Timing ------------------------------------------------------------------------

double ns_per_tick;

double now_ns() {
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) * ns_per_tick;
}

// One way of running a workload: returns the nanoseconds one sample took and
// sets `check` to what it computed.
struct Way {
  std::string name;
  std::function<double(uint64_t &check)> sample;
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// One printed line: a way against the first (direct) way of its workload.
struct Result {
  std::string workload, way, unit;
  long long size;
  double direct_ns, way_ns;  // medians of ns per unit
  double ratio, ratio_min, ratio_max;
  double extra_ns;  // median of per-round (way - direct) ns per unit
};
std::vector<Result> results;

bool selected(const std::string &workload) {
  return options.only.empty() || workload.find(options.only) != std::string::npos;
}

void print_header() {
  std::printf("%-56s %8s %-5s %10s  %-26s %10s %7s  %-16s %9s\n", "workload", "rows", "unit",
              "direct ns", "way", "way ns", "ratio", "[min .. max]", "+ns/unit");
}

// Unless --only leaves the workload out: runs every way once to warm up, then
// `rounds` rounds; each round runs all ways, starting with a different one.
void measure(const std::string &workload, long long size, const char *unit, double units,
             const std::vector<Way> &ways) {
  if (!selected(workload)) return;
  const size_t n = ways.size();
  std::vector<std::vector<double>> ns(n);
  uint64_t expected = 0;
  for (size_t w = 0; w < n; ++w) {
    uint64_t check = 0;
    ways[w].sample(check);
    if (w == 0) expected = check;
    if (check != expected)
      fail(workload + ": " + ways[w].name + " computed " + std::to_string(check) + ", " +
           ways[0].name + " " + std::to_string(expected));
  }
  for (int r = 0; r < options.rounds; ++r) {
    for (size_t k = 0; k < n; ++k) {
      const size_t w = (r + k) % n;
      uint64_t check = 0;
      ns[w].push_back(ways[w].sample(check) / units);
      if (check != expected) fail(workload + ": " + ways[w].name + " computed another result");
    }
  }
  for (size_t w = 1; w < n; ++w) {
    std::vector<double> ratios, extra;
    for (int r = 0; r < options.rounds; ++r) {
      ratios.push_back(ns[w][r] / ns[0][r]);
      extra.push_back(ns[w][r] - ns[0][r]);
    }
    const Result res{workload,
                     ways[w].name,
                     unit,
                     size,
                     median(ns[0]),
                     median(ns[w]),
                     median(ratios),
                     *std::min_element(ratios.begin(), ratios.end()),
                     *std::max_element(ratios.begin(), ratios.end()),
                     median(extra)};
    const std::string rows = size ? std::to_string(size) : "-";
    std::printf("%-56s %8s %-5s %10.2f  %-26s %10.2f %7.3f  [%.3f .. %.3f] %+9.2f\n",
                res.workload.c_str(), rows.c_str(), res.unit.c_str(), res.direct_ns,
                res.way.c_str(), res.way_ns, res.ratio, res.ratio_min, res.ratio_max, res.extra_ns);
    std::fflush(stdout);
    results.push_back(res);
  }
}

template <class W>
void check_rc(int rc, int want, handle db, const char *what) {
  if (rc != want)
    fail(std::string(W::name) + ": " + what + " returned " + std::to_string(rc) +
         (db ? std::string(": ") + W::errmsg(db) : std::string()));
}

template <class W>
void exec(handle db, const char *sql) {
  check_rc<W>(W::exec(db, sql), SQLITE_OK, db, sql);
}

template <class W>
handle prepare(handle db, const char *sql) {
  handle stmt = nullptr;
  check_rc<W>(W::prepare(db, sql, &stmt), SQLITE_OK, db, sql);
  return stmt;
}

// A connection to a new in-memory database, closed at the end of a scope.
template <class W>
struct Connection {
  handle db = nullptr;
  Connection() { check_rc<W>(W::open(":memory:", &db), SQLITE_OK, nullptr, "open"); }
  ~Connection() { W::close(db); }
  Connection(const Connection &) = delete;
  Connection &operator=(const Connection &) = delete;
};

// ---- Row data ----------------------------------------------------------------------
// Rows take their text and blob from a pool, so that making values costs the
// host nothing per row; 64-bit integers use the whole range.

constexpr int pool_size = 1024;
struct RowPool {
  char text[pool_size][24];
  int text_len[pool_size];
  unsigned char blob[pool_size][16];
  RowPool() {
    for (int k = 0; k < pool_size; ++k) {
      text_len[k] = std::snprintf(text[k], sizeof text[k], "row text %d", k * 7919);
      for (int b = 0; b < 16; ++b) blob[k][b] = static_cast<unsigned char>(k * 31 + b);
    }
  }
};
const RowPool pool;

int64_t wide_value(int row) {
  return static_cast<int64_t>(static_cast<uint64_t>(row) * 0x9E3779B97F4A7C15ull);
}
double real_value(int row) { return row * 0.25 - 1000.5; }

// ---- Workloads ---------------------------------------------------------------------

// Inserts rows 0..n-1 into a new table t, in one transaction: an int, an
// int64, a double, a text and a blob bound per row.
template <class W>
void insert_rows(handle db, int n) {
  exec<W>(db, "DROP TABLE IF EXISTS t");
  exec<W>(db, "CREATE TABLE t(i INTEGER, j INTEGER, d REAL, s TEXT, x BLOB)");
  handle stmt = prepare<W>(db, "INSERT INTO t VALUES(?1, ?2, ?3, ?4, ?5)");
  exec<W>(db, "BEGIN");
  for (int row = 0; row < n; ++row) {
    const int k = row & (pool_size - 1);
    W::bind_int(stmt, 1, row);
    W::bind_int64(stmt, 2, wide_value(row));
    W::bind_double(stmt, 3, real_value(row));
    W::bind_text(stmt, 4, pool.text[k], pool.text_len[k]);
    W::bind_blob(stmt, 5, pool.blob[k], 16);
    if (W::step(stmt) != SQLITE_DONE) check_rc<W>(W::reset(stmt), SQLITE_OK, db, "insert");
    W::reset(stmt);
  }
  exec<W>(db, "COMMIT");
  W::finalize(stmt);
}

template <class W>
double insert_sample(handle db, int n, uint64_t &check) {
  exec<W>(db, "DROP TABLE IF EXISTS t");
  const double start = now_ns();
  insert_rows<W>(db, n);
  const double elapsed = now_ns() - start;
  check = static_cast<uint64_t>(n);
  return elapsed;
}

// How many times a read sample goes over its data.
int repeats(double units) { return std::max(1, static_cast<int>(options.min_read_units / units)); }

// Full scan reading two 32-bit values per row.
template <class W>
double scan32_sample(handle db, int reps, uint64_t &check) {
  uint64_t sum = 0;
  const double start = now_ns();
  for (int r = 0; r < reps; ++r) {
    handle stmt = prepare<W>(db, "SELECT i, s FROM t");
    while (W::step(stmt) == SQLITE_ROW)
      sum += static_cast<uint32_t>(W::column_int(stmt, 0)) + W::column_bytes(stmt, 1);
    W::finalize(stmt);
  }
  const double elapsed = now_ns() - start;
  check = sum;
  return elapsed;
}

// Full scan reading two 64-bit values per row: an integer and a double.
template <class W>
double scan64_sample(handle db, int reps, uint64_t &check) {
  uint64_t sum = 0;
  double total = 0;
  const double start = now_ns();
  for (int r = 0; r < reps; ++r) {
    handle stmt = prepare<W>(db, "SELECT j, d FROM t");
    while (W::step(stmt) == SQLITE_ROW) {
      sum += static_cast<uint64_t>(W::column_int64(stmt, 0));
      total += W::column_double(stmt, 1);
    }
    W::finalize(stmt);
  }
  const double elapsed = now_ns() - start;
  check = sum ^ static_cast<uint64_t>(static_cast<int64_t>(total));
  return elapsed;
}

// A host SQL function: reads a 32-bit, a 64-bit and a double argument and
// sets a 64-bit result.
template <class W>
void mix(handle ctx, int, handle *argv) {
  const uint64_t v = static_cast<uint64_t>(W::value_int(argv[0])) +
                     static_cast<uint64_t>(W::value_int64(argv[1])) +
                     static_cast<uint64_t>(static_cast<int64_t>(W::value_double(argv[2])));
  W::result_int64(ctx, static_cast<int64_t>(v >> 1));
}

template <class W>
double function_sample(handle db, const char *sql, int reps, uint64_t &check) {
  uint64_t sum = 0;
  const double start = now_ns();
  for (int r = 0; r < reps; ++r) {
    handle stmt = prepare<W>(db, sql);
    if (W::step(stmt) == SQLITE_ROW) sum += static_cast<uint64_t>(W::column_int(stmt, 0));
    check_rc<W>(W::finalize(stmt), SQLITE_OK, db, sql);
  }
  const double elapsed = now_ns() - start;
  check = sum;
  return elapsed;
}

// sqh_exec's row callback: the texts of three columns.
int on_row(void *arg, int columns, char **values, char **) {
  uint64_t &sum = *static_cast<uint64_t *>(arg);
  for (int c = 0; c < columns; ++c) sum += values[c] ? std::strlen(values[c]) : 0;
  return 0;
}

template <class W>
double exec_sample(handle db, int reps, uint64_t &check) {
  uint64_t sum = 0;
  const double start = now_ns();
  for (int r = 0; r < reps; ++r)
    check_rc<W>(W::exec(db, "SELECT i, j, s FROM t", on_row, &sum), SQLITE_OK, db, "exec");
  const double elapsed = now_ns() - start;
  check = sum;
  return elapsed;
}

// Blobs of 64 chunks of 4 KiB, read chunk by chunk, one blob handle each.
constexpr int chunk = 4096;
constexpr int chunks_per_blob = 64;
constexpr int blob_count = 16;

template <class W>
void insert_blobs(handle db) {
  exec<W>(db, "CREATE TABLE blobs(b BLOB)");
  std::vector<unsigned char> data(chunk * chunks_per_blob);
  handle stmt = prepare<W>(db, "INSERT INTO blobs(rowid, b) VALUES(?1, ?2)");
  for (int row = 1; row <= blob_count; ++row) {
    for (size_t b = 0; b < data.size(); ++b) data[b] = static_cast<unsigned char>(b * row + b / 7);
    W::bind_int(stmt, 1, row);
    W::bind_blob(stmt, 2, data.data(), static_cast<int>(data.size()));
    check_rc<W>(W::step(stmt), SQLITE_DONE, db, "insert blob");
    W::reset(stmt);
  }
  W::finalize(stmt);
}

template <class W>
double blob_sample(handle db, int chunks, uint64_t &check) {
  static unsigned char buffer[chunk];
  uint64_t sum = 0;
  const double start = now_ns();
  for (int done = 0, row = 0; done < chunks; row = (row + 1) % blob_count) {
    handle blob = nullptr;
    check_rc<W>(W::blob_open(db, "blobs", "b", row + 1, &blob), SQLITE_OK, db, "blob_open");
    for (int c = 0; c < chunks_per_blob && done < chunks; ++c, ++done) {
      W::blob_read(blob, buffer, chunk, c * chunk);
      sum += buffer[c];
    }
    W::blob_close(blob);
  }
  const double elapsed = now_ns() - start;
  check = sum;
  return elapsed;
}

// A copy of the whole database, one page per step.
template <class W>
double backup_sample(handle dest, handle source, int reps, uint64_t &check) {
  uint64_t steps = 0;
  const double start = now_ns();
  for (int r = 0; r < reps; ++r) {
    handle backup = W::backup_init(dest, source);
    if (backup == nullptr) fail(std::string(W::name) + ": backup_init failed");
    while (W::backup_step(backup, 1) == SQLITE_OK) ++steps;
    W::backup_finish(backup);
  }
  const double elapsed = now_ns() - start;
  check = steps;
  return elapsed;
}

template <class W>
int page_count(handle db) {
  handle stmt = prepare<W>(db, "PRAGMA page_count");
  W::step(stmt);
  const int pages = W::column_int(stmt, 0);
  W::finalize(stmt);
  return pages;
}

// The workloads on a table of n rows, each way with its own database.
void table_workloads(int n) {
  Connection<Direct> direct;
  Connection<Sqh> sqh;
  const double rows = n;
  const char *insert = "insert (5 binds, 1 transaction)";
  if (selected(insert)) {
    // The last sample's rows stay for the workloads that read them.
    measure(insert, n, "row", rows,
            {{Direct::name, [&](uint64_t &c) { return insert_sample<Direct>(direct.db, n, c); }},
             {Sqh::name, [&](uint64_t &c) { return insert_sample<Sqh>(sqh.db, n, c); }}});
  } else {
    insert_rows<Direct>(direct.db, n);
    insert_rows<Sqh>(sqh.db, n);
  }

  const int reps = repeats(rows);
  const double scanned = rows * reps;
  measure("scan 32-bit columns", n, "row", scanned,
          {{Direct::name, [&](uint64_t &c) { return scan32_sample<Direct>(direct.db, reps, c); }},
           {Sqh::name, [&](uint64_t &c) { return scan32_sample<Sqh>(sqh.db, reps, c); }}});
  measure("scan 64-bit values", n, "row", scanned,
          {{Direct::name, [&](uint64_t &c) { return scan64_sample<Direct>(direct.db, reps, c); }},
           {"sqh result cells + free",
            [&](uint64_t &c) { return scan64_sample<Sqh>(sqh.db, reps, c); }},
           {SqhInto::name, [&](uint64_t &c) { return scan64_sample<SqhInto>(sqh.db, reps, c); }}});

  check_rc<Direct>(Direct::create_function(direct.db, "mix", 3, mix<Direct>), SQLITE_OK, direct.db,
                   "create_function");
  check_rc<Sqh>(Sqh::create_function(sqh.db, "mix", 3, mix<SqhInto>), SQLITE_OK, sqh.db,
                "create_function");
  check_rc<Sqh>(Sqh::create_function(sqh.db, "mix_cells", 3, mix<Sqh>), SQLITE_OK, sqh.db,
                "create_function");
  const char *mix_query = "SELECT max(mix(i, j, d)) FROM t";
  const char *mix_cells_query = "SELECT max(mix_cells(i, j, d)) FROM t";
  measure("host function (3 args, 1 result)", n, "call", scanned,
          {{Direct::name,
            [&](uint64_t &c) { return function_sample<Direct>(direct.db, mix_query, reps, c); }},
           {"sqh result cells + free",
            [&](uint64_t &c) { return function_sample<Sqh>(sqh.db, mix_cells_query, reps, c); }},
           {SqhInto::name,
            [&](uint64_t &c) { return function_sample<SqhInto>(sqh.db, mix_query, reps, c); }}});

  // REAL arithmetic, REAL-INTEGER comparisons and a sum inside one query: the
  // library's frame is crossed once, SQLite's floating point runs per row.
  const char *real_query =
      "SELECT CAST(total(d * 1.5 + d / 3.0) AS INTEGER) + count(*) FILTER (WHERE d < j) FROM t";
  measure("REAL arithmetic in SQL", n, "row", scanned,
          {{Direct::name,
            [&](uint64_t &c) { return function_sample<Direct>(direct.db, real_query, reps, c); }},
           {Sqh::name,
            [&](uint64_t &c) { return function_sample<Sqh>(sqh.db, real_query, reps, c); }}});

  measure("exec with a row callback", n, "row", scanned,
          {{Direct::name, [&](uint64_t &c) { return exec_sample<Direct>(direct.db, reps, c); }},
           {Sqh::name, [&](uint64_t &c) { return exec_sample<Sqh>(sqh.db, reps, c); }}});

  insert_blobs<Direct>(direct.db);
  insert_blobs<Sqh>(sqh.db);
  measure("blob reads (4 KiB chunks)", n, "chunk", rows,
          {{Direct::name, [&](uint64_t &c) { return blob_sample<Direct>(direct.db, n, c); }},
           {Sqh::name, [&](uint64_t &c) { return blob_sample<Sqh>(sqh.db, n, c); }}});

  Connection<Direct> direct_copy;
  Connection<Sqh> sqh_copy;
  const int pages = page_count<Direct>(direct.db);
  const int backup_reps = std::max(1, 20000 / pages);
  measure("backup (1 page per step)", n, "step", static_cast<double>(pages) * backup_reps,
          {{Direct::name,
            [&](uint64_t &c) {
              return backup_sample<Direct>(direct_copy.db, direct.db, backup_reps, c);
            }},
           {Sqh::name,
            [&](uint64_t &c) { return backup_sample<Sqh>(sqh_copy.db, sqh.db, backup_reps, c); }}});
}

// ---- Per-call benchmarks -------------------------------------------------------------

// The plain forward taken apart: one stdcall frame in this program around
// the direct call, first bare, then holding the library's own floating-point
// scope (src/frame/fpu_scope.h) as every exported entry point does.
__attribute__((noinline, stdcall, optimize("no-optimize-sibling-calls"))) int
thunk_libversion_number() {
  return sqlite3_libversion_number();
}
__attribute__((noinline, stdcall, optimize("no-optimize-sibling-calls"))) int
framed_thunk_libversion_number() {
  const sqh::frame::fpu_scope fpu;
  return sqlite3_libversion_number();
}
int(__stdcall *volatile thunk)() = thunk_libversion_number;
int(__stdcall *volatile framed_thunk)() = framed_thunk_libversion_number;

void *(__cdecl *crt_malloc)(size_t) = nullptr;

template <class Call>
double calls_sample(Call call, uint64_t &check) {
  const int calls = options.micro_calls;
  uint64_t sum = 0;
  const double start = now_ns();
  for (int k = 0; k < calls; ++k) sum += call(k);
  const double elapsed = now_ns() - start;
  check = sum;
  return elapsed;
}

// A connection with a statement on a row of a 32-bit and a 64-bit value, and
// an unstepped statement with one parameter.
template <class W>
struct MicroFixture {
  Connection<W> connection;
  handle row = nullptr, params = nullptr;
  MicroFixture() {
    exec<W>(connection.db, "CREATE TABLE m(i, j); INSERT INTO m VALUES(7, -81985529216486895)");
    row = prepare<W>(connection.db, "SELECT i, j FROM m");
    check_rc<W>(W::step(row), SQLITE_ROW, connection.db, "step");
    params = prepare<W>(connection.db, "SELECT ?1");
  }
  ~MicroFixture() {
    W::finalize(row);
    W::finalize(params);
  }
};

// A way that makes the same call options.micro_calls times per sample.
template <class Call>
Way per_call(std::string name, Call call) {
  return {std::move(name), [call](uint64_t &check) { return calls_sample(call, check); }};
}

void per_call_workloads() {
  MicroFixture<Direct> direct;
  MicroFixture<Sqh> sqh;
  const double calls = options.micro_calls;
  handle direct_row = direct.row, sqh_row = sqh.row;
  handle direct_params = direct.params, sqh_params = sqh.params;
  measure("plain forward libversion_number", 0, "call", calls,
          {per_call(Direct::name, [](int) { return Direct::libversion_number(); }),
           per_call("stdcall thunk, no frame", [f = thunk](int) { return f(); }),
           per_call("stdcall thunk + fpu_scope", [f = framed_thunk](int) { return f(); }),
           per_call(Sqh::name, [](int) { return Sqh::libversion_number(); })});
  measure("plain forward column_int", 0, "call", calls,
          {per_call(Direct::name, [=](int) { return Direct::column_int(direct_row, 0); }),
           per_call(Sqh::name, [=](int) { return Sqh::column_int(sqh_row, 0); })});
  measure("plain forward bind_int", 0, "call", calls,
          {per_call(Direct::name, [=](int k) { return Direct::bind_int(direct_params, 1, k); }),
           per_call(Sqh::name, [=](int k) { return Sqh::bind_int(sqh_params, 1, k); })});
  measure("value-cell forward bind_int64", 0, "call", calls,
          {per_call(Direct::name, [=](int k) { return Direct::bind_int64(direct_params, 1, k); }),
           per_call(Sqh::name, [=](int k) { return Sqh::bind_int64(sqh_params, 1, k); })});
  measure("64-bit reader column_int64", 0, "call", calls,
          {per_call(Direct::name, [=](int) { return Direct::column_int64(direct_row, 1); }),
           // What a result cell costs the host beyond the value: msvcrt's heap.
           per_call("direct + malloc(8)/free",
                    [=](int) {
                      void *cell = crt_malloc(8);
                      const int64_t v = Direct::column_int64(direct_row, 1);
                      std::memcpy(cell, &v, 8);
                      return Sqh::take_int64(cell);
                    }),
           per_call("sqh result cell + free", [=](int) { return Sqh::column_int64(sqh_row, 1); }),
           per_call(SqhInto::name, [=](int) { return SqhInto::column_int64(sqh_row, 1); })});
}

// ---- Targets -------------------------------------------------------------------------

void print_targets() {
  struct Target {
    const char *workload, *way;
    bool per_call;  // the limit is extra ns per call, else a ratio
    double limit;
  };
  // Extra ns per plain forward: 3 at 53 and 64-bit precision, 5 at 24-bit,
  // 10 where an exception is unmasked; ratios 1.05, there 1.10.
  const bool unmasked = unmasked_state();
  const double per_call_limit = unmasked ? 10.0 : (options.x87 & 0x0300) == 0 ? 5.0 : 3.0;
  const double ratio_limit = unmasked ? 1.10 : 1.05;
  const Target targets[] = {
      {"scan 64-bit values", SqhInto::name, false, ratio_limit},
      {"scan 32-bit columns", Sqh::name, false, ratio_limit},
      {"insert", Sqh::name, false, ratio_limit},
      {"host function", SqhInto::name, false, ratio_limit},
      {"plain forward", Sqh::name, true, per_call_limit},
  };
  if (std::strcmp(host::library_file(), "sqh.dll") != 0) {
    std::printf("\nthe targets are sqh.dll's; %s is measured, not held to them\n",
                host::library_file());
    return;
  }
  std::printf("\ntargets (medians):\n");
  for (const Target &t : targets) {
    for (const Result &r : results) {
      if (r.workload.rfind(t.workload, 0) != 0 || r.way != t.way) continue;
      const double value = t.per_call ? r.extra_ns : r.ratio;
      char measured[64];
      if (t.per_call)
        std::snprintf(measured, sizeof measured, "%+.2f ns/call (limit +%.0f)", value, t.limit);
      else std::snprintf(measured, sizeof measured, "%.3fx (limit %.2fx)", value, t.limit);
      const std::string rows = r.size ? std::to_string(r.size) : "-";
      std::printf("  %-56s %8s  %s  %s\n", r.workload.c_str(), rows.c_str(),
                  value <= t.limit ? "met   " : "MISSED", measured);
    }
  }
}

// ---- The machine and the two SQLites --------------------------------------------------

std::string cpu_name() {
  unsigned regs[12] = {};
  if (__get_cpuid_max(0x80000000, nullptr) < 0x80000004) return "unknown";
  for (unsigned leaf = 0; leaf < 3; ++leaf)
    __get_cpuid(0x80000002 + leaf, &regs[leaf * 4], &regs[leaf * 4 + 1], &regs[leaf * 4 + 2],
                &regs[leaf * 4 + 3]);
  std::string name(reinterpret_cast<const char *>(regs), sizeof regs);
  name.erase(name.find_last_not_of(std::string(" \0", 2)) + 1);
  return name;
}

std::string wine_version() {
  using version_fn = const char *(__cdecl *)();
  const auto fn = reinterpret_cast<version_fn>(
      reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version")));
  return fn ? std::string("Wine ") + fn() : "not Wine";
}

// Both sides must be the same SQLite with the same options, or the ratios
// measure something else.
void check_same_sqlite() {
  if (std::strcmp(sqlite3_sourceid(), lib->sourceid()) != 0)
    fail(std::string("sqh.dll is SQLite ") + lib->sourceid() + ", this program " +
         sqlite3_sourceid());
  int n = 0;
  for (;; ++n) {
    const char *mine = sqlite3_compileoption_get(n), *theirs = lib->compileoption_get(n);
    if (!mine && !theirs) break;
    if (!mine || !theirs || std::strcmp(mine, theirs) != 0)
      fail(std::string("compile options differ: ") + (mine ? mine : "(none)") + " / " +
           (theirs ? theirs : "(none)"));
  }
  std::printf("SQLite %s (%.19s), both sides; %d compile options, identical\n",
              sqlite3_libversion(), sqlite3_sourceid(), n);
}

void parse(int argc, char **argv) {
  for (int a = 1; a < argc; ++a) {
    const std::string arg = argv[a];
    const bool has_value = a + 1 < argc;
    if (arg == "--quick") {
      options.rounds = 5;
      options.sizes = {10000};
      options.micro_calls = 500000;
      options.min_read_units = 50000;
    } else if (arg == "--rounds" && has_value) {
      options.rounds = std::max(1, std::atoi(argv[++a]));
    } else if (arg == "--sizes" && has_value) {
      options.sizes.clear();
      for (const char *p = argv[++a]; *p;) {
        char *end;
        const long n = std::strtol(p, &end, 10);
        if (end == p || n <= 0) fail("--sizes wants row counts separated by commas");
        options.sizes.push_back(static_cast<int>(n));
        p = *end == ',' ? end + 1 : end;
      }
    } else if (arg == "--only" && has_value) {
      options.only = argv[++a];
    } else if (arg == "--x87" && has_value) {
      options.x87 = static_cast<uint16_t>(std::strtoul(argv[++a], nullptr, 16));
    } else if (arg == "--mxcsr" && has_value) {
      options.mxcsr = static_cast<uint32_t>(std::strtoul(argv[++a], nullptr, 16));
    } else if (arg == "--library" && has_value) {
      // Read by the host harness when it first loads the library.
      static std::string setting;
      setting = std::string("SQH_LIBRARY=") + argv[++a];
      _putenv(setting.c_str());
    } else {
      std::fprintf(
          stderr,
          "usage: sqh-bench [--quick] [--rounds N] [--sizes N,N,...] [--only TEXT] "
          "[--x87 CW] [--mxcsr VALUE] [--library FILE]\n"
          "  --quick    5 rounds, 10000 rows, fewer calls per sample\n"
          "  --only     run the workloads whose name contains TEXT\n"
          "  --x87      the x87 control word (hex) every workload runs under; default 037F\n"
          "  --mxcsr    the MXCSR (hex) every workload runs under; default 1F80\n"
          "  --library  the build every workload runs through: sqh.dll (default) or\n"
          "             sqh-checked.dll\n");
      std::exit(2);
    }
  }
}

}  // namespace
}  // namespace bench

int main(int argc, char **argv) {
  using namespace bench;
  const host::FpuReading start = host::read_fpu();
  const uint16_t start_x87 = start.x87_control;
  const uint32_t start_mxcsr = start.mxcsr;
  parse(argc, argv);
  sqh_sse_attach();  // the thread word of the framed thunk's scope, as the DLL takes it at load

  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  ns_per_tick = 1e9 / static_cast<double>(frequency.QuadPart);
  static const Library library;
  lib = &library;
  HMODULE msvcrt = LoadLibraryA("msvcrt.dll");
  crt_free = reinterpret_cast<void(__cdecl *)(void *)>(
      reinterpret_cast<void *>(GetProcAddress(msvcrt, "free")));
  crt_malloc = reinterpret_cast<void *(__cdecl *)(size_t)>(
      reinterpret_cast<void *>(GetProcAddress(msvcrt, "malloc")));
  if (!crt_free || !crt_malloc) fail("msvcrt.dll exports no malloc/free");

  std::printf("sqh-bench: %s; %s; %s\n", cpu_name().c_str(), wine_version().c_str(),
              host::library_file());
  check_same_sqlite();
  std::printf(
      "%d rounds; timer %.0f ns; thread started at x87 %04X, MXCSR %04X; workloads run "
      "at x87 %04X, MXCSR %04X\n\n",
      options.rounds, ns_per_tick, start_x87, start_mxcsr, options.x87, options.mxcsr);
  host::load_fpu({options.x87, options.mxcsr});

  print_header();
  per_call_workloads();
  for (const int n : options.sizes) table_workloads(n);
  print_targets();
  return 0;
}
