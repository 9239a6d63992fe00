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

constexpr int SQLITE_STATUS_MEMORY_USED = 0, SQLITE_STATUS_PAGECACHE_OVERFLOW = 2,
              SQLITE_STATUS_MALLOC_SIZE = 5, SQLITE_STATUS_PAGECACHE_SIZE = 7,
              SQLITE_STATUS_MALLOC_COUNT = 9;
constexpr int SQLITE_DBSTATUS_LOOKASIDE_USED = 0, SQLITE_DBSTATUS_CACHE_USED = 1,
              SQLITE_DBSTATUS_SCHEMA_USED = 2, SQLITE_DBSTATUS_STMT_USED = 3,
              SQLITE_DBSTATUS_LOOKASIDE_HIT = 4, SQLITE_DBSTATUS_LOOKASIDE_MISS_SIZE = 5,
              SQLITE_DBSTATUS_LOOKASIDE_MISS_FULL = 6, SQLITE_DBSTATUS_CACHE_HIT = 7,
              SQLITE_DBSTATUS_CACHE_MISS = 8, SQLITE_DBSTATUS_CACHE_WRITE = 9,
              SQLITE_DBSTATUS_CACHE_SPILL = 12;
constexpr int SQLITE_STMTSTATUS_FULLSCAN_STEP = 1, SQLITE_STMTSTATUS_SORT = 2,
              SQLITE_STMTSTATUS_AUTOINDEX = 3, SQLITE_STMTSTATUS_VM_STEP = 4,
              SQLITE_STMTSTATUS_REPREPARE = 5, SQLITE_STMTSTATUS_RUN = 6,
              SQLITE_STMTSTATUS_MEMUSED = 99;

// A label padded to the column SQLite's shell puts its values in.
std::string stat_line(const char *label, const std::string &value) {
  std::string line = label;
  line.resize(std::max<size_t>(line.size() + 1, 37), ' ');
  return line + value + "\n";
}

std::string quoted_c(const std::string &text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else if (c == '"' || c == '\\') out += std::string("\\") + c;
    else out += c;
  }
  return out + "\"";
}

const char parameter_table[] = "temp.sqlite_parameters";

}  // namespace

bool Shell::indexes(const char *pattern) {
  return print_lines(
      "SELECT name FROM sqlite_schema WHERE type = 'index' "
      "AND (?1 IS NULL OR tbl_name LIKE ?1) ORDER BY name",
      pattern, "");
}

bool Shell::databases() {
  handle stmt;
  if (!prepare("SELECT name, file FROM pragma_database_list ORDER BY seq", stmt)) return false;
  std::vector<std::pair<std::string, std::string>> attached;
  int rc;
  while ((rc = sqh_.step(stmt)) == SQLITE_ROW) {
    const char *file = sqh_.column_text(stmt, 1);
    attached.emplace_back(sqh_.column_text(stmt, 0), file ? file : "");
  }
  sqh_.finalize(stmt);
  if (rc != SQLITE_DONE) return report();
  // Read once the list is done, so that its own read is not counted.
  for (const auto &[name, file] : attached) {
    const int txn = sqh_.txn_state(db_, name.c_str());
    out(name + ": " + (file.empty() ? "\"\"" : file) +
        (sqh_.db_readonly(db_, name.c_str()) == 1 ? " r/o" : " r/w") +
        (txn == 1   ? " read-txn"
         : txn == 2 ? " write-txn"
                    : "") +
        "\n");
  }
  return true;
}

// The schema and ANALYZE's statistics, so that the planner's choices can be
// reproduced elsewhere.
bool Shell::full_schema() {
  if (!schema(nullptr)) return false;
  handle stmt;
  if (!prepare("SELECT name FROM sqlite_schema WHERE name IN ('sqlite_stat1', 'sqlite_stat4') "
               "ORDER BY name",
               stmt))
    return false;
  std::vector<std::string> tables;
  while (sqh_.step(stmt) == SQLITE_ROW) tables.push_back(sqh_.column_text(stmt, 0));
  sqh_.finalize(stmt);
  if (tables.empty()) return out("/* No STAT tables available */\n"), true;
  out("ANALYZE sqlite_schema;\n");
  for (const auto &table : tables)
    if (!dump_rows(table)) return false;
  out("ANALYZE sqlite_schema;\n");
  return true;
}

