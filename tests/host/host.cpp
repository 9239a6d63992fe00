#include "host.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

namespace host {

#ifdef _WIN32
// Under Wine an unhandled exception starts the debugger, whose exit status
// is 0: a crashed program would pass. This one reports the exception and ends
// with its code, as Windows does without a debugger.
static LONG WINAPI report_unhandled(EXCEPTION_POINTERS *info) {
  const EXCEPTION_RECORD *record = info->ExceptionRecord;
  std::fprintf(stderr, "host: unhandled exception 0x%08lx at %p\n", record->ExceptionCode,
               record->ExceptionAddress);
  std::fflush(stderr);
  TerminateProcess(GetCurrentProcess(), record->ExceptionCode);
  return EXCEPTION_EXECUTE_HANDLER;
}
static const LPTOP_LEVEL_EXCEPTION_FILTER previous_filter =
    SetUnhandledExceptionFilter(report_unhandled);

static const char default_library[] = "sqh.dll";
#else
static const char default_library[] = "libsqh.so";
#endif

// SQH_LIBRARY names another build of the library (sqh-checked.dll); it is
// read at the first use.
const char *library_file() {
  static const char *const name = [] {
    const char *named = std::getenv("SQH_LIBRARY");
    return named != nullptr && *named != 0 ? named : default_library;
  }();
  return name;
}

void *library() {
#ifdef _WIN32
  static void *lib = reinterpret_cast<void *>(LoadLibraryA(library_file()));
#else
  static void *lib = dlopen(library_file(), RTLD_NOW | RTLD_LOCAL);
#endif
  if (lib == nullptr) {
#ifdef _WIN32
    std::fprintf(stderr, "host: cannot load %s (error %lu)\n", library_file(), GetLastError());
#else
    std::fprintf(stderr, "host: cannot load %s: %s\n", library_file(), dlerror());
#endif
    std::exit(2);
  }
  return lib;
}

void *find(const char *name) {
#ifdef _WIN32
  return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(library()), name));
#else
  return dlsym(library(), name);
#endif
}

void *symbol(const char *name) {
  void *fn = find(name);
  if (fn == nullptr) {
    std::fprintf(stderr, "host: %s exports no %s\n", library_file(), name);
    std::exit(2);
  }
  return fn;
}

void free_cell(void *cell) {
#ifdef _WIN32
  using free_fn = void(__cdecl *)(void *);
  static free_fn crt_free = reinterpret_cast<free_fn>(
      reinterpret_cast<void *>(GetProcAddress(LoadLibraryA("msvcrt.dll"), "free")));
  crt_free(cell);
#else
  std::free(cell);
#endif
}

std::string scratch_path(const std::string &file) {
  // Process ids come round again (under Wine within seconds), so a directory
  // left by an earlier program with this id is emptied before first use.
  static const std::filesystem::path dir = [] {
#ifdef _WIN32
    const auto pid = GetCurrentProcessId();
#else
    const auto pid = getpid();
#endif
    std::filesystem::path d = "scratch-" + std::to_string(pid);
    std::filesystem::remove_all(d);
    std::filesystem::create_directory(d);
    return d;
  }();
  return (dir / file).string();
}

}  // namespace host
