// Allocation failures under a realistic host workload: a file database is
// opened, given a schema, filled through binds of every kind, extended with a
// host SQL function, read back through result cells, backed up into a second
// file and closed. A host allocator refuses the Nth request of SQLite's, once
// or from then on, for every N of the workload (a stride of them under Wine),
// with and without lookaside; and each result cell is refused in turn. Every
// refusal must reach the host as SQLITE_NOMEM (7) or as the documented answer
// of the entry point that met it, leave no block behind after sqh_shutdown,
// and leave both databases intact, with their old or their new content. A
// second workload does the same for sessions, changesets, changegroups and
// rebasers.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "callbacks.h"
#include "database.h"
#include "heap_exhaustion.h"
#include "host.h"
#include "library.h"

using namespace host;

namespace {

constexpr int SQLITE_NOMEM = 7;
constexpr int SQLITE_ROW = 100;
constexpr int SQLITE_DONE = 101;
constexpr int OPEN_READWRITE_CREATE = 0x2 | 0x4;
constexpr int UTF8 = 1, UTF16LE = 2, DETERMINISTIC = 0x800;

// ---- The host's allocator -------------------------------------------------------

// Hands every call to SQLite's default allocator, counts the requests
// (xMalloc and xRealloc) and the blocks outstanding, and refuses request
// number `refuse_at`, or every request from it on.
struct Allocator {
  static inline MemMethods system;
  static inline long requests, refuse_at, refusals, outstanding;
  static inline bool persistent;

