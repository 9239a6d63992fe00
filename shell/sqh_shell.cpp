// sqh-shell: runs SQL against a database through sqh's entry points only.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "render.h"
#include "sqh_api.h"

namespace shell {
namespace {

const char usage[] =
    "Usage: sqh-shell [-csv|-json] [DATABASE] [SQL]...\n"
    "Runs each SQL argument against DATABASE; with no SQL, reads statements\n"
    "from standard input and runs each as soon as it is complete.\n"
    "DATABASE defaults to example.db, created with an example schema on first use.\n";

const char help[] =
    ".backup FILE     Copy the database to FILE (online backup)\n"
    ".help            Show this text\n"
    ".quit            Leave the shell\n"
    ".schema [TABLE]  Show the CREATE statements, of TABLE only if given\n"
    ".tables          List the tables and views\n"
    ".timer on|off    Show the time each statement takes\n";

const char default_database[] = "example.db";

const char example_schema[] =
    "CREATE TABLE project(name TEXT PRIMARY KEY, language TEXT, stars INTEGER);"
    "INSERT INTO project VALUES('sqlite', 'C', 9000), ('wine', 'C', 4500),"
    "('googletest', 'C++', 6300), ('cmake', 'C++', 6000), ('sqh', 'C++', 1);";

bool file_exists(const std::string &path) {
#ifdef _WIN32
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
#else
  struct stat st;
  return stat(path.c_str(), &st) == 0;
#endif
}

bool blank(const std::string &text) {
  return text.find_first_not_of(" \t\r\n;") == std::string::npos;
}

// Prints a connection's most recent error; returns false for use in results.
bool report(const Sqh &sqh, handle db) {
  std::fprintf(stderr, "Error %d: %s\n", sqh.errcode(db), sqh.errmsg(db));
  return false;
}

class Shell {
 public:
  Shell(const Sqh &sqh, handle db, Mode mode) : sqh_(sqh), db_(db), mode_(mode) {}

  // Runs every statement of `sql`; on an error prints it and stops.
  bool run_sql(const char *sql) {
    const auto start = std::chrono::steady_clock::now();
    bool ok = true;
    const char *rest = sql;
    while (ok && rest != nullptr && !blank(rest)) {
      handle stmt = nullptr;
      const char *tail = nullptr;
      if (sqh_.prepare_v2(db_, rest, -1, &stmt, &tail) != SQLITE_OK) {
        ok = report();
        break;
      }
      rest = tail;
      if (stmt != nullptr) ok = run_statement(stmt);
    }
    if (timer_) {
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
      std::printf("Run Time: real %.3f\n", took.count());
    }
    return ok;
  }

  // A line that starts with a dot. Sets `quit` for .quit.
  bool run_dot_command(const std::string &line, bool &quit) {
    std::vector<std::string> words;
    size_t at = 0;
    while ((at = line.find_first_not_of(" \t\r\n", at)) != std::string::npos) {
      const size_t end = line.find_first_of(" \t\r\n", at);
      words.push_back(line.substr(at, end - at));
      at = end;
    }
    const std::string &command = words[0];
    if (command == ".quit" || command == ".exit") {
      quit = true;
      return true;
    }
    if (command == ".help") {
      std::fputs(help, stdout);
      return true;
    }
    if (command == ".tables" && words.size() == 1) return tables();
    if (command == ".schema" && words.size() <= 2)
      return schema(words.size() == 2 ? words[1].c_str() : nullptr);
    if (command == ".backup" && words.size() == 2) return backup(words[1]);
    if (command == ".timer" && words.size() == 2 && (words[1] == "on" || words[1] == "off")) {
      timer_ = words[1] == "on";
      return true;
    }
    std::fprintf(stderr, "Error: unknown command or wrong arguments: %s (see .help)\n",
                 command.c_str());
    return false;
  }

 private:
  bool report() { return shell::report(sqh_, db_); }

  Value read_value(handle stmt, int i) {
    Value v;
    switch (sqh_.column_type(stmt, i)) {
      case SQLITE_NULL: return v;
      case SQLITE_INTEGER:
        v.kind = Value::integer;
        // 64 bits, through a result cell.
        if (void *cell = sqh_.column_int64(stmt, i)) {
          v.data = std::to_string(take_int64(sqh_, cell));
          return v;
        }
        break;
      case SQLITE_FLOAT: v.kind = Value::real; break;
      case SQLITE_BLOB: {
        v.kind = Value::blob;
        const char *bytes = static_cast<const char *>(sqh_.column_blob(stmt, i));
        v.data.assign(bytes ? bytes : "", sqh_.column_bytes(stmt, i));
        return v;
      }
      default: v.kind = Value::text; break;
    }
    const char *text = sqh_.column_text(stmt, i);
    v.data.assign(text ? text : "", sqh_.column_bytes(stmt, i));
    return v;
  }

  bool run_statement(handle stmt) {
    Result result;
    const int columns = sqh_.column_count(stmt);
    for (int i = 0; i < columns; ++i) result.names.push_back(sqh_.column_name(stmt, i));
    int rc;
    while ((rc = sqh_.step(stmt)) == SQLITE_ROW) {
      result.rows.emplace_back();
      for (int i = 0; i < columns; ++i) result.rows.back().push_back(read_value(stmt, i));
    }
    const bool ok = rc == SQLITE_DONE || report();
    sqh_.finalize(stmt);
    if (ok && columns > 0) render(stdout, mode_, result);
    return ok;
  }

