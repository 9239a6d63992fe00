/* The math functions SQLite calls, under names of the library's own, so that
 * neither they nor SQLite's calls of them meet the C run time's functions of
 * the same names: musl's, but for the hyperbolic family (hyperbolic.c); sqrt
 * is SSE2's (sse_arithmetic.c). Nothing here is exported (the export list
 * names what leaves the DLL). */
#ifndef SQH_MATH_NAMES_H
#define SQH_MATH_NAMES_H

#define hidden

#define acos sqh_math_acos
#define acosh sqh_math_acosh
#define asin sqh_math_asin
#define asinh sqh_math_asinh
#define atan sqh_math_atan
#define atan2 sqh_math_atan2
#define atanh sqh_math_atanh
#define ceil sqh_math_ceil
#define cos sqh_math_cos
#define cosh sqh_math_cosh
#define exp sqh_math_exp
#define expm1 sqh_math_expm1
#define fabs sqh_math_fabs
#define floor sqh_math_floor
#define fmod sqh_math_fmod
#define log sqh_math_log
#define log10 sqh_math_log10
#define log1p sqh_math_log1p
#define log2 sqh_math_log2
#define pow sqh_math_pow
#define scalbn sqh_math_scalbn
#define sin sqh_math_sin
#define sinh sqh_math_sinh
#define sqrt sqh_sse_sqrt
#define tan sqh_math_tan
#define tanh sqh_math_tanh
#define trunc sqh_math_trunc

#endif