  static void reset(long refuse = 0, bool from_then_on = false) {
    requests = refusals = 0;
    refuse_at = refuse;
    persistent = from_then_on;
  }
  static bool refuses() {
    ++requests;
    const bool refused =
        refuse_at > 0 && (requests == refuse_at || (persistent && requests > refuse_at));
    refusals += refused;
    return refused;
  }
  static void *x_malloc(int n) {
    if (refuses()) return nullptr;
    void *p = system.xMalloc(n);
    outstanding += p != nullptr;
    return p;
  }
  static void x_free(void *p) {
    outstanding -= p != nullptr;
    system.xFree(p);
  }
  static void *x_realloc(void *p, int n) { return refuses() ? nullptr : system.xRealloc(p, n); }
  static int x_size(void *p) { return system.xSize(p); }
  static int x_roundup(int n) { return system.xRoundup(n); }
  static int x_init(void *) { return system.xInit(system.pAppData); }
  static void x_shutdown(void *) { system.xShutdown(system.pAppData); }
  static constexpr MemMethods methods = {x_malloc,  x_free, x_realloc,  x_size,
                                         x_roundup, x_init, x_shutdown, nullptr};
};

// ---- Result cells, refused in turn ------------------------------------------------

// Every 64-bit read of the workload goes through a result cell. The cell
// numbered `refuse_at` is asked for with the C run-time heap exhausted: it
// must come back 0, and the _into reader, which allocates nothing, must
// still give the value while the heap is exhausted.
struct ResultCells {
  static inline int calls, refuse_at, refused;
  static inline bool unexpected_zero, allocated_when_exhausted, into_failed;
  static void reset(int refuse = 0) {
    calls = refused = 0;
    refuse_at = refuse;
    unexpected_zero = allocated_when_exhausted = into_failed = false;
  }
};

template <class CellCall, class IntoCall>
uint64_t read_64(const CellCall &cell_call, const IntoCall &into_call) {
  const bool refuse = ++ResultCells::calls == ResultCells::refuse_at;
#ifdef _WIN32
  if (refuse) {
    heap_exhaustion().exhaust();
    if (!heap_exhaustion().exhausted()) {
      heap_exhaustion().release();
      std::fprintf(stderr, "the C run-time heap could not be exhausted\n");
      std::abort();
    }
  }
#endif
  void *cell = cell_call();
  uint64_t value = 0;
  if (cell != nullptr) {
    value = static_cast<uint64_t>(read_int64(cell));
  } else {
    unsigned char dest[8];
    if (into_call(dest) != dest) ResultCells::into_failed = true;
    std::memcpy(&value, dest, 8);
  }
#ifdef _WIN32
  if (refuse) heap_exhaustion().release();
#endif
  if (cell != nullptr) free_cell(cell);
  if (refuse) {
    ++ResultCells::refused;
    if (cell != nullptr) ResultCells::allocated_when_exhausted = true;
  } else if (cell == nullptr) {
    ResultCells::unexpected_zero = true;
  }
  return value;
}

uint64_t bits_of(double d) { return double_bits(d); }
std::string hex(uint64_t v) {
  char s[20];
  std::snprintf(s, sizeof s, "%016llx", static_cast<unsigned long long>(v));
  return s;
}

// A value as the workload reports it: type letter and content; blobs by
// length and a checksum of their bytes.
std::string described_integer(int64_t v) { return "I:" + std::to_string(v); }
std::string described_real(uint64_t bits) { return "R:" + hex(bits); }
std::string described_text(const char *p, int n) { return "T:" + std::string(p, n); }
std::string described_blob(const void *p, int n) {
  uint32_t h = 2166136261u;  // FNV-1a
  for (int i = 0; i < n; ++i) h = (h ^ static_cast<const unsigned char *>(p)[i]) * 16777619u;
  return "B" + std::to_string(n) + ":" + hex(h).substr(8);
}
const std::string described_null = "N";

// ---- Host-owned data -----------------------------------------------------------------

// Buffers that the host hands to SQLite with its own destructor: each must be
// released exactly once, whatever fails.
struct Owned {
  static inline std::set<void *> live;
  static inline int unknown_releases;
  static void *copy(const void *data, size_t n) {
    void *p = std::malloc(n ? n : 1);
    std::memcpy(p, data, n);
    live.insert(p);
    return p;
  }
  static void release(void *p) {
    if (live.erase(p) == 1) {
      std::free(p);
    } else {
      ++unknown_releases;
    }
  }
};

// The host function's xDestroy: called once for each registration.
struct FunctionData {
  int marker = 0;
  static inline int destroys;
  static void destroy(void *) { ++destroys; }
};

// host_describe(x): the argument described as the reads describe a column,
// through the value readers; the text result is copied by SQLite.
void host_describe(handle ctx, int, handle *argv) {
  handle v = argv[0];
  std::string d;
  switch (sqh_value_type(v)) {
    case 1:
      d = described_integer(
          static_cast<int64_t>(read_64([&] { return sqh_value_int64(v); },
                                       [&](void *dest) { return sqh_value_int64_into(v, dest); })));
      break;
    case 2:
      d = described_real(read_64([&] { return sqh_value_double(v); },
                                 [&](void *dest) { return sqh_value_double_into(v, dest); }));
      break;
    case 3: {
      const char *p = sqh_value_text(v);
      if (p == nullptr) return sqh_result_error_nomem(ctx);
      d = described_text(p, sqh_value_bytes(v));
      break;
    }
    case 4: {
      const void *p = sqh_value_blob(v);
      const int n = sqh_value_bytes(v);
      if (p == nullptr && n > 0) return sqh_result_error_nomem(ctx);
      d = described_blob(p, n);
      break;
    }
    default: d = described_null;
  }
  sqh_result_text(ctx, d.c_str(), static_cast<int>(d.size()), kTransient);
}

// ---- What the workload binds --------------------------------------------------------

enum class Bind {
  Int,
  Int64,
  Double,
  DoubleF,
  Text,
  StaticText,
  OwnedText,
  Utf16Text64,
  Blob,
  OwnedBlob64,
  Zeroblob,
  Null,
  ValueOfRow1
};
struct Param {
  Bind how;
  int64_t i = 0;
  double d = 0;
  std::string bytes = {};
};

std::string pattern(size_t n, int seed) {
  std::string s(n, '\0');
  for (size_t k = 0; k < n; ++k) s[k] = static_cast<char>('a' + (k * 7 + seed) % 26);
  return s;
}

// The item table's columns i, r, t, b, n, one row per line. Row 4 copies
// row 1's i and t through sqh_bind_value (the number is the column). The
// long text and blob need overflow pages.
const std::vector<std::vector<Param>> rows = {
    {{Bind::Int, 7},
     {Bind::Double, 0, 0.1},
     {Bind::Text, 0, 0, "alpha"},
     {Bind::Blob, 0, 0, std::string("\x01\x02\x00\x04", 4)},
     {Bind::Null}},
    {{Bind::Int64, (int64_t{1} << 40) + 3},
     {Bind::DoubleF, 0, 1.5},
     {Bind::StaticText, 0, 0, "beta"},
     {Bind::OwnedBlob64, 0, 0, pattern(5000, 1)},
     {Bind::Zeroblob, 10}},
    {{Bind::Int64, INT64_MIN},
     {Bind::Double, 0, -1e300},
     {Bind::Utf16Text64, 0, 0, "gamma"},
     {Bind::Zeroblob, 0},
     {Bind::OwnedText, 0, 0, pattern(2000, 2)}},
    {{Bind::ValueOfRow1, 0},
     {Bind::Double, 0, 2.5},
     {Bind::ValueOfRow1, 2},
     {Bind::Blob, 0, 0, ""},
     {Bind::Int64, -1}},
    {{Bind::Int, INT32_MIN},
     {Bind::Null},
     {Bind::Text, 0, 0, ""},
     {Bind::Null},
     {Bind::Double, 0, 4.9e-324}},
};

// What each bound value reads back as (column affinities change none here).
std::string expected_read(const Param &p) {
  switch (p.how) {
    case Bind::Int:
    case Bind::Int64: return described_integer(p.i);
    case Bind::Double: return described_real(bits_of(p.d));
    case Bind::DoubleF: return described_real(bits_of(static_cast<float>(p.d)));
    case Bind::Text:
    case Bind::StaticText:
    case Bind::OwnedText:
    case Bind::Utf16Text64: return described_text(p.bytes.data(), static_cast<int>(p.bytes.size()));
    case Bind::Blob:
    case Bind::OwnedBlob64: return described_blob(p.bytes.data(), static_cast<int>(p.bytes.size()));
    case Bind::Zeroblob:
      return described_blob(std::string(p.i, '\0').data(), static_cast<int>(p.i));
    case Bind::Null: return described_null;
    case Bind::ValueOfRow1: return expected_read(rows[0][p.i]);
  }
  return "?";
}

// ---- The workload --------------------------------------------------------------------

const std::string main_file = scratch_path("main.db");
const std::string backup_file = scratch_path("backup.db");

void remove_database_files() {
  for (const std::string &f : {main_file, backup_file}) {
    std::filesystem::remove(f);
    std::filesystem::remove(f + "-journal");
  }
}

struct Outcome {
  int committed = 0;       // transactions on main.db that reported success
  bool complete = false;   // every stage reported success
  bool backed_up = false;  // the backup reported success
  std::string failed_in;   // the entry point that reported SQLITE_NOMEM
  std::vector<std::string> reads;
  std::vector<std::string> problems;  // answers other than success and 7
  long requests = 0, refusals = 0;    // the allocator's, for the whole run
};

class Workload {
 public:
  // `stages`: how many of the stages to run (all by default).
  explicit Workload(int stages = 6) : stages_(stages) {}

