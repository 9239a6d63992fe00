/* What the compiler would otherwise do with floating-point instructions, in
 * integer code.
 *
 * On 32-bit Windows SQLite is compiled without x87 or SSE instructions. The
 * compiler then calls these libgcc routines for comparisons, for conversions
 * between integers, floats and doubles (its + - * / go to sse_arithmetic.c).
 * Integer code depends on no mode of the thread and raises no exception
 * flag. The results are those of SQLite on x86-64: conversions as SSE2 makes
 * them (truncation, round to nearest even, the "integer indefinite" 0x80...0
 * for what does not fit), comparisons as IEEE 754 has them. */
#include <stdint.h>
#include <string.h>

#include "double_bits.h"

typedef uint64_t u64;
typedef int64_t i64;

#define TOP_BIT 0x8000000000000000ull
#define DOUBLE_FRACTION 0x000FFFFFFFFFFFFFull
#define INTEGER_INDEFINITE ((i64)TOP_BIT)

static int top_bit_index(u64 x) { return 63 - __builtin_clzll(x); }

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

/* As x86-64 converts to unsigned int: through a 64-bit signed conversion
 * whose low word is kept, so -1.5 gives 0xFFFFFFFF, 2^32 + 5 gives 5, and
 * what does not fit 64 bits (infinities, NaNs) gives 0. */
uint32_t __fixunsdfsi(double d) { return (uint32_t)__fixdfdi(d); }

double __floatsidf(int32_t x) { return __floatdidf(x); }

double __floatunsidf(uint32_t x) { return __floatundidf(x); }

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

COMPARISONS(df2, (uint32_t a_low, uint32_t a_high, uint32_t b_low, uint32_t b_high),
            (a_low, a_high, b_low, b_high), compare_doubles)
COMPARISONS(sf2, (float a, float b), (a, b), compare_floats)
