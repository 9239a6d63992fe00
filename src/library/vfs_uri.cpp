// VFS lookup and registration, and URI parameters of database file names.
#include "frame.h"

using namespace sqh;

// Looks up and registers VFS objects, reads URI parameters out of database file names, and builds
// such names. The parameters are stored after the name's terminator, so the filename arguments
// must be pointers that SQLite supplied or that sqh_create_filename returned; an ordinary C string
// would be read past its end.
SQH_ENTRY(sqlite3_vfs *) sqh_vfs_find(const char *zVfsName) { return sqlite3_vfs_find(zVfsName); }

SQH_ENTRY(int) sqh_vfs_register(sqlite3_vfs *pVfs, int makeDflt) {
  return sqlite3_vfs_register(pVfs, makeDflt);
}

SQH_ENTRY(int) sqh_vfs_unregister(sqlite3_vfs *pVfs) { return sqlite3_vfs_unregister(pVfs); }

SQH_ENTRY(const char *) sqh_uri_parameter(const char *zFilename, const char *zParam) {
  return sqlite3_uri_parameter(zFilename, zParam);
}

SQH_ENTRY(int) sqh_uri_boolean(const char *zFile, const char *zParam, int bDefault) {
  return sqlite3_uri_boolean(zFile, zParam, bDefault);
}

// The 64-bit default is read through the address bDflt and the answer goes back in a result cell,
// so neither crosses the boundary as a 64-bit value.
SQH_ENTRY(sqh_int64 *) sqh_uri_int64(const char *zFile, const char *zParam, const void *bDflt) {
  return frame::result_cell<sqh_int64>(
      [=] { return sqlite3_uri_int64(zFile, zParam, frame::int64_cell(bDflt)); });
}

// Same lookup as sqh_uri_int64, but the value is written to the caller's pOut.
SQH_ENTRY(void *) sqh_uri_int64_into(const char *zFile, const char *zParam, const void *bDflt,
                                     void *pOut) {
  return frame::into_cell<sqh_int64>(
      pOut, [=] { return sqlite3_uri_int64(zFile, zParam, frame::int64_cell(bDflt)); });
}

// N counts from 0; a null result past the last parameter ends an enumeration.
SQH_ENTRY(const char *) sqh_uri_key(const char *zFilename, int N) {
  return sqlite3_uri_key(zFilename, N);
}

SQH_ENTRY(const char *) sqh_filename_database(const char *zFilename) {
  return sqlite3_filename_database(zFilename);
}

SQH_ENTRY(const char *) sqh_filename_journal(const char *zFilename) {
  return sqlite3_filename_journal(zFilename);
}

SQH_ENTRY(const char *) sqh_filename_wal(const char *zFilename) {
  return sqlite3_filename_wal(zFilename);
}

// azParam holds 2 * nParam strings, keys and values alternating: nParam 2 means four pointers. The
// result is null when memory runs out.
SQH_ENTRY(const char *) sqh_create_filename(const char *zDatabase, const char *zJournal,
                                            const char *zWal, int nParam, const char **azParam) {
  return sqlite3_create_filename(zDatabase, zJournal, zWal, nParam, azParam);
}

// Takes names from sqh_create_filename. The name does not start at the beginning of its
// allocation, so sqlite3_free cannot replace this call.
SQH_ENTRY(void) sqh_free_filename(const char *zFilename) { sqlite3_free_filename(zFilename); }

SQH_ENTRY(sqlite3_file *) sqh_database_file_object(const char *zName) {
  return sqlite3_database_file_object(zName);
}

// SQLite defines these only in its Windows build.
#ifdef _WIN32
SQH_ENTRY(int) sqh_win32_set_directory(int type, void *zValue) {
  return sqlite3_win32_set_directory(type, zValue);
}

SQH_ENTRY(int) sqh_win32_set_directory8(int type, const char *zValue) {
  return sqlite3_win32_set_directory8(type, zValue);
}

SQH_ENTRY(int) sqh_win32_set_directory16(int type, const void *zValue) {
  return sqlite3_win32_set_directory16(type, zValue);
}
#endif