  Outcome run() {
    FunctionData::destroys = 0;
    Owned::unknown_releases = 0;
    const bool all = stage(1, &Workload::open) && stage(2, &Workload::schema) &&
                     stage(3, &Workload::insert) && stage(4, &Workload::add_notes) &&
                     stage(5, &Workload::read) && stage(6, &Workload::backup);
    out_.complete = all && stages_ >= 6;
    clean_up();
    if (FunctionData::destroys != (registered_ ? 1 : 0))
      problem("xDestroy of the host function ran " + std::to_string(FunctionData::destroys) +
              " times");
    if (!Owned::live.empty() || Owned::unknown_releases)
      problem(std::to_string(Owned::live.size()) + " host buffers never released, " +
              std::to_string(Owned::unknown_releases) + " released twice");
    Owned::live.clear();
    return out_;
  }

 private:
  bool stage(int number, bool (Workload::*body)()) { return number > stages_ || (this->*body)(); }

  void problem(const std::string &what) { out_.problems.push_back(what); }

  // A result code: `success` goes on; SQLITE_NOMEM stops the workload where it
  // is, and `db`, the connection that reports it, must say so too; anything
  // else is a fault.
  bool ok(int rc, const char *where, int success, handle db) {
    if (rc == success) return true;
    if (rc != SQLITE_NOMEM) {
      problem(std::string(where) + " returned " + std::to_string(rc) + " (" +
              (db ? sqh_errmsg(db) : "no connection") + ")");
    } else {
      out_.failed_in = where;
      if (db != nullptr &&
          (sqh_errcode(db) != SQLITE_NOMEM || std::strcmp(sqh_errmsg(db), "out of memory") != 0))
        problem(std::string(where) + " returned 7; the connection says " +
                std::to_string(sqh_errcode(db)) + " (" + sqh_errmsg(db) + ")");
    }
    return false;
  }
  bool ok(int rc, const char *where, int success = 0) { return ok(rc, where, success, db_); }

  // A null pointer where SQLite documents one for an allocation failure:
  // the connection's error code must then say SQLITE_NOMEM.
  bool nomem_on(handle db, const char *where) {
    const int rc = sqh_errcode(db);
    if (rc == SQLITE_NOMEM) out_.failed_in = where;
    else problem(std::string(where) + " gave a null pointer with error code " + std::to_string(rc));
    return false;
  }

  bool exec(const char *sql, const char *where) {
    char *message = nullptr;
    const int rc = sqh_exec(db_, sql, nullptr, nullptr, &message);
    if (message != nullptr) {
      if (rc == SQLITE_NOMEM && std::strcmp(message, "out of memory") != 0)
        problem(std::string(where) + ": message \"" + message + "\"");
      sqh_free(message);
    }
    return ok(rc, where);
  }

  bool prepare(const char *sql, handle &stmt, const char *where) {
    return ok(sqh_prepare_v2(db_, sql, -1, &stmt, nullptr), where);
  }

  bool open() {
    if (!ok(sqh_open_v2(main_file.c_str(), &db_, OPEN_READWRITE_CREATE, nullptr), "sqh_open_v2"))
      return false;
    // Syncs cost the sweep time and allocate nothing; the journal stays.
    if (!exec("PRAGMA synchronous = OFF", "sqh_exec pragma")) return false;
    registered_ = true;
    return ok(sqh_create_function_v2(db_, "host_describe", 1, UTF8 | DETERMINISTIC, &function_,
                                     host_describe, nullptr, nullptr, FunctionData::destroy),
              "sqh_create_function_v2");
  }

  bool schema() {
    if (!exec("BEGIN;"
              "CREATE TABLE item(id INTEGER PRIMARY KEY, i INTEGER, r REAL, t TEXT, b BLOB, n);"
              "CREATE INDEX item_t ON item(t);"
              "CREATE TABLE note(id INTEGER PRIMARY KEY, what TEXT NOT NULL);"
              "COMMIT",
              "sqh_exec schema"))
      return false;
    ++out_.committed;
    return true;
  }

