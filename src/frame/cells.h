// Result cells and into cells: how a 64-bit value leaves the library.
#pragma once

#include <cstdlib>
#include <cstring>

namespace sqh::frame {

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

}  // namespace sqh::frame
