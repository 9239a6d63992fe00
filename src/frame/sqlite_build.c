/* SQLite itself and its query result formatter (ext/qrf), compiled into the
 * library, and the one internal the frame reads: SQLite's own no-op mutex
 * methods, to tell them from real ones. */
#if SQH_NO_X87
/* SQLite's calls of the run time's math functions go to the x87 ones of
 * x87_math.c, and its square roots to SSE2's, which is correctly rounded
 * (sse_hold.c). */
#include <math.h>
#include <string.h>

#include "x87_math.h"

static double sqh_double_of(unsigned long long bits) {
  double d;
  memcpy(&d, &bits, sizeof d);
  return d;
}

#define SQH_SHIM_1(name) \
  static double sqh_##name(double x) { return sqh_double_of(sqh_x87_##name(x)); }
#define SQH_SHIM_2(name) \
  static double sqh_##name(double x, double y) { return sqh_double_of(sqh_x87_##name(x, y)); }
SQH_X87_MATH_1(SQH_SHIM_1)
SQH_X87_MATH_2(SQH_SHIM_2)

/* Defined on the double's two words (sse_arithmetic.c), in the same convention. */
double sqh_sse_sqrt(double x);

#define acos sqh_acos
#define acosh sqh_acosh
#define asin sqh_asin
#define asinh sqh_asinh
#define atan sqh_atan
#define atanh sqh_atanh
#define cos sqh_cos
#define cosh sqh_cosh
#define exp sqh_exp
#define log sqh_log
#define log10 sqh_log10
#define log2 sqh_log2
#define sin sqh_sin
#define sinh sqh_sinh
#define tan sqh_tan
#define tanh sqh_tanh
#define trunc sqh_trunc
#define ceil sqh_ceil
#define floor sqh_floor
#define atan2 sqh_atan2
#define fmod sqh_fmod
#define pow sqh_pow
#define sqrt sqh_sse_sqrt
#endif

#include "sqlite3.c"
#include "qrf.c"

const sqlite3_mutex_methods *sqh_sqlite_noop_mutex(void) { return sqlite3NoopMutex(); }
