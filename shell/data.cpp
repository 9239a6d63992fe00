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

bool bind_name(handle stmt, int i, const std::string &name) {
  return sqh_bind_text(stmt, i, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT) ==
         SQLITE_OK;
}

}  // namespace

// ---- .dump --------------------------------------------------------------------

namespace {

enum : unsigned { dump_preserve_rowids = 1, dump_data_only = 2, dump_nosys = 4 };

bool starts_with(const std::string &text, const char *prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

// SQL text that recreates the database, or the tables matching the LIKE
// patterns given (and the shadow tables of matching virtual tables), as
// SQLite's shell writes it: tables with their rows, then indexes, triggers
// and views. Its options: --preserve-rowids, --data-only, --nosys,
// --newlines (which changes nothing); any other is an error. The patterns
// are bound, never written into the SQL.
bool Shell::dump(const std::vector<std::string> &args) {
  unsigned flags = 0;
  std::vector<std::string> patterns;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i][0] == '-') {
      std::string z = args[i].substr(1);
      if (!z.empty() && z[0] == '-') z.erase(0, 1);
      if (z == "preserve-rowids") flags |= dump_preserve_rowids;
      else if (z == "newlines") continue;
      else if (z == "data-only") flags |= dump_data_only;
      else if (z == "nosys") flags |= dump_nosys;
      else return command_error(static_cast<int>(i), "unknown option", "");
    } else {
      patterns.push_back(args[i]);
    }
  }
  std::string like;
  for (size_t k = 0; k < patterns.size(); ++k) {
    const std::string n = "?" + std::to_string(k + 1);
    like += std::string(k ? " OR " : "") + "name LIKE " + n +
            " ESCAPE '\\' OR EXISTS (  SELECT 1 FROM sqlite_schema WHERE     name LIKE " + n +
            " ESCAPE '\\' AND    sql LIKE 'CREATE VIRTUAL TABLE%' AND    substr(o.name, 1, "
            "length(name)+1) == (name||'_'))";
  }
  if (like.empty()) like = "true";
  auto query = [&](const std::string &sql, handle &stmt) {
    if (!prepare(sql.c_str(), stmt)) return false;
    for (size_t k = 0; k < patterns.size(); ++k)
      sqh_bind_text(stmt, static_cast<int>(k + 1), patterns[k].c_str(), -1, SQLITE_TRANSIENT);
    return true;
  };
  handle warning;
  if (query(
          "SELECT 1 FROM sqlite_schema o WHERE sql LIKE 'CREATE VIRTUAL TABLE%' AND (" + like + ")",
          warning)) {
    if (sqh_step(warning) == SQLITE_ROW)
      out("/* WARNING: Script requires that SQLITE_DBCONFIG_DEFENSIVE be disabled */\n");
    sqh_finalize(warning);
  }
  const bool data_only = flags & dump_data_only;
  if (!data_only) out("PRAGMA foreign_keys=OFF;\nBEGIN TRANSACTION;\n");
  // writable_schema makes SQLite read as much of a damaged schema as it can.
  sqh_exec(db_, "SAVEPOINT dump; PRAGMA writable_schema=ON", nullptr, nullptr, nullptr);
  bool writable_schema = false;
  int errors = 0;
  const unsigned interrupted_before = interrupts();
  handle tables;
  if (query("SELECT name, type, sql FROM sqlite_schema AS o WHERE (" + like +
                ") AND type=='table'  AND sql NOT NULL ORDER BY tbl_name='sqlite_sequence', rowid",
            tables)) {
    while (sqh_step(tables) == SQLITE_ROW && interrupts() == interrupted_before) {
      const char *name = sqh_column_text(tables, 0), *type = sqh_column_text(tables, 1),
                 *sql = sqh_column_text(tables, 2);
      if (name == nullptr || type == nullptr) continue;
      dump_table(name, type, sql ? sql : "", flags, writable_schema, errors);
    }
    sqh_finalize(tables);
  } else {
    ++errors;
  }
  handle others;
  if (!data_only && query("SELECT sql FROM sqlite_schema AS o WHERE (" + like +
                              ") AND sql NOT NULL  AND type IN ('index','trigger','view') "
                              "ORDER BY type COLLATE NOCASE DESC",
                          others)) {
    while (sqh_step(others) == SQLITE_ROW) {
      const char *z = sqh_column_text(others, 0);
      const std::string sql = z ? z : "";
      out(sql + (sql.find("--") != std::string::npos ? "\n;\n" : ";\n"));
    }
    if (sqh_finalize(others) != SQLITE_OK) {
      out("/**** ERROR: " + std::string(sqh_errmsg(db_)) + " *****/\n");
      ++errors;
    }
  }
  const bool interrupted = interrupts() != interrupted_before;
  accept_interrupts();  // the cleanup below runs after a Ctrl-C too
  if (writable_schema) out("PRAGMA writable_schema=OFF;\n");
  sqh_exec(db_, "PRAGMA writable_schema=OFF;", nullptr, nullptr, nullptr);
  sqh_exec(db_, "RELEASE dump;", nullptr, nullptr, nullptr);
  if (interrupted) {
    ++errors;
    report_interrupt();
  }
  if (!data_only) out(errors ? "ROLLBACK; -- due to errors\n" : "COMMIT;\n");
  return errors == 0;
}

