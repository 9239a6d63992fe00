// The library's load-time entry point. It is the image's entry point itself,
// with no C run-time start-up in front of it: loading the library takes the
// TLS index of the floating-point hold (without one, SQLite's arithmetic
// borrows its MXCSR operation by operation: sse_hold.h), and unloading it
// (FreeLibrary, not process exit) gives it back; thread start and end do
// nothing. The
// checked build sets up its registry's allocator at load, and gives an
// ending thread's table of received handles back.
#ifdef _WIN32
#include <windows.h>

#if SQH_NO_X87
#include "sse_hold.h"
#endif
#if SQH_CHECKED
#include "checked.h"
#endif

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
#if SQH_CHECKED
  if (reason == DLL_PROCESS_ATTACH) sqh::checked::attach();
  if (reason == DLL_PROCESS_DETACH && reserved == nullptr) sqh::checked::detach();
  if (reason == DLL_THREAD_DETACH) sqh::checked::thread_ended();
#endif
#if SQH_NO_X87
  if (reason == DLL_PROCESS_ATTACH) sqh_sse_attach();
  if (reason == DLL_PROCESS_DETACH && reserved == nullptr) sqh_sse_detach();
#else
  (void)reason;
  (void)reserved;
#endif
  return TRUE;
}
#endif
