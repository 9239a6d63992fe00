// Result cells and into cells: how a 64-bit value leaves the library.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace sqh::frame {

// Writes a 64-bit value into a cell (any alignment) as one 8-byte store, so
// that a host reading the cell as one 8-byte load (a double, or a 64-bit
// integer in SSE code) gets it forwarded from the store. Two 4-byte stores,
// which is what the compiler makes of a memcpy on 32-bit Windows (the library
// is compiled without SSE), stall such a load on store forwarding: about 4 ns
// per cell. There the words are put together in xmm0 and stored with movq:
// SSE2 integer moves, which neither read nor change the MXCSR and raise
// nothing, and leave the x87 alone (unlike MMX's movq). xmm0 and xmm1 are
// not declared clobbered (the compiler refuses SSE registers without SSE):
// the calling convention lets any call change them, and code compiled
// without SSE never holds a value in them.
template <class T>
inline void store_cell(void *dest, const T &value) {
  static_assert(sizeof(T) == 8, "cells are 8 bytes");
#if defined(SQH_NO_X87) && SQH_NO_X87 && defined(__i386__)
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  __asm__(
      "movd %k1, %%xmm0\n\t"
      "movd %k2, %%xmm1\n\t"
      "punpckldq %%xmm1, %%xmm0\n\t"
      "movq %%xmm0, %0"
      : "=m"(*static_cast<unsigned char(*)[8]>(dest))
      : "r"(static_cast<uint32_t>(bits)), "r"(static_cast<uint32_t>(bits >> 32)));
#else
  std::memcpy(dest, &value, sizeof value);
#endif
}

// Allocates the 8-byte result cell from the C run-time heap first; only when
// that succeeds is `call` run (and any value cell it reads). The host frees
// the cell with the same heap's free().
template <class T, class Call>
T *result_cell(Call call) {
  static_assert(sizeof(T) == 8, "result cells are 8 bytes");
  void *cell = std::malloc(sizeof(T));
  if (cell == nullptr) return nullptr;
  store_cell<T>(cell, call());
  return static_cast<T *>(cell);
}

// The allocation-free form: SQLite's value goes into the host's 8 bytes at
// `dest` (any alignment) and `dest` is returned. Without an address SQLite
// is not called.
template <class T, class Call>
void *into_cell(void *dest, Call call) {
  static_assert(sizeof(T) == 8, "into cells are 8 bytes");
  if (dest == nullptr) return nullptr;
  store_cell<T>(dest, call());
  return dest;
}

}  // namespace sqh::frame
