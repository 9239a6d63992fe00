#include "host.h"

#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace host {

#ifdef _WIN32
static const char library_name[] = "sqh.dll";
#else
static const char library_name[] = "libsqh.so";
#endif

void *library() {
#ifdef _WIN32
  static void *lib = reinterpret_cast<void *>(LoadLibraryA(library_name));
#else
  static void *lib = dlopen(library_name, RTLD_NOW | RTLD_LOCAL);
#endif
  if (lib == nullptr) {
#ifdef _WIN32
    std::fprintf(stderr, "host: cannot load %s (error %lu)\n", library_name, GetLastError());
#else
    std::fprintf(stderr, "host: cannot load %s: %s\n", library_name, dlerror());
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
    std::fprintf(stderr, "host: %s exports no %s\n", library_name, name);
    std::exit(2);
  }
  return fn;
}

void free_cell(void *cell) {
#ifdef _WIN32
  using free_fn = void(__cdecl *)(void *);
  static free_fn crt_free =
      reinterpret_cast<free_fn>(GetProcAddress(LoadLibraryA("msvcrt.dll"), "free"));
  crt_free(cell);
#else
  std::free(cell);
#endif
}

std::string scratch_path(const std::string &file) {
#ifdef _WIN32
  static const std::string dir = [] {
    std::string d = "scratch-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(d.c_str(), nullptr);
    return d;
  }();
  return dir + "\\" + file;
#else
  static const std::string dir = [] {
    std::string d = "scratch-" + std::to_string(getpid());
    mkdir(d.c_str(), 0700);
    return d;
  }();
  return dir + "/" + file;
#endif
}

}  // namespace host
