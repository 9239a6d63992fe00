/* A host built the way Visual Studio builds an x86 program, linked against
 * the release's sqh.lib: compiled for the MSVC ABI and linked by an MSVC-style
 * linker with /SAFESEH. It uses no C run-time headers; what it needs from
 * KERNEL32.dll and msvcrt.dll is declared here. It prints SQLite's text for
 * its result code: "not an error" when a 64-bit rowid came back in a result
 * cell intact. */
#include "sqh.h"

__declspec(dllimport) void *__stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void *file, const void *bytes, unsigned long count,
                                              unsigned long *written, void *overlapped);
__declspec(dllimport) void __stdcall ExitProcess(unsigned code);
__declspec(dllimport) void __cdecl free(void *block);

void __cdecl start(void) {
  sqlite3 *db = 0;
  int rc = sqh_open(":memory:", &db);
  if (rc == 0)
    rc =
        sqh_exec(db, "CREATE TABLE t(x); INSERT INTO t(rowid, x) VALUES(4294967298, 'a')", 0, 0, 0);
  if (rc == 0) {
    sqh_int64 *rowid = sqh_last_insert_rowid(db);
    rc = rowid != 0 && *rowid == 4294967298LL ? 0 : 1;
    free(rowid); /* result cells come from msvcrt's heap */
  }
  const char *text = sqh_errstr(rc);
  unsigned long length = 0, written = 0;
  while (text[length] != 0) ++length;
  WriteFile(GetStdHandle((unsigned long)-11), text, length, &written, 0);
  sqh_close(db);
  ExitProcess((unsigned)rc);
}
