// The crossing's trampoline (callback_crossing.h). One trampoline serves every
// callback type: SQLite calls with the cdecl convention, so the trampoline
// copies the words where SQLite's arguments lie, more than any callback type
// takes (sqh.callbacks: 9 at most, the pre-update hook's), calls the host's
// function with them and returns its EAX and EDX. The words past the
// arguments are SQLite's own stack, read and not used.
#include "callback_crossing.h"

#if SQH_NO_X87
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
#endif
