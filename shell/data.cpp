// The commands that move data in and out of the database: .dump, .import,
// .backup and .restore.
#include <chrono>
#include <cstdlib>

#include "csv.h"
#include "shell.h"

namespace shell {

namespace {

// Pages copied per backup step: 4 MiB of 4 KiB pages, so that the steps
// cost little and a Ctrl-C still stops a step soon.
constexpr int backup_step_pages = 1024;
constexpr int busy_retry_ms = 50;

bool bind_name(const Sqh &sqh, handle stmt, int i, const std::string &name) {
  return sqh.bind_text(stmt, i, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT) ==
         SQLITE_OK;
}

}  // namespace

// ---- .dump --------------------------------------------------------------------

// SQL text that recreates the schema and rows: tables with their rows in
// the order they were made, then indexes, triggers and views.
bool Shell::dump(const std::vector<std::string> &args) {
  if (args.size() > 2) {
    write_err("Error: .dump takes ?TABLE?\n");
    return false;
  }
  const bool all = args.size() == 1;
  const std::string pattern = all ? "" : args[1];
  const char *select =
      "SELECT name, type, sql FROM sqlite_schema WHERE sql IS NOT NULL "
      "AND (?1 IS NULL OR tbl_name LIKE ?1) AND (type = 'table') = ?2 "
      "ORDER BY rowid";
  out("PRAGMA foreign_keys=OFF;\nBEGIN TRANSACTION;\n");
  bool ok = true, statistics = false;
  for (int tables = 1; tables >= 0 && ok; --tables) {
    handle stmt;
    if (!prepare(select, stmt)) return false;
    if (!all) bind_name(sqh_, stmt, 1, pattern);
    const int64_t want_tables = tables;
    sqh_.bind_int64(stmt, 2, &want_tables);
    int rc = SQLITE_DONE;
    while (ok && (rc = sqh_.step(stmt)) == SQLITE_ROW) {
      const std::string name = sqh_.column_text(stmt, 0);
      const std::string sql = sqh_.column_text(stmt, 2);
      if (!tables) {
        out(sql + ";\n");
      } else if (name == "sqlite_sequence") {
        // Made by SQLite itself for AUTOINCREMENT; only its rows are dumped.
        out("DELETE FROM sqlite_sequence;\n");
        ok = dump_rows(name);
      } else if (name.rfind("sqlite_stat", 0) == 0) {
        // ANALYZE's tables: made empty by analysing the schema table alone.
        if (!statistics) out("ANALYZE sqlite_schema;\n");
        statistics = true;
        ok = dump_rows(name);
      } else if (sql.rfind("CREATE VIRTUAL TABLE", 0) == 0) {
        // Its rows live in its shadow tables, which are dumped as tables.
        Value text{Value::text, sql};
        Value quoted_name{Value::text, name};
        out("PRAGMA writable_schema=ON;\n"
            "INSERT INTO sqlite_schema(type,name,tbl_name,rootpage,sql) VALUES('table'," +
            sql_literal(quoted_name, nullptr) + "," + sql_literal(quoted_name, nullptr) + ",0," +
            sql_literal(text, nullptr) + ");\nPRAGMA writable_schema=OFF;\n");
      } else {
        out(sql + ";\n");
        ok = dump_rows(name);
      }
    }
    if (ok && rc != SQLITE_DONE) ok = report();
    sqh_.finalize(stmt);
  }
  out(ok ? "COMMIT;\n" : "ROLLBACK; -- due to errors\n");
  return ok;
}

// INSERT statements for every row of a table, naming the columns when some
// are generated (and so cannot be given).
bool Shell::dump_rows(const std::string &table) {
  handle info;
  if (!prepare("SELECT name, hidden FROM pragma_table_xinfo(?1)", info)) return false;
  bind_name(sqh_, info, 1, table);
  std::string columns;
  bool some_hidden = false;
  while (sqh_.step(info) == SQLITE_ROW) {
    if (take_int64(sqh_, sqh_.column_int64(info, 1)) != 0) {
      some_hidden = true;
      continue;
    }
    columns += (columns.empty() ? "" : ",") + quote_identifier(sqh_.column_text(info, 0));
  }
  if (sqh_.finalize(info) != SQLITE_OK) return report();
  const std::string insert = "INSERT INTO " + quote_identifier(table) +
                             (some_hidden ? "(" + columns + ")" : "") + " VALUES(";
  handle rows;
  const std::string select = "SELECT " + columns + " FROM " + quote_identifier(table);
  if (!prepare(select.c_str(), rows)) return false;
  const unsigned interrupted_before = interrupts();
  const int count = sqh_.column_count(rows);
  const ReadsBack check = real_check();
  int rc;
  while ((rc = sqh_.step(rows)) == SQLITE_ROW && interrupts() == interrupted_before) {
    std::string line = insert;
    for (int i = 0; i < count; ++i)
      line += (i ? "," : "") + sql_literal(read_value(rows, i), check);
    out(line + ");\n");
  }
  const bool ok = rc == SQLITE_DONE || (rc == SQLITE_ROW ? report_interrupt() : report());
  sqh_.finalize(rows);
  return ok;
}

// ---- .import --------------------------------------------------------------------

// Rows of a CSV file into a table, in one transaction (a savepoint, so that
// it also works inside the user's own transaction). Values are bound as
// text; the table's column types convert them as for any insert.
bool Shell::import(const std::vector<std::string> &args) {
  bool csv = false, verbose = false;
  long skip = 0;
  bool wrong = false;
  std::string schema_name;
  std::vector<std::string> names;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--csv") {
      csv = true;
    } else if (args[i] == "-v") {
      verbose = true;
    } else if (args[i] == "--schema" && i + 1 < args.size()) {
      schema_name = args[++i];
    } else if (args[i] == "--skip" && i + 1 < args.size()) {
      char *end;
      skip = std::strtol(args[++i].c_str(), &end, 10);
      wrong |= *end != '\0' || skip < 0;
    } else if (args[i].rfind("--", 0) == 0) {
      wrong = true;
    } else {
      names.push_back(args[i]);
    }
  }
  if (wrong || names.size() != 2)
    return error(".import takes ?--csv? ?--schema S? ?--skip N? ?-v? FILE TABLE");
  const std::string &file = names[0], &table = names[1];
  const std::string target =
      (schema_name.empty() ? "" : quote_identifier(schema_name) + ".") + quote_identifier(table);
  // Fields are split as .separator says (list and tabs modes set it), unless
  // --csv or csv mode says commas.
  const bool commas = csv || format.mode == Mode::csv;
  if (!commas && format.column_separator.size() != 1)
    return error("the separator of .import is one character, not \"" + format.column_separator +
                 "\"");
  const char separator = commas ? ',' : format.column_separator[0];
  std::FILE *f = open_file(file, "rb");
  if (f == nullptr) {
    write_err("Error: cannot open \"" + file + "\"\n");
    return false;
  }
  struct Closer {
    std::FILE *f;
    ~Closer() { std::fclose(f); }
  } closer{f};
  CsvReader reader(f, separator);
  std::vector<std::string> fields;
  for (long i = 0; i < skip; ++i)
    if (!reader.next(fields)) break;

  const unsigned interrupted_before = interrupts();
  if (!run_simple("SAVEPOINT sqh_import")) return false;
  auto give_up = [&] {
    run_simple("ROLLBACK TO sqh_import");
    run_simple("RELEASE sqh_import");
    return false;
  };

  handle info;
  if (!prepare("SELECT count(*) FROM pragma_table_info(?1, ?2)", info)) return give_up();
  bind_name(sqh_, info, 1, table);
  if (!schema_name.empty()) bind_name(sqh_, info, 2, schema_name);
  sqh_.step(info);
  size_t columns = static_cast<size_t>(take_int64(sqh_, sqh_.column_int64(info, 0)));
  sqh_.finalize(info);
  if (columns == 0) {
    // No such table: it is made from the header row, every column TEXT.
    if (!reader.next(fields)) {
      write_err("Error: " + file + " has no header row to make table " + table + " from\n");
      return give_up();
    }
    std::string create = "CREATE TABLE " + target + "(";
    for (size_t i = 0; i < fields.size(); ++i)
      create += (i ? ", " : "") + quote_identifier(fields[i]) + " TEXT";
    create += ")";
    if (verbose) out(create + "\n");
    if (!run_simple(create.c_str())) return give_up();
    columns = fields.size();
  }

  std::string insert = "INSERT INTO " + target + " VALUES(";
  for (size_t i = 0; i < columns; ++i) insert += i ? ",?" : "?";
  handle stmt;
  if (!prepare((insert + ")").c_str(), stmt)) return give_up();
  bool ok = true;
  long added = 0, failures = 0;
  auto interrupted = [&] {
    if (interrupts() == interrupted_before) return false;
    sqh_.finalize(stmt);
    report_interrupt();
    return true;
  };
  while (reader.next(fields)) {
    if (interrupted()) return give_up();
    auto where = [&] { return file + ":" + std::to_string(reader.line()) + ": "; };
    if (reader.unterminated()) write_err(where() + "unterminated \"-quoted field\n");
    if (fields.size() != columns)
      write_err(
          where() + "expected " + std::to_string(columns) + " columns but found " +
          std::to_string(fields.size()) +
          (fields.size() < columns ? " - filling the rest with NULL\n" : " - extras ignored\n"));
    // The fields stay as they are until the row is inserted: SQLite need
    // not copy them.
    for (size_t i = 0; i < columns; ++i) {
      if (i < fields.size())
        sqh_.bind_text(stmt, static_cast<int>(i) + 1, fields[i].data(),
                       static_cast<int>(fields[i].size()), SQLITE_STATIC);
      else sqh_.bind_null(stmt, static_cast<int>(i) + 1);
    }
    if (sqh_.step(stmt) != SQLITE_DONE) {
      sqh_.reset(stmt);
      if (interrupted()) return give_up();
      write_err(where() + "INSERT failed: " + sqh_.errmsg(db_) + "\n");
      ok = false;
      ++failures;
    } else {
      ++added;
    }
    sqh_.reset(stmt);
  }
  sqh_.finalize(stmt);
  if (!run_simple("RELEASE sqh_import")) return give_up();
  if (verbose)
    out("Added " + std::to_string(added) + " rows with " + std::to_string(failures) +
        " errors using " + std::to_string(reader.line() - 1) + " lines of input\n");
  return ok;
}

