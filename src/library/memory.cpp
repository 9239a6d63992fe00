// Memory, its counters and the global status counters.
#include "frame.h"

using namespace sqh;

// Forwards the host's allocation, heap-limit and status calls to SQLite. 64-bit arguments arrive
// by pointer and are read through the frame's cell helpers; 64-bit results leave either as a
// returned pointer or, in the variants ending in _into, through the caller's pOut. Blocks come
// from SQLite's allocator, so they must be resized and freed through these calls too.
SQH_ENTRY(void *) sqh_malloc(int n) { return sqlite3_malloc(n); }

SQH_ENTRY(void *) sqh_malloc64(const void *n) { return sqlite3_malloc64(frame::uint64_cell(n)); }

SQH_ENTRY(void *) sqh_realloc(void *pOld, int n) { return sqlite3_realloc(pOld, n); }

// A null pOld allocates afresh, and a size of 0 frees pOld and gives null; when growth fails, pOld
// stays valid and still belongs to the caller.
SQH_ENTRY(void *) sqh_realloc64(void *pOld, const void *n) {
  return sqlite3_realloc64(pOld, frame::uint64_cell(n));
}

SQH_ENTRY(void) sqh_free(void *p) { sqlite3_free(p); }

SQH_ENTRY(sqh_uint64 *) sqh_msize(void *p) {
  return frame::result_cell<sqh_uint64>([=] { return sqlite3_msize(p); });
}

SQH_ENTRY(void *) sqh_msize_into(void *p, void *pOut) {
  return frame::into_cell<sqh_uint64>(pOut, [=] { return sqlite3_msize(p); });
}

SQH_ENTRY(sqh_int64 *) sqh_memory_used() {
  return frame::result_cell<sqh_int64>([] { return sqlite3_memory_used(); });
}

SQH_ENTRY(void *) sqh_memory_used_into(void *pOut) {
  return frame::into_cell<sqh_int64>(pOut, [] { return sqlite3_memory_used(); });
}

SQH_ENTRY(sqh_int64 *) sqh_memory_highwater(int resetFlag) {
  // With a nonzero resetFlag the mark drops to current use, yet the result is the mark from before
  // the reset.
  return frame::result_cell<sqh_int64>([=] { return sqlite3_memory_highwater(resetFlag); });
}

SQH_ENTRY(void *) sqh_memory_highwater_into(int resetFlag, void *pOut) {
  return frame::into_cell<sqh_int64>(pOut, [=] { return sqlite3_memory_highwater(resetFlag); });
}

SQH_ENTRY(sqh_int64 *) sqh_soft_heap_limit64(const void *N) {
  // N is read only when the helper runs the lambda. A negative limit changes nothing and just
  // returns the current one.
  return frame::result_cell<sqh_int64>(
      [=] { return sqlite3_soft_heap_limit64(frame::int64_cell(N)); });
}

SQH_ENTRY(void *) sqh_soft_heap_limit64_into(const void *N, void *pOut) {
  return frame::into_cell<sqh_int64>(
      pOut, [=] { return sqlite3_soft_heap_limit64(frame::int64_cell(N)); });
}

SQH_ENTRY(sqh_int64 *) sqh_hard_heap_limit64(const void *N) {
  return frame::result_cell<sqh_int64>(
      [=] { return sqlite3_hard_heap_limit64(frame::int64_cell(N)); });
}

SQH_ENTRY(void *) sqh_hard_heap_limit64_into(const void *N, void *pOut) {
  return frame::into_cell<sqh_int64>(
      pOut, [=] { return sqlite3_hard_heap_limit64(frame::int64_cell(N)); });
}

SQH_ENTRY(int) sqh_release_memory(int n) { return sqlite3_release_memory(n); }

SQH_ENTRY(int) sqh_status(int op, int *pCurrent, int *pHighwater, int resetFlag) {
  return sqlite3_status(op, pCurrent, pHighwater, resetFlag);
}

SQH_ENTRY(int) sqh_status64(int op, sqh_int64 *pCurrent, sqh_int64 *pHighwater, int resetFlag) {
  return sqlite3_status64(op, pCurrent, pHighwater, resetFlag);
}
