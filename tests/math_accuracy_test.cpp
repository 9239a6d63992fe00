// SQLite's math functions in sqh.dll (musl's, compiled in) against GNU
// MPFR's correctly rounded results, from the table that make_math_reference
// wrote at build time (tests/math_reference/): each result within 1 ulp of
// the correctly rounded one (the two-argument log(B, X), a quotient of two
// logarithms as SQLite composes it: 2 ulp), an exact result exact, a zero or
// infinite argument's result correctly rounded, a NaN SQLite's NULL; the
// same bits from host threads in other floating-point states, each left as
// it was. SQH_MATH_TABLE names another table (a longer sweep, written by
// hand with make_math_reference OUT COUNT).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "fpu_state.h"
#include "host.h"

using namespace host;

namespace {

struct Case {
  std::string function;
  uint64_t x, y, want;
  bool exact;
};

const std::vector<Case> &cases() {
  static const std::vector<Case> table = [] {
    std::vector<Case> read;
    const char *path = std::getenv("SQH_MATH_TABLE");
    FILE *f = std::fopen(path ? path : SQH_MATH_REFERENCE, "r");
    if (f == nullptr) return read;
    char name[16];
    unsigned long long x, y, want;
    int exact;
    while (std::fscanf(f, "%15s %llx %llx %llx %d", name, &x, &y, &want, &exact) == 5)
      read.push_back({name, x, y, want, exact != 0});
    std::fclose(f);
    return read;
  }();
  return table;
}

constexpr uint64_t null_result = 0x7FF8000000000000ull;

bool two_arguments(const std::string &function) {
  return function == "pow" || function == "atan2" || function == "mod" || function == "log";
}

// The results of every case, computed by the library under `state`, and
// what the calls changed in that state.
struct Computed {
  std::vector<uint64_t> results;
  std::vector<std::string> problems;
};

Computed run(const FpuState &state) {
  Computed out;
  StateKeepingCaller host(state);
  handle db = nullptr;
  host([&] { return sqh_open(":memory:", &db); });
  std::map<std::string, handle> statements;
  for (const Case &c : cases()) {
    handle &stmt = statements[c.function];
    if (stmt == nullptr) {
      const std::string sql =
          "SELECT " + c.function + (two_arguments(c.function) ? "(?1, ?2)" : "(?1)");
      host([&] { return sqh_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr); });
    }
    const value_cell x = value_cell::of_int64(static_cast<int64_t>(c.x));
    const value_cell y = value_cell::of_int64(static_cast<int64_t>(c.y));
    host([&] { return sqh_bind_double(stmt, 1, x.address()); });
    if (two_arguments(c.function)) host([&] { return sqh_bind_double(stmt, 2, y.address()); });
    host([&] { return sqh_step(stmt); });
    unsigned char cell[8];
    const int type = host([&] { return sqh_column_type(stmt, 0); });
    host([&] { return sqh_column_double_into(stmt, 0, cell); });
    out.results.push_back(type == SQH_NULL ? null_result : read_int64(cell));
    host([&] { return sqh_reset(stmt); });
  }
  for (auto &[name, stmt] : statements) host([&] { return sqh_finalize(stmt); });
  host([&] { return sqh_close(db); });
  out.problems = host.problems;
  return out;
}

const Computed &on_main_thread() {
  static const Computed reference = run(default_fpu);
  return reference;
}

// The distance in representable doubles between two results (0 for the
// same value, +0 and -0 alike; NULL is far from every number).
uint64_t ulps_between(uint64_t a, uint64_t b) {
  if (a == null_result || b == null_result) return a == b ? 0 : UINT64_MAX;
  auto ordered = [](uint64_t bits) {
    const int64_t magnitude = static_cast<int64_t>(bits & 0x7FFFFFFFFFFFFFFFull);
    return bits >> 63 ? -magnitude : magnitude;
  };
  const int64_t d = ordered(a) - ordered(b);
  return static_cast<uint64_t>(d < 0 ? -d : d);
}

bool zero_or_infinite(uint64_t bits) {
  const uint64_t magnitude = bits & 0x7FFFFFFFFFFFFFFFull;
  return magnitude == 0 || magnitude == 0x7FF0000000000000ull;
}

std::string hex(uint64_t bits) {
  char text[24];
  std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(bits));
  return text;
}

TEST(MainThread, EveryFunctionIsWithinItsBoundOfTheCorrectlyRoundedResult) {
  ASSERT_GT(cases().size(), 1000u) << "no reference table at " << SQH_MATH_REFERENCE;
  const Computed &got = on_main_thread();
  for (const std::string &problem : got.problems) ADD_FAILURE() << problem;
  std::map<std::string, std::pair<uint64_t, size_t>> worst;  // ulps, cases
  int failures = 0;
  for (size_t i = 0; i < cases().size(); ++i) {
    const Case &c = cases()[i];
    const uint64_t distance = ulps_between(got.results[i], c.want);
    const bool must_be_exact = c.exact || c.want == null_result || zero_or_infinite(c.x) ||
                               (two_arguments(c.function) && zero_or_infinite(c.y));
    const uint64_t bound = must_be_exact ? 0 : c.function == "log" ? 2 : 1;
    auto &[most, count] = worst[c.function];
    if (distance > most) most = distance;
    ++count;
    if (distance > bound && ++failures <= 20)
      ADD_FAILURE() << c.function << "(" << hex(c.x)
                    << (two_arguments(c.function) ? ", " + hex(c.y) : "")
                    << ") = " << hex(got.results[i]) << ", correctly rounded " << hex(c.want)
                    << " ("
                    << (distance == UINT64_MAX ? std::string("NULL") : std::to_string(distance))
                    << " ulp, bound " << bound << ")";
  }
  EXPECT_EQ(failures, 0);
  for (const auto &[function, w] : worst)
    std::printf("%-6s %6zu cases, at most %llu ulp from the correctly rounded result\n",
                function.c_str(), w.second, static_cast<unsigned long long>(w.first));
}

const HostState host_states[] = {
    {"53-bit, overflow, zero-divide and invalid unmasked", {0x1272, 0x1900}},
    {"round toward zero, flush-to-zero, denormals-are-zero", {0x0E7F, 0xFFC0}},
    {"SSE: every exception unmasked", {0x037F, 0x0000}},
};

class HostThread : public ::testing::TestWithParam<HostState> {};

TEST_P(HostThread, GetsTheMainThreadsBitsAndKeepsItsState) {
  const Computed &reference = on_main_thread();
  Computed got;
  on_new_thread([&] { got = run(GetParam().fpu); });
  for (const std::string &problem : got.problems) ADD_FAILURE() << problem;
  ASSERT_EQ(got.results.size(), reference.results.size());
  int differences = 0;
  for (size_t i = 0; i < got.results.size(); ++i)
    if (got.results[i] != reference.results[i] && ++differences <= 10)
      ADD_FAILURE() << cases()[i].function << "(" << hex(cases()[i].x)
                    << ") = " << hex(got.results[i]) << ", on the main thread "
                    << hex(reference.results[i]);
  EXPECT_EQ(differences, 0);
}

INSTANTIATE_TEST_SUITE_P(States, HostThread, ::testing::ValuesIn(host_states),
                         host_state_test_name<::testing::TestParamInfo<HostState>>);

}  // namespace
