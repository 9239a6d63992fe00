/* The SSE state SQLite's arithmetic runs in on 32-bit Windows, held only
 * while it is needed.
 *
 * SQLite there does its double and float arithmetic through the compiler's
 * floating-point routines (sse_arithmetic.c), each one SSE instruction. The first
 * of them in an entry point's call saves the thread's MXCSR in a thread-local
 * word and loads SQLite's (every exception masked, round to nearest, no
 * flush-to-zero, no denormals-are-zero); the entry point's frame puts the
 * thread's MXCSR back on the way out, which also drops the flags SQLite's
 * arithmetic raised. A call that does no REAL arithmetic (most of them)
 * neither reads nor changes the MXCSR, which is costly to read: it only
 * reads the thread word, twice. */
#ifndef SQH_SSE_HOLD_H
#define SQH_SSE_HOLD_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The thread word's TLS index; 0xFFFFFFFF until the first hold. */
extern volatile uint32_t sqh_sse_hold_index;

/* Saves this thread's MXCSR in its word and loads SQLite's. */
void sqh_sse_hold(void);
/* Puts the saved MXCSR back and clears the word. */
void sqh_sse_release(void);
/* At the library's unload: the TLS index is freed. */
void sqh_sse_unload(void);

/* The thread word, read from the thread's TLS slots in its TEB (the first 64
 * at fs:0xE10, the rest behind the pointer at fs:0xF94): nonzero while the
 * MXCSR is held. */
static inline uint32_t sqh_sse_thread_word(void) {
  const uint32_t index = sqh_sse_hold_index;
  uint32_t word = 0;
  if (index < 64) {
    __asm__ volatile("movl %%fs:0xE10(,%1,4), %0" : "=r"(word) : "r"(index));
  } else if (index < 64 + 1024) {
    const uint32_t *expansion;
    __asm__ volatile("movl %%fs:0xF94, %0" : "=r"(expansion));
    if (expansion) word = expansion[index - 64];
  }
  return word;
}

static inline int sqh_sse_held(void) { return sqh_sse_thread_word() != 0; }

/* Before floating-point work for SQLite: holds the MXCSR unless held. */
static inline void sqh_sse_hold_once(void) {
  if (!sqh_sse_held()) sqh_sse_hold();
}

#ifdef __cplusplus
}
#endif

#endif
