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

// A thunk for the length of one call, for a host function that SQLite calls
// only while that call runs: the pair's lasting thunk if it has one (a host
// function also registered), otherwise one lent to the overlapping calls
// that borrow it, and written again for another pair once the last of them
// gives it back. The host function itself if no thunk can be made.
void *borrow_thunk(void *trampoline, void *host_function);
// The end of a call that borrowed `code` (a lasting thunk or a host function
// is left as it is).
void give_back_thunk(void *code);

#if SQH_CHECKED
// From now on, thunk_to(trampoline, host_function) gives code, unless the
// pair has a thunk already.
void give_thunk(void *trampoline, void *host_function, void *code);
#endif

}  // namespace sqh::frame
