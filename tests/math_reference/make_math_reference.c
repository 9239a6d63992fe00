/* Writes the correctly rounded reference of SQLite's math functions that
 * math_accuracy_test reads: for each function, its edge cases and COUNT
 * arguments from a fixed seed over its whole domain, each line
 *   SQL-FUNCTION X Y RESULT EXACT
 * with the doubles' bits in hex (Y 0 for a one-argument function), the
 * result that of GNU MPFR, rounded to nearest in the double format
 * (subnormals included), and EXACT 1 where that result is the exact value;
 * a NaN result (SQLite's NULL) is written as 7FF8000000000000. A native
 * program, run by the build.
 *   make_math_reference OUT [COUNT] */
#include <math.h>
#include <mpfr.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static uint64_t bits_of(double d) {
  uint64_t b;
  memcpy(&b, &d, 8);
  return b;
}

static double double_of(uint64_t b) {
  double d;
  memcpy(&d, &b, 8);
  return d;
}

static uint64_t state = 0x5DEECE66Dull;
static uint64_t next_random(void) { /* splitmix64 */
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

/* A double with a uniformly chosen binary exponent in [low, high] (of 2),
 * a random significand and a random sign if `signed_`. */
static double spread(int low, int high, int signed_) {
  const uint64_t r = next_random();
  const int e = low + (int)(r % (uint64_t)(high - low + 1));
  double x = ldexp(1.0 + (double)(next_random() >> 12) * 0x1p-52, e);
  if (signed_ && (r >> 63)) x = -x;
  return x;
}

typedef int (*mpfr_1)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);
typedef int (*mpfr_2)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t);

static FILE *out;

/* The double nearest the exact value held in `wide` (any precision). */
static double to_double(mpfr_t wide) {
  if (mpfr_nan_p(wide)) return double_of(0x7FF8000000000000ull);
  mpfr_t y;
  mpfr_init2(y, 53);
  const int inexact = mpfr_set(y, wide, MPFR_RNDN);
  mpfr_subnormalize(y, mpfr_check_range(y, inexact, MPFR_RNDN), MPFR_RNDN);
  const double d = mpfr_get_d(y, MPFR_RNDN);
  mpfr_clear(y);
  return d;
}

static void write_exact_case(const char *name, double x, double y, double r, int exact) {
  if (r != r) r = double_of(0x7FF8000000000000ull);
  fprintf(out, "%s %016llX %016llX %016llX %d\n", name, (unsigned long long)bits_of(x),
          (unsigned long long)bits_of(y), (unsigned long long)bits_of(r), exact);
}

static void write_case(const char *name, double x, double y, double r) {
  write_exact_case(name, x, y, r, 0);
}

static void one(const char *name, mpfr_1 f, double x) {
  mpfr_t a, r;
  mpfr_init2(a, 53);
  mpfr_init2(r, 53);
  mpfr_set_d(a, x, MPFR_RNDN);
  const int inexact =
      mpfr_subnormalize(r, mpfr_check_range(r, f(r, a, MPFR_RNDN), MPFR_RNDN), MPFR_RNDN);
  write_exact_case(name, x, 0, mpfr_nan_p(r) ? 0.0 / 0.0 : mpfr_get_d(r, MPFR_RNDN),
                   inexact == 0 && !mpfr_nan_p(r));
  mpfr_clear(a);
  mpfr_clear(r);
}

static void two(const char *name, mpfr_2 f, double x, double y) {
  mpfr_t a, b, r;
  mpfr_init2(a, 53);
  mpfr_init2(b, 53);
  mpfr_init2(r, 53);
  mpfr_set_d(a, x, MPFR_RNDN);
  mpfr_set_d(b, y, MPFR_RNDN);
  const int inexact =
      mpfr_subnormalize(r, mpfr_check_range(r, f(r, a, b, MPFR_RNDN), MPFR_RNDN), MPFR_RNDN);
  write_exact_case(name, x, y, mpfr_nan_p(r) ? 0.0 / 0.0 : mpfr_get_d(r, MPFR_RNDN),
                   inexact == 0 && !mpfr_nan_p(r));
  mpfr_clear(a);
  mpfr_clear(b);
  mpfr_clear(r);
}

/* SQLite's logarithms answer NULL for an argument at or below 0. */
static void logarithm(const char *name, mpfr_1 f, double x) {
  if (x <= 0) write_case(name, x, 0, 0.0 / 0.0);
  else one(name, f, x);
}

