/* What the compiler would otherwise do with floating-point instructions, in
 * integer code.
 *
 * On 32-bit Windows SQLite is compiled without x87 or SSE instructions. The
 * compiler then calls these libgcc routines for comparisons, for conversions
 * between integers, floats and doubles, and for the 80-bit long double
 * arithmetic that SQLite's text conversions use (its + - * / go to
 * sse_hold.c). Integer code depends on no mode of the thread and raises no
 * exception flag. The results are those of SQLite on x86-64: conversions as
 * SSE2 makes them (truncation, round to nearest even, the "integer
 * indefinite" 0x80...0 for what does not fit), comparisons as IEEE 754 has
 * them, long double as the x87 at 64-bit precision, round to nearest even.
 * A long double result below the smallest normal one (2^-16382) is 0:
 * SQLite never makes one, and every double it could round to is 0 too. */
#include <stdint.h>
#include <string.h>

typedef uint64_t u64;
typedef int64_t i64;

#define TOP_BIT 0x8000000000000000ull
#define DOUBLE_FRACTION 0x000FFFFFFFFFFFFFull
#define INTEGER_INDEFINITE ((i64)TOP_BIT)

static int top_bit_index(u64 x) { return 63 - __builtin_clzll(x); }

static u64 bits_of(double d) {
  u64 b;
  memcpy(&b, &d, sizeof b);
  return b;
}

static double double_of(u64 b) {
  double d;
  memcpy(&d, &b, sizeof d);
  return d;
}

/* ---- 64-bit integers and doubles ------------------------------------------ */

/* x rounded to a double, to nearest even; the sign bit given. */
static double magnitude_to_double(u64 x, u64 sign) {
  if (x == 0) return double_of(sign);
  int p = top_bit_index(x);
  u64 q;
  if (p <= 52) {
    q = x << (52 - p);
  } else {
    const int shift = p - 52;
    const u64 rest = x & ((1ull << shift) - 1), half = 1ull << (shift - 1);
    q = x >> shift;
    if (rest > half || (rest == half && (q & 1))) ++q;
    if (q >> 53) {
      q >>= 1;
      ++p;
    }
  }
  return double_of(sign | (u64)(p + 1023) << 52 | (q & DOUBLE_FRACTION));
}

double __floatundidf(u64 x) { return magnitude_to_double(x, 0); }

double __floatdidf(i64 x) {
  return x < 0 ? magnitude_to_double(-(u64)x, TOP_BIT) : magnitude_to_double((u64)x, 0);
}

i64 __fixdfdi(double d) {
  const u64 b = bits_of(d);
  const int e = (int)(b >> 52 & 0x7FF) - 1023;
  if (e < 0) return 0;
  if (e >= 63) return INTEGER_INDEFINITE; /* also -2^63 itself, infinities and NaNs */
  const u64 m = (b & DOUBLE_FRACTION) | 1ull << 52;
  const u64 magnitude = e >= 52 ? m << (e - 52) : m >> (52 - e);
  return (b & TOP_BIT) ? -(i64)magnitude : (i64)magnitude;
}

/* As x86-64 converts: below 2^63 as a signed conversion, [2^63, 2^64)
 * exactly, and 0 from 2^64 on; a NaN gives 0x8000000000000000. */
u64 __fixunsdfdi(double d) {
  const u64 b = bits_of(d);
  const int e = (int)(b >> 52 & 0x7FF) - 1023;
  if ((b & TOP_BIT) || e < 63) return (u64)__fixdfdi(d);
  if (e == 63) return ((b & DOUBLE_FRACTION) | 1ull << 52) << 11;
  if (e == 1024 && (b & DOUBLE_FRACTION)) return TOP_BIT;
  return 0;
}

int32_t __fixdfsi(double d) {
  const u64 b = bits_of(d);
  const int e = (int)(b >> 52 & 0x7FF) - 1023;
  if (e < 0) return 0;
  if (e >= 31) return INT32_MIN; /* also -2^31 itself, infinities and NaNs */
  const uint32_t magnitude = (uint32_t)(((b & DOUBLE_FRACTION) | 1ull << 52) >> (52 - e));
  return (b & TOP_BIT) ? -(int32_t)magnitude : (int32_t)magnitude;
}

double __floatsidf(int32_t x) { return __floatdidf(x); }

double __extendsfdf2(float f) {
  uint32_t b;
  memcpy(&b, &f, sizeof b);
  const u64 sign = (u64)(b >> 31) << 63;
  const int biased = (int)(b >> 23 & 0xFF);
  const u64 fraction = b & 0x7FFFFF;
  if (biased == 0xFF)
    return double_of(sign | 0x7FF0000000000000ull | fraction << 29 |
                     (fraction ? 0x0008000000000000ull : 0)); /* a NaN comes out quiet */
  if (biased == 0) {
    if (fraction == 0) return double_of(sign);
    const int p = top_bit_index(fraction); /* value = fraction * 2^-149 */
    return double_of(sign | (u64)(p - 149 + 1023) << 52 |
                     ((fraction << (52 - p)) & DOUBLE_FRACTION));
  }
  return double_of(sign | (u64)(biased - 127 + 1023) << 52 | fraction << 29);
}

