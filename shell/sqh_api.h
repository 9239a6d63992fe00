// The library's entry points as sqh-shell calls them: the generated table,
// every entry point under its own name (sqh_step), found by name at its
// first call and called with 32-bit values, as a scripting host calls them,
// with the signatures of the export list.
#pragma once

#include <cstdint>

#include "host_entries.h"

namespace shell {

// The table's names (sqh_step) and the host's types (handle, text, ...).
using namespace host;

// Loads the library by name; on failure prints why and returns false. An
// entry point the library lacks ends the program at its first call, with a
// message and exit status 2 (host::symbol, in sqh_api.cpp).
bool load();

// Read a result cell's value and release the cell (0 if there is no cell).
int64_t take_int64(void *cell);
double take_double(void *cell);

constexpr int SQLITE_OK = 0;
constexpr int SQLITE_BUSY = 5;
constexpr int SQLITE_LOCKED = 6;
constexpr int SQLITE_INTERRUPT = 9;
constexpr int SQLITE_OPEN_READONLY = 0x1;
constexpr int SQLITE_OPEN_READWRITE = 0x2;
constexpr int SQLITE_OPEN_CREATE = 0x4;
constexpr int SQLITE_OPEN_URI = 0x40;
constexpr int SQLITE_OPEN_NOMUTEX = 0x8000;
constexpr int SQLITE_INTEGER = 1;
constexpr int SQLITE_FLOAT = 2;
constexpr int SQLITE_TEXT = 3;
constexpr int SQLITE_BLOB = 4;
constexpr int SQLITE_NULL = 5;
constexpr int SQLITE_ROW = 100;
constexpr int SQLITE_DONE = 101;
constexpr intptr_t SQLITE_STATIC = 0;
constexpr intptr_t SQLITE_TRANSIENT = -1;
constexpr unsigned SQLITE_TRACE_STMT = 0x01;
constexpr unsigned SQLITE_TRACE_PROFILE = 0x02;
constexpr unsigned SQLITE_TRACE_ROW = 0x04;
constexpr unsigned SQLITE_TRACE_CLOSE = 0x08;

}  // namespace shell