  bool bind(const Param &p, int i) {
    const void *data = p.bytes.data();
    const int n = static_cast<int>(p.bytes.size());
    switch (p.how) {
      case Bind::Int: return ok(sqh_bind_int(insert_, i, static_cast<int>(p.i)), "sqh_bind_int");
      case Bind::Int64: {
        const value_cell v = value_cell::of_int64(p.i);
        return ok(sqh_bind_int64(insert_, i, v.address()), "sqh_bind_int64");
      }
      case Bind::Double: {
        const value_cell v = value_cell::of_double(p.d);
        return ok(sqh_bind_double(insert_, i, v.address()), "sqh_bind_double");
      }
      case Bind::DoubleF:
        return ok(sqh_bind_double_f(insert_, i, static_cast<float>(p.d)), "sqh_bind_double_f");
      case Bind::Text: return ok(sqh_bind_text(insert_, i, data, n, kTransient), "sqh_bind_text");
      case Bind::StaticText:
        return ok(sqh_bind_text(insert_, i, data, -1, kStatic), "sqh_bind_text static");
      case Bind::OwnedText:
        return ok(sqh_bind_text(insert_, i, Owned::copy(data, n), n, Owned::release),
                  "sqh_bind_text owned");
      case Bind::Utf16Text64: {
        std::u16string utf16(p.bytes.begin(), p.bytes.end());
        const value_cell length = value_cell::of_int64(2 * utf16.size());
        return ok(sqh_bind_text64(insert_, i, utf16.data(), length.address(), kTransient, UTF16LE),
                  "sqh_bind_text64 UTF-16LE");
      }
      case Bind::Blob: return ok(sqh_bind_blob(insert_, i, data, n, kTransient), "sqh_bind_blob");
      case Bind::OwnedBlob64: {
        const value_cell length = value_cell::of_int64(n);
        return ok(
            sqh_bind_blob64(insert_, i, Owned::copy(data, n), length.address(), Owned::release),
            "sqh_bind_blob64 owned");
      }
      case Bind::Zeroblob:
        return ok(sqh_bind_zeroblob(insert_, i, static_cast<int>(p.i)), "sqh_bind_zeroblob");
      case Bind::Null: return ok(sqh_bind_null(insert_, i), "sqh_bind_null");
      case Bind::ValueOfRow1:
        return ok(sqh_bind_value(insert_, i, sqh_column_value(row1_, static_cast<int>(p.i))),
                  "sqh_bind_value");
    }
    return false;
  }

  bool insert() {
    if (!exec("BEGIN", "sqh_exec begin") ||
        !prepare("INSERT INTO item(i, r, t, b, n) VALUES(?1, ?2, ?3, ?4, ?5)", insert_,
                 "sqh_prepare_v2 insert"))
      return false;
    for (size_t r = 0; r < rows.size(); ++r) {
      for (size_t c = 0; c < rows[r].size(); ++c)
        if (!bind(rows[r][c], static_cast<int>(c + 1))) return false;
      if (!ok(sqh_step(insert_), "sqh_step insert", SQLITE_DONE)) return false;
      const int64_t rowid = static_cast<int64_t>(
          read_64([&] { return sqh_last_insert_rowid(db_); },
                  [&](void *dest) { return sqh_last_insert_rowid_into(db_, dest); }));
      if (rowid != static_cast<int64_t>(r + 1))
        problem("row " + std::to_string(r + 1) + " has rowid " + std::to_string(rowid));
      if (!ok(sqh_reset(insert_), "sqh_reset") ||
          !ok(sqh_clear_bindings(insert_), "sqh_clear_bindings"))
        return false;
      // Row 1, read back, is the source of sqh_bind_value.
      if (r == 0 &&
          (!prepare("SELECT i, r, t, b, n FROM item WHERE id = 1", row1_, "sqh_prepare_v2 row 1") ||
           !ok(sqh_step(row1_), "sqh_step row 1", SQLITE_ROW)))
        return false;
    }
    if (!ok(sqh_finalize(row1_), "sqh_finalize row 1")) return false;
    row1_ = nullptr;
    if (!exec("COMMIT", "sqh_exec commit")) return false;
    ++out_.committed;
    return true;
  }

  bool add_notes() {
    if (!prepare("INSERT INTO note(what) SELECT host_describe(i) || ' ' || host_describe(r) || ' ' "
                 "|| host_describe(t) || ' ' || host_describe(b) || ' ' || host_describe(n) "
                 "FROM item ORDER BY id",
                 notes_, "sqh_prepare_v2 notes") ||
        !ok(sqh_step(notes_), "sqh_step host function", SQLITE_DONE))
      return false;
    ++out_.committed;
    return true;
  }

  // One column as the host reads it; false when a read reported a failure.
  bool read_column(handle stmt, int c, std::string &into) {
    switch (sqh_column_type(stmt, c)) {
      case 1: {
        const int64_t v = static_cast<int64_t>(
            read_64([&] { return sqh_column_int64(stmt, c); },
                    [&](void *dest) { return sqh_column_int64_into(stmt, c, dest); }));
        into = described_integer(v);
        // The same integer as text needs a conversion, which allocates.
        const char *as_text = sqh_column_text(stmt, c);
        if (as_text == nullptr) return nomem_on(db_, "sqh_column_text of an integer");
        if (std::to_string(v) != as_text) problem("integer " + into + " reads as text " + as_text);
        return true;
      }
      case 2:
        into = described_real(
            read_64([&] { return sqh_column_double(stmt, c); },
                    [&](void *dest) { return sqh_column_double_into(stmt, c, dest); }));
        return true;
      case 3: {
        const char *p = sqh_column_text(stmt, c);
        if (p == nullptr) return nomem_on(db_, "sqh_column_text");
        into = described_text(p, sqh_column_bytes(stmt, c));
        return true;
      }
      case 4: {
        const void *p = sqh_column_blob(stmt, c);
        const int n = sqh_column_bytes(stmt, c);
        if (p == nullptr && n > 0) return nomem_on(db_, "sqh_column_blob");
        into = described_blob(p, n);
        return true;
      }
      default: into = described_null; return true;
    }
  }

  bool read_all(const char *sql, const char *where) {
    if (!prepare(sql, query_, where)) return false;
    const int columns = sqh_column_count(query_);
    int rc;
    while ((rc = sqh_step(query_)) == SQLITE_ROW) {
      std::string line, column;
      for (int c = 0; c < columns; ++c) {
        if (!read_column(query_, c, column)) return false;
        line += (c ? " " : "") + column;
      }
      out_.reads.push_back(line);
    }
    if (!ok(rc, "sqh_step query", SQLITE_DONE) || !ok(sqh_finalize(query_), "sqh_finalize query"))
      return false;
    query_ = nullptr;
    return true;
  }

