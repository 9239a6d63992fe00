// Numbers from host threads whose floating-point state is not SQLite's:
// reduced x87 precision (MSVC programs and CreateThread threads run at 53
// bits, Direct3D at 24), other rounding modes, flush-to-zero, and unmasked
// exceptions. Every call must give what a default thread gets, bit-exact,
// never trap, and leave the thread's x87 control word and exception flags and
// its MXCSR as they were.
#include <gtest/gtest.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "fpu_state.h"
#include "host.h"

using namespace host;

namespace {

// Passed as the destructor argument of sqh_bind_text. In SQLite the value -1 there is
// SQLITE_TRANSIENT, which makes it copy the text during the bind, so the statement never depends
// on the caller's buffer.
constexpr intptr_t transient = -1;

// ---- The thread's floating-point state, as a host sets it ------------------

const HostState host_states[] = {
    {"x87 at 24-bit precision", {0x007F, 0x1F80}},
    {"x87 at 53-bit precision", {0x027F, 0x1F80}},
    {"x87 at 64-bit precision", {0x037F, 0x1F80}},
    {"all exceptions unmasked, 53-bit", {0x0240, 0x0000}},
    {"all exceptions unmasked, 64-bit", {0x0340, 0x0000}},
    {"overflow, zero-divide and invalid unmasked", {0x1372, 0x1900}},
    {"round toward zero, flush-to-zero, denormals-are-zero", {0x0E7F, 0xFFC0}},
    {"SSE alone: every exception unmasked", {0x037F, 0x0000}},
    {"SSE alone: round toward zero, flush-to-zero, denormals-are-zero", {0x037F, 0xFFC0}},
};

// ---- The numbers -----------------------------------------------------------

double from_bits(uint64_t bits) {
  // Copying the bytes keeps every bit, subnormals included, without the undefined behaviour of
  // reading one type through a pointer to another.
  double d;
  std::memcpy(&d, &bits, 8);
  return d;
}

std::string shortest_text(double d) {
  char buffer[64];
  // Without a precision, to_chars writes the fewest digits that still read back as the same
  // double. It adds no terminating null, so the string is built from the end pointer. The longest
  // such text, like -1.7976931348623157e+308, has 24 characters.
  auto end = std::to_chars(buffer, buffer + sizeof buffer, d).ptr;
  return std::string(buffer, end);
}

std::string digits17_text(double d) {
  char buffer[64];
  // Seventeen significant digits identify any double, but are often more than it needs: 0.3
  // becomes 0.29999999999999999. This gives SQLite's parser longer inputs than shortest_text does.
  auto end = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::general, 17).ptr;
  return std::string(buffer, end);
}

bool parse(const std::string &text, double &out) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  // The whole text must be consumed: a number with anything after it counts as a failure, as does
  // a value out of range.
  return error == std::errc() && end == text.data() + text.size();
}

// 3000 finite doubles from a fixed seed: random bit patterns over the whole
// exponent range, subnormals, and the extremes.
std::vector<double> sample_doubles() {
  // These stay at the front in this order, and the random values follow. Two pairs are the same
  // double written twice (the maximum and the smallest subnormal), which does no harm because
  // results are matched by index.
  std::vector<double> values = {
      0.1,
      0.3,
      1.0,
      1.7976931348623157e308,
      std::numeric_limits<double>::max(),
      std::numeric_limits<double>::min(),
      std::numeric_limits<double>::denorm_min(),
      -std::numeric_limits<double>::denorm_min(),
      2.2250738585072009e-308,  // largest subnormal
      9007199254740993.0,       // 2^53 + 1, rounds to even
      123456789012345678.0,
      5e-324,
      8.98846567431158e307,
  };
  // The C++ standard fixes this engine's output for a given seed, so a failing index means the
  // same number on each run.
  std::mt19937_64 random(20240813);
  while (values.size() < 3000) {
    uint64_t bits = random();
    // Clearing the eleven exponent bits keeps the sign and fraction. This happens when the list's
    // length is 16, 32 and so on up to 2992, which gives 187 subnormals among the random values. A
    // rejected draw leaves the length unchanged, so the next draw is masked in its place.
    if (values.size() % 16 == 0) bits &= 0x800FFFFFFFFFFFFFull;             // subnormal
    if ((bits & 0x7FF0000000000000ull) == 0x7FF0000000000000ull) continue;  // Inf, NaN
    if ((bits & 0x7FFFFFFFFFFFFFFFull) == 0) continue;                      // zeros
    values.push_back(from_bits(bits));
  }
  return values;
}

