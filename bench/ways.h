// The ways a workload reaches SQLite: `Direct` and `Usual` call an SQLite
// linked into this program (below); `Sqh` calls sqh.dll's exports through stdcall pointers
// found by name, with value cells going in and result cells (freed with
// msvcrt's free) coming out, as a host does; `SqhInto` reads 64-bit values
// with the _into readers instead. Workloads are templates over a way, so
// every way runs the same host code. Handles are plain addresses.
#pragma once

#include <cstdint>
#include <cstring>

#include "host.h"
#include "sqlite3.h"
#include "sqlite_functions.h"

namespace bench {

using host::handle;
using host::slot;
using host::text;

using exec_callback = int (*)(void *, int, char **, char **);
using function_callback = void (*)(handle, int, handle *);

// The exports the workloads call, looked up once by name, with the signatures
// of the generated entry table.
struct Library {
  // Each member's type and address come from the same host descriptor, so a pointer cannot end up
  // with another export's signature. The initialisers run when a Library object is constructed, so
  // constructing one performs all the lookups and a workload call costs only an indirect call.
  decltype(host::sqh_open)::pointer open = host::sqh_open.address();
  decltype(host::sqh_close)::pointer close = host::sqh_close.address();
  decltype(host::sqh_exec)::pointer exec = host::sqh_exec.address();
  decltype(host::sqh_errmsg)::pointer errmsg = host::sqh_errmsg.address();
  decltype(host::sqh_prepare_v2)::pointer prepare_v2 = host::sqh_prepare_v2.address();
  decltype(host::sqh_step)::pointer step = host::sqh_step.address();
  decltype(host::sqh_reset)::pointer reset = host::sqh_reset.address();
  decltype(host::sqh_finalize)::pointer finalize = host::sqh_finalize.address();
  decltype(host::sqh_bind_int)::pointer bind_int = host::sqh_bind_int.address();
  decltype(host::sqh_bind_int64)::pointer bind_int64 = host::sqh_bind_int64.address();
  decltype(host::sqh_bind_double)::pointer bind_double = host::sqh_bind_double.address();
  decltype(host::sqh_bind_text)::pointer bind_text = host::sqh_bind_text.address();
  decltype(host::sqh_bind_blob)::pointer bind_blob = host::sqh_bind_blob.address();
  decltype(host::sqh_column_int)::pointer column_int = host::sqh_column_int.address();
  decltype(host::sqh_column_bytes)::pointer column_bytes = host::sqh_column_bytes.address();
  decltype(host::sqh_column_text)::pointer column_text = host::sqh_column_text.address();
  decltype(host::sqh_column_int64)::pointer column_int64 = host::sqh_column_int64.address();
  // Unlike column_int64 above, this takes the address of 8 bytes the caller owns and returns that
  // same address, so there is no block to free afterwards.
  decltype(host::sqh_column_int64_into)::pointer column_int64_into =
      host::sqh_column_int64_into.address();
  decltype(host::sqh_column_double)::pointer column_double = host::sqh_column_double.address();
  decltype(host::sqh_column_double_into)::pointer column_double_into =
      host::sqh_column_double_into.address();
  decltype(host::sqh_create_function)::pointer create_function =
      host::sqh_create_function.address();
  decltype(host::sqh_value_int)::pointer value_int = host::sqh_value_int.address();
  decltype(host::sqh_value_int64)::pointer value_int64 = host::sqh_value_int64.address();
  decltype(host::sqh_value_int64_into)::pointer value_int64_into =
      host::sqh_value_int64_into.address();
  decltype(host::sqh_value_double)::pointer value_double = host::sqh_value_double.address();
  decltype(host::sqh_value_double_into)::pointer value_double_into =
      host::sqh_value_double_into.address();
  // Takes the address of a value cell, not the integer itself; Sqh::result_int64 builds the cell.
  decltype(host::sqh_result_int64)::pointer result_int64 = host::sqh_result_int64.address();
  decltype(host::sqh_blob_open)::pointer blob_open = host::sqh_blob_open.address();
  decltype(host::sqh_blob_read)::pointer blob_read = host::sqh_blob_read.address();
  decltype(host::sqh_blob_close)::pointer blob_close = host::sqh_blob_close.address();
  decltype(host::sqh_backup_init)::pointer backup_init = host::sqh_backup_init.address();
  decltype(host::sqh_backup_step)::pointer backup_step = host::sqh_backup_step.address();
  decltype(host::sqh_backup_finish)::pointer backup_finish = host::sqh_backup_finish.address();
  decltype(host::sqh_libversion_number)::pointer libversion_number =
      host::sqh_libversion_number.address();
  // Sqh does not wrap this entry or the two after it, so they are reached through lib itself.
  decltype(host::sqh_libversion)::pointer libversion = host::sqh_libversion.address();
  decltype(host::sqh_sourceid)::pointer sourceid = host::sqh_sourceid.address();
  // SQLite answers a null pointer for an index past its last option, so a caller can count up from
  // 0 until it gets one.
  decltype(host::sqh_compileoption_get)::pointer compileoption_get =
      host::sqh_compileoption_get.address();
};

// Set once in main(), before any workload runs.
inline const Library *lib = nullptr;
// msvcrt's free, which releases result cells.
inline void(__cdecl *crt_free)(void *) = nullptr;

// SQLite linked into this program, reached through a table of its functions:
// `Direct` is the like-for-like build (the same amalgamation, patches and
// options as sqh.dll, compiled the usual way; its table is constant, so each
// call is a direct call), `Usual` SQLite as usually built (usual_sqlite.c).
inline constexpr sqlite_functions reference_sqlite = {
    SQH_SQLITE_FUNCTIONS(SQH_SQLITE_FUNCTION_ADDRESS)};

// F is a reference to a function table, so each table yields a separate type whose static members
// call into that copy of SQLite. There are no objects and no state: a workload picks its library
// purely by the type it is instantiated with.
template <const sqlite_functions &F, const char *Name>
struct DirectOf {
  static constexpr const char *name = Name;
  // These casts check nothing. A handle must be of the matching kind and must come from the same
  // way, because another way's handle belongs to a different copy of SQLite.
  static sqlite3 *db(handle h) { return static_cast<sqlite3 *>(h); }
  static sqlite3_stmt *st(handle h) { return static_cast<sqlite3_stmt *>(h); }
  static sqlite3_value *val(handle h) { return static_cast<sqlite3_value *>(h); }

