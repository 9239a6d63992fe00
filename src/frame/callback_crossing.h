// The crossing from SQLite into a host's callback, on 32-bit Windows: the
// callback runs in the thread's own floating-point state, as the host had it
// when it called the library, and SQLite's state is taken again when it
// returns (sse_hold.h). SQLite is given a thunk into the crossing's
// trampoline in place of each callback and destructor the host passes.
#pragma once

#include <cstdint>

#include "sqlite3.h"

namespace sqh::frame {

#if SQH_NO_X87
// The thunk into the crossing for this host function (callback_crossing.cpp).
void *crossing_thunk(void *callback);
// A copy of a host's virtual-table module whose methods are crossing thunks
// (and whose xFindFunction crosses the function it finds), made once for
// each module and kept: SQLite keeps the module's address for as long as
// the module is registered. The host's own if no copy can be made.
const sqlite3_module *crossing_module_copy(const sqlite3_module *module);
#if SQH_CHECKED
// The thunk into a trampoline that crosses into the host's state itself
// (the checked build's): the crossing gives that thunk as it is.
void *self_crossing_thunk(void *trampoline, void *callback);
#endif
#endif

// What SQLite is given for a host's callback or destructor: 0 and -1 (a
// destructor's SQH_STATIC and SQH_TRANSIENT) as they are.
inline void *crossing(void *callback) {
#if SQH_NO_X87
  const auto code = reinterpret_cast<std::uintptr_t>(callback);
  if (code == 0 || code == UINTPTR_MAX) return callback;
  return crossing_thunk(callback);
#else
  return callback;
#endif
}

// What SQLite is given for a host's virtual-table module.
inline const sqlite3_module *crossing_module(const sqlite3_module *module) {
#if SQH_NO_X87
  return module ? crossing_module_copy(module) : module;
#else
  return module;
#endif
}

}  // namespace sqh::frame
