/* SQLite's double and float arithmetic on 32-bit Windows: the compiler's
 * routines for + - * / and narrowing, each one SSE2 instruction once SQLite's
 * MXCSR is held (sse_hold.h). Compiled with SSE2 in the convention of
 * SQLite's objects (doubles returned in EDX:EAX, floats in EAX). */
#include <emmintrin.h>
#include <stdint.h>

#include "sse_hold.h"

/* A double crosses as its two 32-bit words, low first, as it lies on the
 * stack and as it comes back in EDX:EAX: SQLite's code, compiled without
 * SSE, stores an argument as two words, and one 8-byte load of them would
 * stall on store forwarding. So the routines take and return the words. */
static inline __m128d from_words(uint32_t low, uint32_t high) {
  return _mm_castsi128_pd(
      _mm_unpacklo_epi32(_mm_cvtsi32_si128((int)low), _mm_cvtsi32_si128((int)high)));
}

static inline uint64_t to_words(__m128d value) {
  const __m128i bits = _mm_castpd_si128(value);
  return (uint32_t)_mm_cvtsi128_si32(bits) |
         (uint64_t)(uint32_t)_mm_cvtsi128_si32(_mm_srli_epi64(bits, 32)) << 32;
}

/* Each operation after the hold: the empty asm takes the operands from the
 * far side of the call, so the compiler cannot compute before it. */
#define DOUBLE_BINARY(name, instruction)                                            \
  uint64_t name(uint32_t a_low, uint32_t a_high, uint32_t b_low, uint32_t b_high) { \
    sqh_sse_hold_once();                                                            \
    __m128d a = from_words(a_low, a_high), b = from_words(b_low, b_high);           \
    __asm__ volatile("" : "+x"(a), "+x"(b) : : "memory");                           \
    return to_words(instruction(a, b));                                             \
  }
DOUBLE_BINARY(__adddf3, _mm_add_sd)
DOUBLE_BINARY(__subdf3, _mm_sub_sd)
DOUBLE_BINARY(__muldf3, _mm_mul_sd)
DOUBLE_BINARY(__divdf3, _mm_div_sd)

#define FLOAT_BINARY(name, op)                            \
  float name(float a, float b) {                          \
    sqh_sse_hold_once();                                  \
    __asm__ volatile("" : "+x"(a), "+x"(b) : : "memory"); \
    return a op b;                                        \
  }
FLOAT_BINARY(__addsf3, +)
FLOAT_BINARY(__subsf3, -)
FLOAT_BINARY(__mulsf3, *)
FLOAT_BINARY(__divsf3, /)

float __truncdfsf2(uint32_t low, uint32_t high) {
  sqh_sse_hold_once();
  __m128d a = from_words(low, high);
  __asm__ volatile("" : "+x"(a) : : "memory");
  return _mm_cvtss_f32(_mm_cvtsd_ss(_mm_setzero_ps(), a));
}

/* SQLite's sqrt(): SSE2's square root is correctly rounded. */
uint64_t sqh_sse_sqrt(uint32_t low, uint32_t high) {
  sqh_sse_hold_once();
  __m128d a = from_words(low, high);
  __asm__ volatile("" : "+x"(a) : : "memory");
  return to_words(_mm_sqrt_sd(a, a));
}

/* One step of SQLite's compensated summation (sum(), total(), avg(); the
 * patch 0006-sum-step-in-one-routine): the operations of
 * kahanBabuskaNeumaierStep() in their order, each rounded once, under one
 * hold instead of a routine call each. The sum and error were last stored
 * here, as one 8-byte store each, so their loads are forwarded. */
void sqh_sse_sum_step(double *sum, double *error, uint32_t r_low, uint32_t r_high) {
  sqh_sse_hold_once();
  __m128d s = _mm_load_sd(sum), e = _mm_load_sd(error), r = from_words(r_low, r_high);
  __asm__ volatile("" : "+x"(s), "+x"(e), "+x"(r) : : "memory");
  const __m128d t = _mm_add_sd(s, r);
  const __m128d magnitude = _mm_castsi128_pd(_mm_set_epi32(0, 0, 0x7FFFFFFF, -1));
  /* fabs(s) > fabs(r), false when either is a NaN; ucomisd raises nothing
   * for a quiet NaN. */
  if (_mm_ucomigt_sd(_mm_and_pd(s, magnitude), _mm_and_pd(r, magnitude)))
    e = _mm_add_sd(e, _mm_add_sd(_mm_sub_sd(s, t), r));
  else e = _mm_add_sd(e, _mm_add_sd(_mm_sub_sd(r, t), s));
  _mm_store_sd(error, e);
  _mm_store_sd(sum, t);
}