  // SQLite writes its connection pointer straight into the caller's handle. A failed open usually
  // leaves a connection there too, which carries the error text and still has to be closed.
  static int open(text file, handle *out) {
    return F.open(file, reinterpret_cast<sqlite3 **>(out));
  }
  static int close(handle d) { return F.close(db(d)); }
  // Without a callback the rows are discarded. The last argument is null, so no error message is
  // allocated; after a failure the text comes from errmsg(d). A callback that returns nonzero
  // stops the statement.
  static int exec(handle d, text sql, exec_callback cb = nullptr, void *arg = nullptr) {
    return F.exec(db(d), sql, cb, arg, nullptr);
  }
  static text errmsg(handle d) { return F.errmsg(db(d)); }
  // The length -1 makes SQLite read up to the NUL. The tail pointer is null, so if the text holds
  // several statements only the first is compiled and the caller gets no sign of the rest.
  static int prepare(handle d, text sql, handle *out) {
    return F.prepare_v2(db(d), sql, -1, reinterpret_cast<sqlite3_stmt **>(out), nullptr);
  }
  // Success is SQLITE_ROW or SQLITE_DONE, neither of which is SQLITE_OK, so the result cannot be
  // tested against zero.
  static int step(handle s) { return F.step(st(s)); }
  // Bindings survive a reset, so an insert loop must rebind each value that changes. If the last
  // step failed, its error code is returned here again.
  static int reset(handle s) { return F.reset(st(s)); }
  static int finalize(handle s) { return F.finalize(st(s)); }
  // Parameter numbers start at 1, while the column numbers of the column_ readers start at 0.
  static int bind_int(handle s, int i, int v) { return F.bind_int(st(s), i, v); }
  static int bind_int64(handle s, int i, int64_t v) { return F.bind_int64(st(s), i, v); }
  static int bind_double(handle s, int i, double v) { return F.bind_double(st(s), i, v); }
  // SQLITE_STATIC means SQLite keeps the address and makes no copy: the bytes must stay in place
  // and unchanged until the parameter is bound again or the statement is finalized. n counts
  // bytes, without the NUL.
  static int bind_text(handle s, int i, const char *z, int n) {
    return F.bind_text(st(s), i, z, n, SQLITE_STATIC);
  }
  static int bind_blob(handle s, int i, const void *z, int n) {
    return F.bind_blob(st(s), i, z, n, SQLITE_STATIC);
  }
  // A stored integer wider than 32 bits is cut to its low 32 bits: 4294967301 (2^32 + 5) reads as
  // 5.
  static int column_int(handle s, int i) { return F.column_int(st(s), i); }
  static int column_bytes(handle s, int i) { return F.column_bytes(st(s), i); }
  static int64_t column_int64(handle s, int i) { return F.column_int64(st(s), i); }
  static double column_double(handle s, int i) { return F.column_double(st(s), i); }
  // The text belongs to SQLite and lasts until the next step, reset or finalize, or until a
  // conversion of the same column. An SQL NULL gives a null pointer.
  static text column_text(handle s, int i) {
    return reinterpret_cast<text>(F.column_text(st(s), i));
  }
  // The cast lets one callback, written in terms of plain handles, serve every way. Leaving the
  // step and final callbacks null registers a scalar function.
  static int create_function(handle d, text name, int nArg, function_callback f) {
    return F.create_function(
        db(d), name, nArg, SQLITE_UTF8, nullptr,
        reinterpret_cast<void (*)(sqlite3_context *, int, sqlite3_value **)>(f), nullptr, nullptr);
  }
  static int value_int(handle v) { return F.value_int(val(v)); }
  static int64_t value_int64(handle v) { return F.value_int64(val(v)); }
  static double value_double(handle v) { return F.value_double(val(v)); }
  static void result_int64(handle c, int64_t v) {
    F.result_int64(static_cast<sqlite3_context *>(c), v);
  }
  // The flag 0 opens the blob read-only, and the schema is fixed to "main". row is a rowid, not a
  // position in the table.
  static int blob_open(handle d, text table, text column, int64_t row, handle *out) {
    return F.blob_open(db(d), "main", table, column, row, 0,
                       reinterpret_cast<sqlite3_blob **>(out));
  }
  // A range that runs past the blob's end is an error and not a short read. In a blob of 262144
  // bytes, the last 4096-byte read starts at offset 258048.
  static int blob_read(handle b, void *buf, int n, int offset) {
    return F.blob_read(static_cast<sqlite3_blob *>(b), buf, n, offset);
  }
  static int blob_close(handle b) { return F.blob_close(static_cast<sqlite3_blob *>(b)); }
  // A null result means the backup could not start; the error is then held by the destination
  // connection, not the source.
  static handle backup_init(handle dest, handle source) {
    return F.backup_init(db(dest), "main", db(source), "main");
  }
  // SQLITE_OK means pages remain and SQLITE_DONE that the copy is complete, so a loop runs while
  // the result is SQLITE_OK. A negative count copies all remaining pages at once.
  static int backup_step(handle b, int pages) {
    return F.backup_step(static_cast<sqlite3_backup *>(b), pages);
  }
  // Needed after a failed step too, since it releases the backup object and ends its hold on both
  // databases.
  static int backup_finish(handle b) { return F.backup_finish(static_cast<sqlite3_backup *>(b)); }
  static int libversion_number() { return F.libversion_number(); }
};

// A string literal cannot be a template argument, so the labels are named arrays. Being inline,
// they are the same objects in every translation unit, which keeps Direct and Usual the same types
// everywhere.
inline constexpr char direct_name[] = "direct";
inline constexpr char usual_name[] = "usual";
using Direct = DirectOf<reference_sqlite, direct_name>;
using Usual = DirectOf<usual_sqlite, usual_name>;

// Has the same member names and parameters as DirectOf, so a workload template compiles for either
// without change. The 64-bit readers need crt_free set as well as lib.
struct Sqh {
  static constexpr const char *name = "sqh";

