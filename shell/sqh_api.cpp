#include "sqh_api.h"

#include "console.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace shell {

namespace {

#ifdef _WIN32
// There is no directory in the name, so the system's own library search order decides which copy
// is loaded.
const char library_name[] = "sqh.dll";
void *load_library() { return reinterpret_cast<void *>(LoadLibraryA(library_name)); }
void *find(void *lib, const char *name) {
  return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(lib), name));
}
#else
const char library_name[] = "libsqh.so";
// RTLD_NOW resolves the library's undefined functions at once, so one that cannot be resolved
// fails here and not at a later call.
void *load_library() { return dlopen(library_name, RTLD_NOW); }
void *find(void *lib, const char *name) { return dlsym(lib, name); }
#endif

void *library = nullptr;

// The C run-time's free(), which releases result cells.
void (*free_cell)(void *) = nullptr;

}  // namespace

bool load() {
  library = load_library();
  if (library == nullptr) {
    std::fprintf(stderr, "sqh-shell: cannot load %s\n", library_name);
    return false;
  }
#ifdef _WIN32
  free_cell = reinterpret_cast<void (*)(void *)>(
      reinterpret_cast<void *>(GetProcAddress(LoadLibraryA("msvcrt.dll"), "free")));
  if (free_cell == nullptr) {
    std::fprintf(stderr, "sqh-shell: msvcrt.dll has no free\n");
    return false;
  }
#else
  free_cell = std::free;
#endif
  return true;
}

int64_t take_int64(void *cell) {
  int64_t value = 0;
  if (cell != nullptr) {
    std::memcpy(&value, cell, sizeof value);
    free_cell(cell);
  }
  return value;
}

double take_double(void *cell) {
  double value = 0;
  if (cell != nullptr) {
    std::memcpy(&value, cell, sizeof value);
    free_cell(cell);
  }
  return value;
}

}  // namespace shell

// host_entries.h finds each entry point through this at its first call. The
// shell cannot go on without the entry point, so it ends as when the library
// cannot be loaded, with what it has written so far seen.
void *host::symbol(const char *name) {
  void *fn = shell::find(shell::library, name);
  if (fn == nullptr) {
    shell::flush_out();
    std::fprintf(stderr, "sqh-shell: %s has no %s\n", shell::library_name, name);
    std::exit(2);
  }
  return fn;
}
