// Library configuration: one entry point per sqlite3_config option code.
#include "frame.h"

using namespace sqh;

SQH_ENTRY(int) sqh_config_singlethread() { return sqlite3_config(SQLITE_CONFIG_SINGLETHREAD); }

SQH_ENTRY(int) sqh_config_multithread() { return frame::threaded_mode(SQLITE_CONFIG_MULTITHREAD); }

SQH_ENTRY(int) sqh_config_serialized() { return frame::threaded_mode(SQLITE_CONFIG_SERIALIZED); }

SQH_ENTRY(int) sqh_config_malloc(const sqlite3_mem_methods *pMem) {
  return sqlite3_config(SQLITE_CONFIG_MALLOC, pMem);
}

SQH_ENTRY(int) sqh_config_getmalloc(sqlite3_mem_methods *pMem) {
  return sqlite3_config(SQLITE_CONFIG_GETMALLOC, pMem);
}

SQH_ENTRY(int) sqh_config_scratch(void *pBuf, int sz, int N) {
  return sqlite3_config(SQLITE_CONFIG_SCRATCH, pBuf, sz, N);
}

SQH_ENTRY(int) sqh_config_pagecache(void *pBuf, int sz, int N) {
  return sqlite3_config(SQLITE_CONFIG_PAGECACHE, pBuf, sz, N);
}

SQH_ENTRY(int) sqh_config_heap(void *pBuf, int nByte, int mnReq) {
  return sqlite3_config(SQLITE_CONFIG_HEAP, pBuf, nByte, mnReq);
}

SQH_ENTRY(int) sqh_config_memstatus(int bMemstat) {
  return sqlite3_config(SQLITE_CONFIG_MEMSTATUS, bMemstat);
}

SQH_ENTRY(int) sqh_config_mutex(const sqlite3_mutex_methods *pMutex) {
  return sqlite3_config(SQLITE_CONFIG_MUTEX, pMutex);
}

SQH_ENTRY(int) sqh_config_getmutex(sqlite3_mutex_methods *pMutex) {
  return sqlite3_config(SQLITE_CONFIG_GETMUTEX, pMutex);
}

SQH_ENTRY(int) sqh_config_lookaside(int sz, int cnt) {
  return sqlite3_config(SQLITE_CONFIG_LOOKASIDE, sz, cnt);
}

SQH_ENTRY(int) sqh_config_pcache(const sqlite3_pcache_methods *pPcache) {
  return sqlite3_config(SQLITE_CONFIG_PCACHE, pPcache);
}

SQH_ENTRY(int) sqh_config_getpcache(sqlite3_pcache_methods *pPcache) {
  return sqlite3_config(SQLITE_CONFIG_GETPCACHE, pPcache);
}

SQH_ENTRY(int) sqh_config_log(void(SQH_CALLBACK *xLog)(void *, int, const char *), void *pArg) {
  return sqlite3_config(SQLITE_CONFIG_LOG, xLog, pArg);
}

SQH_ENTRY(int) sqh_config_uri(int bOpenUri) { return sqlite3_config(SQLITE_CONFIG_URI, bOpenUri); }

SQH_ENTRY(int) sqh_config_pcache2(const sqlite3_pcache_methods2 *pPcache) {
  return sqlite3_config(SQLITE_CONFIG_PCACHE2, pPcache);
}

SQH_ENTRY(int) sqh_config_getpcache2(sqlite3_pcache_methods2 *pPcache) {
  return sqlite3_config(SQLITE_CONFIG_GETPCACHE2, pPcache);
}

SQH_ENTRY(int) sqh_config_covering_index_scan(int bUseCis) {
  return sqlite3_config(SQLITE_CONFIG_COVERING_INDEX_SCAN, bUseCis);
}

SQH_ENTRY(int) sqh_config_sqllog(void(SQH_CALLBACK *xSqllog)(void *, sqlite3 *, const char *, int),
                                 void *pArg) {
  return sqlite3_config(SQLITE_CONFIG_SQLLOG, xSqllog, pArg);
}

// Both sizes travel as 64-bit variadic arguments, the default first.
SQH_ENTRY(int) sqh_config_mmap_size(const void *szMmap, const void *mxMmap) {
  return sqlite3_config(SQLITE_CONFIG_MMAP_SIZE, frame::int64_cell(szMmap),
                        frame::int64_cell(mxMmap));
}

SQH_ENTRY(int) sqh_config_win32_heapsize(int nHeap) {
  return sqlite3_config(SQLITE_CONFIG_WIN32_HEAPSIZE, nHeap);
}

SQH_ENTRY(int) sqh_config_pcache_hdrsz(int *pHdrsz) {
  return sqlite3_config(SQLITE_CONFIG_PCACHE_HDRSZ, pHdrsz);
}

SQH_ENTRY(int) sqh_config_pmasz(unsigned int szPma) {
  return sqlite3_config(SQLITE_CONFIG_PMASZ, szPma);
}

SQH_ENTRY(int) sqh_config_stmtjrnl_spill(int nByte) {
  return sqlite3_config(SQLITE_CONFIG_STMTJRNL_SPILL, nByte);
}

SQH_ENTRY(int) sqh_config_small_malloc(int bSmall) {
  return sqlite3_config(SQLITE_CONFIG_SMALL_MALLOC, bSmall);
}

SQH_ENTRY(int) sqh_config_sorterref_size(int nByte) {
  return sqlite3_config(SQLITE_CONFIG_SORTERREF_SIZE, nByte);
}

// The size travels as a 64-bit variadic argument.
SQH_ENTRY(int) sqh_config_memdb_maxsize(const void *mxMemdb) {
  return sqlite3_config(SQLITE_CONFIG_MEMDB_MAXSIZE, frame::int64_cell(mxMemdb));
}

SQH_ENTRY(int) sqh_config_rowid_in_view(int *pVal) {
  return sqlite3_config(SQLITE_CONFIG_ROWID_IN_VIEW, pVal);
}