  bool read() {
    return read_all("SELECT i, r, t, b, n FROM item ORDER BY id", "sqh_prepare_v2 items") &&
           read_all("SELECT what FROM note ORDER BY id", "sqh_prepare_v2 notes query");
  }

  bool backup() {
    if (!ok(sqh_open_v2(backup_file.c_str(), &dest_, OPEN_READWRITE_CREATE, nullptr),
            "sqh_open_v2 backup", 0, dest_))
      return false;
    backup_ = sqh_backup_init(dest_, "main", db_, "main");
    if (backup_ == nullptr) return nomem_on(dest_, "sqh_backup_init");
    int rc;
    while ((rc = sqh_backup_step(backup_, 2)) == 0) {
    }
    // The step's error reaches the destination connection at the finish.
    if (!ok(rc, "sqh_backup_step", SQLITE_DONE, nullptr)) return false;
    rc = sqh_backup_finish(backup_);
    backup_ = nullptr;
    if (!ok(rc, "sqh_backup_finish", 0, dest_)) return false;
    out_.backed_up = true;
    return true;
  }

  // What a host does whether or not the work succeeded. Releasing answers
  // 0, or 7 when it reports the failure of the call before.
  void clean_up() {
    auto released = [&](int rc, const char *where) {
      if (rc != 0 && rc != SQLITE_NOMEM)
        problem(std::string(where) + " returned " + std::to_string(rc));
    };
    if (backup_ != nullptr) released(sqh_backup_finish(backup_), "sqh_backup_finish");
    for (handle stmt : {insert_, row1_, notes_, query_})
      if (stmt != nullptr) released(sqh_finalize(stmt), "sqh_finalize");
    for (handle db : {dest_, db_}) {
      const int rc = sqh_close(db);
      if (rc != 0) problem("sqh_close returned " + std::to_string(rc));
    }
  }

  int stages_;
  Outcome out_;
  handle db_ = nullptr, dest_ = nullptr, backup_ = nullptr;
  handle insert_ = nullptr, row1_ = nullptr, notes_ = nullptr, query_ = nullptr;
  FunctionData function_;
  bool registered_ = false;
};

// ---- The databases afterwards -------------------------------------------------------

// A database's schema and every row of every table, read with nothing refused.
std::string content_of(const std::string &file) {
  handle db = nullptr;
  EXPECT_EQ(sqh_open_v2(file.c_str(), &db, OPEN_READWRITE_CREATE, nullptr), 0);
  EXPECT_EQ(first_value(db, "PRAGMA integrity_check"), "ok") << file;
  std::string content;
  std::vector<std::string> tables;
  handle stmt = nullptr;
  EXPECT_EQ(sqh_prepare_v2(db, "SELECT type, name, sql FROM sqlite_schema ORDER BY name", -1, &stmt,
                           nullptr),
            0);
  while (sqh_step(stmt) == SQLITE_ROW) {
    content += std::string(sqh_column_text(stmt, 0)) + " " + sqh_column_text(stmt, 2) + "\n";
    if (std::strcmp(sqh_column_text(stmt, 0), "table") == 0)
      tables.push_back(sqh_column_text(stmt, 1));
  }
  sqh_finalize(stmt);
  for (const std::string &table : tables) {
    const std::string sql = "SELECT * FROM \"" + table + "\" ORDER BY rowid";
    EXPECT_EQ(sqh_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), 0);
    while (sqh_step(stmt) == SQLITE_ROW) {
      content += table + ":";
      for (int c = 0; c < sqh_column_count(stmt); ++c) {
        unsigned char bits[8];
        switch (sqh_column_type(stmt, c)) {
          case 1:
            sqh_column_int64_into(stmt, c, bits);
            content += " " + described_integer(read_int64(bits));
            break;
          case 2:
            sqh_column_double_into(stmt, c, bits);
            content += " " + described_real(static_cast<uint64_t>(read_int64(bits)));
            break;
          case 3: {
            const char *p = sqh_column_text(stmt, c);
            content += " " + described_text(p, sqh_column_bytes(stmt, c));
            break;
          }
          case 4: {
            const void *p = sqh_column_blob(stmt, c);
            content += " " + described_blob(p, sqh_column_bytes(stmt, c));
            break;
          }
          default: content += " " + described_null;
        }
      }
      content += "\n";
    }
    sqh_finalize(stmt);
  }
  EXPECT_EQ(sqh_close(db), 0);
  return content;
}

// The content of main.db after each of its transactions (0 to 3), from
// clean runs that stop there.
const std::vector<std::string> &committed_states() {
  static const std::vector<std::string> states = [] {
    std::vector<std::string> s;
    for (int stages : {1, 2, 3, 4}) {
      remove_database_files();
      Allocator::reset();
      const Outcome out = Workload(stages).run();
      EXPECT_EQ(out.committed, stages - 1);
      EXPECT_TRUE(out.problems.empty());
      s.push_back(content_of(main_file));
      EXPECT_EQ(sqh_shutdown(), 0);
    }
    remove_database_files();
    return s;
  }();
  return states;
}

// ---- The tests --------------------------------------------------------------------------

