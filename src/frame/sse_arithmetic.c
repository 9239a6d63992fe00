/* SQLite's double and float arithmetic on 32-bit Windows: the compiler's
 * routines for + - * / and narrowing, each one SSE2 instruction once SQLite's
 * MXCSR is held (sse_hold.h). Compiled with SSE2 in the convention of
 * SQLite's objects (doubles returned in EDX:EAX, floats in EAX). */
#include "sse_hold.h"

static inline void hold(void) {
  if (!sqh_sse_held()) sqh_sse_hold();
}

/* Each operation after the hold: the empty asm takes the operands from
 * memory's side of the call, so the compiler cannot compute before it. */
#define SSE_BINARY(name, type, op)                        \
  type name(type a, type b) {                             \
    hold();                                               \
    __asm__ volatile("" : "+x"(a), "+x"(b) : : "memory"); \
    return a op b;                                        \
  }
SSE_BINARY(__adddf3, double, +)
SSE_BINARY(__subdf3, double, -)
SSE_BINARY(__muldf3, double, *)
SSE_BINARY(__divdf3, double, /)
SSE_BINARY(__addsf3, float, +)
SSE_BINARY(__subsf3, float, -)
SSE_BINARY(__mulsf3, float, *)
SSE_BINARY(__divsf3, float, /)

float __truncdfsf2(double a) {
  hold();
  __asm__ volatile("" : "+x"(a) : : "memory");
  return (float)a;
}

/* SQLite's sqrt(): SSE2's square root is correctly rounded. */
double sqh_sse_sqrt(double x) {
  hold();
  __asm__ volatile("sqrtsd %1, %0" : "=x"(x) : "x"(x) : "memory");
  return x;
}

/* The run time's math functions run with SQLite's MXCSR too. */
void sqh_sse_hold_for_math(void) { hold(); }
