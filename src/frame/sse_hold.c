/* The hold of SQLite's MXCSR on 32-bit Windows (see sse_hold.h). */
#include "sse_hold.h"

#include <windows.h>

#define HELD 0x80000000u /* above every MXCSR bit, so a held word is never 0 */
#define SQLITE_MXCSR 0x1F80u
#define MXCSR_FLAGS 0x3Fu
#define NO_INDEX 0xFFFFFFFFu

volatile uint32_t sqh_sse_hold_index = NO_INDEX;

static uint32_t hold_index(void) {
  uint32_t index = sqh_sse_hold_index;
  if (index != NO_INDEX) return index;
  const DWORD fresh = TlsAlloc();
  if (fresh == TLS_OUT_OF_INDEXES) return NO_INDEX;
  index = (uint32_t)InterlockedCompareExchange((volatile LONG *)&sqh_sse_hold_index, (LONG)fresh,
                                               (LONG)NO_INDEX);
  if (index == NO_INDEX) return fresh;
  TlsFree(fresh); /* another thread was first */
  return index;
}

void sqh_sse_hold(void) {
  uint32_t host;
  __asm__ volatile("stmxcsr %0" : "=m"(host) : : "memory");
  const uint32_t index = hold_index();
  /* Without a TLS index (the process has used up all 1088) the MXCSR cannot
   * be given back, so it is not taken: SQLite computes in the thread's. */
  if (index == NO_INDEX || !TlsSetValue(index, (LPVOID)(uintptr_t)(host | HELD))) return;
  if ((host & ~MXCSR_FLAGS) != SQLITE_MXCSR) {
    static const uint32_t sqlite_mxcsr = SQLITE_MXCSR;
    __asm__ volatile("ldmxcsr %0" : : "m"(sqlite_mxcsr) : "memory");
  }
}

void sqh_sse_release(void) {
  const uint32_t host = sqh_sse_thread_word() & ~HELD;
  __asm__ volatile("ldmxcsr %0" : : "m"(host) : "memory");
  TlsSetValue(sqh_sse_hold_index, 0);
}

void sqh_sse_unload(void) {
  const uint32_t index =
      (uint32_t)InterlockedExchange((volatile LONG *)&sqh_sse_hold_index, (LONG)NO_INDEX);
  if (index != NO_INDEX) TlsFree(index);
}