// SQLite starts up with the host's allocator, refusing nothing yet.
class CountingAllocator : public Uninitialised {
 protected:
  void SetUp() override {
    Uninitialised::SetUp();
    ASSERT_EQ(sqh_config_getmalloc(&Allocator::system), 0);
    ASSERT_EQ(sqh_config_malloc(&Allocator::methods), 0);
    Allocator::reset();
    Allocator::outstanding = 0;
  }
};

class HostAllocator : public CountingAllocator {
 protected:
  void SetUp() override {
    CountingAllocator::SetUp();
    ResultCells::reset();
    clean_reads();
    committed_states();
  }
  void TearDown() override {
    remove_database_files();
    CountingAllocator::TearDown();
  }

  // Runs the workload with SQLite's request `refuse_request` refused (once or
  // from then on) or with result cell `refuse_cell` refused, shuts SQLite
  // down and checks what every run must show: no answer but success or 7,
  // no block left, the host's data released, and both databases intact with
  // old or new content. Returns the outcome for checks of its own; `where`
  // names the run in messages.
  Outcome run_and_check(const std::string &where, long refuse_request = 0,
                        bool from_then_on = false, int refuse_cell = 0) {
    Allocator::reset(refuse_request, from_then_on);
    ResultCells::reset(refuse_cell);
    Outcome out = Workload().run();
    const int shutdown_rc = sqh_shutdown();
    const long outstanding = Allocator::outstanding;
    out.requests = Allocator::requests;
    out.refusals = Allocator::refusals;
    Allocator::reset();
    Allocator::outstanding = 0;
    EXPECT_EQ(shutdown_rc, 0) << where;
    EXPECT_EQ(outstanding, 0) << where << ": blocks left after sqh_shutdown";
    for (const std::string &p : out.problems) ADD_FAILURE() << where << ": " << p;
    EXPECT_FALSE(ResultCells::unexpected_zero) << where << ": a result cell was 0";
    EXPECT_FALSE(ResultCells::into_failed) << where << ": an _into reader did not fill its cell";
    if (out.complete) EXPECT_EQ(out.reads, clean_reads()) << where << ": wrong data";
    else EXPECT_NE(out.failed_in, "") << where;

    const std::vector<std::string> &states = committed_states();
    const std::string main = content_of(main_file);
    const bool old_or_new = main == states[out.committed] ||
                            (out.committed + 1 < 4 && main == states[out.committed + 1]);
    EXPECT_TRUE(old_or_new) << where << ": main.db after " << out.committed
                            << " committed transactions holds\n"
                            << main;
    const std::string copy = content_of(backup_file);
    EXPECT_TRUE(copy == states[3] || (!out.backed_up && copy.empty()))
        << where << ": backup.db holds\n"
        << copy;
    EXPECT_EQ(sqh_shutdown(), 0);
    remove_database_files();
    return out;
  }

  // What a run without refusals reads, once per process.
  static const std::vector<std::string> &clean_reads() {
    static const std::vector<std::string> reads = [] {
      remove_database_files();
      const Outcome out = Workload().run();
      EXPECT_TRUE(out.complete);
      EXPECT_EQ(sqh_shutdown(), 0);
      remove_database_files();
      return out.reads;
    }();
    return reads;
  }
};

TEST_F(HostAllocator, CleanRunReadsBackWhatItBound) {
  const Outcome out = run_and_check("clean run");
  ASSERT_TRUE(out.complete) << out.failed_in;
  EXPECT_EQ(out.committed, 3);
  EXPECT_TRUE(out.backed_up);

  // The items, as bound; then the host function's notes on them, which
  // describe each value as the host's column reads do.
  ASSERT_EQ(out.reads.size(), 2 * rows.size());
  for (size_t r = 0; r < rows.size(); ++r) {
    std::string expected;
    for (size_t c = 0; c < rows[r].size(); ++c)
      expected += (c ? " " : "") + expected_read(rows[r][c]);
    EXPECT_EQ(out.reads[r], expected) << "row " << r + 1;
    EXPECT_EQ(out.reads[rows.size() + r], "T:" + expected) << "note " << r + 1;
  }
}

struct Mode {
  const char *name;
  bool lookaside, from_then_on;
  int offset;  // of the first refused request, under a stride
};
void PrintTo(const Mode &mode, std::ostream *os) { *os << mode.name; }

class AllocationFailure : public HostAllocator, public ::testing::WithParamInterface<Mode> {};

// Windows runs every kStride-th request under Wine, each mode from another
// offset; the Linux build runs them all.
#ifdef _WIN32
constexpr long kStride = 3;
#else
constexpr long kStride = 1;
#endif

TEST_P(AllocationFailure, EveryRefusedRequestIsReportedAndLeavesNoTrace) {
  const Mode mode = GetParam();
  if (!mode.lookaside) {
    ASSERT_EQ(sqh_config_lookaside(0, 0), 0);
  }

  // A clean run counts the requests; the workload makes the same ones each
  // time, so every N up to the count is met.
  const Outcome clean = run_and_check("counting run");
  ASSERT_TRUE(clean.complete);
  const long requests = clean.requests;
  ASSERT_GT(requests, 100);

  std::map<std::string, int> reported_by;
  int silent = 0;
  const long first = 1 + mode.offset % kStride;
  for (long n = first; n <= requests; n += kStride) {
    const Outcome out = run_and_check("request " + std::to_string(n), n, mode.from_then_on);
    EXPECT_GT(out.refusals, 0) << "request " << n << " never came";
    if (out.refusals == 0) {
      EXPECT_TRUE(out.complete) << "request " << n << ": " << out.failed_in;
    }
    if (out.complete) ++silent;
    else ++reported_by[out.failed_in];
    if (HasFailure()) break;
  }
  std::string summary;
  for (const auto &[where, count] : reported_by)
    summary += " " + where + " " + std::to_string(count) + ";";
  std::printf("%s: %ld requests, every %ld refused; %d absorbed by SQLite; SQLITE_NOMEM from:%s\n",
              mode.name, requests, kStride, silent, summary.c_str());
}