  static int open(text file, handle *out) { return lib->open(file, out); }
  static int close(handle d) { return lib->close(d); }
  static int exec(handle d, text sql, exec_callback cb = nullptr, void *arg = nullptr) {
    return lib->exec(d, sql, cb, arg, nullptr);
  }
  static text errmsg(handle d) { return lib->errmsg(d); }
  static int prepare(handle d, text sql, handle *out) {
    return lib->prepare_v2(d, sql, -1, out, nullptr);
  }
  static int step(handle s) { return lib->step(s); }
  static int reset(handle s) { return lib->reset(s); }
  static int finalize(handle s) { return lib->finalize(s); }
  static int bind_int(handle s, int i, int v) { return lib->bind_int(s, i, v); }
  // The export takes the address of 8 bytes, not the integer. A local array is enough because the
  // cell is read only during the call. On x86 the copy puts the low word first: 0x100000002
  // becomes 02 00 00 00 01 00 00 00.
  static int bind_int64(handle s, int i, int64_t v) {
    unsigned char cell[8];
    std::memcpy(cell, &v, 8);
    return lib->bind_int64(s, i, cell);
  }
  // The bits of the double are copied, not converted: 1.0 is stored as six zero bytes, then F0 3F.
  static int bind_double(handle s, int i, double v) {
    unsigned char cell[8];
    std::memcpy(cell, &v, 8);
    return lib->bind_double(s, i, cell);
  }
  // The null destructor is code 0, SQH_STATIC, so the caller's bytes must outlive the binding just
  // as they must with DirectOf.
  static int bind_text(handle s, int i, const char *z, int n) {
    return lib->bind_text(s, i, z, n, nullptr);
  }
  static int bind_blob(handle s, int i, const void *z, int n) {
    return lib->bind_blob(s, i, z, n, nullptr);
  }
  static int column_int(handle s, int i) { return lib->column_int(s, i); }
  static int column_bytes(handle s, int i) { return lib->column_bytes(s, i); }
  static text column_text(handle s, int i) { return lib->column_text(s, i); }
  // Each read allocates a block inside the library and frees it here; that pair of operations is
  // part of what this way costs and what SqhInto avoids.
  static int64_t column_int64(handle s, int i) { return take_int64(lib->column_int64(s, i)); }
  static double column_double(handle s, int i) { return take_double(lib->column_double(s, i)); }
  static int create_function(handle d, text name, int nArg, function_callback f) {
    return lib->create_function(d, name, nArg, SQLITE_UTF8, nullptr, f, nullptr, nullptr);
  }
  static int value_int(handle v) { return lib->value_int(v); }
  static int64_t value_int64(handle v) { return take_int64(lib->value_int64(v)); }
  static double value_double(handle v) { return take_double(lib->value_double(v)); }
  static void result_int64(handle c, int64_t v) {
    unsigned char cell[8];
    std::memcpy(cell, &v, 8);
    lib->result_int64(c, cell);
  }
  // Only the rowid needs a cell; the remaining arguments are addresses or 32-bit integers and pass
  // as they are.
  static int blob_open(handle d, text table, text column, int64_t row, handle *out) {
    unsigned char cell[8];
    std::memcpy(cell, &row, 8);
    return lib->blob_open(d, "main", table, column, cell, 0, out);
  }
  static int blob_read(handle b, void *buf, int n, int offset) {
    return lib->blob_read(b, buf, n, offset);
  }
  static int blob_close(handle b) { return lib->blob_close(b); }
  static handle backup_init(handle dest, handle source) {
    return lib->backup_init(dest, "main", source, "main");
  }
  static int backup_step(handle b, int pages) { return lib->backup_step(b, pages); }
  static int backup_finish(handle b) { return lib->backup_finish(b); }
  static int libversion_number() { return lib->libversion_number(); }

