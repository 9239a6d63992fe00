// [Memory, status and utilities]:
// the forwards of the family that no kind expresses, listed `hand-written`
// in src/frame/sqh.exports; the others are generated.
#include "frame.h"

// SQLite sleeps in microseconds held in an int, and the Windows VFS rounds
// them up to milliseconds in an int (microseconds + 999): more than 2147482 ms
// at once overflows. Longer sleeps go in pieces; a negative one sleeps 0.
static int sleep_milliseconds(int ms) {
  constexpr int longest_piece = 2147482;
  if (ms <= 0) return sqlite3_sleep(0);
  int slept = 0;
  for (int left = ms; left > 0;) {
    const int piece = left < longest_piece ? left : longest_piece;
    slept += sqlite3_sleep(piece);
    left -= piece;
  }
  return slept;
}

SQH_ENTRY(int) sqh_sleep(int ms) { return sleep_milliseconds(ms); }
