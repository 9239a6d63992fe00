// The checked build (sqh-checked.dll): a registry of what the library handed
// the host, kept by the frames from the export list's kinds, fates and
// lifetime marks. Before SQLite is called, every handle parameter is checked
// against it; a handle that has ended, is a live object of another kind, or
// (for the strict kinds) is not live at all, is refused with the entry
// point's refusal answer and a message naming the entry point, the parameter,
// the handle and what is wrong. sqh.dll is built without any of this.
#pragma once

#include <cstring>
#include <type_traits>

namespace sqh::checked {

enum class kind : unsigned char {
#define SQH_CHECKED_KIND(name, term, policy) name,
#include "checked_kinds.inc"
};

// Whether the handle may be passed where `expected` is; a null one always may
// (the frame and SQLite answer it). Otherwise the refusal is reported.
bool admits(const char *entry, const char *param, kind expected, const void *handle);
// The same, for a handle the call ends: it must also have no live handle that
// needs it open.
bool may_end(const char *entry, const char *param, kind expected, const void *handle);

// What the call did: a handle it created (with the connections it needs
// open), one it returned that the host may already hold, one it ended.
void created(kind made, const void *handle, const void *parent = nullptr);
void adopted(kind made, const void *handle);
void ended(kind made, const void *handle, const char *how);

// The address an out slot holds (0 for no slot). Slots may sit at any address.
inline void *slot_word(const void *slot) {
  void *word = nullptr;
  if (slot != nullptr) std::memcpy(&word, slot, sizeof word);
  return word;
}

// The function SQLite is given in place of a host's callback of a type that
// receives handles: a thunk that enters the callback's trampoline with the
// host's function. The same host function gets the same thunk, so SQLite
// can still compare callbacks (sqh_cancel_auto_extension).
void *wrapped(void *trampoline, void *host_function);

// At load: SQLite's allocator wrapped and lookaside off (checked.cpp); at
// unload, the TLS index of the call depth given back.
void attach();
void detach();

// The handles a callback received, live in the registry while it runs.
class callback_scope {
 public:
  callback_scope() = default;
  callback_scope(const callback_scope &) = delete;
  callback_scope &operator=(const callback_scope &) = delete;
  ~callback_scope();
  // What the callback received, registered together by open(), in one
  // exclusive section of the registry.
  void enter(kind received, const void *handle);
  void enter_array(kind received, int count, const void *handles);
  void open();

 private:
  static constexpr int most = 4;
  struct entered {
    kind received;
    int count;  // -1: one handle; otherwise an array of count handles
    const void *where;
  } entries_[most];
  int used_ = 0;
};

// Whether the call's result (if it has one) is SQLITE_OK.
inline bool succeeded() { return false; }
template <class Result>
inline bool succeeded(Result result) {
  if constexpr (std::is_integral_v<Result>) return result == 0;
  else return false;
}

// How many calls into SQLite the thread is inside, in a TLS slot of its own
// (a thread_local would need more than KERNEL32 and msvcrt): host code that
// runs while one is, runs in a callback.
extern unsigned long call_depth_index;  // TLS_OUT_OF_INDEXES (~0) if none
void add_call_depth_slowly(long change);

// One instruction on the TEB's slot for the first 64 indexes, as TlsSetValue
// would write it; a TLS call costs tens of ns under Wine.
inline void add_call_depth(long change) {
#if defined(_WIN32) && defined(__i386__)
  const unsigned long index = call_depth_index;
  if (index < 64) {
    __asm__ volatile("addl %1, %%fs:0xE10(,%0,4)" : : "r"(index), "r"(change) : "memory");
    return;
  }
#endif
  add_call_depth_slowly(change);
}

// The frame's call into SQLite, counted while it lasts.
struct in_sqlite {
  in_sqlite() { add_call_depth(1); }
  ~in_sqlite() { add_call_depth(-1); }
  in_sqlite(const in_sqlite &) = delete;
  in_sqlite &operator=(const in_sqlite &) = delete;
};

// The frame's call, then what it did.
template <class Result, class Call, class Effects>
inline Result after(Call call, Effects effects) {
  if constexpr (std::is_void_v<Result>) {
    {
      const in_sqlite inside;
      call();
    }
    effects();
  } else {
    const Result result = [&] {
      const in_sqlite inside;
      return call();
    }();
    effects(result);
    return result;
  }
}

}  // namespace sqh::checked

#if defined(_WIN32) && defined(__i386__)
// Entered from a thunk with the host's function in EAX; SQLite's cdecl
// arguments lie on the stack where they were.
#define SQH_TRAMPOLINE __attribute__((regparm(1)))
#endif
