// The test programs' view of sqh: a host that loads the library by name,
// finds entry points by name and calls them with 32-bit values, reading
// cells and slots from memory. Nothing here includes the library's header.
#pragma once

#include <cstdint>
#include <cstddef>
#include <cstring>
#include <string>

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
// The tests' definition of host_entries.h's symbol(), through which each
// entry point of that table (every entry point under its own name, with its
// signature) is found at its first call.
void *symbol(const char *name);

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
