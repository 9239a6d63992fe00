/* The <math.h> that musl's libm sources see in the library (src/math/):
 * only what they use, with the double_t of SQLite's convention (no x87:
 * FLT_EVAL_METHOD 0). The C run time's own <math.h> has x87 inline code. */
#ifndef SQH_MUSL_MATH_H
#define SQH_MUSL_MATH_H

#include <stdint.h>

#include "math_names.h"

typedef double double_t;
typedef float float_t;

#define NAN __builtin_nanf("")
#define INFINITY __builtin_inff()
#define HUGE_VALF INFINITY
#define HUGE_VAL ((double)INFINITY)

#define FP_NAN 0
#define FP_INFINITE 1
#define FP_ZERO 2
#define FP_SUBNORMAL 3
#define FP_NORMAL 4

/* Classified by the bits, in integer code. */
static inline int sqh_math_bits_isnan(double x) {
  union {
    double f;
    uint64_t i;
  } u = {x};
  return (u.i & 0x7FFFFFFFFFFFFFFFull) > 0x7FF0000000000000ull;
}
static inline int sqh_math_bits_isinf(double x) {
  union {
    double f;
    uint64_t i;
  } u = {x};
  return (u.i & 0x7FFFFFFFFFFFFFFFull) == 0x7FF0000000000000ull;
}
static inline int sqh_math_bits_signbit(double x) {
  union {
    double f;
    uint64_t i;
  } u = {x};
  return (int)(u.i >> 63);
}
#define isnan(x) sqh_math_bits_isnan(x)
#define isinf(x) sqh_math_bits_isinf(x)
#define signbit(x) sqh_math_bits_signbit(x)

double acos(double);
double acosh(double);
double asin(double);
double asinh(double);
double atan(double);
double atan2(double, double);
double atanh(double);
double ceil(double);
double cos(double);
double cosh(double);
double exp(double);
double expm1(double);
double fabs(double);
double floor(double);
double fmod(double, double);
double log(double);
double log10(double);
double log1p(double);
double log2(double);
double pow(double, double);
double scalbn(double, int);
double sin(double);
double sinh(double);
double sqrt(double);
double tan(double);
double tanh(double);
double trunc(double);

#endif