// The columns a table's rows are dumped with; the first is the rowid's name
// when it is to be kept (--preserve-rowids, a table whose rowid is not an
// INTEGER PRIMARY KEY and has a name no column takes), else empty.
std::vector<std::string> Shell::dump_columns(const std::string &table, bool preserve_rowid) {
  std::vector<std::string> columns{""};
  handle info;
  if (!prepare("SELECT * FROM pragma_table_info(?1)", info)) return {};
  sqh_bind_text(info, 1, table.c_str(), -1, SQLITE_TRANSIENT);
  int primary_keys = 0;
  bool integer_key = false;
  while (sqh_step(info) == SQLITE_ROW) {
    const char *name = sqh_column_text(info, 1);
    columns.emplace_back(name ? name : "");
    if (sqh_column_int(info, 5)) {
      const char *type = sqh_column_text(info, 2);
      integer_key = ++primary_keys == 1 && type != nullptr && sqh_stricmp(type, "INTEGER") == 0;
    }
  }
  sqh_finalize(info);
  if (preserve_rowid && integer_key) {
    // An INTEGER PRIMARY KEY is the rowid unless the table has a "pk" index
    // for it (WITHOUT ROWID, or DESC).
    handle pk;
    if (!prepare("SELECT 1 FROM pragma_index_list(?1) WHERE origin='pk'", pk)) return {};
    sqh_bind_text(pk, 1, table.c_str(), -1, SQLITE_TRANSIENT);
    preserve_rowid = sqh_step(pk) == SQLITE_ROW;
    sqh_finalize(pk);
  }
  if (preserve_rowid) {
    for (const char *rowid : {"rowid", "_rowid_", "oid"}) {
      bool taken = false;
      for (size_t i = 1; i < columns.size(); ++i)
        taken |= sqh_stricmp(rowid, columns[i].c_str()) == 0;
      if (taken) continue;
      if (sqh_table_column_metadata(db_, nullptr, table.c_str(), rowid, nullptr, nullptr, nullptr,
                                    nullptr, nullptr) == SQLITE_OK)
        columns[0] = rowid;
      break;
    }
  }
  return columns;
}