// ---- .backup and .restore -----------------------------------------------------------

// Copies the database DATABASE to FILE. A copy that does not complete
// (an error, a Ctrl-C) leaves nothing behind: a file it made is removed,
// and a file that was there keeps its content, as SQLite rolls the copy back.
bool Shell::backup(const std::string &database, const std::string &file) {
  const bool existed = file_exists(file);
  handle target = nullptr;
  bool ok = sqh_.open_v2(file.c_str(), &target,
                         SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI,
                         nullptr) == SQLITE_OK;
  if (!ok) report(target);
  else ok = copy(db_, database, target, "main");
  sqh_.close(target);
  if (!ok && !existed) remove_file(file);
  return ok;
}

// Replaces the database DATABASE by the one in FILE; on an error or a
// Ctrl-C the database is left as it was.
bool Shell::restore(const std::string &database, const std::string &file) {
  if (!file_exists(file)) {
    write_err("Error: cannot open \"" + file + "\"\n");
    return false;
  }
  handle source = nullptr;
  bool ok = sqh_.open_v2(file.c_str(), &source, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) ==
            SQLITE_OK;
  if (!ok) report(source);
  else ok = copy(source, "main", db_, database);
  sqh_.close(source);
  return ok;
}

// An online backup from one connection's database to another's, with a
// progress bar when the output is a terminal. While the source is busy it
// waits; a Ctrl-C stops it between steps.
bool Shell::copy(handle from, const std::string &from_name, handle to, const std::string &to_name) {
  handle job = sqh_.backup_init(to, to_name.c_str(), from, from_name.c_str());
  if (job == nullptr) return report(to);
  const bool progress = output_ == nullptr && output_is_terminal();
  const unsigned interrupted_before = interrupts();
  bool interrupted = false;
  using clock = std::chrono::steady_clock;
  auto last_shown = clock::now() - std::chrono::seconds(1);
  int rc;
  for (;;) {
    rc = sqh_.backup_step(job, backup_step_pages);
    if (progress &&
        (rc == SQLITE_DONE || clock::now() - last_shown >= std::chrono::milliseconds(100))) {
      show_progress(sqh_.backup_remaining(job), sqh_.backup_pagecount(job), rc == SQLITE_DONE);
      last_shown = clock::now();
    }
    if (interrupts() != interrupted_before) {
      interrupted = rc != SQLITE_DONE;
      break;
    }
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) sqh_.sleep(busy_retry_ms);
    else if (rc != SQLITE_OK) break;
  }
  if (progress) write_out("\n");
  // Finishing a copy that is not done rolls the destination back.
  const int finished = sqh_.backup_finish(job);
  if (interrupted) return report_interrupt();
  if (rc == SQLITE_DONE && finished == SQLITE_OK) return true;
  return report(to);
}

// The page count is known after the first step that could read the source.
void Shell::show_progress(int remaining, int total, bool finished) {
  const int width = 40;
  const long long copied = total - remaining;
  const int percent = finished ? 100 : total > 0 ? static_cast<int>(copied * 100 / total) : 0;
  const int done = percent * width / 100;
  char end[16];
  std::snprintf(end, sizeof end, "] %3d%%", percent);
  write_out("\r[" + std::string(done, '#') + std::string(width - done, '.') + end);
  flush_out();
}

}  // namespace shell
