// The library's load-time entry point. It is the image's entry point itself,
// with no C run-time start-up in front of it: loading the library, and thread
// start and end, do nothing at all; unloading it (FreeLibrary, not process
// exit) frees the TLS index of the floating-point hold, if it took one. The
// checked build sets up its registry's allocator at load.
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
#endif
#if SQH_NO_X87
  if (reason == DLL_PROCESS_DETACH && reserved == nullptr) sqh_sse_unload();
#else
  (void)reason;
  (void)reserved;
#endif
  return TRUE;
}
#endif
