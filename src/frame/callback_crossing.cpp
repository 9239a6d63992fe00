// The crossing's trampoline (callback_crossing.h), and the copies of host
// modules. One trampoline serves every callback type and module method:
// SQLite calls with the cdecl convention, so the trampoline copies 12 words
// from where SQLite's arguments lie, more than any of them takes (a module
// method 6, a callback type of sqh.callbacks 9 at most, the pre-update
// hook's; the generator refuses more than 12), calls the host's function
// with them and returns its EAX and EDX. The words past the arguments are
// SQLite's own stack, read and not used.
#include "callback_crossing.h"

#if SQH_NO_X87
#include <windows.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "sse_hold.h"
#include "thunks.h"

extern "C" void sqh_crossing_trampoline();

// Entered from a thunk, the host's function in EAX.
asm(R"(
    .text
    .p2align 4
    .globl _sqh_crossing_trampoline
_sqh_crossing_trampoline:
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl %eax, %ebx
    call _sqh_sse_crossing_enter
    movl %eax, %esi
    subl $48, %esp
    andl $-16, %esp
    movl $12, %ecx
    leal 8(%ebp), %eax
1:  movl -4(%eax,%ecx,4), %edx
    movl %edx, -4(%esp,%ecx,4)
    decl %ecx
    jnz 1b
    call *%ebx
    movl %eax, %edi
    movl %edx, 4(%esp)
    movl %esi, (%esp)
    call _sqh_sse_crossing_leave
    movl %edi, %eax
    movl 4(%esp), %edx
    leal -12(%ebp), %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
)");

void *sqh::frame::crossing_thunk(void *callback) {
  return thunk_to(reinterpret_cast<void *>(&sqh_crossing_trampoline), callback);
}

#if SQH_CHECKED
void *sqh::frame::self_crossing_thunk(void *trampoline, void *callback) {
  void *code = thunk_to(trampoline, callback);
  if (code != callback) give_thunk(reinterpret_cast<void *>(&sqh_crossing_trampoline), code, code);
  return code;
}
#endif

namespace {

using find_function_method = int (*)(sqlite3_vtab *, int, const char *,
                                     void (**)(sqlite3_context *, int, sqlite3_value **), void **);

// A module's xFindFunction, entered from a thunk with the host's method in
// EAX: the method runs through the crossing, and the function it finds is
// crossed too, as SQLite calls it like any SQL function's.
__attribute__((regparm(1))) int find_function_crossing(
    void *host, sqlite3_vtab *table, int argument_count, const char *name,
    void (**function)(sqlite3_context *, int, sqlite3_value **), void **user_data) {
  const auto method = reinterpret_cast<find_function_method>(sqh::frame::crossing_thunk(host));
  const int found = method(table, argument_count, name, function, user_data);
  if (found && function != nullptr && *function != nullptr)
    *function = reinterpret_cast<void (*)(sqlite3_context *, int, sqlite3_value **)>(
        sqh::frame::crossing_thunk(reinterpret_cast<void *>(*function)));
  return found;
}

// The methods a module of each version has, after iVersion.
std::size_t methods_of(int version) {
  constexpr std::size_t all =
      (sizeof(sqlite3_module) - offsetof(sqlite3_module, xCreate)) / sizeof(void *);
  return version >= 4 ? all : version == 3 ? all - 1 : version == 2 ? all - 2 : all - 5;
}

// Each copy, with the host's module as it was copied from: a module
// registered again at the same address with other methods gets a new copy.
struct module_copy {
  module_copy *next;
  const sqlite3_module *host;
  sqlite3_module original, copy;
};
module_copy *copies;
SRWLOCK copies_lock = SRWLOCK_INIT;

}  // namespace

const sqlite3_module *sqh::frame::crossing_module_copy(const sqlite3_module *module) {
  sqlite3_module original{};
  const std::size_t methods = methods_of(module->iVersion);
  std::memcpy(&original, module, offsetof(sqlite3_module, xCreate) + methods * sizeof(void *));
  AcquireSRWLockExclusive(&copies_lock);
  module_copy *found = copies;
  while (found &&
         (found->host != module || std::memcmp(&found->original, &original, sizeof original)))
    found = found->next;
  if (found == nullptr && (found = static_cast<module_copy *>(std::calloc(1, sizeof *found)))) {
    found->host = module;
    found->original = original;
    found->copy = original;
    void *slots[sizeof(sqlite3_module) / sizeof(void *)];
    std::memcpy(slots, &found->copy.xCreate, methods * sizeof(void *));
    for (std::size_t i = 0; i < methods; ++i) slots[i] = crossing(slots[i]);
    std::memcpy(&found->copy.xCreate, slots, methods * sizeof(void *));
    if (original.xFindFunction != nullptr)
      found->copy.xFindFunction = reinterpret_cast<decltype(found->copy.xFindFunction)>(
          thunk_to(reinterpret_cast<void *>(&find_function_crossing),
                   reinterpret_cast<void *>(original.xFindFunction)));
    found->next = copies;
    copies = found;
  }
  ReleaseSRWLockExclusive(&copies_lock);
  return found ? &found->copy : module;
}
#endif
