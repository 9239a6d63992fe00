// Blob handles.
#include "frame.h"

using namespace sqh;

// The row id comes as a pointer to a 64-bit value, which int64_cell reads, because the host passes
// 32-bit arguments.
SQH_ENTRY(int) sqh_blob_open(sqlite3 *db, const char *zDb, const char *zTable, const char *zColumn,
                             const void *iRow, int flags, sqlite3_blob **ppBlob) {
  return sqlite3_blob_open(db, zDb, zTable, zColumn, frame::int64_cell(iRow), flags, ppBlob);
}

SQH_ENTRY(int) sqh_blob_bytes(sqlite3_blob *pBlob) { return sqlite3_blob_bytes(pBlob); }

SQH_ENTRY(int) sqh_blob_close(sqlite3_blob *pBlob) { return sqlite3_blob_close(pBlob); }

SQH_ENTRY(int) sqh_blob_read(sqlite3_blob *pBlob, void *Z, int N, int iOffset) {
  return sqlite3_blob_read(pBlob, Z, N, iOffset);
}

// Moves the open handle to another row of the same table and column; the row id is again passed by
// pointer.
SQH_ENTRY(int) sqh_blob_reopen(sqlite3_blob *pBlob, const void *iRow) {
  return sqlite3_blob_reopen(pBlob, frame::int64_cell(iRow));
}

// Cannot change the blob's size: a range that runs past its end fails.
SQH_ENTRY(int) sqh_blob_write(sqlite3_blob *pBlob, const void *z, int n, int iOffset) {
  return sqlite3_blob_write(pBlob, z, n, iOffset);
}