const std::vector<double> &samples() {
  // Built once, at the first call. Each test asks for the default thread's results first, so the
  // list exists before a thread with another state reads it.
  static const std::vector<double> values = sample_doubles();
  return values;
}

// Expressions whose arithmetic overflows, divides by zero, is invalid or
// underflows inside SQLite.
const char *const exceptional_sql[] = {
    "SELECT 1e308*10",
    "SELECT -1e308*10",
    "SELECT 1e308+1e308",
    "SELECT 1/0.0",
    "SELECT 0.0/0.0",
    "SELECT 5 % 0.0",
    "SELECT 1e-308/1e10",
    "SELECT 1e-320*1e-10",
    "SELECT 1e999",
    "SELECT -1e999",
    "SELECT CAST('1e-400' AS REAL)",
    "SELECT CAST(1e308*10 AS INTEGER)",
    "SELECT CAST(-1e308*10 AS INTEGER)",
    "SELECT CAST(9.3e18 AS INTEGER)",
    "SELECT 9223372036854775807 + 1.0",
    "SELECT 9223372036854775807 * 2",
    "SELECT sqrt(-1)",
    "SELECT ln(0)",
    "SELECT log(-1)",
    "SELECT acos(2)",
    "SELECT exp(1000)",
    "SELECT pow(10, 400)",
    "SELECT pow(0, -1)",
    "SELECT round(1e308, 2)",
    "SELECT round(1.0e300*1e300)",
    "SELECT printf('%.3f %e %g', 1e308*10, 1e-320, -1e308*10)",
    "SELECT '1e999' + 0",
    "SELECT sum(x) FROM (SELECT 1e308 AS x UNION ALL SELECT 1e308)",
    "SELECT avg(x) FROM (SELECT 1e308 AS x UNION ALL SELECT 1e308)",
    "SELECT total(x) FROM (SELECT 9223372036854775807 AS x UNION ALL SELECT 9223372036854775807)",
    "SELECT 0.1 + 0.2",
    "SELECT 1e308*10 > 9223372036854775807",
    "SELECT 9007199254740993 = 9007199254740992.0",
    "SELECT 9223372036854775807 < 9223372036854775807.0",
    // Percentiles: the distance between two values overflows, or is subnormal.
    "SELECT percentile(x, 50) FROM (SELECT 1e308 AS x UNION ALL SELECT -1e308)",
    "SELECT percentile_cont(x, 0.3) FROM (SELECT 1e-320 AS x UNION ALL SELECT 3e-320)",
    "SELECT median(x) FROM (SELECT 1e308 AS x UNION ALL SELECT 1e308 UNION ALL SELECT -1e308)",
};

// ---- One host's run -----------------------------------------------------------

struct Results {
  // Entry i of parsed, parsed_float and printed belongs to samples()[i], entry i of parsed_literal
  // to samples()[i * 10], and entry i of exceptional to exceptional_sql[i]. The tests compare by
  // these positions, so run() must add exactly one entry for each item.
  std::vector<uint64_t> parsed;          // CAST(text AS REAL), its bits
  std::vector<uint64_t> parsed_literal;  // the same text as a literal (every 10th)
  std::vector<uint32_t> parsed_float;    // the float variant's bits
  std::vector<std::string> printed;      // printf('%!.17g', x)
  std::vector<std::string> exceptional;  // type and text of each expression
};

struct RunOf {
  Results results;
  std::vector<std::string> problems;
};

