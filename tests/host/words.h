// Calls an entry point found by name with a list of 32-bit words (pointer-
// sized on the Linux build), as a host that builds each call at run time
// does: the stdcall pointer type is made from the number of words.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#if defined(_WIN32) && defined(__i386__)
#define WORDS_STDCALL __attribute__((stdcall))
#else
#define WORDS_STDCALL
#endif

namespace words {

using word = uintptr_t;

template <class R, size_t... I>
R call_with(void *fn, const std::vector<word> &a, std::index_sequence<I...>) {
  using pointer = R(WORDS_STDCALL *)(decltype(I, word{})...);
  return reinterpret_cast<pointer>(fn)(a[I]...);
}

template <class R>
R call_words(void *fn, const std::vector<word> &a) {
  switch (a.size()) {
    case 0: return call_with<R>(fn, a, std::make_index_sequence<0>());
    case 1: return call_with<R>(fn, a, std::make_index_sequence<1>());
    case 2: return call_with<R>(fn, a, std::make_index_sequence<2>());
    case 3: return call_with<R>(fn, a, std::make_index_sequence<3>());
    case 4: return call_with<R>(fn, a, std::make_index_sequence<4>());
    case 5: return call_with<R>(fn, a, std::make_index_sequence<5>());
    case 6: return call_with<R>(fn, a, std::make_index_sequence<6>());
    case 7: return call_with<R>(fn, a, std::make_index_sequence<7>());
    case 8: return call_with<R>(fn, a, std::make_index_sequence<8>());
    case 9: return call_with<R>(fn, a, std::make_index_sequence<9>());
    case 10: return call_with<R>(fn, a, std::make_index_sequence<10>());
    case 11: return call_with<R>(fn, a, std::make_index_sequence<11>());
    case 12: return call_with<R>(fn, a, std::make_index_sequence<12>());
  }
  ADD_FAILURE() << "no caller for " << a.size() << " parameters";
  return R();
}

}  // namespace words
