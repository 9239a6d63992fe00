// The checked build (sqh-checked.dll): a registry of what the library handed
// the host, kept by the frames from the export list's kinds, fates and
// lifetime marks. Before SQLite is called, every handle parameter is checked
// against it; a handle that has ended, is a live object of another kind, or
// (for the strict kinds) is not live at all, is refused with the entry
// point's refusal answer and a message naming the entry point, the parameter,
// the handle and what is wrong. sqh.dll is built without any of this.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "sse_hold.h"

namespace sqh::checked {

enum class kind : unsigned char {
#define SQH_CHECKED_KIND(name, term, policy, received) name,
#include "checked_kinds.inc"
};

// The kinds that callbacks receive for their duration (contexts, values,
// iterators).
inline constexpr bool received_kinds[] = {
#define SQH_CHECKED_KIND(name, term, policy, received) received,
#include "checked_kinds.inc"
};

// What the callbacks running in a thread received: a stack, on which a
// callback puts its handles and from which it takes them when it returns.
// Only its thread writes it (no lock); other threads read it only before
// refusing a handle (checked.cpp).
struct thread_received {
  thread_received *next;  // every table, for the other threads' questions
  std::atomic<bool> taken;
  std::atomic<int> used;
  struct entry {
    std::atomic<const void *> handle;
    std::atomic<kind> k;
  } handles[64];
  // While the registry's version stays this one, the first confirmed_top
  // places hold handles whose records were found as callbacks leave them.
  unsigned confirmed_version;
  int confirmed_top;
};

// The registry's version: odd while a writer changes it (checked.cpp).
extern std::atomic<unsigned> registry_version;

// The thread's table, 0 if it has none; from the TEB's slot for the first 64
// TLS indexes.
extern unsigned long received_index;  // TLS_OUT_OF_INDEXES (~0) if none
thread_received *own_received_slowly();
inline thread_received *own_received() {
#if defined(_WIN32) && defined(__i386__)
  const unsigned long index = received_index;
  if (index < 64) {
    thread_received *table;
    __asm__ volatile("movl %%fs:0xE10(,%1,4), %0" : "=r"(table) : "r"(index));
    return table;
  }
#endif
  return own_received_slowly();
}

// Whether the handle may be passed where `expected` is; a null one always may
// (the frame and SQLite answer it). Otherwise the refusal is reported. What
// a running callback of this thread received as this kind passes at once.
// in_callback is set then.
bool admits_slowly(const char *entry, const char *param, kind expected, const void *handle);
inline bool admits(const char *entry, const char *param, kind expected, const void *handle,
                   bool &in_callback) {
  if (received_kinds[static_cast<int>(expected)] && handle != nullptr) {
    if (const thread_received *t = own_received()) {
      for (int i = t->used.load(std::memory_order_relaxed); i-- > 0;) {
        if (t->handles[i].handle.load(std::memory_order_relaxed) != handle) continue;
        if (t->handles[i].k.load(std::memory_order_relaxed) != expected) break;
        in_callback = true;
        return true;
      }
    }
  }
  return admits_slowly(entry, param, expected, handle);
}
// The same, for a handle the call ends: it must also have no live handle that
// needs it open.
bool may_end(const char *entry, const char *param, kind expected, const void *handle);

// What the call did: a handle it created (with the connections it needs
// open), one it returned that the host may already hold, one it ended.
void created(kind made, const void *handle, const void *parent = nullptr);
void adopted(kind made, const void *handle);
void ended(kind made, const void *handle, const char *how);
// A live handle that comes to need a connection open until it ends.
void tied(kind made, const void *handle, const void *connection);

// The address an out slot holds (0 for no slot). Slots may sit at any address.
inline void *slot_word(const void *slot) {
  void *word = nullptr;
  if (slot != nullptr) std::memcpy(&word, slot, sizeof word);
  return word;
}

// The function SQLite is given in place of a host's callback of a type that
// receives handles: a thunk that enters the callback's trampoline with the
// host's function. The same host function gets the same thunk, so SQLite
// can still compare callbacks (sqh_cancel_auto_extension). The trampoline
// crosses into the host's floating-point state itself, around the host's
// function (in_host), and the frame's crossing (of the callback type's
// `words`) gives the thunk as it is.
void *wrapped(void *trampoline, void *host_function, int words);

// The host's floating-point state while its function runs, SQLite's again
// after it, as the crossing's trampoline gives them (callback_crossing.cpp).
struct in_host {
  in_host() : outer_(sqh_sse_crossing_enter()) {}
  ~in_host() { sqh_sse_crossing_leave(outer_); }
  in_host(const in_host &) = delete;
  in_host &operator=(const in_host &) = delete;