  // A result cell read and released, as a host does with each one.
  static int64_t take_int64(void *cell) {
    // The value must be copied out before the block is released.
    const int64_t v = host::read_int64(cell);
    crt_free(cell);
    return v;
  }
  static double take_double(void *cell) {
    const double v = host::read_double(cell);
    crt_free(cell);
    return v;
  }
};

// The same host, reading 64-bit values into its own 8 bytes.
struct SqhInto : Sqh {
  // The members below hide those of Sqh by name and are not virtual, so they take effect only
  // where a workload is instantiated with SqhInto. All else, including the value cells used for
  // binding, is inherited.
  static constexpr const char *name = "sqh _into";
  static int64_t column_int64(handle s, int i) {
    unsigned char cell[8];
    // The export returns the address it was given, so this reads the local cell, within its
    // lifetime and with nothing to free.
    return host::read_int64(lib->column_int64_into(s, i, cell));
  }
  static double column_double(handle s, int i) {
    unsigned char cell[8];
    return host::read_double(lib->column_double_into(s, i, cell));
  }
  // This reader and the next serve SQL function callbacks, where a value handle is valid only
  // until the callback returns.
  static int64_t value_int64(handle v) {
    unsigned char cell[8];
    return host::read_int64(lib->value_int64_into(v, cell));
  }
  static double value_double(handle v) {
    unsigned char cell[8];
    return host::read_double(lib->value_double_into(v, cell));
  }
};

}  // namespace bench
