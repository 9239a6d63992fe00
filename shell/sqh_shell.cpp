// sqh-shell: runs SQL against a database through sqh's entry points only,
// called by name with 32-bit values, as a scripting host calls them.
//
//   sqh-shell [DATABASE] [SQL]...
//
// DATABASE defaults to example.db in the current directory; a database file
// that does not exist yet is created with a small example schema.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#define SQH_CALL __stdcall
#else
#include <dlfcn.h>
#include <sys/stat.h>
#define SQH_CALL
#endif

namespace {

using handle = void *;

#ifdef _WIN32
const char library_name[] = "sqh.dll";
void *load_library() { return reinterpret_cast<void *>(LoadLibraryA(library_name)); }
void *find(void *lib, const char *name) {
  return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(lib), name));
}
bool file_exists(const std::string &path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}
#else
const char library_name[] = "libsqh.so";
void *load_library() { return dlopen(library_name, RTLD_NOW); }
void *find(void *lib, const char *name) { return dlsym(lib, name); }
bool file_exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}
#endif

struct Sqh {
  int(SQH_CALL *open)(const char *, handle *);
  int(SQH_CALL *close)(handle);
  int(SQH_CALL *errcode)(handle);
  const char *(SQH_CALL *errmsg)(handle);
  int(SQH_CALL *exec)(handle, const char *, void *, void *, char **);
  int(SQH_CALL *prepare_v2)(handle, const char *, int, handle *, const char **);
  int(SQH_CALL *step)(handle);
  int(SQH_CALL *finalize)(handle);
  int(SQH_CALL *column_count)(handle);
  const char *(SQH_CALL *column_name)(handle, int);
  const char *(SQH_CALL *column_text)(handle, int);
};

template <class F>
bool bind(void *lib, const char *name, F &fn) {
  fn = reinterpret_cast<F>(find(lib, name));
  if (fn == nullptr) std::fprintf(stderr, "sqh-shell: %s has no entry point %s\n", library_name, name);
  return fn != nullptr;
}

bool load(Sqh &s) {
  void *lib = load_library();
  if (lib == nullptr) {
    std::fprintf(stderr, "sqh-shell: cannot load %s\n", library_name);
    return false;
  }
  return bind(lib, "sqh_open", s.open) && bind(lib, "sqh_close", s.close) &&
         bind(lib, "sqh_errcode", s.errcode) && bind(lib, "sqh_errmsg", s.errmsg) &&
         bind(lib, "sqh_exec", s.exec) && bind(lib, "sqh_prepare_v2", s.prepare_v2) &&
         bind(lib, "sqh_step", s.step) && bind(lib, "sqh_finalize", s.finalize) &&
         bind(lib, "sqh_column_count", s.column_count) &&
         bind(lib, "sqh_column_name", s.column_name) &&
         bind(lib, "sqh_column_text", s.column_text);
}

const char example_schema[] =
    "CREATE TABLE project(name TEXT PRIMARY KEY, language TEXT, stars INTEGER);"
    "INSERT INTO project VALUES('sqlite', 'C', 9000), ('wine', 'C', 4500),"
    "('googletest', 'C++', 6300), ('cmake', 'C++', 6000), ('sqh', 'C++', 1);";

void report(const Sqh &s, handle db) {
  std::fprintf(stderr, "Error %d: %s\n", s.errcode(db), s.errmsg(db));
}

// Runs every statement of `sql`, printing each result as an aligned table.
bool run(const Sqh &s, handle db, const char *sql) {
  const char *rest = sql;
  while (rest != nullptr && *rest != '\0') {
    handle stmt = nullptr;
    const char *tail = nullptr;
    if (s.prepare_v2(db, rest, -1, &stmt, &tail) != 0) {
      report(s, db);
      return false;
    }
    rest = tail;
    if (stmt == nullptr) continue;
    const int columns = s.column_count(stmt);
    std::vector<std::vector<std::string>> rows(1);
    for (int i = 0; i < columns; ++i) rows[0].push_back(s.column_name(stmt, i));
    int rc;
    while ((rc = s.step(stmt)) == 100) {
      rows.emplace_back();
      for (int i = 0; i < columns; ++i) {
        const char *value = s.column_text(stmt, i);
        rows.back().push_back(value ? value : "NULL");
      }
    }
    s.finalize(stmt);
    if (rc != 101) {
      report(s, db);
      return false;
    }
    if (columns == 0) continue;
    std::vector<size_t> width(columns, 0);
    for (const auto &row : rows)
      for (int i = 0; i < columns; ++i) width[i] = std::max(width[i], row[i].size());
    for (size_t r = 0; r < rows.size(); ++r) {
      for (int i = 0; i < columns; ++i)
        std::printf("%s%-*s", i ? "  " : "", static_cast<int>(width[i]), rows[r][i].c_str());
      std::printf("\n");
      if (r == 0) {
        for (int i = 0; i < columns; ++i)
          std::printf("%s%s", i ? "  " : "", std::string(width[i], '-').c_str());
        std::printf("\n");
      }
    }
  }
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  Sqh s;
  if (!load(s)) return 2;
  const std::string path = argc > 1 ? argv[1] : "example.db";
  // Only the default database is given the example schema on first use.
  const bool created = path == "example.db" && !file_exists(path);
  handle db = nullptr;
  if (s.open(path.c_str(), &db) != 0) {
    report(s, db);
    s.close(db);
    return 1;
  }
  bool ok = true;
  if (created && s.exec(db, example_schema, nullptr, nullptr, nullptr) != 0) {
    report(s, db);
    ok = false;
  }
  for (int i = 2; i < argc; ++i) ok = run(s, db, argv[i]) && ok;
  s.close(db);
  return ok ? 0 : 1;
}
