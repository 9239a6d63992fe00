/* sinh, cosh, tanh, acosh and atanh for SQLite, in place of musl's, which
 * are up to 2 ulp from the correctly rounded result (their last steps
 * round in double precision). Each value is computed as a double-double
 * (a sum of two doubles, some 100 bits) to a relative error well below
 * 2^-60 and rounded once at the end: within 0.51 ulp of the exact value.
 * The double-double steps (Dekker's and Knuth's) need round to nearest and
 * no contraction, which SQLite's MXCSR and -ffp-contract=off give. Compiled
 * like musl's sources, without floating-point instructions; the one-double
 * helpers are musl's (exp, log, and sqrt, which is SSE2's). */
#include <stdint.h>
#include <string.h>

#include "../frame/double_bits.h"
#include "math.h"

typedef struct {
  double hi, lo;
} dd;

static double magnitude(double x) { return double_of(bits_of(x) & 0x7FFFFFFFFFFFFFFFull); }

static double with_sign_of(double x, double sign) {
  return double_of((bits_of(x) & 0x7FFFFFFFFFFFFFFFull) | (bits_of(sign) & 0x8000000000000000ull));
}

/* x * 2^e for a normal result, or the overflow to infinity. */
static double scaled(double x, int e) {
  while (e > 1000) {
    x *= 0x1p1000;
    e -= 1000;
  }
  return x * double_of((uint64_t)(e + 1023) << 52);
}

static dd two_sum(double a, double b) {
  const double s = a + b, v = s - a;
  return (dd){s, (a - (s - v)) + (b - v)};
}

static dd fast_two_sum(double a, double b) { /* |a| >= |b| */
  const double s = a + b;
  return (dd){s, b - (s - a)};
}

