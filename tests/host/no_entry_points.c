/* A library under the library's file name with none of its entry points:
   the shell, loading it, must name the first one it lacks and stop. */
#ifdef _WIN32
#define EXPORTED __declspec(dllexport)
#else
#define EXPORTED __attribute__((visibility("default")))
#endif

EXPORTED int not_an_entry_point(void) { return 0; }
