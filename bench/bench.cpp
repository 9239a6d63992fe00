// sqh-bench: what the library costs a host. Each workload runs through
// sqh.dll (loaded by name, stdcall pointers, cells) and through two SQLites
// linked into this program: the like-for-like build (the same amalgamation,
// patches and options, compiled the usual way) and SQLite as usually built
// (usual_sqlite.c), in alternating rounds in one process; every round gives
// one ratio per way against each of the two, and the medians (with the
// smallest and largest ratio) are printed. All ways must compute the same
// checksum, but where the thread's MXCSR rounds otherwise than SQLite's
// (SQLite linked in rounds in it; sqh does not) the linked ones are not
// held to it.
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
#include <type_traits>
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

// Whether SQLite linked into this program computes what sqh.dll computes in
// the thread's state: its SSE2 arithmetic rounds in the thread's MXCSR, and
// so differs where that rounds otherwise than SQLite's own (round to nearest,
// no flush-to-zero, no denormals-are-zero).
bool direct_rounds_as_sqlite() { return (options.mxcsr & 0xE040) == 0; }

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
  // SQLite linked into this program (rounds in the thread's MXCSR), not sqh.
  bool linked = false;
};

// The first two ways of every workload are the two SQLites linked in, the
// baselines each other way is compared with.
constexpr size_t baselines = 2;
const char *const baseline_names[baselines] = {"direct", "usual"};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// One printed line: a way against each baseline of its workload.
struct Against {
  double base_ns;  // the baseline's median of ns per unit
  double ratio, ratio_min, ratio_max;
  double extra_ns;  // median of per-round (way - baseline) ns per unit
};
struct Result {
  std::string workload, way, unit;
  long long size;
  double way_ns;  // median of ns per unit
  Against against[baselines];
};
std::vector<Result> results;

bool selected(const std::string &workload) {
  return options.only.empty() || workload.find(options.only) != std::string::npos;
}

void print_header() {
  std::printf("%-44s %7s %-5s %-24s %9s |%9s %6s %-15s %8s |%9s %6s %-15s %8s\n", "workload",
              "rows", "unit", "way", "way ns", "direct", "ratio", "[min .. max]", "+ns", "usual",
              "ratio", "[min .. max]", "+ns");
}