/* log(B, X): NULL unless B > 1 and X > 0; else log_B(X), from 200 bits. */
static void log_base(double b, double x) {
  if (!(b > 1) || !(x > 0)) {
    write_case("log", b, x, 0.0 / 0.0);
    return;
  }
  mpfr_t wb, wx;
  mpfr_init2(wb, 200);
  mpfr_init2(wx, 200);
  mpfr_set_d(wb, b, MPFR_RNDN);
  mpfr_set_d(wx, x, MPFR_RNDN);
  mpfr_log(wb, wb, MPFR_RNDN);
  mpfr_log(wx, wx, MPFR_RNDN);
  mpfr_div(wx, wx, wb, MPFR_RNDN);
  write_case("log", b, x, to_double(wx));
  mpfr_clear(wb);
  mpfr_clear(wx);
}

static const double inf = 1.0 / 0.0;

/* Every function gets these: zeros, infinities, subnormals, extremes. */
static const double common_edges[] = {0.0,
                                      -0.0,
                                      inf,
                                      -inf,
                                      0x1p-1074,
                                      -0x1p-1074,
                                      0x1p-1022,
                                      0x1.fffffffffffffp-1023,
                                      -0x1p-1022,
                                      0x1.fffffffffffffp1023,
                                      -0x1.fffffffffffffp1023,
                                      1.0,
                                      -1.0,
                                      0.5,
                                      2.0,
                                      4.0,
                                      0.25,
                                      1024.0,
                                      1e-300,
                                      1e300};

#define COUNT_OF(array) (sizeof(array) / sizeof *(array))

/* 1 + k ulps or 1 - k half-ulps: the edges of acosh, atanh, asin, acos, the
 * logarithms. */