// Each result cell of the workload refused in turn, with SQLite's allocator
// untouched: the host reads the value through the _into reader instead, and
// the workload completes with the same data.
TEST_F(HostAllocator, EachRefusedResultCellLeavesTheWorkloadWhole) {
#ifndef _WIN32
  GTEST_SKIP() << "a 64-bit address space cannot be exhausted here; the 32-bit build runs this";
#else
  const Outcome clean = run_and_check("counting run");
  ASSERT_TRUE(clean.complete);
  const int cells = ResultCells::calls;
  ASSERT_GT(cells, 20);
  for (int k = 1; k <= cells; ++k) {
    const std::string where = "result cell " + std::to_string(k);
    const Outcome out = run_and_check(where, 0, false, k);
    EXPECT_TRUE(out.complete) << where << ": " << out.failed_in;
    EXPECT_EQ(ResultCells::refused, 1) << where;
    EXPECT_FALSE(ResultCells::allocated_when_exhausted) << where;
    if (HasFailure()) break;
  }
  std::printf("%d result cells, each refused in turn and read through its _into reader\n", cells);
#endif
}

// ---- Sessions and changesets --------------------------------------------------------

// A session records edits on one database; its changeset is inverted, merged
// with the inverse by concat and by a changegroup, rebased, and applied to a
// second database, and a change built value by value is applied there through
// a filter; a host array picks rows there (carray). Each stage answers 0 or
// SQLITE_NOMEM.
struct SessionRun {
  bool complete = false;
  std::string failed_in;
  std::vector<std::string> problems;
  std::string applied;  // the second database's rows after a complete run
};

int abort_on_conflict(void *, int, handle) { return 2; /* SQLITE_CHANGESET_ABORT */ }
int keep_each_change(void *, handle) { return 1; }

SessionRun session_workload() {
  SessionRun out;
  auto ok = [&](int rc, const char *where) {
    if (rc == 0) return true;
    if (rc != SQLITE_NOMEM)
      out.problems.push_back(std::string(where) + " returned " + std::to_string(rc));
    out.failed_in = where;
    return false;
  };
  const char *schema =
      "CREATE TABLE item(id INTEGER PRIMARY KEY, name TEXT, price REAL);"
      "CREATE TABLE tag(item, label, PRIMARY KEY(item, label)) WITHOUT ROWID;"
      "INSERT INTO item VALUES(1, 'pen', 1.5), (2, 'cup', 4);"
      "INSERT INTO tag VALUES(1, 'blue'), (2, 'red')";
  handle a = nullptr, b = nullptr, session = nullptr, group = nullptr, rebaser = nullptr;
  void *changes = nullptr, *inverse = nullptr, *concatenated = nullptr, *grouped = nullptr;
  void *rebased = nullptr;
  int changes_size = 0, inverse_size = 0, concatenated_size = 0, grouped_size = 0;
  int rebased_size = 0;
  handle built = nullptr;
  void *built_changes = nullptr;
  int built_size = 0;
  char *message = nullptr;
  const value_cell nine = value_cell::of_int64(9), half = value_cell::of_double(0.5);
  handle picked = nullptr;
  int64_t wanted[] = {9, 1, 4};
  out.complete =
      ok(sqh_open(":memory:", &a), "sqh_open") && ok(sqh_open(":memory:", &b), "sqh_open") &&
      ok(sqh_exec(a, schema, nullptr, nullptr, nullptr), "sqh_exec schema") &&
      ok(sqh_exec(b, schema, nullptr, nullptr, nullptr), "sqh_exec schema") &&
      ok(sqh_session_create(a, "main", &session), "sqh_session_create") &&
      ok(sqh_session_attach(session, nullptr), "sqh_session_attach") &&
      ok(sqh_exec(a,
                  "INSERT INTO item VALUES(3, 'lamp', 20); UPDATE item SET price = 2 WHERE id = 1;"
                  "DELETE FROM tag WHERE item = 2; INSERT INTO tag VALUES(3, 'new')",
                  nullptr, nullptr, nullptr),
         "sqh_exec edits") &&
      ok(sqh_session_changeset(session, &changes_size, &changes), "sqh_session_changeset") &&
      ok(sqh_changeset_invert(changes_size, changes, &inverse_size, &inverse),
         "sqh_changeset_invert") &&
      ok(sqh_changeset_concat(changes_size, changes, inverse_size, inverse, &concatenated_size,
                              &concatenated),
         "sqh_changeset_concat") &&
      ok(sqh_changegroup_new(&group), "sqh_changegroup_new") &&
      ok(sqh_changegroup_add(group, changes_size, changes), "sqh_changegroup_add") &&
      ok(sqh_changegroup_add(group, inverse_size, inverse), "sqh_changegroup_add") &&
      ok(sqh_changegroup_output(group, &grouped_size, &grouped), "sqh_changegroup_output") &&
      ok(sqh_rebaser_create(&rebaser), "sqh_rebaser_create") &&
      ok(sqh_rebaser_configure(rebaser, inverse_size, inverse), "sqh_rebaser_configure") &&
      ok(sqh_rebaser_rebase(rebaser, changes_size, changes, &rebased_size, &rebased),
         "sqh_rebaser_rebase") &&
      ok(sqh_changeset_apply(b, changes_size, changes, nullptr, abort_on_conflict, nullptr),
         "sqh_changeset_apply") &&
      // A change built one value at a time, applied through a filter.
      ok(sqh_changegroup_new(&built), "sqh_changegroup_new") &&
      ok(sqh_changegroup_schema(built, a, "main"), "sqh_changegroup_schema") &&
      ok(sqh_changegroup_change_begin(built, 18 /* SQLITE_INSERT */, "item", 0, &message),
         "sqh_changegroup_change_begin") &&
      ok(sqh_changegroup_change_int64(built, 1, 0, nine.address()),
         "sqh_changegroup_change_int64") &&
      ok(sqh_changegroup_change_text(built, 1, 1, "built", -1), "sqh_changegroup_change_text") &&
      ok(sqh_changegroup_change_double(built, 1, 2, half.address()),
         "sqh_changegroup_change_double") &&
      ok(sqh_changegroup_change_finish(built, 0, &message), "sqh_changegroup_change_finish") &&
      ok(sqh_changegroup_output(built, &built_size, &built_changes), "sqh_changegroup_output") &&
      ok(sqh_changeset_apply_v3(b, built_size, built_changes, keep_each_change, abort_on_conflict,
                                nullptr, nullptr, nullptr, 0),
         "sqh_changeset_apply_v3") &&
      // A host array for IN carray(?), copied.
      ok(sqh_prepare_v2(b, "SELECT group_concat(name, '+') FROM item WHERE id IN carray(?1)", -1,
                        &picked, nullptr),
         "sqh_prepare_v2 carray") &&
      ok(sqh_carray_bind(picked, 1, wanted, 3, SQH_CARRAY_INT64, kTransient), "sqh_carray_bind") &&
      ok(sqh_step(picked) == SQLITE_ROW ? 0 : sqh_errcode(b), "sqh_step carray");
  if (out.complete) {
    if (grouped_size != concatenated_size) out.problems.push_back("changegroup and concat differ");
    const long refuse_at = Allocator::refuse_at;
    Allocator::refuse_at = 0;  // the check itself allocates
    out.applied = first_value(b, "SELECT group_concat(id || name || price) FROM item") + " " +
                  first_value(b, "SELECT group_concat(item || label) FROM tag") + " " +
                  sqh_column_text(picked, 0);
    Allocator::refuse_at = refuse_at;
  }
  if (message != nullptr) out.problems.push_back(std::string("a message: ") + message);
  sqh_free(message);
  for (void *block : {changes, inverse, concatenated, grouped, rebased, built_changes})
    sqh_free(block);
  sqh_finalize(picked);
  sqh_changegroup_delete(built);
  sqh_rebaser_delete(rebaser);
  sqh_changegroup_delete(group);
  sqh_session_delete(session);
  for (handle db : {a, b})
    if (sqh_close(db) != 0) out.problems.push_back("sqh_close failed");
  return out;
}

