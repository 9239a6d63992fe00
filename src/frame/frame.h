// The helpers every entry point is built from: the definition macro, value
// cells, result cells, float narrowing and widening, and the encoding byte.
#pragma once

#include <cstdlib>
#include <cstring>
#include <tuple>

#include "sqlite3.h"
#include "qrf.h"
// FTS5's interface, as the generator extracts it from the amalgamation.
#include "fts5.h"
#include "sqlite3intck.h"
extern "C" {  // sqlite3expert.h declares its functions for C alone
#include "sqlite3expert.h"
}
// ext/misc/appendvfs.c, compiled in (sqlite_build.c), has no header, and
// sqlite3intck.h does not declare sqlite3_intck_register.
extern "C" int sqlite3_appendvfs_init(sqlite3 *db, char **pzErrMsg,
                                      const sqlite3_api_routines *pApi);
extern "C" int sqlite3_intck_register(sqlite3 *db, int bCreate);
// sqh.h's declaration of each entry point is renamed NAME_forward here, so
// that the exported NAME is only the frame around the call (entry_frames.cpp)
// and a hand-written forward, written under NAME, has the signature sqh.h
// gives NAME. Which names leave the library is decided by the export list
// (sqh.def / sqh.map), not here.
#include "forward_names.h"
#include "sqh.h"
#include "callback_crossing.h"
#include "cells.h"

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

// A length cell read for SQLite: SQLite takes a count of 2^63 or more as
// negative, "up to the terminator", and reads past the host's data. Held at
// the largest positive count, it is too big like any count above SQLite's
// limit (SQLITE_TOOBIG, the destructor called once).
inline sqlite3_int64 length_cell(const void *cell) {
  const sqlite3_uint64 value = uint64_cell(cell);
  constexpr sqlite3_uint64 largest = 0x7FFFFFFFFFFFFFFFull;
  return static_cast<sqlite3_int64>(value > largest ? largest : value);
}

// Round-to-nearest-even narrowing and exact widening: the float that leaves
// the entry point is the rounded value, whatever the host's rounding or
// flush-to-zero (on 32-bit Windows the compiler's routines of sse_arithmetic.c and
// soft_float.c do both, in SQLite's MXCSR).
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

// The type of parameter I of a function-pointer type: what FTS5 passes a
// callback (its xToken), which an entry point calls with the host's words.
template <class F, std::size_t I>
struct parameter;
template <class R, class... P, std::size_t I>
struct parameter<R (*)(P...), I> {
  using type = std::tuple_element_t<I, std::tuple<P...>>;
};
template <class F, std::size_t I>
using parameter_t = typename parameter<F, I>::type;

// Only the low 8 bits of a host's encoding parameter reach SQLite.
inline unsigned char encoding_byte(int value) { return static_cast<unsigned char>(value & 0xFF); }

}  // namespace sqh::frame