static double near_one(int above, uint64_t k) {
  return above ? 1.0 + (double)k * 0x1p-52 : 1.0 - (double)k * 0x1p-53;
}

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: make_math_reference OUT [COUNT]\n");
    return 2;
  }
  const int count = argc > 2 ? atoi(argv[2]) : 2000;
  out = fopen(argv[1], "w");
  if (out == NULL) {
    perror(argv[1]);
    return 1;
  }
  mpfr_set_emin(-1073);
  mpfr_set_emax(1024);

  struct {
    const char *name;
    mpfr_1 f;
    int low, high, signed_; /* the domain's exponents of 2 */
  } ones[] = {
      {"sin", mpfr_sin, -1074, 1023, 1},        {"cos", mpfr_cos, -1074, 1023, 1},
      {"tan", mpfr_tan, -1074, 1023, 1},        {"atan", mpfr_atan, -1074, 1023, 1},
      {"asinh", mpfr_asinh, -1074, 1023, 1},    {"sinh", mpfr_sinh, -1074, 10, 1},
      {"cosh", mpfr_cosh, -1074, 10, 1},        {"tanh", mpfr_tanh, -1074, 5, 1},
      {"exp", mpfr_exp, -1074, 10, 1},          {"asin", mpfr_asin, -1074, -1, 1},
      {"acos", mpfr_acos, -1074, -1, 1},        {"atanh", mpfr_atanh, -1074, -1, 1},
      {"acosh", mpfr_acosh, 0, 1023, 0},        {"sqrt", mpfr_sqrt, -1074, 1023, 0},
      {"ceil", mpfr_rint_ceil, -1074, 60, 1},   {"floor", mpfr_rint_floor, -1074, 60, 1},
      {"trunc", mpfr_rint_trunc, -1074, 60, 1},
  };
  /* Huge and awkward arguments of the trigonometric functions. */
  const double trig_edges[] = {1e22,
                               0x1p1023,
                               1e300,
                               3.141592653589793,
                               1.5707963267948966,
                               6.283185307179586,
                               0x1.921fb54442d18p+1000,
                               5.0e15 * 3.141592653589793,
                               -1e22,
                               710.0,
                               1e-8,
                               6381956970095103.0 * 0x1p797};
  const double exp_edges[] = {709.782712893384,
                              709.79,
                              -745.1332191019411,
                              -745.2,
                              -708.4,
                              -0x1p-60,
                              0x1p-60,
                              710.4758600739439,
                              -710.4758600739439,
                              710.48,
                              20.0,
                              -20.0,
                              19.07,
                              0.5493061443340549};
  for (size_t f = 0; f < COUNT_OF(ones); ++f) {
    const char *name = ones[f].name;
    for (size_t i = 0; i < COUNT_OF(common_edges); ++i) one(name, ones[f].f, common_edges[i]);
    if (!strcmp(name, "sin") || !strcmp(name, "cos") || !strcmp(name, "tan"))
      for (size_t i = 0; i < COUNT_OF(trig_edges); ++i) one(name, ones[f].f, trig_edges[i]);
    if (!strcmp(name, "exp") || !strcmp(name, "sinh") || !strcmp(name, "cosh") ||
        !strcmp(name, "tanh"))
      for (size_t i = 0; i < COUNT_OF(exp_edges); ++i) one(name, ones[f].f, exp_edges[i]);
    for (int k = 0; k < count; ++k)
      one(name, ones[f].f, spread(ones[f].low, ones[f].high, ones[f].signed_));
    /* As many again where the functions have their hard cases: arguments
     * within 2^-8 and 2^8 of 1 (where the domain reaches). */
    const int low = ones[f].low > -8 ? ones[f].low : -8, high = ones[f].high < 8 ? ones[f].high : 8;
    for (int k = 0; k < count; ++k) one(name, ones[f].f, spread(low, high, ones[f].signed_));
  }
  /* acosh near 1 (acosh(1) is 0), atanh, asin and acos near -1 and 1. */
  for (uint64_t k = 0; k < 64; ++k) one("acosh", mpfr_acosh, near_one(1, k));
  for (int k = 0; k < count / 4; ++k) one("acosh", mpfr_acosh, near_one(1, next_random() >> 40));
  const char *near_units[] = {"atanh", "asin", "acos"};
  const mpfr_1 near_unit_functions[] = {mpfr_atanh, mpfr_asin, mpfr_acos};
  for (int f = 0; f < 3; ++f)
    for (int k = 0; k < 64 + count / 4; ++k) {
      const double x = near_one(0, k < 64 ? (uint64_t)k : next_random() >> 40);
      one(near_units[f], near_unit_functions[f], k & 1 ? -x : x);
    }

  /* The logarithms: SQLite's NULL at or below 0, exact powers, near 1. */
  struct {
    const char *name;
    mpfr_1 f;
  } logs[] = {{"ln", mpfr_log}, {"log10", mpfr_log10}, {"log2", mpfr_log2}};
  for (size_t f = 0; f < COUNT_OF(logs); ++f) {
    for (size_t i = 0; i < COUNT_OF(common_edges); ++i)
      logarithm(logs[f].name, logs[f].f, common_edges[i]);
    for (int e = -20; e <= 20; ++e) {
      logarithm(logs[f].name, logs[f].f, ldexp(1.0, e));
      logarithm(logs[f].name, logs[f].f, pow(10.0, e));
    }
    for (int k = 0; k < count / 4; ++k) {
      logarithm(logs[f].name, logs[f].f, near_one(1, next_random() >> 40));
      logarithm(logs[f].name, logs[f].f, near_one(0, next_random() >> 40));
    }
    for (int k = 0; k < count; ++k) logarithm(logs[f].name, logs[f].f, spread(-1074, 1023, 0));
  }
  for (int k = 0; k < count; ++k) log_base(1.0 + spread(-30, 20, 0), spread(-1074, 1023, 0));
  log_base(2.0, 1024.0);
  log_base(10.0, 1000.0);
  log_base(1.0, 5.0);
  log_base(0.5, 5.0);

  /* Two arguments. */
  const double pow_edges[][2] = {{2, 10},       {10, 2},   {0.5, 3},   {-2, 3},          {4, 0.5},
                                 {-8, 1.0 / 3}, {0, -1},   {-0.0, -3}, {0, 0},           {inf, -1},
                                 {-inf, 3},     {1, inf},  {-1, inf},  {2, 1024},        {2, -1074},
                                 {2, -1075},    {10, 308}, {10, -323}, {1.0000001, 1e10}};
  for (size_t i = 0; i < COUNT_OF(pow_edges); ++i)
    two("pow", mpfr_pow, pow_edges[i][0], pow_edges[i][1]);
  for (int k = 0; k < count; ++k) {
    two("pow", mpfr_pow, spread(-20, 20, 0), spread(-10, 6, 1));
    const double whole = (double)(int64_t)(next_random() % 41) - 20;
    two("pow", mpfr_pow, -spread(-4, 4, 0), whole);
  }
  for (size_t i = 0; i < COUNT_OF(common_edges); ++i)
    for (size_t j = 0; j < COUNT_OF(common_edges); j += 3) {
      two("atan2", mpfr_atan2, common_edges[i], common_edges[j]);
      two("mod", mpfr_fmod, common_edges[i], common_edges[j]);
    }
  for (int k = 0; k < count; ++k) {
    two("atan2", mpfr_atan2, spread(-1074, 1023, 1), spread(-1074, 1023, 1));
    two("mod", mpfr_fmod, spread(-1074, 1023, 1), spread(-1074, 1023, 1));
    two("mod", mpfr_fmod, spread(-10, 60, 1), spread(-10, 10, 1));
  }
  return fclose(out) == 0 ? 0 : 1;
}