  // Prints the first column of each row of a prepared statement.
  bool print_lines(handle stmt, const char *suffix) {
    int rc;
    while ((rc = sqh_.step(stmt)) == SQLITE_ROW) std::printf("%s%s\n", sqh_.column_text(stmt, 0), suffix);
    const bool ok = rc == SQLITE_DONE || report();
    sqh_.finalize(stmt);
    return ok;
  }

  bool tables() {
    handle stmt = nullptr;
    if (sqh_.prepare_v2(db_,
                        "SELECT name FROM sqlite_schema WHERE type IN ('table', 'view') "
                        "AND name NOT LIKE 'sqlite_%' ORDER BY name",
                        -1, &stmt, nullptr) != SQLITE_OK)
      return report();
    return print_lines(stmt, "");
  }

  // The table name is bound as a parameter, never written into the SQL.
  bool schema(const char *table) {
    handle stmt = nullptr;
    if (sqh_.prepare_v2(db_,
                        "SELECT sql FROM sqlite_schema WHERE sql IS NOT NULL "
                        "AND (?1 IS NULL OR tbl_name = ?1 COLLATE NOCASE) "
                        "ORDER BY tbl_name, type DESC, name",
                        -1, &stmt, nullptr) != SQLITE_OK)
      return report();
    if (table != nullptr && sqh_.bind_text(stmt, 1, table, -1, SQLITE_TRANSIENT) != SQLITE_OK) {
      sqh_.finalize(stmt);
      return report();
    }
    return print_lines(stmt, ";");
  }

  bool backup(const std::string &file) {
    handle target = nullptr;
    if (sqh_.open(file.c_str(), &target) != SQLITE_OK) {
      shell::report(sqh_, target);
      sqh_.close(target);
      return false;
    }
    handle job = sqh_.backup_init(target, "main", db_, "main");
    if (job == nullptr) {
      shell::report(sqh_, target);
      sqh_.close(target);
      return false;
    }
    const bool progress = isatty(fileno(stdout));
    int rc;
    do {
      rc = sqh_.backup_step(job, 8);
      if (progress) show_progress(sqh_.backup_remaining(job), sqh_.backup_pagecount(job));
    } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
    if (progress) std::printf("\n");
    const bool ok = sqh_.backup_finish(job) == SQLITE_OK && rc == SQLITE_DONE;
    if (!ok) shell::report(sqh_, target);
    sqh_.close(target);
    return ok;
  }

  static void show_progress(int remaining, int total) {
    const int width = 40;
    const int done = total > 0 ? (total - remaining) * width / total : width;
    std::printf("\r[%s%s] %3d%%", std::string(done, '#').c_str(),
                std::string(width - done, '.').c_str(), done * 100 / width);
    std::fflush(stdout);
  }

  const Sqh &sqh_;
  handle db_;
  Mode mode_;
  bool timer_ = false;
};

// Reads statements and dot commands from standard input. Returns whether
// every one succeeded.
bool read_input(const Sqh &sqh, Shell &shell) {
  const bool interactive = isatty(fileno(stdin));
  if (interactive) std::printf("sqh-shell on SQLite %s. Enter \".help\" for help.\n", sqh.libversion());
  bool ok = true, quit = false;
  std::string pending, line;
  while (!quit) {
    if (interactive) {
      std::printf(pending.empty() ? "sqh> " : "...> ");
      std::fflush(stdout);
    }
    if (!std::getline(std::cin, line)) break;
    if (pending.empty() && line.rfind('.', 0) == 0) {
      ok = shell.run_dot_command(line, quit) && ok;
      continue;
    }
    pending += line + "\n";
    if (sqh.complete(pending.c_str())) {
      ok = shell.run_sql(pending.c_str()) && ok;
      pending.clear();
    }
    std::fflush(stdout);
  }
  if (!blank(pending)) ok = shell.run_sql(pending.c_str()) && ok;
  return ok || interactive;
}

}  // namespace
}  // namespace shell

int main(int argc, char **argv) {
  using namespace shell;
#ifdef _WIN32
  // CSV ends its lines in CRLF itself; nothing else is translated.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  Mode mode = Mode::table;
  std::vector<const char *> positional;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-csv") == 0) {
      mode = Mode::csv;
    } else if (std::strcmp(argv[i], "-json") == 0) {
      mode = Mode::json;
    } else if (std::strcmp(argv[i], "-help") == 0 || std::strcmp(argv[i], "--help") == 0) {
      std::fputs(usage, stdout);
      return 0;
    } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
      std::fprintf(stderr, "sqh-shell: unknown option %s\n%s", argv[i], usage);
      return 2;
    } else {
      positional.push_back(argv[i]);
    }
  }

  Sqh sqh;
  if (!load(sqh)) return 2;
  const std::string path = positional.empty() ? default_database : positional[0];
  // Only the default database is given the example schema, on first use.
  const bool seed = path == default_database && !file_exists(path);
  handle db = nullptr;
  if (sqh.open(path.c_str(), &db) != SQLITE_OK) {
    report(sqh, db);
    sqh.close(db);
    return 1;
  }
  Shell shell(sqh, db, mode);
  bool ok = !seed || shell.run_sql(example_schema);
  if (positional.size() > 1) {
    for (size_t i = 1; i < positional.size(); ++i) ok = shell.run_sql(positional[i]) && ok;
  } else {
    ok = read_input(sqh, shell) && ok;
  }
  sqh.close(db);
  return ok ? 0 : 1;
}
