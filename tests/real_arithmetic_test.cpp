// REAL arithmetic through the library from host threads in each
// floating-point state hosts run in, against SQLite as usually built (SSE2
// doubles, none of sqh's patches: tests/host/usual_sqlite.c) and linked into
// this program, run on its main thread: every result the same to the bit (the math
// functions: the same as the library's own on the main thread), so
// that the patches change nothing either, and every call leaves the host's
// state as it found it. REALs are also stored with each numeric affinity and
// summed, among them the values at the edges of an integer test. Operands come from fixed seeds:
// random bit patterns over the whole exponent range, money values, and operands whose results fall
// near the subnormal range. SQH_REAL_PAIRS sets the pairs per family (default 5000) for longer runs
// by hand.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "fpu_state.h"
#include "host.h"
#include "sqlite3.h"
#include "sqlite_functions.h"

using namespace host;

namespace {

// ---- Operands ----------------------------------------------------------------

struct Operands {
  double a, b;
  int64_t i;
};

double from_bits(uint64_t bits) {
  double d;
  std::memcpy(&d, &bits, 8);
  return d;
}

// A random significand and sign times 2^e, e drawn from [low, high]; below
// -1022 the value is subnormal.
double with_exponent(std::mt19937_64 &random, int low, int high) {
  const int e = low + static_cast<int>(random() % (high - low + 1));
  const double significand = from_bits((random() & 0x800FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
  return std::ldexp(significand, e);
}

double finite_bits(std::mt19937_64 &random) {
  for (;;) {
    const uint64_t bits = random();
    if ((bits & 0x7FF0000000000000ull) != 0x7FF0000000000000ull) return from_bits(bits);
  }
}

// 2 or 3 decimals, from 0.001 to 1e6, either sign: what hosts sum.
double money(std::mt19937_64 &random) {
  const bool cents = random() % 2;
  const uint64_t units = 1 + random() % (cents ? 100000000ull : 1000000000ull);
  char text[32];
  std::snprintf(text, sizeof text, "%s%llu.%0*llu", random() % 2 ? "-" : "",
                static_cast<unsigned long long>(units / (cents ? 100 : 1000)), cents ? 2 : 3,
                static_cast<unsigned long long>(units % (cents ? 100 : 1000)));
  return std::strtod(text, nullptr);
}

// Products, quotients and sums whose exact value lies near 2^-1022.
Operands near_subnormal(std::mt19937_64 &random) {
  switch (random() % 3) {
    case 0: return {with_exponent(random, -560, -460), with_exponent(random, -560, -470), 0};
    case 1: return {with_exponent(random, -1022, -980), with_exponent(random, -5, 40), 0};
    default: return {with_exponent(random, -1040, -1010), with_exponent(random, -1040, -1010), 0};
  }
}

int64_t any_int64(std::mt19937_64 &random) {
  const uint64_t bits = random();
  return static_cast<int64_t>(bits >> (random() % 64));  // every magnitude
}

// Where a double stops or starts being an integer SQLite keeps as one, and
// what a sum meets: zeros, subnormals, fractions, 2^52 to 2^64, infinities,
// a NaN (bound as NULL).
std::vector<double> edge_values() {
  std::vector<double> v = {0.0,
                           -0.0,
                           std::numeric_limits<double>::denorm_min(),
                           std::numeric_limits<double>::min(),
                           0.5,
                           0.9999999999999999,
                           1.0,
                           1.5,
                           3.0,
                           std::ldexp(1.0, 52) - 0.5,
                           std::ldexp(1.0, 52),
                           std::ldexp(1.0, 52) + 1,
                           std::ldexp(1.0, 53),
                           std::ldexp(1.0, 53) + 2,
                           std::ldexp(1.0, 62),
                           std::ldexp(1.0, 63) - 1024,
                           std::ldexp(1.0, 63),
                           std::ldexp(1.0, 64),
                           1e300,
                           std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()};
  const size_t n = v.size();
  for (size_t k = 0; k < n; ++k) v.push_back(-v[k]);
  for (int e = 0; e < 63; ++e) {
    v.push_back(std::ldexp(1.0, e) + std::ldexp(1.0, e - 52));  // the lowest bit set
    v.push_back(std::ldexp(1.0, e) + std::ldexp(1.0, e - 53));  // rounds to an integer at 2^53
  }
  return v;
}

int pairs_per_family() {
  const char *set = std::getenv("SQH_REAL_PAIRS");
  return set && std::atoi(set) > 0 ? std::atoi(set) : 5000;
}

struct Family {
  const char *name;
  std::vector<Operands> operands;
};

const std::vector<Family> &families() {
  static const std::vector<Family> all = [] {
    std::vector<Family> f = {
        {"random bit patterns", {}}, {"money values", {}}, {"near the subnormal range", {}}};
    std::mt19937_64 random(20261221);
    const int n = pairs_per_family();
    // The examples whose double rounding showed first.
    f[1].operands.push_back({-2427.67, -17.56, 138});
    f[1].operands.push_back({213.399, 0.04, 8});
    for (int k = 0; k < n; ++k) {
      f[0].operands.push_back({finite_bits(random), finite_bits(random), any_int64(random)});
      f[1].operands.push_back({money(random), money(random), any_int64(random)});
      Operands tiny = near_subnormal(random);
      tiny.i = any_int64(random);
      f[2].operands.push_back(tiny);
    }
    return f;
  }();
  return all;
}

// ---- What is computed --------------------------------------------------------

// ?1 and ?2 are REALs, ?3 a 64-bit integer.
const char *const arithmetic[] = {
    "?1 + ?2",
    "?1 - ?2",
    "?1 * ?2",
    "?1 / ?2",
    "?1 % ?2",
    "?1 < ?2",
    "?1 = ?2",
    "?1 * ?2 = ?2 * ?1",
    "?1 / ?2 = ?2",
    "?3 + ?1",
    "?3 * ?2",
    "?3 < ?1",
    "?3 = ?1",
    "?3 + 0.0",
    "CAST(?1 AS INTEGER)",
    "CAST(?1 * 1e15 AS INTEGER)",
    "CAST(?3 AS REAL)",
    "CAST(?1 AS TEXT)",
    "CAST(CAST(?1 AS TEXT) AS REAL)",
    "printf('%!.17g', ?1 * ?2)",
    "printf('%.15g', ?1 / ?2)",
    "printf('%.3f', ?1)",
    "round(?1, 2)",
    "round(?1 * ?2, 5)",
    "CAST(printf('%!.17g', ?1 / ?2) AS REAL)",
};

// The math functions: the same in every host state.
const char *const math[] = {
    "pow(abs(?1), 0.37)",
    "pow(?2, 3)",
    "exp(?1 / 1e4)",
    "ln(abs(?1))",
    "log10(abs(?2))",
    "log2(abs(?1))",
    "sin(?1)",
    "cos(?2)",
    "tan(?1)",
    "atan(?1)",
    "atan2(?1, ?2)",
    "asin(?1 / (abs(?1) + 1))",
    "acos(?2 / (abs(?2) + 1))",
    "sinh(?1 / 1e5)",
    "tanh(?2)",
    "mod(?1, ?2)",
    "trunc(?1)",
    "ceil(?2)",
    "floor(?1)",
};

std::string select_of(const char *const *exprs, size_t n) {
  std::string sql = "SELECT ";
  for (size_t k = 0; k < n; ++k) sql += (k ? ", " : "") + std::string(exprs[k]);
  return sql;
}

// The percentile family converts between doubles and unsigned ints (the
// position of a fraction among the sorted values, and back).
const char aggregate_sql[] =
    "SELECT sum(v), total(v), avg(v), sum(v * w), avg(v - w), min(v), max(v), "
    "sum(v) = total(v), median(v), percentile(v, 37.5), percentile_cont(w, 0.9), "
    "percentile_disc(v, 0.3) FROM t GROUP BY g ORDER BY g";
// The same over the family's thousands of rows.
const char whole_table_sql[] =
    "SELECT median(v), percentile(v, 12.34), percentile(w, 99.99), percentile_cont(v, 0.5001), "
    "percentile_disc(w, 0.7) FROM t";

// One result value, exactly: its type and its bits or text.
std::string encode_double(double d) {
  char text[32];
  std::snprintf(text, sizeof text, "R%016llx", static_cast<unsigned long long>(double_bits(d)));
  return text;
}

std::string encode_int(int64_t v) { return "I" + std::to_string(v); }

// ---- Through the library, under a host state ------------------------------------

struct Results {
  std::vector<std::vector<std::string>> arithmetic, math, aggregates, roots, stored, stored_sums,
      compared;
  std::vector<std::string> problems;
};

class Library {
 public:
  explicit Library(const FpuState &state) : call_(state) {
    call_([&] { return sqh_open(":memory:", &db_); });
  }
  ~Library() {
    call_([&] { return sqh_close(db_); });
  }

  handle prepare(const std::string &sql) {
    handle stmt = nullptr;
    const int rc = call_([&] { return sqh_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr); });
    EXPECT_EQ(rc, SQLITE_OK) << sql;
    return stmt;
  }

  void exec(const char *sql) {
    EXPECT_EQ(call_([&] { return sqh_exec(db_, sql, nullptr, nullptr, nullptr); }), SQLITE_OK);
  }

  void bind(handle stmt, const Operands &o) {
    const value_cell a = value_cell::of_double(o.a), b = value_cell::of_double(o.b),
                     i = value_cell::of_int64(o.i);
    call_([&] { return sqh_bind_double(stmt, 1, a.address()); });
    call_([&] { return sqh_bind_double(stmt, 2, b.address()); });
    call_([&] { return sqh_bind_int64(stmt, 3, i.address()); });
  }

  int step(handle stmt) {
    return call_([&] { return sqh_step(stmt); });
  }
  void reset(handle stmt) {
    call_([&] { return sqh_reset(stmt); });
  }
  void finalize(handle stmt) {
    call_([&] { return sqh_finalize(stmt); });
  }

  std::vector<std::string> row(handle stmt) {
    std::vector<std::string> out;
    const int n = call_([&] { return sqh_column_count(stmt); });
    for (int c = 0; c < n; ++c) {
      unsigned char dest[8];
      switch (call_([&] { return sqh_column_type(stmt, c); })) {
        case SQLITE_INTEGER:
          call_([&] { return sqh_column_int64_into(stmt, c, dest); });
          out.push_back(encode_int(read_int64(dest)));
          break;
        case SQLITE_FLOAT:
          call_([&] { return sqh_column_double_into(stmt, c, dest); });
          out.push_back(encode_double(read_double(dest)));
          break;
        case SQLITE_NULL: out.push_back("N"); break;
        default: out.push_back(std::string("T") + call_([&] { return sqh_column_text(stmt, c); }));
      }
    }
    return out;
  }

  std::vector<std::string> problems() const { return call_.problems; }

 private:
  StateKeepingCaller call_;
  handle db_ = nullptr;
};

// SQLite linked in directly, on the main thread in the default state: as
// usually built (usual_sqlite), or the like-for-like build with sqh's
// patches (linked_sqlite).
const sqlite_functions linked_sqlite = {SQH_SQLITE_FUNCTIONS(SQH_SQLITE_FUNCTION_ADDRESS)};

class Reference {
 public:
  explicit Reference(const sqlite_functions &f) : f_(f) { f_.open(":memory:", &db_); }
  ~Reference() { f_.close(db_); }

  sqlite3_stmt *prepare(const std::string &sql) {
    sqlite3_stmt *stmt = nullptr;
    EXPECT_EQ(f_.prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sql;
    return stmt;
  }
  void exec(const char *sql) { EXPECT_EQ(f_.exec(db_, sql, nullptr, nullptr, nullptr), SQLITE_OK); }
  void bind(sqlite3_stmt *stmt, const Operands &o) {
    f_.bind_double(stmt, 1, o.a);
    f_.bind_double(stmt, 2, o.b);
    f_.bind_int64(stmt, 3, o.i);
  }
  int step(sqlite3_stmt *stmt) { return f_.step(stmt); }
  void reset(sqlite3_stmt *stmt) { f_.reset(stmt); }
  void finalize(sqlite3_stmt *stmt) { f_.finalize(stmt); }

  std::vector<std::string> row(sqlite3_stmt *stmt) {
    std::vector<std::string> out;
    for (int c = 0; c < f_.column_count(stmt); ++c) {
      switch (f_.column_type(stmt, c)) {
        case SQLITE_INTEGER: out.push_back(encode_int(f_.column_int64(stmt, c))); break;
        case SQLITE_FLOAT: out.push_back(encode_double(f_.column_double(stmt, c))); break;
        case SQLITE_NULL: out.push_back("N"); break;
        default:
          out.push_back(std::string("T") + reinterpret_cast<const char *>(f_.column_text(stmt, c)));
      }
    }
    return out;
  }
  std::vector<std::string> problems() const { return {}; }

 private:
  const sqlite_functions &f_;
  sqlite3 *db_ = nullptr;
};

double correctly_rounded_sqrt(double x) {
  asm("sqrtsd %1, %0" : "=x"(x) : "x"(x));
  return x;
}

// Every family through one SQLite, the library's or the reference.
template <class Side>
Results run_on(Side &side) {
  Results run;
  const std::string arithmetic_sql = select_of(arithmetic, std::size(arithmetic));
  const std::string math_sql = select_of(math, std::size(math));
  for (const Family &family : families()) {
    for (auto [sql, out] : {std::pair{&arithmetic_sql, &run.arithmetic}, {&math_sql, &run.math}}) {
      auto stmt = side.prepare(*sql);
      for (const Operands &o : family.operands) {
        side.bind(stmt, o);
        EXPECT_EQ(side.step(stmt), SQLITE_ROW);
        out->push_back(side.row(stmt));
        side.reset(stmt);
      }
      side.finalize(stmt);
    }
    auto root = side.prepare("SELECT sqrt(abs(?1))");
    for (const Operands &o : family.operands) {
      side.bind(root, o);
      side.step(root);
      run.roots.push_back(side.row(root));
      side.reset(root);
    }
    side.finalize(root);

    // Groups of five of the family's operands, and a weight each.
    side.exec("CREATE TABLE t(g INTEGER, v REAL, w REAL)");
    auto insert = side.prepare("INSERT INTO t VALUES (?3, ?1, ?2)");
    for (size_t k = 0; k < family.operands.size(); ++k) {
      Operands o = family.operands[k];
      o.i = static_cast<int64_t>(k / 5);
      side.bind(insert, o);
      side.step(insert);
      side.reset(insert);
    }
    side.finalize(insert);
    auto groups = side.prepare(aggregate_sql);
    while (side.step(groups) == SQLITE_ROW) run.aggregates.push_back(side.row(groups));
    side.finalize(groups);
    auto whole = side.prepare(whole_table_sql);
    EXPECT_EQ(side.step(whole), SQLITE_ROW);
    run.aggregates.push_back(side.row(whole));
    side.finalize(whole);
    side.exec("DROP TABLE t");
  }

  // Each value stored with REAL, INTEGER and NUMERIC affinity, and as text
  // with NUMERIC affinity; then summed in threes.
  side.exec("CREATE TABLE s(r REAL, i INTEGER, n NUMERIC, t NUMERIC)");
  auto store = side.prepare("INSERT INTO s VALUES (?1, ?1, ?1, printf('%!.17g', ?1))");
  std::vector<double> values = edge_values();
  for (const Family &family : families())
    for (size_t k = 0; k < family.operands.size() && k < 500; ++k) {
      values.push_back(family.operands[k].a);
      values.push_back(static_cast<double>(family.operands[k].i));
    }
  for (const double v : values) {
    side.bind(store, {v, 0, 0});
    EXPECT_EQ(side.step(store), SQLITE_DONE);
    side.reset(store);
  }
  side.finalize(store);
  auto stored = side.prepare(
      "SELECT r, i, n, t, typeof(r), typeof(i), typeof(n), typeof(t), r = i FROM s ORDER BY rowid");
  while (side.step(stored) == SQLITE_ROW) run.stored.push_back(side.row(stored));
  side.finalize(stored);
  auto sums = side.prepare(
      "SELECT sum(r), total(r), avg(r), sum(i), total(n), avg(t) FROM s GROUP BY (rowid - 1) / 3 "
      "ORDER BY (rowid - 1) / 3");
  while (side.step(sums) == SQLITE_ROW) run.stored_sums.push_back(side.row(sums));
  side.finalize(sums);
  side.exec("DROP TABLE s");

  // Each edge value against the integers around it and at the ends.
  auto comparisons =
      side.prepare("SELECT ?3 < ?1, ?3 = ?1, ?3 > ?1, ?1 <= ?3, max(?3, ?1), ?3 IN (?1)");
  const int64_t smallest = std::numeric_limits<int64_t>::min(),
                largest = std::numeric_limits<int64_t>::max();
  for (const double v : edge_values()) {
    std::vector<int64_t> around = {
        smallest,    smallest + 1, -(int64_t{1} << 53) - 1, -1, 0, 1, (int64_t{1} << 53) + 1,
        largest - 1, largest};
    if (std::abs(v) < 9.2e18)
      for (int64_t d = -1; d <= 1; ++d) around.push_back(static_cast<int64_t>(v) + d);
    for (const int64_t k : around) {
      side.bind(comparisons, {v, 0, k});
      EXPECT_EQ(side.step(comparisons), SQLITE_ROW);
      run.compared.push_back(side.row(comparisons));
      side.reset(comparisons);
    }
  }
  side.finalize(comparisons);
  run.problems = side.problems();
  return run;
}

const Results &reference_run() {
  static const Results run = [] {
    Reference side(usual_sqlite);
    return run_on(side);
  }();
  return run;
}

// The library's own math functions (musl's, not the run time's the
// reference uses) on this program's main thread: each host state must get
// the same bits. Their accuracy is math_accuracy_test's.
const Results &main_thread_run() {
  static const Results run = [] {
    Library side(default_fpu);
    return run_on(side);
  }();
  return run;
}

// ---- The comparisons -----------------------------------------------------------

struct Operand {
  const Family *family;
  const Operands *operands;
};

std::vector<Operand> operands_in_order() {
  std::vector<Operand> all;
  for (const Family &f : families())
    for (const Operands &o : f.operands) all.push_back({&f, &o});
  return all;
}

std::string describe(const Operand &o) {
  char text[128];
  std::snprintf(text, sizeof text, "%s: a=%.17g b=%.17g i=%lld", o.family->name, o.operands->a,
                o.operands->b, static_cast<long long>(o.operands->i));
  return text;
}

// The differences between two tables of rows, the first few described.
int compare(const std::vector<std::vector<std::string>> &got,
            const std::vector<std::vector<std::string>> &want, const char *const *names,
            const std::vector<Operand> *operands) {
  int differences = 0;
  EXPECT_EQ(got.size(), want.size());
  for (size_t r = 0; r < got.size() && r < want.size(); ++r)
    for (size_t c = 0; c < want[r].size(); ++c)
      if (c >= got[r].size() || got[r][c] != want[r][c]) {
        if (++differences <= 10)
          ADD_FAILURE() << (names ? names[c] : ("aggregate column " + std::to_string(c)).c_str())
                        << (operands ? " with " + describe((*operands)[r])
                                     : " of group " + std::to_string(r))
                        << ": " << (c < got[r].size() ? got[r][c] : "nothing") << ", not "
                        << want[r][c];
      }
  return differences;
}

const HostState host_states[] = {
    {"x87 at 64-bit precision", {0x037F, 0x1F80}},
    {"x87 at 53-bit precision", {0x027F, 0x1F80}},
    {"x87 at 24-bit precision", {0x007F, 0x1F80}},
    {"x87 round toward zero", {0x0F7F, 0x1F80}},
    {"x87 overflow, zero-divide and invalid unmasked, SSE too", {0x1332, 0x1900}},
    {"x87 overflow, zero-divide and invalid unmasked", {0x0272, 0x1F80}},
    {"SSE flush-to-zero, denormals-are-zero, round toward zero", {0x027F, 0xFFC0}},
    {"SSE overflow, zero-divide and invalid unmasked", {0x027F, 0x1900}},
};

const char *const stored_columns[] = {"r",         "i",         "n",         "t",    "typeof(r)",
                                      "typeof(i)", "typeof(n)", "typeof(t)", "r = i"};

const char *const compared_columns[] = {"?3 < ?1",  "?3 = ?1",     "?3 > ?1",
                                        "?1 <= ?3", "max(?3, ?1)", "?3 IN (?1)"};

// math_want: the math functions' results to hold to (the library's own, or,
// for SQLite linked in, the run time's the reference uses).
void expect_same_as_reference(const Results &got, const Results &math_want = main_thread_run()) {
  const Results &want = reference_run();
  for (const std::string &problem : got.problems) ADD_FAILURE() << problem;
  const std::vector<Operand> operands = operands_in_order();
  EXPECT_EQ(compare(got.arithmetic, want.arithmetic, arithmetic, &operands), 0);
  EXPECT_EQ(compare(got.math, math_want.math, math, &operands), 0);
  EXPECT_EQ(compare(got.aggregates, want.aggregates, nullptr, nullptr), 0);
  EXPECT_EQ(compare(got.stored, want.stored, stored_columns, nullptr), 0);
  EXPECT_EQ(compare(got.stored_sums, want.stored_sums, nullptr, nullptr), 0);
  EXPECT_EQ(compare(got.compared, want.compared, compared_columns, nullptr), 0);
}

// sqh's patches, compiled the usual way, change no result either.
TEST(MainThread, ThePatchesChangeNoResult) {
  Reference patched(linked_sqlite);
  expect_same_as_reference(run_on(patched), reference_run());
}

TEST(MainThread, EveryResultIsSqlitesToTheBit) {
  Library side(default_fpu);
  expect_same_as_reference(run_on(side));
}

class HostThread : public ::testing::TestWithParam<HostState> {};

TEST_P(HostThread, EveryResultIsSqlitesToTheBitAndTheStateIsKept) {
  Results got;
  on_new_thread([&] {
    Library side(GetParam().fpu);
    got = run_on(side);
  });
  expect_same_as_reference(got);
}

INSTANTIATE_TEST_SUITE_P(States, HostThread, ::testing::ValuesIn(host_states),
                         host_state_test_name<::testing::TestParamInfo<HostState>>);

// SSE2's square root is correctly rounded, where the run time's x87 one
// rounds twice.
TEST(MainThread, SquareRootsAreCorrectlyRounded) {
  Library side(default_fpu);
  const Results got = run_on(side);
  const std::vector<Operand> operands = operands_in_order();
  int wrong = 0;
  for (size_t r = 0; r < operands.size(); ++r) {
    const std::string want =
        encode_double(correctly_rounded_sqrt(std::abs(operands[r].operands->a)));
    if (got.roots[r][0] != want && ++wrong <= 10)
      ADD_FAILURE() << "sqrt with " << describe(operands[r]) << ": " << got.roots[r][0];
  }
  EXPECT_EQ(wrong, 0);
}

// The examples whose double rounding showed first, as SQLite on x86-64
// answers them.
TEST(MainThread, KnownExamples) {
  struct Case {
    const char *sql, *answer;
  } cases[] = {
      {"SELECT -2427.67 / -17.56 = 138.25", "I0"},
      {"SELECT printf('%!.17g', -2427.67 / -17.56)", "T138.25000000000003"},
      {"SELECT printf('%!.17g', 213.399 * 0.04)", "T8.5359600000000011"},
  };
  for (const HostState &state : host_states) {
    Library side(state.fpu);
    for (const Case &c : cases) {
      handle stmt = side.prepare(c.sql);
      ASSERT_EQ(side.step(stmt), SQLITE_ROW);
      EXPECT_EQ(side.row(stmt)[0], c.answer) << c.sql << " in " << state.name;
      side.finalize(stmt);
    }
    for (const std::string &problem : side.problems())
      ADD_FAILURE() << problem << " in " << state.name;
  }
}

}  // namespace