using SessionAllocator = CountingAllocator;

TEST_F(SessionAllocator, EveryRefusedRequestIsReportedAndLeavesNoBlock) {
  const SessionRun clean = session_workload();
  ASSERT_TRUE(clean.complete) << clean.failed_in;
  ASSERT_TRUE(clean.problems.empty()) << clean.problems[0];
  EXPECT_EQ(clean.applied, "1pen2.0,2cup4.0,3lamp20.0,9built0.5 1blue,3new pen+built");
  const long requests = Allocator::requests;
  ASSERT_EQ(sqh_shutdown(), 0);
  ASSERT_GT(requests, 100);
  int complete = 0;
  std::map<std::string, int> reported_by;
  for (long n = 1; n <= requests; n += kStride) {
    for (const bool from_then_on : {false, true}) {
      const std::string where = "request " + std::to_string(n) + (from_then_on ? " on" : "");
      Allocator::reset(n, from_then_on);
      const SessionRun out = session_workload();
      Allocator::reset();
      EXPECT_EQ(sqh_shutdown(), 0) << where;
      EXPECT_EQ(Allocator::outstanding, 0) << where << ": blocks left after sqh_shutdown";
      Allocator::outstanding = 0;
      for (const std::string &p : out.problems) ADD_FAILURE() << where << ": " << p;
      if (out.complete) {
        ++complete;
        EXPECT_EQ(out.applied, clean.applied) << where;
      } else {
        ++reported_by[out.failed_in];
      }
    }
    if (HasFailure()) break;
  }
  std::string summary;
  for (const auto &[where, count] : reported_by)
    summary += " " + where + " " + std::to_string(count) + ";";
  std::printf(
      "sessions: %ld requests, every %ld refused (once, from then on); %d absorbed by "
      "SQLite; SQLITE_NOMEM from:%s\n",
      requests, kStride, complete, summary.c_str());
}

INSTANTIATE_TEST_SUITE_P(Modes, AllocationFailure,
                         ::testing::Values(Mode{"lookaside, once", true, false, 0},
                                           Mode{"lookaside, from then on", true, true, 2},
                                           Mode{"no lookaside, once", false, false, 4},
                                           Mode{"no lookaside, from then on", false, true, 6}),
                         [](const auto &info) {
                           return std::string(info.param.lookaside ? "Lookaside" : "NoLookaside") +
                                  (info.param.from_then_on ? "FromThenOn" : "Once");
                         });

}  // namespace
