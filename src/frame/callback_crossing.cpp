// The crossing's trampolines (callback_crossing.h), and the copies of host
// modules. SQLite calls with the cdecl convention; a trampoline copies the
// words of the callback type's arguments from where SQLite put them, calls
// the host's function with them and returns its EAX and EDX. There is one
// trampoline for each count of words, from none to most_crossing_words.
#include "callback_crossing.h"

#if SQH_NO_X87
#include <windows.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "sse_hold.h"
#include "thunks.h"

// Entered from a thunk, the host's function in EAX. The thread word's common
// cases are inline (sse_hold.h): already host code (0: nothing to do), or
// inside an entry point that holds nothing (IN_FRAME: the word is 0 for the
// callback, and put back after it). A word that holds SQLite's MXCSR, or a
// TLS index past the TEB's first 64 slots, goes through
// sqh_sse_crossing_enter and _leave.
asm(R"(
    .macro sqh_crossing_trampoline words
    .text
    .p2align 4
    .globl _sqh_crossing_trampoline_\words
_sqh_crossing_trampoline_\words:
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl %eax, %ebx
    movl _sqh_sse_word_index, %ecx
    cmpl $63, %ecx
    ja 3f
    movl %fs:0xE10(,%ecx,4), %esi
    testl %esi, %esi
    js 3f
    jz 4f
    movl $0, %fs:0xE10(,%ecx,4)
    jmp 4f
3:  call _sqh_sse_crossing_enter
    movl %eax, %esi
4:  subl $(4 * \words), %esp
    andl $-16, %esp
    .set sqh_word, 0
    .rept \words
    movl 8 + 4 * sqh_word(%ebp), %eax
    movl %eax, 4 * sqh_word(%esp)
    .set sqh_word, sqh_word + 1
    .endr
    call *%ebx
    testl %esi, %esi
    jz 6f
    movl _sqh_sse_word_index, %ecx
    cmpl $63, %ecx
    ja 5f
    movl %esi, %fs:0xE10(,%ecx,4)
    jmp 6f
5:  movl %eax, %edi
    movl %edx, %ebx
    pushl %esi
    call _sqh_sse_crossing_leave
    movl %edi, %eax
    movl %ebx, %edx
6:  leal -12(%ebp), %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
    .endm
    sqh_crossing_trampoline 0
    sqh_crossing_trampoline 1
    sqh_crossing_trampoline 2
    sqh_crossing_trampoline 3
    sqh_crossing_trampoline 4
    sqh_crossing_trampoline 5
    sqh_crossing_trampoline 6
    sqh_crossing_trampoline 7
    sqh_crossing_trampoline 8
    sqh_crossing_trampoline 9
    sqh_crossing_trampoline 10
    sqh_crossing_trampoline 11
    sqh_crossing_trampoline 12
    .purgem sqh_crossing_trampoline
)");

extern "C" {
void sqh_crossing_trampoline_0();
void sqh_crossing_trampoline_1();
void sqh_crossing_trampoline_2();
void sqh_crossing_trampoline_3();
void sqh_crossing_trampoline_4();
void sqh_crossing_trampoline_5();
void sqh_crossing_trampoline_6();
void sqh_crossing_trampoline_7();
void sqh_crossing_trampoline_8();
void sqh_crossing_trampoline_9();
void sqh_crossing_trampoline_10();
void sqh_crossing_trampoline_11();
void sqh_crossing_trampoline_12();
}

namespace {

void *trampoline_copying(int words) {
  static void (*const trampolines[sqh::frame::most_crossing_words + 1])() = {
      sqh_crossing_trampoline_0, sqh_crossing_trampoline_1,  sqh_crossing_trampoline_2,
      sqh_crossing_trampoline_3, sqh_crossing_trampoline_4,  sqh_crossing_trampoline_5,
      sqh_crossing_trampoline_6, sqh_crossing_trampoline_7,  sqh_crossing_trampoline_8,
      sqh_crossing_trampoline_9, sqh_crossing_trampoline_10, sqh_crossing_trampoline_11,
      sqh_crossing_trampoline_12};
  return reinterpret_cast<void *>(trampolines[words]);
}

}  // namespace

void *sqh::frame::crossing_thunk(void *callback, int words) {
  return thunk_to(trampoline_copying(words), callback);
}

void *sqh::frame::borrowed_crossing_thunk(void *callback, int words) {
  return borrow_thunk(trampoline_copying(words), callback);
}

void sqh::frame::give_back_crossing_thunk(void *code) { give_back_thunk(code); }

#if SQH_CHECKED
void *sqh::frame::self_crossing_thunk(void *trampoline, void *callback, int words) {
  void *code = thunk_to(trampoline, callback);
  if (code != callback) give_thunk(trampoline_copying(words), code, code);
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
  const auto method = reinterpret_cast<find_function_method>(
      sqh::frame::crossing_thunk(host, sqh::frame::module_method_words));
  const int found = method(table, argument_count, name, function, user_data);
  if (found && function != nullptr && *function != nullptr)
    *function = reinterpret_cast<void (*)(sqlite3_context *, int, sqlite3_value **)>(
        sqh::frame::crossing_thunk(reinterpret_cast<void *>(*function),
                                   sqh::frame::callback_words::function));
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
    for (std::size_t i = 0; i < methods; ++i)
      slots[i] = sqh::frame::crossing<sqh::frame::module_method_words>(slots[i]);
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
