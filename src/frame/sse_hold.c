/* The hold of SQLite's MXCSR on 32-bit Windows (see sse_hold.h). */
#include "sse_hold.h"

#include <windows.h>

#define SQLITE_MXCSR 0x1F80u
#define MXCSR_FLAGS 0x3Fu

uint32_t sqh_sse_word_index = SQH_SSE_NO_INDEX;

int sqh_sse_attach(void) {
  const DWORD index = TlsAlloc();
  if (index == TLS_OUT_OF_INDEXES) return 0;
  sqh_sse_word_index = index;
  return 1;
}

void sqh_sse_detach(void) {
  if (sqh_sse_word_index != SQH_SSE_NO_INDEX) TlsFree(sqh_sse_word_index);
  sqh_sse_word_index = SQH_SSE_NO_INDEX;
}

void sqh_sse_set_word_slowly(uint32_t word) {
  TlsSetValue(sqh_sse_word_index, (LPVOID)(uintptr_t)word);
}

static uint32_t read_mxcsr(void) {
  uint32_t mxcsr;
  __asm__ volatile("stmxcsr %0" : "=m"(mxcsr) : : "memory");
  return mxcsr;
}

/* Loads SQLite's MXCSR where the thread's differs in more than its flags
 * (SQLite's flags then join the thread's, and go when its MXCSR is given back). */
static void load_sqlite_mxcsr(uint32_t thread) {
  if ((thread & ~MXCSR_FLAGS) != SQLITE_MXCSR) sqh_sse_load_mxcsr(SQLITE_MXCSR);
}

uint32_t sqh_sse_take_slowly(uint32_t word) {
  const uint32_t thread = read_mxcsr();
  if (word & SQH_SSE_IN_FRAME) {
    sqh_sse_set_thread_word(SQH_SSE_IN_FRAME | SQH_SSE_HELD | thread);
    load_sqlite_mxcsr(thread);
    return 0;
  }
  /* Outside an entry point nothing would give the MXCSR back: the operation
   * borrows it. Loaded even where only the flags differ, so that the
   * operation's flags go too. */
  sqh_sse_load_mxcsr(SQLITE_MXCSR);
  return thread | SQH_SSE_HELD;
}

uint32_t sqh_sse_crossing_enter(void) {
  const uint32_t outer = sqh_sse_thread_word();
  if (outer == 0) return 0; /* already host code: SQLite's worker thread, or no index */
  sqh_sse_set_thread_word(0);
  if (!(outer & SQH_SSE_HELD)) return outer;
  /* The host's MXCSR for the callback. After it the entry point holds
   * nothing: the MXCSR the callback leaves is the thread's from then on,
   * read only if SQLite's next operation comes before the call ends. */
  sqh_sse_load_mxcsr(outer & SQH_SSE_MXCSR_BITS);
  return SQH_SSE_IN_FRAME;
}

void sqh_sse_crossing_leave(uint32_t outer) { sqh_sse_set_thread_word(outer); }