bool Shell::dump_table(const std::string &table, const std::string &type, const std::string &sql,
                       unsigned flags, bool &writable_schema, int &errors) {
  const bool data_only = flags & dump_data_only, nosys = flags & dump_nosys;
  if (table == "sqlite_sequence" && !nosys) {
    // Emptied before it is filled again, but only when it has rows: an
    // empty one may not have been made again.
    handle count;
    if (prepare("SELECT count(*) FROM sqlite_sequence", count)) {
      const bool rows = sqh_step(count) == SQLITE_ROW && sqh_column_int(count, 0) > 0;
      sqh_finalize(count);
      if (rows) {
        if (!writable_schema) out("PRAGMA writable_schema=ON;\n");
        writable_schema = true;
        out("CREATE TABLE IF NOT EXISTS sqlite_sequence(name,seq);\nDELETE FROM "
            "sqlite_sequence;\n");
      }
    }
  } else if (sqh_strglob("sqlite_stat?", table.c_str()) == 0 && !nosys) {
    if (!data_only) out("ANALYZE sqlite_schema;\n");
  } else if (starts_with(table, "sqlite_")) {
    return true;
  } else if (data_only) {
  } else if (starts_with(sql, "CREATE VIRTUAL TABLE")) {
    if (!writable_schema) out("PRAGMA writable_schema=ON;\n");
    writable_schema = true;
    auto q = [](const std::string &text) {
      std::string doubled;
      for (char c : text) doubled += c == '\'' ? std::string("''") : std::string(1, c);
      return doubled;
    };
    out("INSERT INTO sqlite_schema(type,name,tbl_name,rootpage,sql)VALUES('table','" + q(table) +
        "','" + q(table) + "',0,'" + q(sql) + "');\n");
    return true;
  } else {
    // A statement that ends in a comment is ended so that its ; is not part
    // of the comment.
    std::string z = sql;
    if (z.find("/*") != std::string::npos || z.find("--") != std::string::npos) {
      for (const char *end : {"", "*/", "\n"}) {
        if (sqh_complete((sql + end + ";").c_str())) {
          z = sql + end;
          break;
        }
      }
    }
    if (sqh_strglob("CREATE TABLE ['\"]*", z.c_str()) == 0)
      out("CREATE TABLE IF NOT EXISTS " + z.substr(13) + ";\n");
    else out(z + ";\n");
  }
  if (type != "table") return true;
  const std::vector<std::string> columns = dump_columns(table, flags & dump_preserve_rowids);
  if (columns.empty()) return ++errors, false;
  std::string select = "SELECT ";
  if (!columns[0].empty()) select += columns[0] + ",";
  for (size_t i = 1; i < columns.size(); ++i)
    select += quote_identifier(columns[i]) + (i + 1 < columns.size() ? "," : "");
  select += " FROM " + quote_identifier(table);
  // The rows as INSERT statements, in the current mode otherwise.
  OutputMode insert = mode;
  insert.table_name = table;
  insert.id = mode_insert;
  insert.spec.eText = qrf_text_sql;
  insert.spec.eBlob = qrf_blob_sql;
  // With --preserve-rowids every INSERT names its columns, as in SQLite's shell.
  insert.spec.bTitles = flags & dump_preserve_rowids ? qrf_sw_on : qrf_sw_off;
  insert.spec.nCharLimit = 0;
  QrfSpec spec = spec_of(insert);
  spec.eStyle = qrf_style_insert;
  handle rows;
  if (sqh_prepare_v2(db_, select.c_str(), -1, &rows, nullptr) != SQLITE_OK) return ++errors, false;
  const int rc = format_rows(rows, spec, nullptr);
  const int finished = sqh_finalize(rows);
  if (rc != SQLITE_OK || finished != SQLITE_OK) return ++errors, false;
  return true;
}

// ---- .import --------------------------------------------------------------------