// Unless --only leaves the workload out: runs every way once to warm up, then
// `rounds` rounds; each round runs all ways, starting with a different one.
void measure(const std::string &workload, long long size, const char *unit, double units,
             const std::vector<Way> &ways) {
  if (!selected(workload)) return;
  const size_t n = ways.size();
  std::vector<std::vector<double>> ns(n);
  // sqh's ways must agree with each other always, the linked ones with them
  // where they round as SQLite does.
  bool have_expected = false, linked_differ = false;
  uint64_t expected = 0;
  auto check_way = [&](size_t w, uint64_t check) {
    if (ways[w].linked) return;
    if (!have_expected) expected = check, have_expected = true;
    else if (check != expected)
      fail(workload + ": " + ways[w].name + " computed " + std::to_string(check) + ", not " +
           std::to_string(expected));
  };
  std::vector<uint64_t> checks(n);
  for (size_t w = 0; w < n; ++w) {
    ways[w].sample(checks[w]);
    check_way(w, checks[w]);
  }
  auto check_linked = [&](size_t w, uint64_t check) {
    if (!ways[w].linked || !have_expected || check == expected) return;
    if (direct_rounds_as_sqlite())
      fail(workload + ": " + ways[w].name + " computed " + std::to_string(check) + ", sqh " +
           std::to_string(expected));
    linked_differ = true;
  };
  for (size_t w = 0; w < n; ++w) check_linked(w, checks[w]);
  for (int r = 0; r < options.rounds; ++r) {
    for (size_t k = 0; k < n; ++k) {
      const size_t w = (r + k) % n;
      uint64_t check = 0;
      ns[w].push_back(ways[w].sample(check) / units);
      if (check != checks[w]) fail(workload + ": " + ways[w].name + " computed another result");
    }
  }
  for (size_t w = baselines; w < n; ++w) {
    Result res{workload, ways[w].name, unit, size, median(ns[w]), {}};
    for (size_t b = 0; b < baselines; ++b) {
      std::vector<double> ratios, extra;
      for (int r = 0; r < options.rounds; ++r) {
        ratios.push_back(ns[w][r] / ns[b][r]);
        extra.push_back(ns[w][r] - ns[b][r]);
      }
      res.against[b] = {median(ns[b]), median(ratios),
                        *std::min_element(ratios.begin(), ratios.end()),
                        *std::max_element(ratios.begin(), ratios.end()), median(extra)};
    }
    const std::string rows = size ? std::to_string(size) : "-";
    std::printf("%-44s %7s %-5s %-24s %9.2f", res.workload.c_str(), rows.c_str(), res.unit.c_str(),
                res.way.c_str(), res.way_ns);
    for (const Against &a : res.against)
      std::printf(" |%9.2f %6.3f [%.3f .. %.3f] %+8.2f", a.base_ns, a.ratio, a.ratio_min,
                  a.ratio_max, a.extra_ns);
    std::printf("\n");
    std::fflush(stdout);
    results.push_back(res);
  }
  if (linked_differ)
    std::printf("  (%s: the SQLites linked in computed other results in this MXCSR; not checked)\n",
                workload.c_str());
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

// The time of `reps` full scans of `sql`, calling `row(stmt, position)` for
// each row (position counts from 1 in each scan).
template <class W, class Row>
double timed_scan(handle db, int reps, const char *sql, Row row) {
  const double start = now_ns();
  for (int r = 0; r < reps; ++r) {
    handle stmt = prepare<W>(db, sql);
    for (uint64_t position = 1; W::step(stmt) == SQLITE_ROW; ++position) row(stmt, position);
    W::finalize(stmt);
  }
  return now_ns() - start;
}

// Full scan reading two 32-bit values per row.
template <class W>
double scan32_sample(handle db, int reps, uint64_t &check) {
  uint64_t sum = 0;
  const double elapsed = timed_scan<W>(db, reps, "SELECT i, s FROM t", [&](handle stmt, uint64_t) {
    sum += static_cast<uint32_t>(W::column_int(stmt, 0)) + W::column_bytes(stmt, 1);
  });
  check = sum;
  return elapsed;
}

// Full scan reading two 64-bit values per row: an integer and a double.
template <class W>
double scan64_sample(handle db, int reps, uint64_t &check) {
  uint64_t sum = 0;
  double total = 0;
  const double elapsed = timed_scan<W>(db, reps, "SELECT j, d FROM t", [&](handle stmt, uint64_t) {
    sum += static_cast<uint64_t>(W::column_int64(stmt, 0));
    total += W::column_double(stmt, 1);
  });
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

// The REAL workloads' tables: r, four REAL columns filled by binds, and rt,
// made from t by SQL: a REAL, an INTEGER, the REAL as text, a JSON object
// holding numbers, and a second REAL in no order (for sorting).
template <class W>
void insert_reals(handle db, int n) {
  exec<W>(db, "DROP TABLE IF EXISTS r");
  exec<W>(db, "CREATE TABLE r(a REAL, b REAL, c REAL, e REAL)");
  handle stmt = prepare<W>(db, "INSERT INTO r VALUES(?1, ?2, ?3, ?4)");
  exec<W>(db, "BEGIN");
  for (int row = 0; row < n; ++row) {
    W::bind_double(stmt, 1, real_value(row));
    W::bind_double(stmt, 2, row / 7.0);
    W::bind_double(stmt, 3, row * 1e-3);
    W::bind_double(stmt, 4, 1e10 + row);
    if (W::step(stmt) != SQLITE_DONE) check_rc<W>(W::reset(stmt), SQLITE_OK, db, "insert REAL");
    W::reset(stmt);
  }
  exec<W>(db, "COMMIT");
  W::finalize(stmt);
}

template <class W>
double insert_reals_sample(handle db, int n, uint64_t &check) {
  const double start = now_ns();
  insert_reals<W>(db, n);
  const double elapsed = now_ns() - start;
  check = static_cast<uint64_t>(n);
  return elapsed;
}

template <class W>
void make_real_table(handle db) {
  exec<W>(db,
          "DROP TABLE IF EXISTS rt;"
          "CREATE TABLE rt(x REAL, id INTEGER, txt TEXT, js TEXT, y REAL);"
          "INSERT INTO rt SELECT d, i, CAST(d * 1.37 AS TEXT), json_object('v', d * 1.37, 'w', i),"
          " (i * 7919 % 10007) * 0.37 FROM t");
}

uint64_t bits_of(double v) {
  uint64_t b;
  std::memcpy(&b, &v, 8);
  return b;
}

// Full scan reading four doubles per row; the check is made of their bits.
template <class W>
double scan_reals_sample(handle db, int reps, uint64_t &check) {
  uint64_t sum = 0;
  const double elapsed =
      timed_scan<W>(db, reps, "SELECT a, b, c, e FROM r", [&](handle stmt, uint64_t) {
        for (int c = 0; c < 4; ++c)
          sum = (sum << 1 | sum >> 63) ^ bits_of(W::column_double(stmt, c));
      });
  check = sum;
  return elapsed;
}

// A REAL column read as text: SQLite writes each double out.
template <class W>
double real_text_sample(handle db, int reps, uint64_t &check) {
  uint64_t sum = 0;
  const double elapsed = timed_scan<W>(db, reps, "SELECT x FROM rt", [&](handle stmt, uint64_t) {
    const char *text = W::column_text(stmt, 0);
    const size_t length = std::strlen(text);
    sum = sum * 31 + length * 257 + static_cast<unsigned char>(text[length - 1]);
  });
  check = sum;
  return elapsed;
}

// Rows in the order of a REAL column; the check depends on the order.
template <class W>
double order_by_real_sample(handle db, int reps, uint64_t &check) {
  uint64_t sum = 0;
  const double elapsed = timed_scan<W>(
      db, reps, "SELECT id FROM rt ORDER BY y, id", [&](handle stmt, uint64_t position) {
        sum += position * static_cast<uint32_t>(W::column_int(stmt, 0));
      });
  check = sum;
  return elapsed;
}

// Each way's own in-memory database.
struct Sides {
  Connection<Direct> direct;
  Connection<Usual> usual;
  Connection<Sqh> sqh;
};

template <class W>
struct Named {
  const char *name;
};

// The two SQLites linked in, then sqh through each of the host ways given:
// `sample(W{}, db, check)` runs one sample as way W on its database.
template <class Sample, class... Ws>
std::vector<Way> ways_of(Sides &s, Sample sample, Named<Ws>... sqh_ways) {
  std::vector<Way> ways = {
      {Direct::name, [&s, sample](uint64_t &c) { return sample(Direct{}, s.direct.db, c); }, true},
      {Usual::name, [&s, sample](uint64_t &c) { return sample(Usual{}, s.usual.db, c); }, true}};
  (ways.push_back({sqh_ways.name, [&s, sample](uint64_t &c) { return sample(Ws{}, s.sqh.db, c); }}),
   ...);
  return ways;
}

// Runs `f(W{}, db)` on each side's database.
template <class F>
void on_each(Sides &s, F f) {
  f(Direct{}, s.direct.db);
  f(Usual{}, s.usual.db);
  f(Sqh{}, s.sqh.db);
}

// The workloads on a table of n rows, each way with its own database.
void table_workloads(int n) {
  Sides sides;
  const double rows = n;
  const char *insert = "insert (5 binds, 1 transaction)";
  const Named<Sqh> sqh{Sqh::name};
  const Named<Sqh> cells{"sqh result cells + free"};
  const Named<SqhInto> into{SqhInto::name};
  if (selected(insert)) {
    // The last sample's rows stay for the workloads that read them.
    measure(
        insert, n, "row", rows,
        ways_of(
            sides,
            [n](auto w, handle db, uint64_t &c) { return insert_sample<decltype(w)>(db, n, c); },
            sqh));
  } else {
    on_each(sides, [n](auto w, handle db) { insert_rows<decltype(w)>(db, n); });
  }

  const int reps = repeats(rows);
  const double scanned = rows * reps;
  measure("scan 32-bit columns", n, "row", scanned,
          ways_of(
              sides,
              [reps](auto w, handle db, uint64_t &c) {
                return scan32_sample<decltype(w)>(db, reps, c);
              },
              sqh));
  measure("scan 64-bit values", n, "row", scanned,
          ways_of(
              sides,
              [reps](auto w, handle db, uint64_t &c) {
                return scan64_sample<decltype(w)>(db, reps, c);
              },
              cells, into));

  on_each(sides, [](auto w, handle db) {
    using W = decltype(w);
    // sqh's "mix" reads its arguments through _into, "mix_cells" through cells.
    if constexpr (std::is_same_v<W, Sqh>) {
      check_rc<W>(W::create_function(db, "mix", 3, mix<SqhInto>), SQLITE_OK, db, "create_function");
      check_rc<W>(W::create_function(db, "mix_cells", 3, mix<Sqh>), SQLITE_OK, db,
                  "create_function");
    } else {
      check_rc<W>(W::create_function(db, "mix", 3, mix<W>), SQLITE_OK, db, "create_function");
    }
  });
  measure("host function (3 args, 1 result)", n, "call", scanned,
          ways_of(
              sides,
              [reps](auto w, handle db, uint64_t &c) {
                using W = decltype(w);
                const char *query = std::is_same_v<W, Sqh> ? "SELECT max(mix_cells(i, j, d)) FROM t"
                                                           : "SELECT max(mix(i, j, d)) FROM t";
                return function_sample<W>(db, query, reps, c);
              },
              cells, Named<SqhInto>{SqhInto::name}));

  // One query each, so that the library's frame is crossed once and SQLite's
  // floating point runs per row.
  const struct {
    const char *workload, *query;
  } real_queries[] = {
      {"REAL arithmetic in SQL",
       "SELECT CAST(total(d * 1.5 + d / 3.0) AS INTEGER) + count(*) FILTER (WHERE d < j) FROM t"},
      {"REAL printf('%.2f')", "SELECT sum(length(printf('%.2f', x))) FROM rt"},
      {"REAL CAST(text AS REAL)", "SELECT CAST(total(CAST(txt AS REAL)) AS INTEGER) FROM rt"},
      {"REAL json_extract of numbers",
       "SELECT CAST(total(json_extract(js, '$.v')) AS INTEGER) FROM rt"},
      {"REAL-INTEGER comparison", "SELECT count(*) FROM rt WHERE x < id"},
      {"REAL sum() and avg()", "SELECT CAST(sum(x) + avg(y) * 1000 AS INTEGER) FROM rt"},
  };
  on_each(sides, [](auto w, handle db) { make_real_table<decltype(w)>(db); });
  for (const auto &q : real_queries)
    measure(q.workload, n, "row", scanned,
            ways_of(
                sides,
                [reps, query = q.query](auto w, handle db, uint64_t &c) {
                  return function_sample<decltype(w)>(db, query, reps, c);
                },
                sqh));
  measure("REAL column as text", n, "row", scanned,
          ways_of(
              sides,
              [reps](auto w, handle db, uint64_t &c) {
                return real_text_sample<decltype(w)>(db, reps, c);
              },
              sqh));
  measure("REAL ORDER BY", n, "row", scanned,
          ways_of(
              sides,
              [reps](auto w, handle db, uint64_t &c) {
                return order_by_real_sample<decltype(w)>(db, reps, c);
              },
              sqh));
  const char *insert_real = "REAL insert (4 binds, 1 transaction)";
  if (selected(insert_real)) {
    measure(insert_real, n, "row", rows,
            ways_of(
                sides,
                [n](auto w, handle db, uint64_t &c) {
                  return insert_reals_sample<decltype(w)>(db, n, c);
                },
                sqh));
  } else {
    on_each(sides, [n](auto w, handle db) { insert_reals<decltype(w)>(db, n); });
  }
  measure("REAL scan 4 columns", n, "row", scanned,
          ways_of(
              sides,
              [reps](auto w, handle db, uint64_t &c) {
                return scan_reals_sample<decltype(w)>(db, reps, c);
              },
              into));

  measure(
      "exec with a row callback", n, "row", scanned,
      ways_of(
          sides,
          [reps](auto w, handle db, uint64_t &c) { return exec_sample<decltype(w)>(db, reps, c); },
          sqh));

  on_each(sides, [](auto w, handle db) { insert_blobs<decltype(w)>(db); });
  measure(
      "blob reads (4 KiB chunks)", n, "chunk", rows,
      ways_of(
          sides, [n](auto w, handle db, uint64_t &c) { return blob_sample<decltype(w)>(db, n, c); },
          sqh));

  Sides copies;
  const int pages = page_count<Direct>(sides.direct.db);
  const int backup_reps = std::max(1, 20000 / pages);
  measure("backup (1 page per step)", n, "step", static_cast<double>(pages) * backup_reps,
          {{Direct::name,
            [&](uint64_t &c) {
              return backup_sample<Direct>(copies.direct.db, sides.direct.db, backup_reps, c);
            },
            true},
           {Usual::name,
            [&](uint64_t &c) {
              return backup_sample<Usual>(copies.usual.db, sides.usual.db, backup_reps, c);
            },
            true},
           {Sqh::name, [&](uint64_t &c) {
              return backup_sample<Sqh>(copies.sqh.db, sides.sqh.db, backup_reps, c);
            }}});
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

// A connection with a statement on a row of a 32-bit, a 64-bit and a REAL value, and
// an unstepped statement with one parameter.
template <class W>
struct MicroFixture {
  Connection<W> connection;
  handle row = nullptr, params = nullptr;
  MicroFixture() {
    exec<W>(connection.db,
            "CREATE TABLE m(i, j, d); INSERT INTO m VALUES(7, -81985529216486895, 12345.625)");
    row = prepare<W>(connection.db, "SELECT i, j, d FROM m");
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

// A per-call way on each SQLite linked in (its own fixture) and on sqh.
template <class Call>
std::vector<Way> per_call_ways(MicroFixture<Direct> &direct, MicroFixture<Usual> &usual,
                               Call linked) {
  return {{Direct::name,
           [&direct, linked](uint64_t &c) {
             return calls_sample([&](int k) { return linked(Direct{}, direct, k); }, c);
           },
           true},
          {Usual::name,
           [&usual, linked](uint64_t &c) {
             return calls_sample([&](int k) { return linked(Usual{}, usual, k); }, c);
           },
           true}};
}

template <class... More>
std::vector<Way> with(std::vector<Way> ways, More... more) {
  (ways.push_back(more), ...);
  return ways;
}

void per_call_workloads() {
  MicroFixture<Direct> direct;
  MicroFixture<Usual> usual;
  MicroFixture<Sqh> sqh;
  const double calls = options.micro_calls;
  handle sqh_row = sqh.row, sqh_params = sqh.params;
  measure(
      "plain forward libversion_number", 0, "call", calls,
      with(per_call_ways(direct, usual,
                         [](auto w, auto &, int) { return decltype(w)::libversion_number(); }),
           Way{"stdcall thunk, no frame",
               [](uint64_t &c) { return calls_sample([f = thunk](int) { return f(); }, c); }, true},
           Way{"stdcall thunk + fpu_scope",
               [](uint64_t &c) { return calls_sample([f = framed_thunk](int) { return f(); }, c); },
               true},
           per_call(Sqh::name, [](int) { return Sqh::libversion_number(); })));
  measure(
      "plain forward column_int", 0, "call", calls,
      with(per_call_ways(direct, usual,
                         [](auto w, auto &f, int) { return decltype(w)::column_int(f.row, 0); }),
           per_call(Sqh::name, [=](int) { return Sqh::column_int(sqh_row, 0); })));
  measure("plain forward bind_int", 0, "call", calls,
          with(per_call_ways(
                   direct, usual,
                   [](auto w, auto &f, int k) { return decltype(w)::bind_int(f.params, 1, k); }),
               per_call(Sqh::name, [=](int k) { return Sqh::bind_int(sqh_params, 1, k); })));
  measure("value-cell forward bind_int64", 0, "call", calls,
          with(per_call_ways(
                   direct, usual,
                   [](auto w, auto &f, int k) { return decltype(w)::bind_int64(f.params, 1, k); }),
               per_call(Sqh::name, [=](int k) { return Sqh::bind_int64(sqh_params, 1, k); })));
  measure(
      "64-bit reader column_int64", 0, "call", calls,
      with(per_call_ways(direct, usual,
                         [](auto w, auto &f, int) { return decltype(w)::column_int64(f.row, 1); }),
           // What a result cell costs the host beyond the value: msvcrt's heap.
           per_call("direct + malloc(8)/free",
                    [row = direct.row](int) {
                      void *cell = crt_malloc(8);
                      const int64_t v = Direct::column_int64(row, 1);
                      std::memcpy(cell, &v, 8);
                      return Sqh::take_int64(cell);
                    }),
           per_call("sqh result cell + free", [=](int) { return Sqh::column_int64(sqh_row, 1); }),
           per_call(SqhInto::name, [=](int) { return SqhInto::column_int64(sqh_row, 1); })));
  // The double is read back as one 8-byte load, as a host compiled with SSE2
  // reads a double.
  measure("64-bit reader column_double", 0, "call", calls,
          with(per_call_ways(direct, usual,
                             [](auto w, auto &f, int) {
                               return static_cast<uint64_t>(decltype(w)::column_double(f.row, 2));
                             }),
               per_call("sqh result cell + free",
                        [=](int) { return static_cast<uint64_t>(Sqh::column_double(sqh_row, 2)); }),
               per_call(SqhInto::name, [=](int) {
                 return static_cast<uint64_t>(SqhInto::column_double(sqh_row, 2));
               })));
}

// ---- Targets -------------------------------------------------------------------------

// sqh.dll: every workload at most 1.05x of each SQLite linked in (the REAL
// conversions 1.10x), in every host state; each plain forward and the _into
// double reader at most +1.5 ns. sqh-checked.dll: 1.5x, and +10 ns per call
// that takes a handle. Result cells are measured, not held to a limit: their
// cost is msvcrt's heap.
void print_targets() {
  const bool checked = host::checked_library();
  struct Target {
    const char *workload;  // the start of the workloads' names
    bool per_call;         // the limit is extra ns per call, else a ratio
    double limit;
  };
  const double ratio = checked ? 1.5 : 1.05, conversion = checked ? 1.5 : 1.10;
  const double per_call = checked ? 10.0 : 1.5;
  const Target targets[] = {
      {"REAL printf", false, conversion},
      {"REAL CAST", false, conversion},
      {"REAL json_extract", false, conversion},
      {"REAL-INTEGER comparison", false, conversion},
      {"REAL column as text", false, conversion},
      {"plain forward", true, per_call},
      {"value-cell forward", true, per_call},
      {"64-bit reader", true, per_call},
      {"", false, ratio},  // every other workload
  };
  std::printf(
      "\ntargets of %s (medians; against the like-for-like build | SQLite as usually "
      "built):\n",
      host::library_file());
  int missed = 0;
  for (const Result &r : results) {
    if (r.way.find("result cell") != std::string::npos || r.way.rfind("stdcall", 0) == 0 ||
        r.way.find("malloc") != std::string::npos)
      continue;
    const Target *t = nullptr;
    for (const Target &candidate : targets)
      if (r.workload.rfind(candidate.workload, 0) == 0) {
        t = &candidate;
        break;
      }
    // A call without a handle costs the checked build nothing more.
    const double limit =
        checked && t->per_call && r.workload.find("libversion") != std::string::npos ? 1.5
                                                                                     : t->limit;
    std::string line;
    bool met = true;
    for (const Against &a : r.against) {
      const double value = t->per_call ? a.extra_ns : a.ratio;
      met = met && value <= limit;
      char text[32];
      std::snprintf(text, sizeof text, t->per_call ? "%+.2f ns" : "%.3fx", value);
      line += line.empty() ? text : std::string(" | ") + text;
    }
    missed += !met;
    const std::string rows = r.size ? std::to_string(r.size) : "-";
    char limit_text[32];
    std::snprintf(limit_text, sizeof limit_text, t->per_call ? "+%.1f ns" : "%.2fx", limit);
    std::printf("  %-44s %7s %-10s %s  %s (limit %s)\n", r.workload.c_str(), rows.c_str(),
                r.way.c_str(), met ? "met   " : "MISSED", line.c_str(), limit_text);
  }
  std::printf("%d of the targets missed\n", missed);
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

// The like-for-like side must be the same SQLite with the same options, or
// the ratios measure something else; SQLite as usually built is the same
// release, and its options are listed where they differ.
void check_same_sqlite() {
  if (std::strcmp(sqlite3_sourceid(), lib->sourceid()) != 0)
    fail(std::string("sqh.dll is SQLite ") + lib->sourceid() + ", this program " +
         sqlite3_sourceid());
  if (std::strcmp(usual_sqlite.sourceid(), lib->sourceid()) != 0)
    fail(std::string("the usual build is SQLite ") + usual_sqlite.sourceid());
  auto options_of = [](auto get) {
    std::vector<std::string> all;
    for (int n = 0; get(n) != nullptr; ++n) all.push_back(get(n));
    return all;
  };
  const auto mine = options_of(sqlite3_compileoption_get);
  const auto theirs = options_of(lib->compileoption_get);
  const auto usual = options_of(usual_sqlite.compileoption_get);
  if (mine != theirs) fail("the like-for-like build's compile options differ from sqh.dll's");
  std::printf("SQLite %s (%.19s), all three; direct: sqh.dll's %zu compile options; usual:",
              sqlite3_libversion(), sqlite3_sourceid(), mine.size());
  int differ = 0;
  for (const auto &o : theirs)
    if (std::find(usual.begin(), usual.end(), o) == usual.end())
      std::printf(" -%s", o.c_str()), ++differ;
  for (const auto &o : usual)
    if (std::find(theirs.begin(), theirs.end(), o) == theirs.end())
      std::printf(" +%s", o.c_str()), ++differ;
  std::printf("%s, -O2\n", differ ? "" : " the same");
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