/* -1, 0 or 1 as a is below, equal to or above b; 2 when either is a NaN.
 * A double comes as its two words, low first, as it lies on the stack: the
 * comparison is then 32-bit code throughout. */
static int compare_doubles(uint32_t a_low, uint32_t a_high, uint32_t b_low, uint32_t b_high) {
  const uint32_t a_magnitude = a_high & 0x7FFFFFFF, b_magnitude = b_high & 0x7FFFFFFF;
  if (a_magnitude >= 0x7FF00000 && (a_magnitude > 0x7FF00000 || a_low)) return 2;
  if (b_magnitude >= 0x7FF00000 && (b_magnitude > 0x7FF00000 || b_low)) return 2;
  if ((a_magnitude | a_low | b_magnitude | b_low) == 0) return 0; /* +0 and -0 */
  /* Sign and magnitude as one unsigned order: a negative value's bits
   * inverted, a positive one's with the top bit set. */
  const uint32_t a_sign = (uint32_t)((int32_t)a_high >> 31),
                 b_sign = (uint32_t)((int32_t)b_high >> 31);
  const uint32_t ka = a_high ^ (a_sign | 0x80000000), kb = b_high ^ (b_sign | 0x80000000);
  if (ka != kb) return ka > kb ? 1 : -1;
  const uint32_t la = a_low ^ a_sign, lb = b_low ^ b_sign;
  return (la > lb) - (la < lb);
}

static int compare_floats(float a, float b) {
  uint32_t x, y;
  memcpy(&x, &a, sizeof x);
  memcpy(&y, &b, sizeof y);
  const uint32_t magnitude = 0x7FFFFFFF;
  if ((x & magnitude) > 0x7F800000 || (y & magnitude) > 0x7F800000) return 2;
  const int64_t kx = (x >> 31) ? -(int64_t)(x & magnitude) : (int64_t)x;
  const int64_t ky = (y >> 31) ? -(int64_t)(y & magnitude) : (int64_t)y;
  return (kx > ky) - (kx < ky);
}

/* libgcc's comparison contract: each answer is tested against 0 the way its
 * name says, and an unordered pair makes that test false (true for ne). */
#define COMPARISONS(suffix, params, args, compare)      \
  int __eq##suffix params { return compare args != 0; } \
  int __ne##suffix params { return compare args != 0; } \
  int __lt##suffix params { return compare args; }      \
  int __le##suffix params { return compare args; }      \
  int __gt##suffix params {                             \
    const int c = compare args;                         \
    return c == 2 ? -1 : c;                             \
  }                                                     \
  int __ge##suffix params {                             \
    const int c = compare args;                         \
    return c == 2 ? -1 : c;                             \
  }                                                     \
  int __unord##suffix params { return compare args == 2; }

/* ---- 80-bit long doubles --------------------------------------------------- */

/* The x87 format: a 64-bit significand with its integer bit, 15 exponent bits
 * biased by 16383, and the sign. */
typedef struct {
  u64 significand;
  uint16_t sign_exponent;
} extended;

#define EXTENDED_BIAS 16383
#define EXTENDED_MAX_EXPONENT 0x7FFF

/* An unpacked long double: value = significand * 2^(exponent - 63), with
 * the significand's top bit set unless the value is 0, infinite or NaN. */
typedef struct {
  int sign;
  int kind; /* FINITE, ZERO, INFINITE or NOT_A_NUMBER */
  int exponent;
  u64 significand;
} unpacked;

enum { FINITE, ZERO, INFINITE, NOT_A_NUMBER };

static unpacked unpack(long double v) {
  extended x;
  memcpy(&x, &v, 10);
  unpacked u = {x.sign_exponent >> 15, FINITE, 0, x.significand};
  const int biased = x.sign_exponent & EXTENDED_MAX_EXPONENT;
  if (biased == EXTENDED_MAX_EXPONENT) {
    u.kind = (x.significand << 1) ? NOT_A_NUMBER : INFINITE;
  } else if (x.significand == 0) {
    u.kind = ZERO;
  } else {
    const int shift = 63 - top_bit_index(x.significand);
    u.significand <<= shift;
    u.exponent = (biased ? biased : 1) - EXTENDED_BIAS - shift;
  }
  return u;
}

static long double pack_fields(int sign, int biased, u64 significand) {
  extended x = {significand, (uint16_t)(sign << 15 | biased)};
  long double v;
  memset(&v, 0, sizeof v);
  memcpy(&v, &x, 10);
  return v;
}