// Does the same work for any state, so two runs can be compared entry by entry. Each library call
// goes through `host`, while building texts and storing results happens between those calls.
RunOf run(const HostState &state) {
  RunOf out;
  Results &r = out.results;
  StateKeepingCaller host(state.fpu);
  handle db = nullptr;
  host([&] { return sqh_open(":memory:", &db); });

  handle cast = nullptr, print = nullptr;
  host([&] { return sqh_prepare_v2(db, "SELECT CAST(?1 AS REAL)", -1, &cast, nullptr); });
  host([&] { return sqh_prepare_v2(db, "SELECT printf('%!.17g', ?1)", -1, &print, nullptr); });

  for (size_t i = 0; i < samples().size(); ++i) {
    const double x = samples()[i];
    // Even positions use the shortest text and odd ones 17 digits. The literals below are taken at
    // multiples of ten, so they are always in the shortest form.
    const std::string text = i % 2 ? digits17_text(x) : shortest_text(x);
    const char *z = text.c_str();

    host([&] { return sqh_bind_text(cast, 1, z, -1, transient); });
    host([&] { return sqh_step(cast); });
    // The double comes back in a cell that this code owns: it is read first, then released with
    // free_cell.
    void *value = host([&] { return sqh_column_double(cast, 0); });
    r.parsed.push_back(double_bits(read_double(value)));
    free_cell(value);
    // A float comes back in x87 st(0); a subnormal one too, without raising
    // the denormal-operand flag that loading it as a float would.
    // (Elsewhere the float comes back in an SSE register: it is widened
    // after the call, outside the state under test.)
#if defined(_WIN32) && defined(__i386__)
    const long double returned = host([&] { return sqh_column_double_f.full_register(cast, 0); });
#else
    const long double returned = host([&] { return sqh_column_double_f(cast, 0); });
#endif
    // A long double holds every float value exactly, so narrowing gives back the bits of the float
    // that was returned.
    r.parsed_float.push_back(float_bits(static_cast<float>(returned)));
    // SQLite refuses to bind to a statement that has been stepped and not reset, so the next
    // round's bind depends on this.
    host([&] { return sqh_reset(cast); });

    // A literal is read by SQLite's SQL parser instead of by CAST, and needs a statement of its
    // own. A negative one is a minus sign applied to a positive literal. At i = 10 the text is
    // 123456789012345680, with no point or exponent, so SQLite holds an INTEGER and converts it
    // when the column is read as a double.
    if (i % 10 == 0) {
      const std::string sql = "SELECT " + text;
      handle literal = nullptr;
      host([&] { return sqh_prepare_v2(db, sql.c_str(), -1, &literal, nullptr); });
      host([&] { return sqh_step(literal); });
      void *cell_of_literal = host([&] { return sqh_column_double(literal, 0); });
      r.parsed_literal.push_back(double_bits(read_double(cell_of_literal)));
      free_cell(cell_of_literal);
      host([&] { return sqh_finalize(literal); });
    }

    const value_cell bound = value_cell::of_double(x);
    host([&] { return sqh_bind_double(print, 1, bound.address()); });
    host([&] { return sqh_step(print); });
    // The text is copied into a std::string here because SQLite's pointer is valid only until the
    // statement is reset.
    r.printed.push_back(host([&] { return sqh_column_text(print, 0); }));
    host([&] { return sqh_reset(print); });
  }
  host([&] { return sqh_finalize(cast); });
  host([&] { return sqh_finalize(print); });

  for (const char *sql : exceptional_sql) {
    handle stmt = nullptr;
    host([&] { return sqh_prepare_v2(db, sql, -1, &stmt, nullptr); });
    const int rc = host([&] { return sqh_step(stmt); });
    // The type is read before the text: asking SQLite for text may convert the value, after which
    // its type is no longer defined.
    const int type = host([&] { return sqh_column_type(stmt, 0); });
    const char *z = host([&] { return sqh_column_text(stmt, 0); });
    // For 1e308*10 this gives "100 2 Inf": 100 is SQLITE_ROW, 2 is SQLITE_FLOAT. A NULL result has
    // type 5 and a null pointer for its text, which is written as NULL.
    r.exceptional.push_back(std::to_string(rc) + " " + std::to_string(type) + " " +
                            (z ? z : "NULL"));
    host([&] { return sqh_finalize(stmt); });
  }
  // Every statement is finalized by now; SQLite would otherwise answer that the connection is busy
  // and keep it open. The problems are copied after this call so that they cover it too.
  host([&] { return sqh_close(db); });
  out.problems = host.problems;
  return out;
}

// What a default thread gets: the main thread of this program.
const Results &on_default_thread() {
  // Runs once, on the thread of whichever test asks first, and later callers share the result.
  static const RunOf reference = run({"default", default_fpu});
  return reference.results;
}

