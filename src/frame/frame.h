// The helpers every entry point is built from: the definition macro, value
// cells, result cells, float narrowing and widening, and the encoding byte.
#pragma once

#include <cstdlib>
#include <cstring>

#include "sqlite3.h"
// Each entry point written here is its forward, compiled as NAME_forward with
// the signature sqh.h gives NAME; the exported NAME is the frame around it
// (entry_frames.cpp). Which names leave the library is decided by the export
// list (sqh.def / sqh.map), not here.
#include "forward_names.h"
#include "sqh.h"

#define SQH_ENTRY(result) extern "C" result SQH_API

namespace sqh::frame {

// Value cells may sit at any address, so they are copied out, never cast.
inline sqlite3_int64 int64_cell(const void *cell) {
  sqlite3_int64 value;
  std::memcpy(&value, cell, sizeof value);
  return value;
}

inline sqlite3_uint64 uint64_cell(const void *cell) {
  sqlite3_uint64 value;
  std::memcpy(&value, cell, sizeof value);
  return value;
}

inline double double_cell(const void *cell) {
  double value;
  std::memcpy(&value, cell, sizeof value);
  return value;
}

// Allocates the 8-byte result cell from the C run-time heap first; only when
// that succeeds is `call` run (and any value cell it reads). The host frees
// the cell with the same heap's free().
template <class T, class Call>
T *result_cell(Call call) {
  static_assert(sizeof(T) == 8, "result cells are 8 bytes");
  void *cell = std::malloc(sizeof(T));
  if (cell == nullptr) return nullptr;
  const T value = call();
  std::memcpy(cell, &value, sizeof value);
  return static_cast<T *>(cell);
}

// The allocation-free form: SQLite's value goes into the host's 8 bytes at
// `dest` (any alignment) and `dest` is returned. Without an address SQLite
// is not called.
template <class T, class Call>
void *into_cell(void *dest, Call call) {
  static_assert(sizeof(T) == 8, "into cells are 8 bytes");
  if (dest == nullptr) return nullptr;
  const T value = call();
  std::memcpy(dest, &value, sizeof value);
  return dest;
}

// Round-to-nearest-even narrowing. The library is built with SSE math, so
// the float that leaves the entry point is the rounded value, not the double
// held at x87 extended precision.
inline float narrow(double value) { return static_cast<float>(value); }

inline double widen(float value) { return value; }

// The _f form of a function that stores a double through a pointer: SQLite
// writes into a local double, and only when it reports success does the
// nearest float go into the host's 4 bytes (any alignment). Without an
// address SQLite gets none either, and answers for itself.
template <class Call>
int narrowed_out(void *dest, Call call) {
  if (dest == nullptr) return call(nullptr);
  double value = 0;
  const int rc = call(&value);
  if (rc == SQLITE_OK) {
    const float narrowed = narrow(value);
    std::memcpy(dest, &narrowed, sizeof narrowed);
  }
  return rc;
}

// Only the low 8 bits of a host's encoding parameter reach SQLite.
inline unsigned char encoding_byte(int value) {
  return static_cast<unsigned char>(value & 0xFF);
}

}  // namespace sqh::frame