/* The x87's answer to an invalid operation: the negative quiet NaN. */
static long double indefinite(void) {
  return pack_fields(1, EXTENDED_MAX_EXPONENT, 0xC000000000000000ull);
}

static long double quiet(long double nan) {
  unpacked u = unpack(nan);
  return pack_fields(u.sign, EXTENDED_MAX_EXPONENT, u.significand | 0xC000000000000000ull);
}

static long double infinity(int sign) { return pack_fields(sign, EXTENDED_MAX_EXPONENT, TOP_BIT); }

/* A finite result: significand (top bit set) * 2^(exponent - 63), and the
 * bits below it as a 64-bit fraction (any nonzero bit beyond ORed into its
 * lowest), rounded to nearest even. */
static long double round_extended(int sign, int exponent, u64 significand, u64 below) {
  if (below > TOP_BIT || (below == TOP_BIT && (significand & 1))) {
    if (++significand == 0) {
      significand = TOP_BIT;
      ++exponent;
    }
  }
  const int biased = exponent + EXTENDED_BIAS;
  if (biased >= EXTENDED_MAX_EXPONENT) return infinity(sign);
  if (biased <= 0) return pack_fields(sign, 0, 0);
  return pack_fields(sign, biased, significand);
}

long double __extenddfxf2(double d) {
  const u64 b = bits_of(d);
  const int sign = (int)(b >> 63), biased = (int)(b >> 52 & 0x7FF);
  const u64 fraction = b & DOUBLE_FRACTION;
  if (biased == 0x7FF)
    return fraction
               ? pack_fields(sign, EXTENDED_MAX_EXPONENT, 0xC000000000000000ull | fraction << 11)
               : infinity(sign);
  if (biased == 0) {
    if (fraction == 0) return pack_fields(sign, 0, 0);
    const int p = top_bit_index(fraction);
    return pack_fields(sign, p - 1074 + EXTENDED_BIAS, fraction << (63 - p));
  }
  return pack_fields(sign, biased - 1023 + EXTENDED_BIAS, TOP_BIT | fraction << 11);
}

double __truncxfdf2(long double v) {
  const unpacked u = unpack(v);
  const u64 sign = (u64)u.sign << 63;
  if (u.kind == ZERO) return double_of(sign);
  if (u.kind == INFINITE) return double_of(sign | 0x7FF0000000000000ull);
  if (u.kind == NOT_A_NUMBER)
    return double_of(sign | 0x7FF8000000000000ull | (u.significand >> 11 & DOUBLE_FRACTION));
  if (u.exponent > 1023) return double_of(sign | 0x7FF0000000000000ull);
  /* The double's last place: 2^-11 of the significand for a normal result,
   * a fixed 2^-1074 for a subnormal one. */
  const int shift = u.exponent >= -1022 ? 11 : -1011 - u.exponent;
  u64 q;
  if (shift > 64) {
    q = 0;
  } else if (shift == 64) {
    q = u.significand > TOP_BIT;
  } else {
    const u64 rest = u.significand & ((1ull << shift) - 1), half = 1ull << (shift - 1);
    q = u.significand >> shift;
    if (rest > half || (rest == half && (q & 1))) ++q;
  }
  if (shift != 11) return double_of(sign | q); /* 2^52 here is the smallest normal */
  int exponent = u.exponent;
  if (q >> 53) {
    q >>= 1;
    ++exponent;
  }
  if (exponent > 1023) return double_of(sign | 0x7FF0000000000000ull);
  return double_of(sign | (u64)(exponent + 1023) << 52 | (q & DOUBLE_FRACTION));
}

static long double magnitude_to_extended(u64 x, int sign) {
  if (x == 0) return pack_fields(sign, 0, 0);
  const int p = top_bit_index(x);
  return pack_fields(sign, p + EXTENDED_BIAS, x << (63 - p));
}

long double __floatundixf(u64 x) { return magnitude_to_extended(x, 0); }

long double __floatdixf(i64 x) {
  return x < 0 ? magnitude_to_extended(-(u64)x, 1) : magnitude_to_extended((u64)x, 0);
}

/* Truncation; 0 for what is negative or NaN, all ones from 2^64 on. */
u64 __fixunsxfdi(long double v) {
  const unpacked u = unpack(v);
  if (u.kind == NOT_A_NUMBER || u.kind == ZERO || u.sign) return 0;
  if (u.kind == INFINITE || u.exponent >= 64) return ~0ull;
  if (u.exponent < 0) return 0;
  return u.significand >> (63 - u.exponent);
}