// Rows of a CSV file into a table, in one transaction (a savepoint, so that
// it also works inside the user's own transaction). Values are bound as
// text; the table's column types convert them as for any insert.
bool Shell::import(const std::vector<std::string> &args) {
  bool csv = false, ascii = false, verbose = false;
  long skip = 0;
  bool wrong = false;
  std::string schema_name;
  std::vector<std::string> names;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--csv") {
      csv = true;
    } else if (args[i] == "--ascii") {
      ascii = true;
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
    return error(".import takes ?--csv? ?--ascii? ?--schema S? ?--skip N? ?-v? FILE TABLE");
  const std::string &file = names[0], &table = names[1];
  const std::string target =
      (schema_name.empty() ? "" : quote_identifier(schema_name) + ".") + quote_identifier(table);
  // Fields are split as .separator says (list and tabs modes set it), unless
  // --csv or csv mode says commas.
  const std::string column_separator = mode.column_sep.value_or(",");
  const bool commas = csv || mode.id == mode_csv;
  if (!commas && column_separator.size() != 1)
    return error("the separator of .import is one character, not \"" + column_separator + "\"");
  const char separator = commas ? ',' : column_separator[0];
  std::FILE *f = open_file(file, "rb");
  if (f == nullptr) {
    write_err("Error: cannot open \"" + file + "\"\n");
    return false;
  }
  struct Closer {
    std::FILE *f;
    ~Closer() { std::fclose(f); }
  } closer{f};
  // --ascii: SQLite's ASCII separators, 0x1F between fields and 0x1E after
  // records, unquoted.
  CsvReader reader = ascii ? CsvReader(f, '\x1f', 0x1e) : CsvReader(f, separator);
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
  bind_name(info, 1, table);
  if (!schema_name.empty()) bind_name(info, 2, schema_name);
  sqh_step(info);
  size_t columns = static_cast<size_t>(take_int64(sqh_column_int64(info, 0)));
  sqh_finalize(info);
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
    sqh_finalize(stmt);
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
        sqh_bind_text(stmt, static_cast<int>(i) + 1, fields[i].data(),
                      static_cast<int>(fields[i].size()), SQLITE_STATIC);
      else sqh_bind_null(stmt, static_cast<int>(i) + 1);
    }
    if (sqh_step(stmt) != SQLITE_DONE) {
      sqh_reset(stmt);
      if (interrupted()) return give_up();
      write_err(where() + "INSERT failed: " + sqh_errmsg(db_) + "\n");
      ok = false;
      ++failures;
    } else {
      ++added;
    }
    sqh_reset(stmt);
  }
  sqh_finalize(stmt);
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
  bool ok = sqh_open_v2(file.c_str(), &target,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI,
                        nullptr) == SQLITE_OK;
  if (!ok) write_err("Error: cannot open \"" + file + "\"\n");
  else ok = copy(db_, database, target, "main");
  sqh_close(target);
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
  bool ok = sqh_open_v2(file.c_str(), &source, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) ==
            SQLITE_OK;
  if (!ok) report(source);
  else ok = copy(source, "main", db_, database);
  sqh_close(source);
  return ok;
}

// An online backup from one connection's database to another's, with a
// progress bar when the output is a terminal. While the source is busy it
// waits; a Ctrl-C stops it between steps.
bool Shell::copy(handle from, const std::string &from_name, handle to, const std::string &to_name) {
  handle job = sqh_backup_init(to, to_name.c_str(), from, from_name.c_str());
  if (job == nullptr) return report(to);
  const bool progress = output_ == nullptr && output_is_terminal();
  const unsigned interrupted_before = interrupts();
  bool interrupted = false;
  using clock = std::chrono::steady_clock;
  auto last_shown = clock::now() - std::chrono::seconds(1);
  int rc;
  for (;;) {
    rc = sqh_backup_step(job, backup_step_pages);
    if (progress &&
        (rc == SQLITE_DONE || clock::now() - last_shown >= std::chrono::milliseconds(100))) {
      show_progress(sqh_backup_remaining(job), sqh_backup_pagecount(job), rc == SQLITE_DONE);
      last_shown = clock::now();
    }
    if (interrupts() != interrupted_before) {
      interrupted = rc != SQLITE_DONE;
      break;
    }
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) sqh_sleep(busy_retry_ms);
    else if (rc != SQLITE_OK) break;
  }
  if (progress) write_out("\n");
  // Finishing a copy that is not done rolls the destination back.
  const int finished = sqh_backup_finish(job);
  if (interrupted) return report_interrupt();
  if (rc == SQLITE_DONE && finished == SQLITE_OK) return true;
  return report(to);
}