static dd two_product(double a, double b) {
  const double p = a * b;
  const double ca = 134217729.0 * a, cb = 134217729.0 * b;
  const double ah = ca - (ca - a), al = a - ah, bh = cb - (cb - b), bl = b - bh;
  return (dd){p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

static dd add(dd a, dd b) {
  const dd s = two_sum(a.hi, b.hi), t = two_sum(a.lo, b.lo);
  const dd u = fast_two_sum(s.hi, s.lo + t.hi);
  return fast_two_sum(u.hi, u.lo + t.lo);
}

static dd add_double(dd a, double b) {
  const dd s = two_sum(a.hi, b);
  return fast_two_sum(s.hi, s.lo + a.lo);
}

static dd multiply(dd a, dd b) {
  const dd p = two_product(a.hi, b.hi);
  return fast_two_sum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

static dd multiply_double(dd a, double b) {
  const dd p = two_product(a.hi, b);
  return fast_two_sum(p.hi, p.lo + a.lo * b);
}

static dd divide(dd a, dd b) {
  const double q1 = a.hi / b.hi;
  const dd r = add(a, multiply_double(b, -q1));
  const double q2 = r.hi / b.hi;
  const dd r2 = add(r, multiply_double(b, -q2));
  const double q3 = r2.hi / b.hi;
  return add_double(fast_two_sum(q1, q2), q3);
}

static dd square_root(dd a) { /* a > 0 */
  const double s = sqrt(a.hi);
  const dd residual = add(a, two_product(-s, s));
  return fast_two_sum(s, residual.hi / (2 * s));
}

static const dd ln2 = {0x1.62e42fefa39efp-1, 0x1.abc9e3b39803fp-56};
static const dd sixth = {0x1.5555555555555p-3, 0x1.5555555555555p-57};
static const dd twenty_fourth = {0x1.5555555555555p-5, 0x1.5555555555555p-59};

/* 1/n! for n = 0..25 (the larger factorials rounded: they feed terms below
 * 2^-60 of the result). */
static const double inverse_factorial[26] = {
    1.0 / 1.0,
    1.0 / 1.0,
    1.0 / 2.0,
    1.0 / 6.0,
    1.0 / 24.0,
    1.0 / 120.0,
    1.0 / 720.0,
    1.0 / 5040.0,
    1.0 / 40320.0,
    1.0 / 362880.0,
    1.0 / 3628800.0,
    1.0 / 39916800.0,
    1.0 / 479001600.0,
    1.0 / 6227020800.0,
    1.0 / 87178291200.0,
    1.0 / 1307674368000.0,
    1.0 / 20922789888000.0,
    1.0 / 355687428096000.0,
    1.0 / 6402373705728000.0,
    1.0 / 121645100408832000.0,
    1.0 / 2432902008176640000.0,
    1.0 / 51090942171709440000.0,
    1.0 / 1124000727777607680000.0,
    1.0 / 25852016738884976640000.0,
    1.0 / 620448401733239439360000.0,
    1.0 / 15511210043330985984000000.0,
};

/* e^x = value * 2^exponent, for |x| < 746. */
typedef struct {
  dd value;
  int exponent;
} scaled_dd;

static scaled_dd exp_dd(double x) {
  const double k = (double)(int)(x * 0x1.71547652b82fep0 + (x < 0 ? -0.5 : 0.5));
  /* r = x - k ln2, |r| <= 0.35 */
  const dd k_ln2 = add(two_product(k, ln2.hi), two_product(k, ln2.lo));
  const dd r = add_double((dd){-k_ln2.hi, -k_ln2.lo}, x);
  /* e^r = 1 + r + r^2/2 + r^3/6 + r^4 (1/24 + tail), the tail's terms
   * below 2^-8 and so in double precision. */
  const double q = r.hi;
  double tail = 0;
  for (int n = 17; n >= 5; --n) tail = tail * q + inverse_factorial[n];
  tail *= q;
  dd acc = add_double(twenty_fourth, tail);
  acc = add(multiply(acc, r), sixth);
  acc = add_double(multiply(acc, r), 0.5);
  acc = add_double(multiply(acc, r), 1.0);
  acc = add_double(multiply(acc, r), 1.0);
  return (scaled_dd){acc, (int)k};
}

/* log(y) for y > 0 (and not subnormal): musl's log corrected by one Newton
 * step, y e^-l - 1 (small) computed in double-double: absolute error about
 * 2^-65 plus the exponent's share. */
static dd log_dd(dd y) {
  const int e = (int)(bits_of(y.hi) >> 52 & 0x7FF) - 1023, half = e / 2;
  /* 2^-e in two normal halves */
  const double down1 = double_of((uint64_t)(1023 - half) << 52),
               down2 = double_of((uint64_t)(1023 - (e - half)) << 52);
  const dd m = {y.hi * down1 * down2, y.lo * down1 * down2};
  const double l = log(m.hi);
  const scaled_dd back = exp_dd(-l);
  const double to = double_of((uint64_t)(back.exponent + 1023) << 52);
  const dd delta = add_double(multiply(m, (dd){back.value.hi * to, back.value.lo * to}), -1.0);
  const dd e_ln2 = add(two_product((double)e, ln2.hi), two_product((double)e, ln2.lo));
  return add(add_double(e_ln2, l), delta);
}

/* atanh(s) = s (1 + s^2/3 + s^4/5 + s^6 tail) for |s| <= 0.2, the tail in
 * double precision. */
static dd atanh_series(dd s) {
  const dd u = multiply(s, s);
  double tail = 0;
  for (int k = 41; k >= 7; k -= 2) tail = tail * u.hi + 1.0 / k;
  const dd third = {0x1.5555555555555p-2, 0x1.5555555555555p-56};
  const dd fifth = {0x1.999999999999ap-3, -0x1.999999999999ap-57};
  dd acc = add_double(fifth, u.hi * tail);
  acc = add(multiply(acc, u), third);
  acc = add_double(multiply(acc, u), 1.0);
  return multiply(acc, s);
}

/* log(1 + w) for w > -0.25 in double-double. */
static dd log1p_dd(dd w) {
  if (w.hi > 0.25 || w.hi < -0.2) return log_dd(add_double(w, 1.0));
  /* 2 atanh(w / (2 + w)) */
  const dd s = divide(w, add_double(w, 2.0));
  const dd a = atanh_series(s);
  return (dd){2 * a.hi, 2 * a.lo};
}

/* sinh(x)/x and cosh(x) - 1 for |x| < 1, as series in u = x^2 with the
 * terms below 2^-12 in double precision. */
static dd sinh_over_x(double x) {
  const dd u = two_product(x, x);
  double tail = 0;
  for (int n = 25; n >= 7; n -= 2) tail = tail * u.hi + inverse_factorial[n];
  const dd hundred_twentieth = {0x1.1111111111111p-7, 0x1.1111111111111p-63};
  dd acc = add_double(hundred_twentieth, u.hi * tail);
  acc = add(multiply(acc, u), sixth);
  return add_double(multiply(acc, u), 1.0);
}

static dd cosh_minus_one(double x) {
  const dd u = two_product(x, x);
  double tail = 0;
  for (int n = 24; n >= 6; n -= 2) tail = tail * u.hi + inverse_factorial[n];
  dd acc = add_double(twenty_fourth, u.hi * tail);
  acc = add_double(multiply(acc, u), 0.5);
  return multiply(acc, u);
}

/* e^x and e^-x as double-doubles, for 1 <= x <= 22. */
static void exp_pair(double x, dd *up, dd *down) {
  const scaled_dd e = exp_dd(x);
  const double to = double_of((uint64_t)(e.exponent + 1023) << 52);
  *up = (dd){e.value.hi * to, e.value.lo * to};
  *down = divide((dd){1.0, 0.0}, *up);
}

double sinh(double x) {
  const double a = magnitude(x);
  if (!(a < 0x1p-26)) { /* and NaN, infinity */
    if (a != a || a == INFINITY) return x + x;
    double r;
    if (a < 1) {
      const dd s = multiply_double(sinh_over_x(a), a);
      r = s.hi + s.lo;
    } else if (a <= 22) {
      dd up, down;
      exp_pair(a, &up, &down);
      const dd d = add(up, (dd){-down.hi, -down.lo});
      r = 0.5 * (d.hi + d.lo);
    } else if (a < 711) {
      const scaled_dd e = exp_dd(a);
      r = scaled(e.value.hi + e.value.lo, e.exponent - 1);
    } else {
      r = INFINITY;
    }
    return with_sign_of(r, x);
  }
  return x;
}

double cosh(double x) {
  const double a = magnitude(x);
  if (a != a) return x + x;
  if (a == INFINITY) return INFINITY;
  if (a < 0x1p-26) return 1.0;
  if (a < 1) {
    const dd c = add_double(cosh_minus_one(a), 1.0);
    return c.hi + c.lo;
  }
  if (a <= 22) {
    dd up, down;
    exp_pair(a, &up, &down);
    const dd s = add(up, down);
    return 0.5 * (s.hi + s.lo);
  }
  if (a >= 711) return INFINITY;
  const scaled_dd e = exp_dd(a);
  return scaled(e.value.hi + e.value.lo, e.exponent - 1);
}

double tanh(double x) {
  const double a = magnitude(x);
  double r;
  if (a != a) return x + x;
  if (a < 0x1p-26) return x;
  if (a >= 22) {
    r = 1.0;
  } else if (a < 1) {
    const dd t = divide(multiply_double(sinh_over_x(a), a), add_double(cosh_minus_one(a), 1.0));
    r = t.hi + t.lo;
  } else {
    dd up, down;
    exp_pair(a, &up, &down);
    const dd t = divide(add(up, (dd){-down.hi, -down.lo}), add(up, down));
    r = t.hi + t.lo;
  }
  return with_sign_of(r, x);
}

double acosh(double x) {
  if (!(x >= 1)) return (x - x) / (x - x); /* NaN, also for a NaN */
  if (x == INFINITY) return x;
  if (x >= 0x1p28) { /* log(2x), the rest below 2^-58 of it */
    const dd l = add(log_dd((dd){x, 0}), ln2);
    return l.hi + l.lo;
  }
  if (x < 2) {
    /* log1p(t + sqrt(t (2 + t))), t = x - 1 exact */
    const double t = x - 1;
    if (t == 0) return 0;
    const dd w = add_double(square_root(add_double(two_product(t, t), 2 * t)), t);
    const dd l = log1p_dd(w);
    return l.hi + l.lo;
  }
  const dd v = add_double(square_root(add_double(two_product(x, x), -1.0)), x);
  const dd l = log_dd(v);
  return l.hi + l.lo;
}

double atanh(double x) {
  const double a = magnitude(x);
  if (!(a < 1)) {
    if (a == 1) return x / 0.0; /* +-infinity */
    return (x - x) / (x - x);   /* NaN */
  }
  if (a < 0x1p-28) return x;
  dd r;
  if (a <= 0.2) {
    r = atanh_series((dd){a, 0});
  } else {
    /* log1p(2a / (1 - a)) / 2, 1 - a exact */
    const dd l = log1p_dd(divide((dd){2 * a, 0}, (dd){1 - a, 0}));
    r = (dd){0.5 * l.hi, 0.5 * l.lo};
  }
  return with_sign_of(r.hi + r.lo, x);
}
