"""The host side's tables: host_signatures.h (every entry point's stdcall
pointer type and the callback types) and host_entries.h (every entry point
under its own name, found by name at its first call), for the tests, the
benchmark and the shell."""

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


def host_entries(entries):
    """The tests' table: an Entry, found by name at its first call, per entry point."""
    lines = ["// Generated from the export list: every entry point under its own name,",
             "// found by name at its first call.", "#pragma once", "", '#include "host.h"', "",
             "namespace host {", ""]
    for e in entries:
        if e.windows_only:
            lines.append("#ifdef _WIN32")
        lines.append(f'inline constinit Entry<signature::{e.name}> {e.name}{{"{e.name}"}};')
        if e.windows_only:
            lines.append("#endif")
    lines += ["", "}  // namespace host", ""]
    return "\n".join(lines)
