/* SQLite itself, its query result formatter (ext/qrf), its append VFS
 * (ext/misc/appendvfs.c), its incremental integrity check (ext/intck) and
 * its index advisor (ext/expert), compiled into the library, and the one
 * internal
 * the frame reads: SQLite's own no-op mutex methods, to tell them from real
 * ones. */
#if SQH_NO_X87
/* SQLite's calls of the math functions go to musl's, compiled into the
 * library like SQLite (src/math/include/math_names.h), and its square roots
 * to SSE2's, which is correctly rounded (sse_arithmetic.c, defined on the
 * double's two words, in the same convention). */
#include "../math/include/math_names.h"
#undef hidden
#undef fabs /* the compiler's, integer code: <math.h> has it inline */
/* A step of sum(), total() and avg() in one routine (sse_arithmetic.c; the
 * patch sum-step-in-one-routine). */
void sqh_sse_sum_step(double *sum, double *error, double r);
#define SQH_SUM_STEP sqh_sse_sum_step
#endif

/* Set by the checked build at load (checked.cpp): statements and blob
 * handles are then never placed in a connection's lookaside (the patch
 * 0014-handles-off-the-lookaside-where-asked). */
int sqh_handles_off_lookaside;
#define SQH_HANDLES_OFF_LOOKASIDE sqh_handles_off_lookaside

#include "sqlite3.c"
#include "qrf.c"
/* The append VFS marks its initialization for export, as a loadable
 * extension; the library exports only its entry points (sqh_appendvfs_init). */
#pragma push_macro("__declspec")
#undef __declspec
#define __declspec(x)
#include "appendvfs.c"
#pragma pop_macro("__declspec")
#include "sqlite3intck.c"
#include "sqlite3expert.c"

const sqlite3_mutex_methods *sqh_sqlite_noop_mutex(void) { return sqlite3NoopMutex(); }
