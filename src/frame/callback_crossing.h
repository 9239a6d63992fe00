// The crossing from SQLite into a host's callback, on 32-bit Windows: the
// callback runs in the thread's own floating-point state, as the host had it
// when it called the library, and SQLite's state is taken again when it
// returns (sse_hold.h). SQLite is given a thunk into the crossing's
// trampoline in place of each callback and destructor the host passes.
#pragma once

#include <cstdint>

#include "sqlite3.h"

namespace sqh::frame {

// The argument words of each callback type of sqh.callbacks (kinds.inc).
namespace callback_words {
#define SQH_CALLBACK_TYPE(name, words) inline constexpr int name = words;
#include "kinds.inc"
}  // namespace callback_words

// The most argument words a crossing copies (the generator refuses a
// callback type that takes more), and what a module's methods take at most
// (xCreate and xConnect: six).
constexpr int most_crossing_words = 12;
constexpr int module_method_words = 6;

#if SQH_NO_X87
// The thunk into the crossing that copies `words` argument words for this
// host function (callback_crossing.cpp).
void *crossing_thunk(void *callback, int words);
// The same thunk lent for one call (thunks.h, borrow_thunk), and its end.
void *borrowed_crossing_thunk(void *callback, int words);
void give_back_crossing_thunk(void *code);
// A copy of a host's virtual-table module whose methods are crossing thunks
// (and whose xFindFunction crosses the function it finds), made once for
// each module and kept: SQLite keeps the module's address for as long as
// the module is registered. The host's own if no copy can be made.
const sqlite3_module *crossing_module_copy(const sqlite3_module *module);
#if SQH_CHECKED
// The thunk into a trampoline that crosses into the host's state itself
// (the checked build's): the crossing of `words` gives that thunk as it is.
void *self_crossing_thunk(void *trampoline, void *callback, int words);
#endif
#endif

// What SQLite is given for a host's callback or destructor that takes
// `words` argument words: 0 and -1 (a destructor's SQH_STATIC and
// SQH_TRANSIENT) as they are.
template <int words>
inline void *crossing(void *callback) {
  static_assert(words >= 0 && words <= most_crossing_words);
#if SQH_NO_X87
  const auto code = reinterpret_cast<std::uintptr_t>(callback);
  if (code == 0 || code == UINTPTR_MAX) return callback;
  return crossing_thunk(callback, words);
#else
  return callback;
#endif
}

// What SQLite is given for a host's callback that it calls only while the
// entry point's call runs (a `during` mark of the export list): a crossing
// thunk lent for that call, given back when this object, a temporary of the
// call's expression, ends after SQLite returns. So a host that passes a new
// function each time (an FFI's closure) does not make a new thunk each time.
template <int words>
class crossing_during {
 public:
  explicit crossing_during(void *callback) : code_(callback) {
    static_assert(words >= 0 && words <= most_crossing_words);
#if SQH_NO_X87
    if (callback != nullptr) code_ = borrowed_crossing_thunk(callback, words);
#endif
  }
  ~crossing_during() {
#if SQH_NO_X87
    give_back_crossing_thunk(code_);
#endif
  }
  crossing_during(const crossing_during &) = delete;
  crossing_during &operator=(const crossing_during &) = delete;
  void *code() const { return code_; }

 private:
  void *code_;
};

// What SQLite is given for a host's virtual-table module.
inline const sqlite3_module *crossing_module(const sqlite3_module *module) {
#if SQH_NO_X87
  return module ? crossing_module_copy(module) : module;
#else
  return module;
#endif
}

}  // namespace sqh::frame
