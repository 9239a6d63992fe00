// Thunks: small pieces of code, made at run time, that enter a trampoline
// with a host's function in EAX (`mov eax, function; jmp trampoline`), so
// that SQLite calls the trampoline with its arguments where it put them.
#pragma once

namespace sqh::frame {

// The thunk for this trampoline and host function; the same pair always
// gives the same thunk (SQLite compares callbacks: sqh_cancel_auto_extension),
// and finding one takes no lock. 0 for 0; the host function itself if no
// thunk can be made (no memory).
void *thunk_to(void *trampoline, void *host_function);

#if SQH_CHECKED
// From now on, thunk_to(trampoline, host_function) gives code, unless the
// pair has a thunk already.
void give_thunk(void *trampoline, void *host_function, void *code);
#endif

}  // namespace sqh::frame
