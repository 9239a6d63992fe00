// REAL arithmetic through the library from host threads in each
// floating-point state hosts run in, against SQLite compiled the usual way
// (SSE2 doubles) and linked into this program, run on its main thread: every
// result the same to the bit (the math functions: the same as the library's
// own on the main thread), and every call leaves the host's state as it
// found it. Operands come from fixed seeds: random bit patterns over the
// whole exponent range, money values, and operands whose results fall near
// the subnormal range. SQH_REAL_PAIRS sets the pairs per family (default
// 5000) for longer runs by hand.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "fpu_state.h"
#include "host.h"
#include "sqlite3.h"

using namespace host;

namespace {

// ---- Operands ----------------------------------------------------------------

struct Operands {
  // Bound as ?1 and ?2.
  double a, b;
  // Bound as ?3; when run_on fills its table, a copy carries the group number here instead.
  int64_t i;
};

// Copies the bytes, so the pattern arrives unchanged and no aliasing rule is broken.
double from_bits(uint64_t bits) {
  double d;
  std::memcpy(&d, &bits, 8);
  return d;
}

// A random significand and sign times 2^e, e drawn from [low, high]; below
// -1022 the value is subnormal.
double with_exponent(std::mt19937_64 &random, int low, int high) {
  // Both ends can be drawn: the + 1 makes the span inclusive. It needs low <= high.
  const int e = low + static_cast<int>(random() % (high - low + 1));
  // The first mask keeps the sign and the 52 fraction bits, the second sets the exponent field to
  // that of 1.0, so the magnitude lies in [1, 2) and e alone decides the scale.
  const double significand = from_bits((random() & 0x800FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
  return std::ldexp(significand, e);
}

// Draws again while the exponent field is all ones, which means infinity or NaN (about one draw in
// 2048). Zeros and subnormals pass.
double finite_bits(std::mt19937_64 &random) {
  for (;;) {
    const uint64_t bits = random();
    if ((bits & 0x7FF0000000000000ull) != 0x7FF0000000000000ull) return from_bits(bits);
  }
}

// 2 or 3 decimals, from 0.001 to 1e6, either sign: what hosts sum.
double money(std::mt19937_64 &random) {
  const bool cents = random() % 2;
  // Hundredths up to 1e8 or thousandths up to 1e9, so both reach 1000000; starting at 1 keeps zero
  // out, and with it a zero divisor in ?1 / ?2.
  const uint64_t units = 1 + random() % (cents ? 100000000ull : 1000000000ull);
  char text[32];
  // The fraction is padded with zeros: 5 hundredths must become "0.05", not "0.5", and 213399
  // thousandths become "213.399".
  std::snprintf(text, sizeof text, "%s%llu.%0*llu", random() % 2 ? "-" : "",
                static_cast<unsigned long long>(units / (cents ? 100 : 1000)), cents ? 2 : 3,
                static_cast<unsigned long long>(units % (cents ? 100 : 1000)));
  // Parsing the decimal text gives the double nearest to it, the value a host gets from the same
  // literal.
  return std::strtod(text, nullptr);
}

// Products, quotients and sums whose exact value lies near 2^-1022.
Operands near_subnormal(std::mt19937_64 &random) {
  // The exponents are chosen for one operation each: the products of case 0 have exponents from
  // about -1120 to -930, the quotients of case 1 from about -1062 to -975, and case 2 adds
  // operands that are themselves around the limit. Braces evaluate left to right, so a is drawn
  // before b with any compiler and a seed keeps its meaning. The integer stays 0 until families()
  // sets it.
  switch (random() % 3) {
    case 0: return {with_exponent(random, -560, -460), with_exponent(random, -560, -470), 0};
    case 1: return {with_exponent(random, -1022, -980), with_exponent(random, -5, 40), 0};
    default: return {with_exponent(random, -1040, -1010), with_exponent(random, -1040, -1010), 0};
  }
}

int64_t any_int64(std::mt19937_64 &random) {
  const uint64_t bits = random();
  // A shift of 63 leaves 0 or 1, a shift of 0 leaves all 64 bits; negative values come from the
  // latter alone.
  return static_cast<int64_t>(bits >> (random() % 64));  // every magnitude
}

// Unset, non-numeric, zero and negative settings all give the default.
int pairs_per_family() {
  const char *set = std::getenv("SQH_REAL_PAIRS");
  return set && std::atoi(set) > 0 ? std::atoi(set) : 5000;
}

// A named group of operands; the name appears in failure messages.
struct Family {
  const char *name;
  std::vector<Operands> operands;
};

// Built once and never changed afterwards. Each run walks the same vectors in the same order,
// which is what lets results be matched by row number, and pointers into them stay valid.
const std::vector<Family> &families() {
  static const std::vector<Family> all = [] {
    std::vector<Family> f = {
        {"random bit patterns", {}}, {"money values", {}}, {"near the subnormal range", {}}};
    // One generator serves all three families, so an added or removed draw changes every operand
    // after it. As the loop takes one pair per family in turn, a longer run starts with the same
    // pairs as a shorter one.
    std::mt19937_64 random(20261221);
    const int n = pairs_per_family();
    // The examples whose double rounding showed first.
    f[1].operands.push_back({-2427.67, -17.56, 138});
    // With these two the money family is longer than the others: 5002 operands by default.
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

// The columns come out in the order of the array, so compare() can name column c with exprs[c].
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
  // Comparing bits tells 0.0 from -0.0, which == would not; 1.0 becomes "R3ff0000000000000".
  char text[32];
  std::snprintf(text, sizeof text, "R%016llx", static_cast<unsigned long long>(double_bits(d)));
  return text;
}

// The letter in front keeps types apart: integer 1 is "I1", text 1 is "T1".
std::string encode_int(int64_t v) { return "I" + std::to_string(v); }

// ---- Through the library, under a host state ------------------------------------

struct Results {
  // One row per operand, family after family, except in aggregates, which has one row per group.
  // The roots are left out of expect_same_as_reference and judged by a test of their own.
  std::vector<std::vector<std::string>> arithmetic, math, aggregates, roots;
  std::vector<std::string> problems;
};

// One in-memory connection, with each library call made through call_, which holds the host state.
// A call added here without it would run in whatever state the thread happens to have. The method
// names match those of Reference, because run_on is written once for both.
class Library {
 public:
  explicit Library(const FpuState &state) : call_(state) {
    call_([&] { return sqh_open(":memory:", &db_); });
  }
  ~Library() {
    call_([&] { return sqh_close(db_); });
  }

  // A failed prepare is recorded and the run goes on with whatever handle came back.
  handle prepare(const std::string &sql) {
    handle stmt = nullptr;
    const int rc = call_([&] { return sqh_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr); });
    EXPECT_EQ(rc, SQLITE_OK) << sql;
    return stmt;
  }

  void exec(const char *sql) {
    EXPECT_EQ(call_([&] { return sqh_exec(db_, sql, nullptr, nullptr, nullptr); }), SQLITE_OK);
  }

  // The codes are not checked, because not every statement has all three parameters: the square
  // root has only ?1 and the math list no ?3. SQLite answers such a bind with SQLITE_RANGE and the
  // statement stays usable.
  void bind(handle stmt, const Operands &o) {
    // The 64-bit values are passed by address, so these cells must live until the three calls have
    // returned.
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
      // The type is asked for before the value is read, since SQLite leaves it undefined after a
      // conversion. NULL has its own case, so the default branch gets text; none of the queries
      // gives a blob.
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
  // Declared before db_ and destroyed after the destructor's body, so it is ready for both the
  // opening and the closing call.
  StateKeepingCaller call_;
  handle db_ = nullptr;
};

// SQLite linked in directly, on the main thread in the default state.
class Reference {
 public:
  Reference() { sqlite3_open(":memory:", &db_); }
  // sqlite3_close refuses while a statement is open, so run_on finalizes each one it prepares.
  ~Reference() { sqlite3_close(db_); }

  sqlite3_stmt *prepare(const std::string &sql) {
    sqlite3_stmt *stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sql;
    return stmt;
  }
  void exec(const char *sql) {
    EXPECT_EQ(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr), SQLITE_OK);
  }
  void bind(sqlite3_stmt *stmt, const Operands &o) {
    sqlite3_bind_double(stmt, 1, o.a);
    sqlite3_bind_double(stmt, 2, o.b);
    sqlite3_bind_int64(stmt, 3, o.i);
  }
  int step(sqlite3_stmt *stmt) { return sqlite3_step(stmt); }
  void reset(sqlite3_stmt *stmt) { sqlite3_reset(stmt); }
  void finalize(sqlite3_stmt *stmt) { sqlite3_finalize(stmt); }

  // Must encode exactly as Library::row does: compare() sees nothing but these strings.
  std::vector<std::string> row(sqlite3_stmt *stmt) {
    std::vector<std::string> out;
    for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
      switch (sqlite3_column_type(stmt, c)) {
        case SQLITE_INTEGER: out.push_back(encode_int(sqlite3_column_int64(stmt, c))); break;
        case SQLITE_FLOAT: out.push_back(encode_double(sqlite3_column_double(stmt, c))); break;
        case SQLITE_NULL: out.push_back("N"); break;
        default:
          out.push_back(std::string("T") +
                        reinterpret_cast<const char *>(sqlite3_column_text(stmt, c)));
      }
    }
    return out;
  }
  // There is no host state to watch here; run_on asks both sides.
  std::vector<std::string> problems() const { return {}; }

 private:
  sqlite3 *db_ = nullptr;
};

// The instruction is named outright because std::sqrt may be computed in x87 registers, which
// round to 64 bits and then again to 53. The argument must not be negative; the caller passes an
// absolute value.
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
  run.problems = side.problems();
  return run;
}

// Computed at the first comparison and kept for the later ones. That call comes from a test's
// body, not from inside on_new_thread, so the reference never runs on a host thread.
const Results &reference_run() {
  static const Results run = [] {
    Reference side;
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
  // Both point into families(), which outlives them.
  const Family *family;
  const Operands *operands;
};

// The same nesting as in run_on, so element r is the operand behind row r of arithmetic, math and
// roots.
std::vector<Operand> operands_in_order() {
  std::vector<Operand> all;
  for (const Family &f : families())
    for (const Operands &o : f.operands) all.push_back({&f, &o});
  return all;
}

std::string describe(const Operand &o) {
  char text[128];
  // 17 significant digits identify a double exactly, so a failing case can be repeated from the
  // message. The longest line is about 100 characters.
  std::snprintf(text, sizeof text, "%s: a=%.17g b=%.17g i=%lld", o.family->name, o.operands->a,
                o.operands->b, static_cast<long long>(o.operands->i));
  return text;
}

// The differences between two tables of rows, the first few described.
int compare(const std::vector<std::vector<std::string>> &got,
            const std::vector<std::vector<std::string>> &want, const char *const *names,
            const std::vector<Operand> *operands) {
  int differences = 0;
  // A missing or extra row is reported here; the loop then covers the rows both tables have.
  EXPECT_EQ(got.size(), want.size());
  for (size_t r = 0; r < got.size() && r < want.size(); ++r)
    for (size_t c = 0; c < want[r].size(); ++c)
      if (c >= got[r].size() || got[r][c] != want[r][c]) {
        // All differences are counted but ten are described: 37 give ten messages and a return
        // value of 37. Without names or operands, as for the aggregates, the column and row
        // numbers stand in.
        if (++differences <= 10)
          ADD_FAILURE() << (names ? names[c] : ("aggregate column " + std::to_string(c)).c_str())
                        << (operands ? " with " + describe((*operands)[r])
                                     : " of group " + std::to_string(r))
                        << ": " << (c < got[r].size() ? got[r][c] : "nothing") << ", not "
                        << want[r][c];
      }
  return differences;
}

// Each pair is the x87 control word and the SSE control register MXCSR. Exceptions are masked by
// set bits, so 0x1F80 masks all six of SSE's and 0x1900 clears three. Random bit patterns often
// overflow when multiplied, so arithmetic done in an unmasked state can trap instead of giving
// infinity.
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

void expect_same_as_reference(const Results &got) {
  const Results &want = reference_run();
  for (const std::string &problem : got.problems) ADD_FAILURE() << problem;
  const std::vector<Operand> operands = operands_in_order();
  EXPECT_EQ(compare(got.arithmetic, want.arithmetic, arithmetic, &operands), 0);
  EXPECT_EQ(compare(got.math, main_thread_run().math, math, &operands), 0);
  EXPECT_EQ(compare(got.aggregates, want.aggregates, nullptr, nullptr), 0);
}

// The baseline: a failure here does not come from an unusual host state.
TEST(MainThread, EveryResultIsSqlitesToTheBit) {
  Library side(default_fpu);
  expect_same_as_reference(run_on(side));
}

class HostThread : public ::testing::TestWithParam<HostState> {};

TEST_P(HostThread, EveryResultIsSqlitesToTheBitAndTheStateIsKept) {
  Results got;
  // The connection is opened, used and closed on the new thread. The results leave through got,
  // which is read as soon as on_new_thread returns, so that call has to wait for the thread to
  // end.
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
    // Uses a alone, with the absolute value taken as in the SQL, sqrt(abs(?1)).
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
  // Answers are in the form row() gives: "I0" says the comparison is false, as the quotient is one
  // unit in the last place above 138.25.
  struct Case {
    const char *sql, *answer;
  } cases[] = {
      {"SELECT -2427.67 / -17.56 = 138.25", "I0"},
      {"SELECT printf('%!.17g', -2427.67 / -17.56)", "T138.25000000000003"},
      {"SELECT printf('%!.17g', 213.399 * 0.04)", "T8.5359600000000011"},
  };
  // A new connection for each state, all on the main thread.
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
