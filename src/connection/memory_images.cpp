// [Memory images]:
// the forwards of the family that no kind expresses, listed `hand-written`
// in src/frame/sqh.exports; the others are generated.
#include "frame.h"

using namespace sqh;

// SQLite takes an image size above the buffer size as it comes and then reads
// and writes past the buffer; that is refused as misuse, and a buffer handed
// over with SQLITE_DESERIALIZE_FREEONCLOSE is released, as on any failure.
SQH_ENTRY(int) sqh_deserialize(sqlite3 *db, const char *zSchema, unsigned char *pData,
                               const void *szDb, const void *szBuf, unsigned int mFlags) {
  const sqlite3_int64 size = frame::int64_cell(szDb);
  const sqlite3_int64 capacity = frame::int64_cell(szBuf);
  if (size > capacity) {
    if (mFlags & SQLITE_DESERIALIZE_FREEONCLOSE) sqlite3_free(pData);
    return SQLITE_MISUSE;
  }
  return sqlite3_deserialize(db, zSchema, pData, size, capacity, mFlags);
}