bool Shell::show() {
  auto line = [&](const char *name, const std::string &value) {
    std::string label(name);
    out(std::string(12 - std::min<size_t>(12, label.size()), ' ') + label + ": " + value + "\n");
  };
  std::string widths;
  for (int w : format.widths) widths += std::to_string(w) + " ";
  const char *file = sqh_.db_filename(db_, "main");
  line("echo", echo ? "on" : "off");
  line("eqp", eqp_ == 2 ? "full" : eqp_ ? "on" : "off");
  line("explain", explain_ == 2 ? "auto" : explain_ ? "on" : "off");
  line("headers", format.headers ? "on" : "off");
  line("mode", mode_name(format.mode));
  line("nullvalue", quoted_c(format.null_text.value_or("")));
  line("output", output_ != nullptr ? output_name_ : "stdout");
  line("colseparator", quoted_c(format.column_separator));
  line("rowseparator", quoted_c(format.row_separator));
  line("stats", stats_ ? "on" : "off");
  line("scanstats", scanstats_ ? "on" : "off");
  line("width", widths);
  line("filename", file ? file : "");
  return true;
}

// .parameter init|list|clear|set NAME VALUE|unset NAME: values kept in the
// table temp.sqlite_parameters, as SQLite's shell keeps them, and bound by
// name (:x, @x, $x, ?N) to every statement that has such a parameter.
bool Shell::parameter(const std::vector<std::string> &words) {
  const size_t args = words.size() - 1;
  const std::string action = args ? words[1] : "";
  if (action == "init" && args == 1) return init_parameters();
  if (action == "clear" && args == 1)
    return run_simple((std::string("DROP TABLE IF EXISTS ") + parameter_table).c_str());
  if (action == "list" && args == 1) {
    handle stmt;
    if (sqh_.prepare_v2(db_, "SELECT key, quote(value) FROM temp.sqlite_parameters ORDER BY key",
                        -1, &stmt, nullptr) != SQLITE_OK)
      return true;  // none set
    std::vector<std::pair<std::string, std::string>> rows;
    size_t width = 0;
    while (sqh_.step(stmt) == SQLITE_ROW) {
      rows.emplace_back(sqh_.column_text(stmt, 0), sqh_.column_text(stmt, 1));
      width = std::max(width, display_width(rows.back().first));
    }
    sqh_.finalize(stmt);
    for (const auto &[key, value] : rows)
      out(key + std::string(width - display_width(key) + 1, ' ') + value + "\n");
    return true;
  }
  if (action == "unset" && args == 2) {
    handle stmt;
    if (sqh_.prepare_v2(db_, "DELETE FROM temp.sqlite_parameters WHERE key = ?1", -1, &stmt,
                        nullptr) != SQLITE_OK)
      return true;
    sqh_.bind_text(stmt, 1, words[2].c_str(), -1, SQLITE_TRANSIENT);
    sqh_.step(stmt);
    return sqh_.finalize(stmt) == SQLITE_OK || report();
  }
  if (action == "set" && args >= 3) {
    if (!init_parameters()) return false;
    std::string value = words[3];
    for (size_t i = 4; i < words.size(); ++i) value += " " + words[i];
    // VALUE is an SQL expression, as in SQLite's shell; anything that is
    // not one expression alone is stored as text.
    const std::string as_sql =
        std::string("REPLACE INTO ") + parameter_table + "(key, value) VALUES(?1, " + value + ")";
    handle stmt = nullptr;
    const char *tail = nullptr;
    if (sqh_.prepare_v2(db_, as_sql.c_str(), -1, &stmt, &tail) != SQLITE_OK ||
        !nothing_to_run(tail ? tail : "")) {
      sqh_.finalize(stmt);
      if (!prepare("REPLACE INTO temp.sqlite_parameters(key, value) VALUES(?1, ?2)", stmt))
        return false;
      sqh_.bind_text(stmt, 2, value.c_str(), -1, SQLITE_TRANSIENT);
    }
    sqh_.bind_text(stmt, 1, words[2].c_str(), -1, SQLITE_TRANSIENT);
    sqh_.step(stmt);
    return sqh_.finalize(stmt) == SQLITE_OK || report();
  }
  return error(".parameter takes init, list, clear, set NAME VALUE or unset NAME");
}