/* 64 x 64 -> 128-bit product. */
static void multiply_wide(u64 a, u64 b, u64 *high, u64 *low) {
  const u64 a0 = (uint32_t)a, a1 = a >> 32, b0 = (uint32_t)b, b1 = b >> 32;
  const u64 p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  const u64 middle = (p00 >> 32) + (uint32_t)p01 + (uint32_t)p10;
  *low = (middle << 32) | (uint32_t)p00;
  *high = p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32);
}

long double __mulxf3(long double a, long double b) {
  const unpacked x = unpack(a), y = unpack(b);
  const int sign = x.sign ^ y.sign;
  if (x.kind == NOT_A_NUMBER) return quiet(a);
  if (y.kind == NOT_A_NUMBER) return quiet(b);
  if (x.kind == INFINITE || y.kind == INFINITE)
    return (x.kind == ZERO || y.kind == ZERO) ? indefinite() : infinity(sign);
  if (x.kind == ZERO || y.kind == ZERO) return pack_fields(sign, 0, 0);
  u64 high, low;
  multiply_wide(x.significand, y.significand, &high, &low);
  int exponent = x.exponent + y.exponent;
  if (high & TOP_BIT) {
    ++exponent;
  } else {
    high = high << 1 | low >> 63;
    low <<= 1;
  }
  return round_extended(sign, exponent, high, low);
}

/* |x| >= |y| for two finite nonzero values. */
static int magnitude_at_least(const unpacked *x, const unpacked *y) {
  return x->exponent != y->exponent ? x->exponent > y->exponent : x->significand >= y->significand;
}

long double __addxf3(long double a, long double b) {
  unpacked x = unpack(a), y = unpack(b);
  if (x.kind == NOT_A_NUMBER) return quiet(a);
  if (y.kind == NOT_A_NUMBER) return quiet(b);
  if (x.kind == INFINITE)
    return (y.kind == INFINITE && y.sign != x.sign) ? indefinite() : infinity(x.sign);
  if (y.kind == INFINITE) return infinity(y.sign);
  if (x.kind == ZERO && y.kind == ZERO) return pack_fields(x.sign & y.sign, 0, 0);
  if (y.kind == ZERO) return a;
  if (x.kind == ZERO) return b;
  if (!magnitude_at_least(&x, &y)) {
    const unpacked t = x;
    x = y;
    y = t;
  }
  /* y's significand aligned to x's: 64 bits beside x's, and whatever is
   * shifted out beyond them jammed into the lowest bit. */
  const int d = x.exponent - y.exponent;
  u64 y_high, y_low;
  if (d == 0) {
    y_high = y.significand;
    y_low = 0;
  } else if (d < 64) {
    y_high = y.significand >> d;
    y_low = y.significand << (64 - d);
  } else if (d < 128) {
    y_high = 0;
    y_low = y.significand >> (d - 64);
    if (d > 64 && (y.significand << (128 - d))) y_low |= 1;
  } else {
    y_high = 0;
    y_low = 1;
  }
  int exponent = x.exponent;
  u64 high, low;
  if (x.sign == y.sign) {
    low = y_low;
    high = x.significand + y_high;
    if (high < x.significand) { /* carried out: one place to the right */
      low = low >> 1 | high << 63 | (low & 1);
      high = high >> 1 | TOP_BIT;
      ++exponent;
    }
  } else {
    low = 0 - y_low;
    high = x.significand - y_high - (y_low != 0);
    if (high == 0 && low == 0) return pack_fields(0, 0, 0);
    while (!(high & TOP_BIT)) {
      high = high << 1 | low >> 63;
      low <<= 1;
      --exponent;
    }
  }
  return round_extended(x.sign, exponent, high, low);
}

/* -1, 0 or 1 as a is below, equal to or above b; 2 when either is a NaN. */
static int compare_extendeds(long double a, long double b) {
  const unpacked x = unpack(a), y = unpack(b);
  if (x.kind == NOT_A_NUMBER || y.kind == NOT_A_NUMBER) return 2;
  if (x.kind == ZERO && y.kind == ZERO) return 0;
  if (x.kind == ZERO) return y.sign ? 1 : -1;
  if (y.kind == ZERO) return x.sign ? -1 : 1;
  if (x.sign != y.sign) return x.sign ? -1 : 1;
  int order;
  if (x.kind == INFINITE || y.kind == INFINITE) order = (x.kind == INFINITE) - (y.kind == INFINITE);
  else if (x.exponent != y.exponent) order = x.exponent > y.exponent ? 1 : -1;
  else order = (x.significand > y.significand) - (x.significand < y.significand);
  return x.sign ? -order : order;
}

COMPARISONS(df2, (uint32_t a_low, uint32_t a_high, uint32_t b_low, uint32_t b_high),
            (a_low, a_high, b_low, b_high), compare_doubles)
COMPARISONS(sf2, (float a, float b), (a, b), compare_floats)
COMPARISONS(xf2, (long double a, long double b), (a, b), compare_extendeds)