TEST(DefaultThread, ParsesAndPrintsEveryDoubleExactly) {
  const Results &r = on_default_thread();
  int wrong_parses = 0, wrong_prints = 0;
  for (size_t i = 0; i < samples().size(); ++i) {
    const double x = samples()[i];
    // The counter goes up on every mismatch, but only the first five print a message, so a
    // widespread failure stays readable. Comparing bits, not values, also catches a wrong sign on
    // zero. The counter is shared with the float and literal checks.
    if (r.parsed[i] != double_bits(x) && ++wrong_parses <= 5)
      ADD_FAILURE() << shortest_text(x) << " parsed as " << shortest_text(from_bits(r.parsed[i]));
    if (r.parsed_float[i] != float_bits(static_cast<float>(x)) && ++wrong_parses <= 5)
      ADD_FAILURE() << shortest_text(x) << " as a float";
    double back = 0;
    // The check reads SQLite's text back with from_chars, so it depends on the number the text
    // denotes and not on how it is written.
    if ((!parse(r.printed[i], back) || double_bits(back) != double_bits(x)) && ++wrong_prints <= 5)
      ADD_FAILURE() << shortest_text(x) << " printed as " << r.printed[i];
  }
  for (size_t i = 0; i < r.parsed_literal.size(); ++i)
    if (r.parsed_literal[i] != double_bits(samples()[i * 10]) && ++wrong_parses <= 5)
      ADD_FAILURE() << "literal " << shortest_text(samples()[i * 10]);
  EXPECT_EQ(wrong_parses, 0);
  EXPECT_EQ(wrong_prints, 0);
}

TEST(DefaultThread, ExceptionalArithmeticGivesSqlitesAnswers) {
  const Results &r = on_default_thread();
  // These match the first six entries of exceptional_sql by position, so a new expression must not
  // go in among them. The later ones are only compared between threads.
  const std::vector<std::string> expected = {
      "100 2 Inf", "100 2 -Inf", "100 2 Inf", "100 5 NULL", "100 5 NULL", "100 5 NULL",
  };
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(r.exceptional[i], expected[i]) << exceptional_sql[i];
}

class HostThread : public ::testing::TestWithParam<HostState> {};

TEST_P(HostThread, GetsWhatADefaultThreadGetsAndKeepsItsState) {
  // Must come before the new thread starts: the reference is then computed on the test's own
  // thread and not in the state under test.
  const Results &reference = on_default_thread();
  RunOf got;
  // The thread fills `got` by reference, and the test reads it only after on_new_thread returns.
  // Problems travel back as strings and are reported from the test's thread.
  on_new_thread([&] { got = run(GetParam()); });
  for (const std::string &problem : got.problems) ADD_FAILURE() << problem;

  int differences = 0;
  auto report = [&](bool same, const std::string &what) {
    if (!same && ++differences <= 10) ADD_FAILURE() << what;
  };
  const Results &r = got.results;
  // This stops the test on a mismatch, because the loop below uses one run's length to index both.
  ASSERT_EQ(r.parsed.size(), reference.parsed.size());
  for (size_t i = 0; i < r.parsed.size(); ++i) {
    const std::string x = shortest_text(samples()[i]);
    report(r.parsed[i] == reference.parsed[i],
           x + " parsed as " + shortest_text(from_bits(r.parsed[i])));
    report(r.parsed_float[i] == reference.parsed_float[i], x + " as a float");
    report(r.printed[i] == reference.printed[i], x + " printed as " + r.printed[i]);
  }
  for (size_t i = 0; i < r.parsed_literal.size(); ++i)
    report(r.parsed_literal[i] == reference.parsed_literal[i],
           "literal " + shortest_text(samples()[i * 10]));
  // Comparing the whole string covers the step's result code and the value's type as well as its
  // text.
  for (size_t i = 0; i < r.exceptional.size(); ++i)
    report(r.exceptional[i] == reference.exceptional[i], std::string(exceptional_sql[i]) +
                                                             " gave " + r.exceptional[i] +
                                                             ", not " + reference.exceptional[i]);
  EXPECT_EQ(differences, 0);
}

INSTANTIATE_TEST_SUITE_P(States, HostThread, ::testing::ValuesIn(host_states),
                         host_state_test_name<::testing::TestParamInfo<HostState>>);

}  // namespace