// SQLite reserves names that start with sqlite_: the table is made with the
// schema writable for the moment, as SQLite's shell makes it.
bool Shell::init_parameters() {
  int defensive = 0, writable = 0;
  sqh_.db_config_defensive(db_, -1, &defensive);
  sqh_.db_config_writable_schema(db_, -1, &writable);
  sqh_.db_config_defensive(db_, 0, nullptr);
  sqh_.db_config_writable_schema(db_, 1, nullptr);
  const bool ok = run_simple(
      "CREATE TABLE IF NOT EXISTS temp.sqlite_parameters(key TEXT PRIMARY KEY, value) "
      "WITHOUT ROWID");
  sqh_.db_config_writable_schema(db_, writable, nullptr);
  sqh_.db_config_defensive(db_, defensive, nullptr);
  return ok;
}

void Shell::bind_parameters(handle stmt) {
  const int count = sqh_.bind_parameter_count(stmt);
  if (count == 0) return;
  handle lookup = nullptr;
  if (sqh_.prepare_v2(db_, "SELECT value FROM temp.sqlite_parameters WHERE key = ?1", -1, &lookup,
                      nullptr) != SQLITE_OK)
    return;  // none set: the parameters stay NULL
  for (int i = 1; i <= count; ++i) {
    const char *name = sqh_.bind_parameter_name(stmt, i);
    const std::string key = name ? name : "?" + std::to_string(i);
    sqh_.bind_text(lookup, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    if (sqh_.step(lookup) == SQLITE_ROW) sqh_.bind_value(stmt, i, sqh_.column_value(lookup, 0));
    sqh_.reset(lookup);
  }
  sqh_.finalize(lookup);
}

// A query plan as the tree SQLite's shell draws: each row under its parent.
bool Shell::show_plan(handle plan) {
  struct Row {
    int id, parent;
    std::string detail;
  };
  std::vector<Row> rows;
  int rc;
  while ((rc = sqh_.step(plan)) == SQLITE_ROW)
    rows.push_back({sqh_.column_int(plan, 0), sqh_.column_int(plan, 1), sqh_.column_text(plan, 3)});
  if (rc != SQLITE_DONE) return report();
  std::string text = "QUERY PLAN\n";
  auto level = [&](auto &self, int parent, const std::string &prefix) -> void {
    std::vector<const Row *> children;
    for (const Row &r : rows)
      if (r.parent == parent) children.push_back(&r);
    for (size_t k = 0; k < children.size(); ++k) {
      const bool last = k + 1 == children.size();
      text += prefix + (last ? "`--" : "|--") + children[k]->detail + "\n";
      self(self, children[k]->id, prefix + (last ? "   " : "|  "));
    }
  };
  level(level, 0, "");
  out(text);
  return true;
}

// The byte code of EXPLAIN in the fixed columns of SQLite's shell.
bool Shell::show_program(handle program) {
  static const size_t widths[] = {4, 13, 4, 4, 4, 13, 2, 13};
  const int columns = std::min(sqh_.column_count(program), 8);
  auto line = [&](auto field) {
    std::string text;
    for (int i = 0; i < columns; ++i) {
      const std::string value = field(i);
      text += value;
      if (i + 1 < columns) {
        const size_t used = display_width(value);
        text += std::string(used < widths[i] ? widths[i] - used : 0, ' ') + "  ";
      }
    }
    out(text + "\n");
  };
  line([&](int i) { return std::string(sqh_.column_name(program, i)); });
  line([&](int i) { return std::string(widths[i], '-'); });
  int rc;
  while ((rc = sqh_.step(program)) == SQLITE_ROW)
    line([&](int i) {
      const char *text = sqh_.column_text(program, i);
      return std::string(text ? text : "");
    });
  return rc == SQLITE_DONE || report();
}

// With .eqp on, the plan of each statement before it runs (and with full,
// its byte code too).
void Shell::explain_first(handle stmt) {
  if (eqp_ == 0 || sqh_.stmt_isexplain(stmt) != 0) return;
  const std::string sql = sqh_.sql(stmt);
  for (int program = 0; program <= (eqp_ == 2 ? 1 : 0); ++program) {
    handle plan = nullptr;
    const std::string explain = (program ? "EXPLAIN " : "EXPLAIN QUERY PLAN ") + sql;
    if (sqh_.prepare_v2(db_, explain.c_str(), -1, &plan, nullptr) != SQLITE_OK) {
      sqh_.finalize(plan);
      return;
    }
    bind_parameters(plan);
    if (program) show_program(plan);
    else show_plan(plan);
    sqh_.finalize(plan);
  }
}

void Shell::show_stats(handle stmt) {
  auto global = [&](const char *label, int op, const char *unit, bool with_max) {
    int64_t current = 0, highest = 0;
    sqh_.status64(op, &current, &highest, 0);
    out(stat_line(label,
                  (with_max ? std::to_string(current) + " (max " + std::to_string(highest) + ")"
                            : std::to_string(highest)) +
                      unit));
  };
  auto connection = [&](int op, bool highest) {
    int current = 0, high = 0;
    sqh_.db_status(db_, op, &current, &high, 0);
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
    out(stat_line(s.label, std::to_string(sqh_.stmt_status(stmt, s.op, 0))));
}

// With .scanstats on, each loop of the statement's plan: how often it ran and
// how many rows it visited, beside the planner's estimate of rows per run.
// A statement prepared before the statistics were on has none to show.
void Shell::show_scanstats(handle stmt) {
  constexpr int NLOOP = 0, NVISIT = 1, EST = 2, EXPLAIN = 4;
  for (int loop = 0;; ++loop) {
    alignas(8) unsigned char slot[8] = {};
    if (sqh_.stmt_scanstatus_v2(stmt, loop, EXPLAIN, 0, slot) != SQLITE_OK) break;
    const char *explain;
    std::memcpy(&explain, slot, sizeof explain);
    int64_t loops = 0, rows = 0;
    double estimate = 0;
    sqh_.stmt_scanstatus_v2(stmt, loop, NLOOP, 0, &loops);
    sqh_.stmt_scanstatus_v2(stmt, loop, NVISIT, 0, &rows);
    sqh_.stmt_scanstatus_v2(stmt, loop, EST, 0, &estimate);
    char text[64];
    std::snprintf(text, sizeof text, "%.6g", estimate);
    out(std::string(explain ? explain : "?") + " (loops=" + std::to_string(loops) +
        " rows=" + std::to_string(rows) + " estimate=" + text + ")\n");
  }
}

// SQLite's shell's sha3_query(): a hash of the text of each statement of
// `sql` and of every value of its rows, with the type of each.
bool Shell::hash_query(const std::string &sql, Sha3 &hash) {
  const char *rest = sql.c_str();
  while (*rest != '\0') {
    handle stmt = nullptr;
    if (sqh_.prepare_v2(db_, rest, -1, &stmt, &rest) != SQLITE_OK) return report();
    if (stmt == nullptr) continue;
    const std::string text = sqh_.sql(stmt);
    hash.add("S" + std::to_string(text.size()) + ":");
    hash.add(text);
    const int columns = sqh_.column_count(stmt);
    auto big_endian = [&](char kind, uint64_t bits) {
      char bytes[9] = {kind};
      for (int k = 8; k >= 1; --k, bits >>= 8) bytes[k] = static_cast<char>(bits & 0xFF);
      hash.add(std::string_view(bytes, 9));
    };
    int rc;
    while ((rc = sqh_.step(stmt)) == SQLITE_ROW) {
      hash.add("R");
      for (int i = 0; i < columns; ++i) {
        const int type = sqh_.column_type(stmt, i);
        if (type == SQLITE_NULL) {
          hash.add("N");
        } else if (type == SQLITE_INTEGER) {
          int64_t value = 0;
          sqh_.column_int64_into(stmt, i, &value);
          big_endian('I', static_cast<uint64_t>(value));
        } else if (type == SQLITE_FLOAT) {
          double value = 0;
          uint64_t bits;
          sqh_.column_double_into(stmt, i, &value);
          std::memcpy(&bits, &value, 8);
          big_endian('F', bits);
        } else {
          const int size = sqh_.column_bytes(stmt, i);
          const char *bytes = type == SQLITE_TEXT
                                  ? sqh_.column_text(stmt, i)
                                  : static_cast<const char *>(sqh_.column_blob(stmt, i));
          hash.add((type == SQLITE_TEXT ? "T" : "B") + std::to_string(size) + ":");
          if (bytes != nullptr) hash.add(std::string_view(bytes, size));
        }
      }
    }
    sqh_.finalize(stmt);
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
      word.erase(0, word.rfind("--", 0) == 0 ? 2 : 1);
      if (word == "schema") schema = true;
      else if (word == "sha3-224" || word == "sha3-256" || word == "sha3-384" || word == "sha3-512")
        bits = std::stoi(word.substr(5));
      else return error("unknown option " + words[i] + " of .sha3sum");
    } else if (like) {
      return error(".sha3sum takes ?OPTIONS? ?LIKE-PATTERN?");
    } else {
      like = word;
      std::string start = word.substr(0, 7);
      for (char &c : start) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (start == "sqlite_") schema = true;
    }
  }
  const std::string tables =
      std::string(
          "SELECT tname FROM (SELECT lower(name) AS tname FROM sqlite_schema "
          "WHERE type = 'table' AND coalesce(rootpage, 0) > 1") +
      (schema ? " UNION ALL SELECT 'sqlite_schema'" : " AND name NOT LIKE 'sqlite_%'") +
      ") WHERE ?1 IS NULL OR tname LIKE ?1 ORDER BY 1 COLLATE NOCASE";
  handle stmt;
  if (!prepare(tables.c_str(), stmt)) return false;
  if (like) sqh_.bind_text(stmt, 1, like->c_str(), -1, SQLITE_TRANSIENT);
  std::vector<std::pair<std::string, std::string>> queries;  // query, table
  while (sqh_.step(stmt) == SQLITE_ROW) {
    const std::string table = sqh_.column_text(stmt, 0);
    std::string query;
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
  sqh_.finalize(stmt);
  ResultWriter writer(
      format, [this](std::string_view text) { out(text); }, real_check());
  auto hex_of = [&](Sha3 &hash) { return Value{Value::text, hex(hash.finish())}; };
  if (like) {
    writer.begin({"hash", "label"});
    for (const auto &[query, table] : queries) {
      Sha3 hash(bits);
      if (!hash_query(query, hash)) return false;
      writer.row({hex_of(hash), Value{Value::text, table}});
    }
  } else if (queries.empty()) {
    writer.begin({"hash"});  // no table: sha3_query(NULL), as in SQLite's shell
    writer.row({Value{}});
  } else {
    Sha3 hash(bits);
    std::string all;
    for (const auto &entry : queries) all += entry.first;
    if (!hash_query(all, hash)) return false;
    writer.begin({"hash"});
    writer.row({hex_of(hash)});
  }
  writer.end();
  return true;
}

}  // namespace shell