 private:
  const std::uint32_t outer_;
};

// At load: SQLite's allocator wrapped and lookaside off (checked.cpp); at
// unload, the TLS indexes of the call depth and of the received handles
// given back; at a thread's end, its table of received handles.
void attach();
void detach();
void thread_ended();

// The handles a callback received, live while it runs. They go on the
// thread's own table of received handles (no lock; checks look there
// first), and the registry keeps for each a record of how it ends (the
// callback returned), entered once for an address, not at each call; a
// callback that finds no room there registers them as live for its duration.
class callback_scope {
 public:
  callback_scope() = default;
  callback_scope(const callback_scope &) = delete;
  callback_scope &operator=(const callback_scope &) = delete;
  ~callback_scope() {
    if (table_ != nullptr) table_->used.store(from_, std::memory_order_release);
    else if (used_ > 0) leave_registry();
  }
  // What the callback received, put in place together by open().
  void enter(kind received, const void *handle) {
    if (used_ < most) entries_[used_++] = {received, -1, handle};
  }
  void enter_array(kind received, int count, const void *handles) {
    if (used_ < most && handles != nullptr && count > 0)
      entries_[used_++] = {received, count, handles};
  }
  // Most calls find their handles in the places of the thread's table where
  // the callback before them left the same, confirmed at this version of the
  // registry: then they only take those places again.
  void open() {
    thread_received *t = own_received();
    if (t == nullptr || t->confirmed_version != registry_version.load(std::memory_order_acquire))
      return open_slowly();
    const int from = t->used.load(std::memory_order_relaxed);
    int top = from;
    for (int e = 0; e < most && e < used_; ++e) {
      const entered &in = entries_[e];
      if (in.count < 0) {
        if (!in_place(t, top, in.received, in.where)) return open_slowly();
        continue;
      }
      for (int i = 0; i < in.count; ++i)
        if (!in_place(t, top, in.received, handle_at(in.where, i))) return open_slowly();
    }
    t->used.store(top, std::memory_order_release);
    table_ = t;
    from_ = from;
  }

 private:
  // The i-th handle of a callback's array (it may sit at any address).
  static const void *handle_at(const void *handles, int i) {
    const void *handle;
    std::memcpy(&handle, static_cast<const char *>(handles) + i * sizeof(void *), sizeof handle);
    return handle;
  }
  // Whether the handle (none: 0) is in place `top` as confirmed; top moves past it.
  static bool in_place(const thread_received *t, int &top, kind received, const void *handle) {
    if (handle == nullptr) return true;
    if (top >= t->confirmed_top ||
        t->handles[top].handle.load(std::memory_order_relaxed) != handle ||
        t->handles[top].k.load(std::memory_order_relaxed) != received)
      return false;
    ++top;
    return true;
  }
  void open_slowly();
  void leave_registry();
  static constexpr int most = 4;
  struct entered {
    kind received;
    int count;  // -1: one handle; otherwise an array of count handles
    const void *where;
  } entries_[most];
  int used_ = 0;
  thread_received *table_ = nullptr;  // where open() put them; 0: in the registry
  int from_ = 0;                      // their first place in it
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

// The frame's call into SQLite, counted while it lasts. A call with a handle
// that a running callback of the thread received (admits) is inside that
// callback, and so inside the entry point that called SQLite and counted:
// it is not counted again.
struct in_sqlite {
  explicit in_sqlite(bool in_callback) : counted_(!in_callback) {
    if (counted_) add_call_depth(1);
  }
  ~in_sqlite() {
    if (counted_) add_call_depth(-1);
  }
  in_sqlite(const in_sqlite &) = delete;
  in_sqlite &operator=(const in_sqlite &) = delete;

 private:
  const bool counted_;
};

// The frame's call, then what it did.
template <class Result, class Call, class Effects>
inline Result after(bool in_callback, Call call, Effects effects) {
  if constexpr (std::is_void_v<Result>) {
    {
      const in_sqlite inside(in_callback);
      call();
    }
    effects();
  } else {
    const Result result = [&] {
      const in_sqlite inside(in_callback);
      return call();
    }();
    effects(result);
    return result;
  }
}

}  // namespace sqh::checked

#if defined(_WIN32) && defined(__i386__)
// Entered from a thunk with the host's function in EAX; SQLite's cdecl
// arguments lie on the stack where they were. The stack is aligned to 16
// bytes for the host's function, as the crossing's trampoline aligns it.
#define SQH_TRAMPOLINE __attribute__((regparm(1), force_align_arg_pointer))
#endif
