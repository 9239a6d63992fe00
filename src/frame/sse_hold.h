/* The SSE state SQLite's arithmetic runs in on 32-bit Windows, held only
 * while it is needed.
 *
 * SQLite there does its double and float arithmetic through the compiler's
 * floating-point routines (sse_arithmetic.c), each one SSE instruction. Each
 * thread has one word (a TLS slot taken when the library loads) that says
 * where the thread is:
 *   0                     host code: outside any entry point, or in a host
 *                         callback that SQLite called;
 *   IN_FRAME              inside an entry point, SQLite's MXCSR not held;
 *   IN_FRAME|HELD|mxcsr   inside an entry point, SQLite's MXCSR held, and
 *                         `mxcsr` the thread's own, to give back.
 * Inside an entry point the first REAL operation holds SQLite's MXCSR (every
 * exception masked, round to nearest, no flush-to-zero, no
 * denormals-are-zero) until the entry point returns; a call that does no
 * REAL arithmetic (most of them) never reads or changes the MXCSR. Outside
 * one (SQLite's own worker threads, a method a host calls through SQLite's
 * structures) each operation borrows SQLite's MXCSR and puts the thread's
 * back at once. A callback crossing (callback_crossing.cpp) gives the host
 * its own MXCSR for the callback; after it the entry point holds nothing
 * until SQLite's next operation, which takes SQLite's MXCSR again. */
#ifndef SQH_SSE_HOLD_H
#define SQH_SSE_HOLD_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Inlined into every frame and operation, whatever the compiler's count. */
#define SQH_SSE_INLINE static inline __attribute__((always_inline))

#define SQH_SSE_HELD 0x80000000u
#define SQH_SSE_IN_FRAME 0x40000000u
#define SQH_SSE_MXCSR_BITS 0x0000FFFFu
#define SQH_SSE_NO_INDEX 0xFFFFFFFFu

/* The thread word's TLS index, SQH_SSE_NO_INDEX without one. Without one
 * every operation borrows SQLite's MXCSR, as outside an entry point. */
extern uint32_t sqh_sse_word_index;

/* At load: takes the TLS index (0 if the process has none left). */
int sqh_sse_attach(void);
/* At unload: gives it back. */
void sqh_sse_detach(void);

/* For an operation whose word says nothing is held (out of line): holds
 * SQLite's MXCSR inside an entry point and returns 0, or outside one loads it
 * and returns the thread's MXCSR | SQH_SSE_HELD, to be given back. */
uint32_t sqh_sse_take_slowly(uint32_t word);
/* Stores the word through TlsSetValue (an index above 63 on a thread that has
 * no expansion slots yet). */
void sqh_sse_set_word_slowly(uint32_t word);

/* The thread word, read from the thread's TLS slots in its TEB (the first 64
 * at fs:0xE10, the rest behind the pointer at fs:0xF94). */
SQH_SSE_INLINE uint32_t sqh_sse_thread_word(void) {
  const uint32_t index = sqh_sse_word_index;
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

/* Stores the thread word where TlsSetValue would (a TLS call costs tens of
 * ns under Wine). */
SQH_SSE_INLINE void sqh_sse_set_thread_word(uint32_t word) {
  const uint32_t index = sqh_sse_word_index;
  if (index < 64) {
    __asm__ volatile("movl %1, %%fs:0xE10(,%0,4)" : : "r"(index), "r"(word) : "memory");
  } else if (index < 64 + 1024) {
    uint32_t *expansion;
    __asm__ volatile("movl %%fs:0xF94, %0" : "=r"(expansion));
    if (expansion) expansion[index - 64] = word;
    else if (word) sqh_sse_set_word_slowly(word);
  }
}

SQH_SSE_INLINE void sqh_sse_load_mxcsr(uint32_t mxcsr) {
  __asm__ volatile("ldmxcsr %0" : : "m"(mxcsr) : "memory");
}

/* An entry point's start: the word it found, for its end. */
SQH_SSE_INLINE uint32_t sqh_sse_frame_enter(void) {
  const uint32_t outer = sqh_sse_thread_word();
  sqh_sse_set_thread_word(SQH_SSE_IN_FRAME);
  return outer;
}

/* An entry point's end: the thread's MXCSR back if the call held SQLite's
 * (which also drops the flags SQLite's arithmetic raised), and the word as
 * the entry point found it. */
SQH_SSE_INLINE void sqh_sse_frame_leave(uint32_t outer) {
  const uint32_t word = sqh_sse_thread_word();
  if (word & SQH_SSE_HELD) sqh_sse_load_mxcsr(word & SQH_SSE_MXCSR_BITS);
  sqh_sse_set_thread_word(outer);
}

/* Before floating-point work for SQLite: SQLite's MXCSR, held or borrowed.
 * Returns what sqh_sse_give_back needs after the work. */
SQH_SSE_INLINE uint32_t sqh_sse_take(void) {
  const uint32_t word = sqh_sse_thread_word();
  return (word & SQH_SSE_HELD) ? 0 : sqh_sse_take_slowly(word);
}

/* After it: a borrowed MXCSR goes back at once. */
SQH_SSE_INLINE void sqh_sse_give_back(uint32_t taken) {
  if (taken) sqh_sse_load_mxcsr(taken & SQH_SSE_MXCSR_BITS);
}

/* Around a host callback (callback_crossing.cpp): the host's MXCSR and the
 * word 0 for the callback; enter returns the word to put back after it
 * (IN_FRAME where SQLite's MXCSR was held: the MXCSR the callback leaves is
 * the thread's own from then on). */
uint32_t sqh_sse_crossing_enter(void);
void sqh_sse_crossing_leave(uint32_t outer);

#ifdef __cplusplus
}
#endif

#endif
