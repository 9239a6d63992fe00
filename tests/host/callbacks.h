// Host-side callback types: destructor codes and SQL function callbacks,
// and a destructor callback that records SQLite's calls to it.
#pragma once

#include <cstdint>

#include "host.h"

namespace host {

// Destructor codes: 0 (static bytes), -1 (transient bytes), or a function.
using destructor = void (*)(void *);
inline const destructor kStatic = nullptr;
inline const destructor kTransient = reinterpret_cast<destructor>(intptr_t{-1});

// xFunc and xStep get the context, the argument count and the value array;
// xFinal gets the context.
using xfunc = void (*)(handle, int, handle *);
using xfinal = void (*)(handle);

// A destructor callback that counts its calls and keeps the last address.
struct Releases {
  int calls = 0;
  const void *last = nullptr;
};
inline Releases releases;
inline void release(void *data) {
  ++releases.calls;
  releases.last = data;
}

}  // namespace host
