"""The host side's tables: host_signatures.h (every entry point's stdcall
pointer type and the callback types) and host_entries.h (every entry point
under its own name, found by name at its first call through the program's
own host::symbol), for the tests, the benchmark and the shell."""

from .kinds import CALLBACK_ARG_KINDS, PARAM_KINDS, RESULT_KINDS


def host_signature(entry):
    """The entry point as a host calls it: its host result and parameter types."""
    params = ", ".join(f"function_of<callback::{p.callback_type}>" if p.kind == "callback"
                       else PARAM_KINDS[p.kind].host for p in entry.params)
    return RESULT_KINDS[entry.result].host, params


def callback_host_type(callback_type):
    """A callback type as a host's cdecl function pointer type."""
    if callback_type.name == "extension_init":
        return "void (*)()"  # as SQLite takes it: the address of any function
    args = ", ".join(CALLBACK_ARG_KINDS[k].host for k, _ in callback_type.params)
    return f"{callback_type.result} (*)({args})"


# The host side's value types: what each kind is to a program that loads the
# library and calls it with 32-bit values (the tests, the benchmark, the shell).
HOST_TYPES = """\
#if defined(_WIN32) && defined(__i386__)
#define HOST_STDCALL __attribute__((stdcall))
#else
#define HOST_STDCALL
#endif

namespace host {

using handle = void *;      // connection, statement, value, ... (0 is null)
using text = const char *;  // NUL-terminated UTF-8
using cell = const void *;  // value cell: 8 bytes read by the entry point
using slot = void *;        // out slot written by SQLite

// A callback address as a host passes it: a function of callback type F (or
// a lambda that converts to one), any function taking as many arguments (a
// host's function is an address of the right arity), a raw address, or 0.
// It crosses the boundary as the one 32-bit address it holds.
template <class F>
struct function_of;
template <class R, class... A>
struct function_of<R (*)(A...)> {
  void *address = nullptr;
  constexpr function_of(std::nullptr_t = nullptr) {}
  function_of(void *raw) : address(raw) {}
  template <class Q, class... B>
    requires(sizeof...(B) == sizeof...(A))
  function_of(Q (*f)(B...)) : address(reinterpret_cast<void *>(f)) {}
  template <class L>
    requires std::is_convertible_v<L, R (*)(A...)>
  function_of(L lambda) : address(reinterpret_cast<void *>(static_cast<R (*)(A...)>(lambda))) {}
};
static_assert(sizeof(function_of<void (*)()>) == sizeof(void *));

// A destructor code as a host passes it: 0 (static), -1 (transient) or the
// address of a function that takes the data's address.
struct destructor_code {
  void *address = nullptr;
  constexpr destructor_code(std::nullptr_t = nullptr) {}
  destructor_code(void *raw) : address(raw) {}
  destructor_code(void (*f)(void *)) : address(reinterpret_cast<void *>(f)) {}
  destructor_code(int code) : address(reinterpret_cast<void *>(intptr_t{code})) {}
  destructor_code(long code) : address(reinterpret_cast<void *>(intptr_t{code})) {}
};
"""


def host_signatures(model, entries):
    """Every entry point's stdcall pointer type, as a host calls it."""
    lines = ["// Generated from the export list and its kind table (scripts/entry_points):",
             "// the host's view of every entry point, its stdcall pointer type with the",
             "// list's own signature, for programs that find entry points by name.",
             "#pragma once", "", "#include <cstddef>", "#include <cstdint>",
             "#include <type_traits>", "", HOST_TYPES,
             "// The callback types of the entry points (src/frame/sqh.callbacks).",
             "namespace callback {"]
    used = sorted({p.callback_type for e in entries for p in e.params if p.callback_type})
    lines += [f"using {name} = {callback_host_type(model.callbacks[name])};" for name in used]
    lines += ["}  // namespace callback", "", "namespace signature {"]
    for e in entries:
        result, params = host_signature(e)
        lines.append(f"using {e.name} = {result}(HOST_STDCALL *)({params});")
    lines += ["}  // namespace signature", "", "}  // namespace host", ""]
    return "\n".join(lines)


# The table's entry: found by name at its first call through host::symbol,
# which each program defines, so that the tests and a shipped host share it.
HOST_ENTRY = """\
namespace host {

// The named export. The program defines it: it loads the library and answers
// a missing export (a message and an exit status); it never returns 0.
void *symbol(const char *name);

template <class Sig>
class Entry;

// A named entry point, called through a stdcall pointer with the host's
// 32-bit values. It is found by name at its first call, so a table of them
// costs nothing until used.
template <class R, class... A>
class Entry<R(HOST_STDCALL *)(A...)> {
 public:
  using pointer = R(HOST_STDCALL *)(A...);
  explicit constexpr Entry(const char *name) : name_(name) {}
  R operator()(A... args) const { return function()(args...); }
  // The stdcall address itself, for a caller that looks it up once.
  pointer address() const { return function(); }

  // For a float result: the returned register as a host that reads it at
  // full precision sees it. On 32-bit Windows a float comes back in x87
  // st(0), which can carry more than a float's precision.
  long double full_register(A... args) const requires std::is_same_v<R, float> {
#if defined(_WIN32) && defined(__i386__)
    using wide = long double(HOST_STDCALL *)(A...);
    return reinterpret_cast<wide>(reinterpret_cast<void *>(function()))(args...);
#else
    return function()(args...);
#endif
  }

 private:
  pointer function() const {
    pointer found = fn_.load(std::memory_order_acquire);
    if (found == nullptr) {
      found = reinterpret_cast<pointer>(symbol(name_));
      fn_.store(found, std::memory_order_release);
    }
    return found;
  }

  const char *name_;
  mutable std::atomic<pointer> fn_{nullptr};
};
"""


def host_entries(entries):
    """Every host's table: an Entry, found by name at its first call, per entry point."""
    lines = ["// Generated from the export list: every entry point under its own name,",
             "// found by name at its first call through the program's host::symbol.",
             "#pragma once", "", "#include <atomic>", "#include <type_traits>", "",
             '#include "host_signatures.h"', "", HOST_ENTRY]
    for e in entries:
        if e.windows_only:
            lines.append("#ifdef _WIN32")
        lines.append(f'inline constinit Entry<signature::{e.name}> {e.name}{{"{e.name}"}};')
        if e.windows_only:
            lines.append("#endif")
    lines += ["", "}  // namespace host", ""]
    return "\n".join(lines)
