// Reading the arguments of a function or module callback.
#include "frame.h"

using namespace sqh;

// Reads SQLite values for a callback. Doubles and 64-bit integers leave through an allocated cell
// or the host's own address, other results directly. Blob and text pointers belong to the value
// and can be invalidated by a later conversion of it.
SQH_ENTRY(const void *) sqh_value_blob(sqlite3_value *pVal) { return sqlite3_value_blob(pVal); }

// Ask for the size after fetching the text or blob, since that fetch may convert the value and
// change its length.
SQH_ENTRY(int) sqh_value_bytes(sqlite3_value *pVal) { return sqlite3_value_bytes(pVal); }

SQH_ENTRY(double *) sqh_value_double(sqlite3_value *pVal) {
  return frame::result_cell<double>([=] { return sqlite3_value_double(pVal); });
}

SQH_ENTRY(void *) sqh_value_double_into(sqlite3_value *pVal, void *pOut) {
  return frame::into_cell<double>(pOut, [=] { return sqlite3_value_double(pVal); });
}

// Avoids a cell at the cost of precision: 16777217.0 has no exact float.
SQH_ENTRY(float) sqh_value_double_f(sqlite3_value *pVal) {
  return frame::narrow(sqlite3_value_double(pVal));
}

SQH_ENTRY(int) sqh_value_int(sqlite3_value *pVal) { return sqlite3_value_int(pVal); }

SQH_ENTRY(sqh_int64 *) sqh_value_int64(sqlite3_value *pVal) {
  return frame::result_cell<sqh_int64>([=] { return sqlite3_value_int64(pVal); });
}

SQH_ENTRY(void *) sqh_value_int64_into(sqlite3_value *pVal, void *pOut) {
  return frame::into_cell<sqh_int64>(pOut, [=] { return sqlite3_value_int64(pVal); });
}

// Converts numeric-looking text in place, so "42" becomes an integer.
SQH_ENTRY(int) sqh_value_numeric_type(sqlite3_value *pVal) {
  return sqlite3_value_numeric_type(pVal);
}

SQH_ENTRY(const unsigned char *) sqh_value_text(sqlite3_value *pVal) {
  return sqlite3_value_text(pVal);
}

SQH_ENTRY(int) sqh_value_type(sqlite3_value *pVal) { return sqlite3_value_type(pVal); }

SQH_ENTRY(unsigned int) sqh_value_subtype(sqlite3_value *pVal) {
  return sqlite3_value_subtype(pVal);
}

SQH_ENTRY(int) sqh_value_encoding(sqlite3_value *pVal) { return sqlite3_value_encoding(pVal); }

SQH_ENTRY(int) sqh_value_nochange(sqlite3_value *pVal) { return sqlite3_value_nochange(pVal); }

SQH_ENTRY(int) sqh_value_frombind(sqlite3_value *pVal) { return sqlite3_value_frombind(pVal); }

// Null unless the value was bound or returned as a pointer with the same type string.
SQH_ENTRY(void *) sqh_value_pointer(sqlite3_value *pVal, const char *zPType) {
  return sqlite3_value_pointer(pVal, zPType);
}

// The copy outlives the callback and must be released with sqh_value_free; null when memory runs
// out.
SQH_ENTRY(sqlite3_value *) sqh_value_dup(const sqlite3_value *pVal) {
  return sqlite3_value_dup(pVal);
}

SQH_ENTRY(void) sqh_value_free(sqlite3_value *pVal) { sqlite3_value_free(pVal); }
