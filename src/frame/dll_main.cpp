// The library's load-time entry point. It is the image's entry point itself,
// with no C run-time start-up in front of it: loading and unloading the
// library, and thread start and end, do nothing at all.
#ifdef _WIN32
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
#endif
