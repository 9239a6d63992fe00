// String comparison, SQL keywords, randomness, sleeping, the error log and
// formatting.
#include "frame.h"

using namespace sqh;

SQH_ENTRY(int) sqh_strglob(const char *zGlob, const char *zStr) {
  return sqlite3_strglob(zGlob, zStr);
}

SQH_ENTRY(int) sqh_stricmp(const char *zLeft, const char *zRight) {
  return sqlite3_stricmp(zLeft, zRight);
}

SQH_ENTRY(int) sqh_strnicmp(const char *zLeft, const char *zRight, int N) {
  return sqlite3_strnicmp(zLeft, zRight, N);
}

SQH_ENTRY(int) sqh_strlike(const char *zGlob, const char *zStr, int cEsc) {
  return sqlite3_strlike(zGlob, zStr, cEsc);
}

SQH_ENTRY(int) sqh_keyword_count() { return sqlite3_keyword_count(); }

SQH_ENTRY(int) sqh_keyword_name(int i, const char **pzName, int *pnName) {
  return sqlite3_keyword_name(i, pzName, pnName);
}

SQH_ENTRY(int) sqh_keyword_check(const char *zName, int nName) {
  return sqlite3_keyword_check(zName, nName);
}

SQH_ENTRY(void) sqh_randomness(int N, void *P) { sqlite3_randomness(N, P); }

SQH_ENTRY(int) sqh_sleep(int ms) { return frame::sleep_milliseconds(ms); }

// Exactly one argument follows the format.
SQH_ENTRY(void) sqh_log(int iErrCode, const char *zFormat, const void *arg) {
  sqlite3_log(iErrCode, zFormat, arg);
}

SQH_ENTRY(char *) sqh_mprintf(const char *zFormat, const void *arg) {
  return sqlite3_mprintf(zFormat, arg);
}

SQH_ENTRY(char *) sqh_snprintf(int n, char *zBuf, const char *zFormat, const void *arg) {
  return sqlite3_snprintf(n, zBuf, zFormat, arg);
}
