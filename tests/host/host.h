// The test programs' view of sqh: a host that loads the library by name,
// finds entry points by name and calls them with 32-bit values, reading
// cells and slots from memory. Nothing here includes the library's header.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstddef>
#include <cstring>
#include <string>
#include <type_traits>

// Host-side names for what crosses the boundary (handle, text, cell, slot,
// function_of, destructor_code) and each entry point's pointer type, and
// SQLite's constants under their SQH_ names, as a host gets them.
#include "host_signatures.h"
#include "sqh_constants.h"

namespace host {

// The library, loaded once per process by its plain name: sqh.dll, or the
// build that the environment's SQH_LIBRARY names.
void *library();
const char *library_file();
// Whether that is the checked build, sqh-checked.dll.
inline bool checked_library() { return std::strstr(library_file(), "checked") != nullptr; }
// The named export, or 0.
void *find(const char *name);
// The named export; the test fails and the program exits if it is missing.
void *symbol(const char *name);

template <class Sig>
class Entry;

// A named entry point, called through a stdcall pointer with the host's
// 32-bit values. It is found by name at its first call (the test fails and
// the program exits if it is missing), so a table of them costs nothing
// until used: host_entries.h, generated from the export list, holds one for
// every entry point under the entry point's own name, with its signature.
template <class R, class... A>
class Entry<R(HOST_STDCALL *)(A...)> {
 public:
  using pointer = R(HOST_STDCALL *)(A...);
  explicit constexpr Entry(const char *name) : name_(name) {}
  R operator()(A... args) const { return function()(args...); }
  // The stdcall address itself, for a caller that looks it up once.
  pointer address() const { return function(); }

  // For a float result: the returned register as a host that reads it at
  // full precision sees it. On 32-bit Windows a float comes back in x87
  // st(0), which can carry more than a float's precision.
  long double full_register(A... args) const requires std::is_same_v<R, float> {
#if defined(_WIN32) && defined(__i386__)
    using wide = long double(HOST_STDCALL *)(A...);
    return reinterpret_cast<wide>(reinterpret_cast<void *>(function()))(args...);
#else
    return function()(args...);
#endif
  }

 private:
  pointer function() const {
    pointer found = fn_.load(std::memory_order_acquire);
    if (found == nullptr) {
      found = reinterpret_cast<pointer>(symbol(name_));
      fn_.store(found, std::memory_order_release);
    }
    return found;
  }

  const char *name_;
  mutable std::atomic<pointer> fn_{nullptr};
};

// Reads a result cell, or any 8 bytes, as a host does: by copying them.
inline int64_t read_int64(const void *cell) {
  int64_t v;
  std::memcpy(&v, cell, 8);
  return v;
}
inline double read_double(const void *cell) {
  double v;
  std::memcpy(&v, cell, 8);
  return v;
}
inline uint32_t word(const void *cell, int index) {
  uint32_t w;
  std::memcpy(&w, static_cast<const char *>(cell) + 4 * index, 4);
  return w;
}
inline uint32_t float_bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}
inline uint64_t double_bits(double d) {
  uint64_t b;
  std::memcpy(&b, &d, 8);
  return b;
}

// A value cell in host memory.
struct value_cell {
  unsigned char bytes[8];
  static value_cell of_int64(int64_t v) {
    value_cell c;
    std::memcpy(c.bytes, &v, 8);
    return c;
  }
  static value_cell of_double(double v) {
    value_cell c;
    std::memcpy(c.bytes, &v, 8);
    return c;
  }
  cell address() const { return bytes; }
};

// Releases a result cell the documented way: the C run-time's free(), on
// Windows the "free" export of msvcrt.dll, found by name like any host would.
void free_cell(void *cell);

// A path in a scratch directory of this process, which starts out empty.
std::string scratch_path(const std::string &file);

}  // namespace host

#include "host_entries.h"