// .clone FILE: a new database FILE with the main database's schema and
// rows, copied through SQL as SQLite's shell copies them, so that as much
// as can be read of a damaged database is kept: each table forward, and
// backward by rowid from where a forward read failed.
bool Shell::clone(const std::string &file) {
  if (file_exists(file)) {
    write_err("File \"" + file + "\" already exists.\n");
    return true;
  }
  handle to = nullptr;
  if (sqh_open(file.c_str(), &to) != SQLITE_OK) {
    write_err(std::string("Cannot create output database: ") + sqh_errmsg(to) + "\n");
    sqh_close(to);
    return true;
  }
  auto copy_rows = [&](const std::string &table) {
    handle query = nullptr, insert = nullptr;
    std::string select = "SELECT * FROM " + quote_identifier(table);
    if (sqh_prepare_v2(db_, select.c_str(), -1, &query, nullptr) != SQLITE_OK) {
      write_err("Error " + std::to_string(sqh_extended_errcode(db_)) + ": " + sqh_errmsg(db_) +
                " on [" + select + "]\n");
      return;
    }
    const int n = sqh_column_count(query);
    std::string sql = "INSERT OR IGNORE INTO " + quote_identifier(table) + " VALUES(?";
    for (int j = 1; j < n; ++j) sql += ",?";
    sql += ");";
    if (sqh_prepare_v2(to, sql.c_str(), -1, &insert, nullptr) != SQLITE_OK) {
      write_err("Error " + std::to_string(sqh_extended_errcode(to)) + ": " + sqh_errmsg(to) +
                " on [" + sql + "]\n");
      sqh_finalize(query);
      return;
    }
    long long count = 0;
    for (int pass = 0; pass < 2; ++pass) {
      int rc;
      while ((rc = sqh_step(query)) == SQLITE_ROW) {
        for (int i = 0; i < n; ++i) sqh_bind_value(insert, i + 1, sqh_column_value(query, i));
        rc = sqh_step(insert);
        if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE)
          write_err("Error " + std::to_string(sqh_extended_errcode(to)) + ": " + sqh_errmsg(to) +
                    "\n");
        sqh_reset(insert);
        if (++count % 10000 == 0) {
          write_out(std::string(1, "|/-\\"[(count / 10000) % 4]) + "\b");
          flush_out();
        }
      }
      if (rc == SQLITE_DONE) break;
      sqh_finalize(query);
      query = nullptr;
      select = "SELECT * FROM " + quote_identifier(table) + " ORDER BY rowid DESC;";
      if (sqh_prepare_v2(db_, select.c_str(), -1, &query, nullptr) != SQLITE_OK) {
        write_err("Warning: cannot step \"" + table + "\" backwards");
        break;
      }
    }
    sqh_finalize(query);
    sqh_finalize(insert);
  };
  auto copy_schema = [&](const char *where, bool with_rows) {
    for (const char *order : {"ASC", "DESC"}) {
      const std::string sql = std::string("SELECT name, sql FROM sqlite_schema WHERE ") + where +
                              " ORDER BY rowid " + order;
      handle query = nullptr;
      if (sqh_prepare_v2(db_, sql.c_str(), -1, &query, nullptr) != SQLITE_OK) {
        write_err("Error: (" + std::to_string(sqh_extended_errcode(db_)) + ") " + sqh_errmsg(db_) +
                  " on [" + sql + "]\n");
        return;
      }
      const bool backward = order[0] == 'D';
      int rc;
      while ((rc = sqh_step(query)) == SQLITE_ROW) {
        const char *name = reinterpret_cast<const char *>(sqh_column_text(query, 0));
        const char *create = reinterpret_cast<const char *>(sqh_column_text(query, 1));
        if (name == nullptr || create == nullptr) continue;
        const std::string table = name, statement = create;
        const bool sequence = sqh_stricmp(name, "sqlite_sequence") == 0;
        if (backward && sequence) continue;
        if (!sequence) {
          write_out(table + "... ");
          flush_out();
          char *message = nullptr;
          sqh_exec(to, statement.c_str(), nullptr, nullptr, &message);
          if (message != nullptr) {
            write_err(std::string("Error: ") + message + "\nSQL: [" + statement + "]\n");
            sqh_free(message);
          }
        }
        if (with_rows) copy_rows(table);
        write_out("done\n");
      }
      sqh_finalize(query);
      if (backward || rc == SQLITE_DONE) return;
    }
  };
  sqh_exec(db_, "PRAGMA writable_schema=ON;", nullptr, nullptr, nullptr);
  sqh_exec(to, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr);
  copy_schema("type='table'", true);
  copy_schema("type!='table'", false);
  sqh_exec(to, "COMMIT;", nullptr, nullptr, nullptr);
  sqh_exec(db_, "PRAGMA writable_schema=OFF;", nullptr, nullptr, nullptr);
  sqh_close(to);
  return true;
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
