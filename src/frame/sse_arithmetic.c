/* SQLite's double and float arithmetic on 32-bit Windows: the compiler's
 * routines for + - * / and narrowing, each one SSE2 instruction in SQLite's
 * MXCSR, held or borrowed (sse_hold.h). Compiled with SSE2 in the convention of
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

/* Each operation between the take and the give-back: the empty asm
 * statements take the operands from the far side of the take and the result
 * to the near side of the give-back, so the compiler cannot move the
 * instruction out of SQLite's MXCSR. */
#define DOUBLE_BINARY(name, instruction)                                            \
  uint64_t name(uint32_t a_low, uint32_t a_high, uint32_t b_low, uint32_t b_high) { \
    const uint32_t taken = sqh_sse_take();                                          \
    __m128d a = from_words(a_low, a_high), b = from_words(b_low, b_high);           \
    __asm__ volatile("" : "+x"(a), "+x"(b) : : "memory");                           \
    __m128d r = instruction(a, b);                                                  \
    __asm__ volatile("" : "+x"(r) : : "memory");                                    \
    sqh_sse_give_back(taken);                                                       \
    return to_words(r);                                                             \
  }
DOUBLE_BINARY(__adddf3, _mm_add_sd)
DOUBLE_BINARY(__subdf3, _mm_sub_sd)
DOUBLE_BINARY(__muldf3, _mm_mul_sd)
DOUBLE_BINARY(__divdf3, _mm_div_sd)

#define FLOAT_BINARY(name, op)                            \
  float name(float a, float b) {                          \
    const uint32_t taken = sqh_sse_take();                \
    __asm__ volatile("" : "+x"(a), "+x"(b) : : "memory"); \
    float r = a op b;                                     \
    __asm__ volatile("" : "+x"(r) : : "memory");          \
    sqh_sse_give_back(taken);                             \
    return r;                                             \
  }
FLOAT_BINARY(__addsf3, +)
FLOAT_BINARY(__subsf3, -)
FLOAT_BINARY(__mulsf3, *)
FLOAT_BINARY(__divsf3, /)

float __truncdfsf2(uint32_t low, uint32_t high) {
  const uint32_t taken = sqh_sse_take();
  __m128d a = from_words(low, high);
  __asm__ volatile("" : "+x"(a) : : "memory");
  __m128 r = _mm_cvtsd_ss(_mm_setzero_ps(), a);
  __asm__ volatile("" : "+x"(r) : : "memory");
  sqh_sse_give_back(taken);
  return _mm_cvtss_f32(r);
}

/* SQLite's sqrt(): SSE2's square root is correctly rounded. */
uint64_t sqh_sse_sqrt(uint32_t low, uint32_t high) {
  const uint32_t taken = sqh_sse_take();
  __m128d a = from_words(low, high);
  __asm__ volatile("" : "+x"(a) : : "memory");
  __m128d r = _mm_sqrt_sd(a, a);
  __asm__ volatile("" : "+x"(r) : : "memory");
  sqh_sse_give_back(taken);
  return to_words(r);
}
