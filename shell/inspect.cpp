// The commands that show the shell's state and the database's, and bind
// .parameter values: .indexes, .databases, .fullschema, .show, .parameter,
// query plans (.eqp, .explain), .changes, .stats and .scanstats.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <optional>

#include "sha3.h"
#include "shell.h"

namespace shell {

namespace {

// show_stats() hands these numbers straight to sqh_status64(), so each must keep the value SQLite
// itself gives that name. A wrong one would print another counter under the label.
constexpr int SQLITE_STATUS_MEMORY_USED = 0, SQLITE_STATUS_PAGECACHE_OVERFLOW = 2,
              SQLITE_STATUS_MALLOC_SIZE = 5, SQLITE_STATUS_PAGECACHE_SIZE = 7,
              SQLITE_STATUS_MALLOC_COUNT = 9;
// Codes for sqh_db_status(), which counts for one connection rather than for the whole process.
constexpr int SQLITE_DBSTATUS_LOOKASIDE_USED = 0, SQLITE_DBSTATUS_CACHE_USED = 1,
              SQLITE_DBSTATUS_SCHEMA_USED = 2, SQLITE_DBSTATUS_STMT_USED = 3,
              SQLITE_DBSTATUS_LOOKASIDE_HIT = 4, SQLITE_DBSTATUS_LOOKASIDE_MISS_SIZE = 5,
              SQLITE_DBSTATUS_LOOKASIDE_MISS_FULL = 6, SQLITE_DBSTATUS_CACHE_HIT = 7,
              SQLITE_DBSTATUS_CACHE_MISS = 8, SQLITE_DBSTATUS_CACHE_WRITE = 9,
              SQLITE_DBSTATUS_CACHE_SPILL = 12;
// Codes for sqh_stmt_status(), used only when show_stats() is given a statement.
constexpr int SQLITE_STMTSTATUS_FULLSCAN_STEP = 1, SQLITE_STMTSTATUS_SORT = 2,
              SQLITE_STMTSTATUS_AUTOINDEX = 3, SQLITE_STMTSTATUS_VM_STEP = 4,
              SQLITE_STMTSTATUS_REPREPARE = 5, SQLITE_STMTSTATUS_RUN = 6,
              SQLITE_STMTSTATUS_MEMUSED = 99;

// A label padded to the column SQLite's shell puts its values in.
std::string stat_line(const char *label, const std::string &value) {
  std::string line = label;
  // "Memory Used:" has 12 characters and is filled to 37. A label of 37 or more grows by one
  // instead, so a space still parts it from its value.
  line.resize(std::max<size_t>(line.size() + 1, 37), ' ');
  return line + value + "\n";
}

// Only the clear and set actions build their SQL from this constant. The other queries spell the
// name out, so a new name has to be put in both places.
const char parameter_table[] = "temp.sqlite_parameters";

}  // namespace

// .indexes ?--all|--sys|--expr? ?PATTERN?: the indexes, whose names hold
// PATTERN, in columns as SQLite's shell lists them. The pattern is bound.
bool Shell::indexes(const std::vector<std::string> &words) {
  bool all = false, sys = false, expr = false, debug = false;
  const char *pattern = nullptr;
  for (size_t i = 1; i < words.size(); ++i) {
    // One or two leading dashes are accepted, so -all and --all are the same option. An empty word
    // has no dash and is taken as the pattern.
    if (words[i][0] == '-') {
      std::string z = words[i].substr(1);
      if (!z.empty() && z[0] == '-') z.erase(0, 1);
      // A later --sys or --expr cancels --all. When --all comes after --sys both stay set, and the
      // test of sys further down comes first, so --sys still wins.
      if (z == "all" || z == "a") all = true;
      else if (z == "sys") sys = true, all = false;
      else if (z == "expr") expr = true, all = false;
      else if (z == "debug") debug = true;
      else return command_error(static_cast<int>(i), "unknown option", "");
    } else if (pattern == nullptr) {
      // This points into words, which outlives the statement that the pattern is bound to.
      pattern = words[i].c_str();
    } else {
      return command_error(static_cast<int>(i), "unknown argument", "");
    }
  }
  std::string sql =
      "SELECT if(t.schema='main',i.name,t.schema||'.'||i.name)\n"
      "FROM pragma_table_list t, pragma_index_list(t.name,t.schema) i\n";
  // The first condition added opens with WHERE and then turns sep to AND, so any mix of the
  // options below yields valid SQL.
  const char *sep = "WHERE";
  if (expr) {
    all = false;
    sql += std::string(sep) +
           " (EXISTS(SELECT 1 FROM pragma_index_xinfo(i.name) WHERE cid=-2)\n       OR\n"
           "       EXISTS(SELECT cid FROM pragma_table_xinfo(t.name) WHERE hidden=2 INTERSECT "
           " SELECT cid FROM pragma_index_info(i.name)))\n";
    sep = "AND";
  }
  if (sys) {
    // With _ as the escape character, each __ stands for one literal underscore, so this matches
    // names such as sqlite_autoindex_t1_1.
    sql += std::string(sep) + " i.name LIKE 'sqlite__autoindex__%' ESCAPE '_'\n";
    sep = "AND";
  } else if (!all) {
    // Without --all, SQLite's own indexes are left out. --expr lands here too, since it has
    // cleared all.
    sql += std::string(sep) + " i.name NOT LIKE 'sqlite__%' ESCAPE '_'\n";
    sep = "AND";
  }
  // The || operators bind tighter than LIKE, so the pattern is wrapped in % before the match. A %
  // or _ typed by the user still works as a wildcard.
  if (pattern != nullptr) sql += std::string(sep) + " i.name LIKE '%' || ?1 || '%'\n";
  sql += "ORDER BY 1";
  // --debug prints the query in place of running it, with ?1 still unbound when there is a
  // pattern.
  if (debug) return write_out(sql + ";\n"), true;
  handle stmt;
  if (!prepare(sql.c_str(), stmt)) return false;
  // ?1 exists only if the pattern condition was added, hence the same test as above.
  if (pattern != nullptr) sqh_bind_text(stmt, 1, pattern, -1, SQLITE_TRANSIENT);
  return list_in_columns(stmt);
}

// Prints one line per attached database: its name, its file, r/o or r/w, and the open transaction
// if there is one. Names and files are copied out first, because the text of a row does not
// outlive the next step.
bool Shell::databases() {
  handle stmt;
  if (!prepare("SELECT name, file FROM pragma_database_list ORDER BY seq", stmt)) return false;
  std::vector<std::pair<std::string, std::string>> attached;
  int rc;
  while ((rc = sqh_step(stmt)) == SQLITE_ROW) {
    const char *file = sqh_column_text(stmt, 1);
    // A database without a file may give NULL here. It is kept as an empty string and printed as
    // "" below.
    attached.emplace_back(sqh_column_text(stmt, 0), file ? file : "");
  }
  sqh_finalize(stmt);
  // The loop also ends on an error, and nothing is printed for a list that was cut short.
  if (rc != SQLITE_DONE) return report();
  // Read once the list is done, so that its own read is not counted.
  for (const auto &[name, file] : attached) {
    // 1 is a read transaction and 2 a write transaction; any other state adds nothing to the line.
    const int txn = sqh_txn_state(db_, name.c_str());
    out(name + ": " + (file.empty() ? "\"\"" : file) +
        (sqh_db_readonly(db_, name.c_str()) == 1 ? " r/o" : " r/w") +
        (txn == 1   ? " read-txn"
         : txn == 2 ? " write-txn"
                    : "") +
        "\n");
  }
  return true;
}

// Prints the current settings, one to a line. Separators and the NULL text pass through
// c_string(), so that a newline shows as "\n" and does not break the layout.
bool Shell::show() {
  auto line = [&](const char *name, const std::string &value) {
    std::string label(name);
    // Labels are right-aligned to 12 columns: "echo" gets 8 spaces and "colseparator" none, so the
    // colons line up. The min keeps the unsigned subtraction from wrapping on a longer label.
    out(std::string(12 - std::min<size_t>(12, label.size()), ' ') + label + ": " + value + "\n");
  };
  static const char *const states[] = {"off", "on", "trigger", "full"};
  std::string widths;
  for (int w : mode.widths) widths += std::to_string(w) + " ";
  line("echo", echo ? "on" : "off");
  // The mask keeps the index within the four names.
  line("eqp", states[mode.auto_eqp & 3]);
  line("explain", mode.auto_explain ? "auto" : "off");
  // Only an explicit on is shown as on; an automatic setting reads as off.
  line("headers", mode.spec.bTitles == qrf_sw_on ? "on" : "off");
  line("mode", mode_info[mode.id].name);
  line("nullvalue", c_string(mode.null_text.value_or("")));
  line("output", output_ != nullptr ? output_name_ : "stdout");
  line("colseparator", c_string(mode.column_sep.value_or("")));
  line("rowseparator", c_string(mode.row_sep.value_or("")));
  line("stats", stats ? "on" : "off");
  line("width", widths);
  line("filename", file_name_);
  return true;
}

// .parameter init|list|clear|set NAME VALUE|unset NAME: values kept in the
// table temp.sqlite_parameters, as SQLite's shell keeps them, and bound by
// name (:x, @x, $x, ?N) to every statement that has such a parameter.
bool Shell::parameter(const std::vector<std::string> &words) {
  // words[0] is the command itself, so words must not be empty, or this unsigned subtraction would
  // wrap.
  const size_t args = words.size() - 1;
  const std::string action = args ? words[1] : "";
  // Each action also checks its number of arguments. A known action with the wrong number falls
  // through to the usage text at the end.
  if (action == "init" && args == 1) return init_parameters();
  if (action == "clear" && args == 1)
    return run_simple((std::string("DROP TABLE IF EXISTS ") + parameter_table).c_str());
  if (action == "list" && args == 1) {
    handle stmt;
    // Called directly rather than through prepare(), because a missing table is the ordinary state
    // before the first set and has to count as success.
    if (sqh_prepare_v2(db_, "SELECT key, quote(value) FROM temp.sqlite_parameters ORDER BY key", -1,
                       &stmt, nullptr) != SQLITE_OK)
      return true;  // none set
    // The rows are gathered before any is printed, since the column's width depends on the longest
    // key. With :a and :long the width is 5, so :a is followed by 4 spaces and :long by one.
    std::vector<std::pair<std::string, std::string>> rows;
    size_t width = 0;
    while (sqh_step(stmt) == SQLITE_ROW) {
      rows.emplace_back(sqh_column_text(stmt, 0), sqh_column_text(stmt, 1));
      width = std::max(width, display_width(rows.back().first));
    }
    sqh_finalize(stmt);
    for (const auto &[key, value] : rows)
      out(key + std::string(width - display_width(key) + 1, ' ') + value + "\n");
    return true;
  }
  if (action == "unset" && args == 2) {
    handle stmt;
    // If the table does not exist there is nothing to remove, and that is no error.
    if (sqh_prepare_v2(db_, "DELETE FROM temp.sqlite_parameters WHERE key = ?1", -1, &stmt,
                       nullptr) != SQLITE_OK)
      return true;
    sqh_bind_text(stmt, 1, words[2].c_str(), -1, SQLITE_TRANSIENT);
    sqh_step(stmt);
    // The result of the step is not looked at, because finalizing returns the error of the last
    // step.
    return sqh_finalize(stmt) == SQLITE_OK || report();
  }
  if (action == "set" && args == 3) {
    // The table has to exist before the REPLACE below is prepared, or even a valid expression
    // would fail to compile and be taken for text.
    if (!init_parameters()) return false;
    std::string value = words[3];
    for (size_t i = 4; i < words.size(); ++i) value += " " + words[i];
    // VALUE is an SQL expression, as in SQLite's shell; anything that is
    // not one expression alone is stored as text.
    const std::string as_sql =
        std::string("REPLACE INTO ") + parameter_table + "(key, value) VALUES(?1, " + value + ")";
    handle stmt = nullptr;
    const char *tail = nullptr;
    // A value of 2+3 compiles and stores 5, while hello there does not compile and is stored as
    // text. A value such as 1); SELECT 2 closes the statement early and leaves something to run in
    // tail, so it is stored as text too.
    if (sqh_prepare_v2(db_, as_sql.c_str(), -1, &stmt, &tail) != SQLITE_OK ||
        !nothing_to_run(tail ? tail : "")) {
      // When only the tail was at fault stmt holds a compiled statement, which must be released
      // before prepare() puts another in its place.
      sqh_finalize(stmt);
      if (!prepare("REPLACE INTO temp.sqlite_parameters(key, value) VALUES(?1, ?2)", stmt))
        return false;
      sqh_bind_text(stmt, 2, value.c_str(), -1, SQLITE_TRANSIENT);
    }
    // Both forms of the statement take the key as ?1, so this one bind serves either.
    sqh_bind_text(stmt, 1, words[2].c_str(), -1, SQLITE_TRANSIENT);
    sqh_step(stmt);
    return sqh_finalize(stmt) == SQLITE_OK || report();
  }
  // Anything else shows how to use it, as SQLite's shell does.
  out(".parameter CMD ...       Manage SQL parameter bindings\n"
      "   clear                   Erase all bindings\n"
      "   init                    Initialize the TEMP table that holds bindings\n"
      "   list                    List the current parameter bindings\n"
      "   set PARAMETER VALUE     Given SQL parameter PARAMETER a value of VALUE\n"
      "                           PARAMETER should start with one of: $ : @ ?\n"
      "   unset PARAMETER         Remove PARAMETER from the binding table\n");
  return true;
}

// SQLite reserves names that start with sqlite_: the table is made with the
// schema writable for the moment, as SQLite's shell makes it.
bool Shell::init_parameters() {
  int defensive = 0, writable = 0;
  // A value of -1 changes nothing and only reads the present setting, which is put back at the
  // end.
  sqh_db_config_defensive(db_, -1, &defensive);
  sqh_db_config_writable_schema(db_, -1, &writable);
  // Defensive mode has to go off as well, because SQLite ignores writable_schema while it is on.
  sqh_db_config_defensive(db_, 0, nullptr);
  sqh_db_config_writable_schema(db_, 1, nullptr);
  // IF NOT EXISTS keeps the values already stored, so the set action can come through here every
  // time. The result is held in ok so that a failure cannot skip the restoring below.
  const bool ok = run_simple(
      "CREATE TABLE IF NOT EXISTS temp.sqlite_parameters(key TEXT PRIMARY KEY, value) "
      "WITHOUT ROWID");
  sqh_db_config_writable_schema(db_, writable, nullptr);
  sqh_db_config_defensive(db_, defensive, nullptr);
  return ok;
}

// Fills the parameters of a compiled statement from the table, before it is stepped. One without a
// stored value is left as it is.
void Shell::bind_parameters(handle stmt) {
  // This is the highest parameter index and not a count of names: a statement that uses only ?5
  // gives 5.
  const int count = sqh_bind_parameter_count(stmt);
  if (count == 0) return;
  handle lookup = nullptr;
  if (sqh_prepare_v2(db_, "SELECT value FROM temp.sqlite_parameters WHERE key=?1", -1, &lookup,
                     nullptr) != SQLITE_OK)
    return;  // none set: the parameters stay NULL
  for (int i = 1; i <= count; ++i) {
    const char *name = sqh_bind_parameter_name(stmt, i);
    // A bare ? has no name and is looked up by position, so the second parameter is found under
    // the key ?2.
    const std::string key = name ? name : "?" + std::to_string(i);
    sqh_bind_text(lookup, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    // The value belongs to the current row of lookup, so it must be bound before the reset below.
    if (sqh_step(lookup) == SQLITE_ROW) sqh_bind_value(stmt, i, sqh_column_value(lookup, 0));
    // SQLite refuses new bindings on a statement that has been stepped and not reset, so without
    // this the next key could not be bound.
    sqh_reset(lookup);
  }
  sqh_finalize(lookup);
}

// Prints the counters of the process, then of the connection, then of stmt if it is not null. The
// final 0 passed to each status call leaves the counters running, so showing them does not reset
// them.
void Shell::show_stats(handle stmt) {
  // Without with_max only the highest value is printed. For the largest allocations SQLite gives a
  // meaningful figure only there.
  auto global = [&](const char *label, int op, const char *unit, bool with_max) {
    int64_t current = 0, highest = 0;
    sqh_status64(op, &current, &highest, 0);
    out(stat_line(label,
                  (with_max ? std::to_string(current) + " (max " + std::to_string(highest) + ")"
                            : std::to_string(highest)) +
                      unit));
  };
  // SQLite reports some counters as the current value and others only as the highest, so the
  // caller says which to take.
  auto connection = [&](int op, bool highest) {
    int current = 0, high = 0;
    sqh_db_status(db_, op, &current, &high, 0);
    return highest ? high : current;
  };
  std::string text;
  global("Memory Used:", SQLITE_STATUS_MEMORY_USED, " bytes", true);
  global("Number of Outstanding Allocations:", SQLITE_STATUS_MALLOC_COUNT, "", true);
  global("Number of Pcache Overflow Bytes:", SQLITE_STATUS_PAGECACHE_OVERFLOW, " bytes", true);
  global("Largest Allocation:", SQLITE_STATUS_MALLOC_SIZE, " bytes", false);
  global("Largest Pcache Allocation:", SQLITE_STATUS_PAGECACHE_SIZE, " bytes", false);
  out(stat_line("Lookaside Slots Used:",
                std::to_string(connection(SQLITE_DBSTATUS_LOOKASIDE_USED, false)) + " (max " +
                    std::to_string(connection(SQLITE_DBSTATUS_LOOKASIDE_USED, true)) + ")"));
  // The three lookaside counters set highest, because SQLite returns their totals in the
  // high-water value and leaves the current one at zero.
  const struct {
    const char *label;
    int op;
    bool highest;
    const char *unit;
  } of_connection[] = {
      {"Successful lookaside attempts:", SQLITE_DBSTATUS_LOOKASIDE_HIT, true, ""},
      {"Lookaside failures due to size:", SQLITE_DBSTATUS_LOOKASIDE_MISS_SIZE, true, ""},
      {"Lookaside failures due to OOM:", SQLITE_DBSTATUS_LOOKASIDE_MISS_FULL, true, ""},
      {"Pager Heap Usage:", SQLITE_DBSTATUS_CACHE_USED, false, " bytes"},
      {"Page cache hits:", SQLITE_DBSTATUS_CACHE_HIT, false, ""},
      {"Page cache misses:", SQLITE_DBSTATUS_CACHE_MISS, false, ""},
      {"Page cache writes:", SQLITE_DBSTATUS_CACHE_WRITE, false, ""},
      {"Page cache spills:", SQLITE_DBSTATUS_CACHE_SPILL, false, ""},
      {"Schema Heap Usage:", SQLITE_DBSTATUS_SCHEMA_USED, false, " bytes"},
      {"Statement Heap/Lookaside Usage:", SQLITE_DBSTATUS_STMT_USED, false, " bytes"},
  };
  for (const auto &s : of_connection)
    out(stat_line(s.label, std::to_string(connection(s.op, s.highest)) + s.unit));
  // Without a statement the report ends here, after the connection's counters.
  if (stmt == nullptr) return;
  const struct {
    const char *label;
    int op;
  } of_statement[] = {
      {"Fullscan Steps:", SQLITE_STMTSTATUS_FULLSCAN_STEP},
      {"Sort Operations:", SQLITE_STMTSTATUS_SORT},
      {"Autoindex Inserts:", SQLITE_STMTSTATUS_AUTOINDEX},
      {"Virtual Machine Steps:", SQLITE_STMTSTATUS_VM_STEP},
      {"Reprepare operations:", SQLITE_STMTSTATUS_REPREPARE},
      {"Number of times run:", SQLITE_STMTSTATUS_RUN},
      {"Memory used by prepared stmt:", SQLITE_STMTSTATUS_MEMUSED},
  };
  for (const auto &s : of_statement)
    out(stat_line(s.label, std::to_string(sqh_stmt_status(stmt, s.op, 0))));
}

// SQLite's shell's sha3_query(): a hash of the text of each statement of
// `sql` and of every value of its rows, with the type of each.
bool Shell::hash_query(const std::string &sql, Sha3 &hash) {
  // Each prepare moves rest past the statement it compiled, which is what brings the loop to its
  // end.
  const char *rest = sql.c_str();
  while (*rest != '\0') {
    handle stmt = nullptr;
    if (sqh_prepare_v2(db_, rest, -1, &stmt, &rest) != SQLITE_OK) return report();
    // Blank text or a comment compiles to no statement, but rest has still moved on.
    if (stmt == nullptr) continue;
    const std::string text = sqh_sql(stmt);
    // SELECT 1 is added as S8:SELECT 1. The length in front keeps two different splits of the same
    // characters from giving the same hash.
    hash.add("S" + std::to_string(text.size()) + ":");
    hash.add(text);
    const int columns = sqh_column_count(stmt);
    // Adds the kind and then 8 bytes, highest first, so the hash does not depend on the machine's
    // byte order. The integer 258 becomes I, six zero bytes, 1 and 2.
    auto big_endian = [&](char kind, uint64_t bits) {
      char bytes[9] = {kind};
      for (int k = 8; k >= 1; --k, bits >>= 8) bytes[k] = static_cast<char>(bits & 0xFF);
      hash.add(std::string_view(bytes, 9));
    };
    int rc;
    while ((rc = sqh_step(stmt)) == SQLITE_ROW) {
      // Marks where a row starts, so the same values split differently into rows hash differently.
      hash.add("R");
      for (int i = 0; i < columns; ++i) {
        const int type = sqh_column_type(stmt, i);
        if (type == SQLITE_NULL) {
          hash.add("N");
        } else if (type == SQLITE_INTEGER) {
          int64_t value = 0;
          sqh_column_int64_into(stmt, i, &value);
          big_endian('I', static_cast<uint64_t>(value));
        } else if (type == SQLITE_FLOAT) {
          double value = 0;
          uint64_t bits;
          sqh_column_double_into(stmt, i, &value);
          // The bits of the double are copied unchanged; a cast would convert the number and lose
          // its fraction.
          std::memcpy(&bits, &value, 8);
          big_endian('F', bits);
        } else {
          const int size = sqh_column_bytes(stmt, i);
          const char *bytes = type == SQLITE_TEXT
                                  ? sqh_column_text(stmt, i)
                                  : static_cast<const char *>(sqh_column_blob(stmt, i));
          hash.add((type == SQLITE_TEXT ? "T" : "B") + std::to_string(size) + ":");
          // An empty blob comes back as a null pointer, and then only its prefix B0: is hashed.
          if (bytes != nullptr) hash.add(std::string_view(bytes, size));
        }
      }
    }
    sqh_finalize(stmt);
    // A query that fails midway has already added rows to the hash, so on false the caller must
    // drop it.
    if (rc != SQLITE_DONE) return report();
  }
  return true;
}

// .sha3sum ?--schema? ?--sha3-224|256|384|512? ?LIKE-PATTERN?: the hash of
// the database's content that SQLite's shell computes, so that the two can
// be compared; with a pattern, one per matching table.
bool Shell::sha3sum(const std::vector<std::string> &words) {
  bool schema = false;
  int bits = 224;
  std::optional<std::string> like;
  for (size_t i = 1; i < words.size(); ++i) {
    std::string word = words[i];
    if (word[0] == '-') {
      // Takes off one or two dashes. For the sizes, substr(5) then cuts sha3-256 to 256.
      word.erase(0, word.rfind("--", 0) == 0 ? 2 : 1);
      if (word == "schema") schema = true;
      else if (word == "sha3-224" || word == "sha3-256" || word == "sha3-384" || word == "sha3-512")
        bits = std::stoi(word.substr(5));
      else return error("unknown option " + words[i] + " of .sha3sum");
    } else if (like) {
      return error(".sha3sum takes ?OPTIONS? ?LIKE-PATTERN?");
    } else {
      like = word;
      // A pattern such as SQLITE_stat1 turns on --schema by itself, since the query below would
      // otherwise leave out the very tables it asks for.
      std::string start = word.substr(0, 7);
      for (char &c : start) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (start == "sqlite_") schema = true;
    }
  }
  // Virtual tables have no root page of their own, so the test on rootpage drops them. The fixed
  // order matters because the single hash covers the tables one after another.
  const std::string tables =
      std::string(
          "SELECT tname FROM (SELECT lower(name) AS tname FROM sqlite_schema "
          "WHERE type = 'table' AND coalesce(rootpage, 0) > 1") +
      (schema ? " UNION ALL SELECT 'sqlite_schema'" : " AND name NOT LIKE 'sqlite_%'") +
      ") WHERE ?1 IS NULL OR tname LIKE ?1 ORDER BY 1 COLLATE NOCASE";
  handle stmt;
  if (!prepare(tables.c_str(), stmt)) return false;
  // Without a pattern ?1 stays NULL, and the query's first test then lets each table through.
  if (like) sqh_bind_text(stmt, 1, like->c_str(), -1, SQLITE_TRANSIENT);
  std::vector<std::pair<std::string, std::string>> queries;  // query, table
  while (sqh_step(stmt) == SQLITE_ROW) {
    const std::string table = sqh_column_text(stmt, 0);
    std::string query;
    // The text of these queries goes into the hash, so even a changed space would alter the sums.
    // NOT INDEXED keeps an index from changing the order of the rows. A sqlite_ table not named
    // here gets an empty query, which adds nothing to the hash.
    if (table.rfind("sqlite_", 0) != 0)
      query = "SELECT * FROM " + quote_identifier(table) + " NOT INDEXED;";
    else if (table == "sqlite_schema")
      query = "SELECT type,name,tbl_name,sql FROM sqlite_schema ORDER BY name;";
    else if (table == "sqlite_sequence")
      query = "SELECT name,seq FROM sqlite_sequence ORDER BY name;";
    else if (table == "sqlite_stat1")
      query = "SELECT tbl,idx,stat FROM sqlite_stat1 ORDER BY tbl,idx;";
    else if (table == "sqlite_stat4")
      query = "SELECT * FROM sqlite_stat4 ORDER BY tbl, idx, rowid;\n";
    queries.emplace_back(query, table);
  }
  sqh_finalize(stmt);
  // The hashes as SQLite's shell shows them: a query's rows in the mode.
  std::vector<std::pair<std::string, std::string>> rows;  // hash, label
  if (like) {
    for (const auto &[query, table] : queries) {
      // A new hash for each table, so that its sum does not depend on the other tables that match.
      Sha3 hash(bits);
      if (!hash_query(query, hash)) return false;
      rows.emplace_back(hex(hash.finish()), table);
    }
  } else if (!queries.empty()) {
    // One hash runs over all the queries joined together and gives a single sum for the database.
    Sha3 hash(bits);
    std::string all;
    for (const auto &entry : queries) all += entry.first;
    if (!hash_query(all, hash)) return false;
    rows.emplace_back(hex(hash.finish()), "");
  }
  std::string sql;
  // For two tables this builds SELECT ?1 AS hash, ?2 AS label UNION ALL SELECT ?3, ?4. Only the
  // first SELECT needs the names, as it titles the columns.
  if (like) {
    for (size_t i = 0; i < rows.size(); ++i)
      sql += std::string(i ? " UNION ALL " : "") + "SELECT ?" + std::to_string(2 * i + 1) +
             (i ? "" : " AS hash") + ", ?" + std::to_string(2 * i + 2) + (i ? "" : " AS label");
    // WHERE 0 returns no row but still gives the result its two columns.
    if (rows.empty()) sql = "SELECT NULL AS hash, NULL AS label WHERE 0";
  } else {
    // No table: sha3_query(NULL), as in SQLite's shell.
    sql = rows.empty() ? "SELECT NULL AS hash" : "SELECT ?1 AS hash";
  }
  handle shown;
  if (!prepare(sql.c_str(), shown)) return false;
  for (size_t i = 0; i < rows.size(); ++i) {
    // Row i uses parameters 2i+1 and 2i+2, matching the numbering above. Without a pattern there
    // is at most one row, and so only ?1.
    sqh_bind_text(shown, static_cast<int>(2 * i + 1), rows[i].first.c_str(), -1, SQLITE_TRANSIENT);
    if (like)
      sqh_bind_text(shown, static_cast<int>(2 * i + 2), rows[i].second.c_str(), -1,
                    SQLITE_TRANSIENT);
  }
  std::string message;
  return run_statement(shown, message) == SQLITE_OK || error(message);
}

}  // namespace shell
