// .schema and .fullschema, as SQLite's shell shows the schema: its SQL
// functions shell_format_schema (--indent) and shell_add_schema (the
// database's name and a view's columns), defined here on each connection.
#include <cctype>
#include <cstring>

#include <optional>

#include "shell.h"

namespace shell {

namespace {

// Turns the text stored in a database's schema into what .schema, .fullschema and .lint write.
// define_schema_functions registers the SQL functions on the shell's connection and points
// function_shell at the shell, so it must run before a statement that uses them is prepared.
// schema then builds one SELECT over the attached databases, in which each statement passes
// through shell_add_schema and then shell_format_schema, and format_rows writes the rows.
// full_schema adds the rows of the statistics tables as INSERT statements, while lint builds a
// query for each foreign key and reads the planner's answer to it.
bool space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool alnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// Nothing but blanks, or a comment, up to the end of the line.
bool blank_to_end_of_line(const char *z) {
  for (int i = 0; z[i]; ++i) {
    // This test has to come before the one for blanks, since a newline is a blank too: skipping it
    // would judge the text of the next line instead.
    if (z[i] == '\n') return true;
    if (space(z[i])) continue;
    if (z[i] == '-' && z[i + 1] == '-') return true;
    return false;
  }
  // The end of the text counts as the end of a line.
  return true;
}

// sqh_strlike returns 0 for a match; the last argument 0 means that the pattern has no escape
// character.
bool like(const char *pattern, const char *text) { return sqh_strlike(pattern, text, 0) == 0; }

// SQLite's shell's shell_format_schema(SQL, FLAGS): the statement and ";",
// with bit 1 of FLAGS the columns of a long CREATE TABLE or INDEX one a line.
}  // namespace

// Works in two passes: the first squeezes the blanks, the second breaks a long statement into
// lines at its outermost parentheses. A null or empty statement gives an empty string, which
// format_schema_function turns into NULL. Views, triggers and calls without bit 1 only get the ";"
// added.
std::string format_schema(const char *sql, int flags) {
  if (sql == nullptr || sql[0] == '\0') return "";
  if ((flags & 1) == 0 || like("CREATE VIEW%", sql) || like("CREATE TRIG%", sql))
    return std::string(sql) + ";";
  // Only an index can have a WHERE clause of its own after the column list, so the second pass
  // looks for one only when this is set.
  const bool index = like("CREATE INDEX%", sql) || like("CREATE UNIQUE INDEX%", sql);
  std::string z(sql);
  size_t i = 0, j = 0;
  while (i < z.size() && space(z[i])) ++i;
  // Squeezes z in place: i reads, j writes and never passes i. Of a run of blanks the first is
  // kept, blanks after "(" are dropped, and one before either parenthesis is taken back. "CREATE
  // TABLE t ( a,  b )" becomes "CREATE TABLE t(a, b)".
  for (; i < z.size(); ++i) {
    const char c = z[i];
    if (space(c)) {
      // A carriage return followed by another blank becomes a newline, so "\r\n" ends up as a
      // single "\n".
      if (j > 0 && z[j - 1] == '\r') z[j - 1] = '\n';
      if (j > 0 && (space(z[j - 1]) || z[j - 1] == '(')) continue;
    } else if ((c == '(' || c == ')') && j > 0 && space(z[j - 1])) {
      // Steps back over the blank already written, so that the parenthesis overwrites it.
      --j;
    }
    z[j++] = c;
  }
  while (j > 0 && space(z[j - 1])) --j;
  z.resize(j);
  std::string out;
  // The length is measured after squeezing: up to 78 bytes stay as they are, and out stays empty.
  if (z.size() >= 79) {
    // src is read at i and rewritten from its start up to j, which holds the line being gathered.
    // As j is at most i, a write never destroys text still to be read. Each break appends the
    // first j bytes to out and sets j back to 0.
    std::string src = z + '\0';
    int parens = 0, lines = 0;
    bool where = false;
    char end = 0;
    j = 0;
    for (i = 0; src[i] != '\0'; ++i) {
      const char c = src[i];
      // While end is set, the text is inside a quoted name, a string or a comment, and only the
      // character in end closes it. Parentheses and commas in there, as in 'a,(b', therefore
      // neither change the depth nor break a line.
      if (c == end) {
        end = 0;
      } else if (end != 0) {
      } else if (c == '"' || c == '\'' || c == '`') {
        end = c;
      } else if (c == '[') {
        end = ']';
      } else if (c == '-' && src[i + 1] == '-') {
        // A comment runs to its newline, which is then handled below as an ordinary newline and
        // can end the line.
        end = '\n';
      } else if (c == '(') {
        ++parens;
      } else if (c == ')') {
        --parens;
        // The parenthesis that closes the column list goes on a line of its own, but only if the
        // list was broken at all. The text before it is flushed first, so the ")" stored below
        // starts the next line.
        if (lines > 0 && parens == 0 && j > 0 && !where) {
          out.append(src, 0, j);
          out += '\n';
          j = 0;
        }
      } else if ((c == 'w' || c == 'W') && parens == 0 && index &&
                 sqh_strnicmp("WHERE", &src[i], 5) == 0 && !alnum(src[i + 5]) &&
                 src[i + 5] != '_') {
        where = true;
      } else if (where && (c == 'A' || c == 'a') && parens == 0 &&
                 sqh_strnicmp("AND", &src[i], 3) == 0 && !alnum(src[i + 3]) && src[i + 3] != '_') {
        // In an index's WHERE clause each AND outside parentheses starts a new line, indented by
        // four spaces.
        out.append(src, 0, j);
        out += "\n    ";
        j = 0;
      }
      src[j++] = c;
      // Breaks after the opening parenthesis, after a newline and after a comma at depth 1, so the
      // commas in DECIMAL(10,2) stay put at depth 2. A long "CREATE TABLE t(a INT, b INT)" becomes
      // "CREATE TABLE t(", "  a INT,", "  b INT" and ");". A comma followed by a "--" comment
      // waits for the newline after it, which keeps the comment beside its column.
      if (parens == 1 && end == 0 &&
          (c == '(' || c == '\n' || (c == ',' && !blank_to_end_of_line(&src[i + 1]))) && !where) {
        // The break appended below brings its own newline, so the one just stored is dropped.
        if (c == '\n') --j;
        out.append(src, 0, j);
        out += "\n  ";
        j = 0;
        ++lines;
        while (space(src[i + 1])) ++i;
      }
    }
    // What was gathered since the last break is the last line.
    z = src.substr(0, j);
  }
  return out + z + ";";
}

namespace {

// The shell whose connection has the functions (one a process).
Shell *function_shell = nullptr;

}  // namespace

void Shell::format_schema_function(void *ctx, int, void **argv) {
  const std::string text = format_schema(sqh_value_text(argv[0]), sqh_value_int(argv[1]));
  if (text.empty()) return sqh_result_null(ctx);  // as SQLite's: no statement, no text
  // SQLITE_TRANSIENT makes SQLite take its own copy, which is needed because text is destroyed on
  // return.
  sqh_result_text(ctx, text.c_str(), static_cast<int>(text.size()),
                  reinterpret_cast<void *>(SQLITE_TRANSIENT));
}

// The quote an identifier needs in SQL: none for a plain name that is no
// keyword, else ".
char Shell::quote_char(const char *name) const {
  if (name == nullptr) return '"';
  // An empty name fails this test as well, since its first character is the terminator, and so
  // gets quotes.
  if (!std::isalpha(static_cast<unsigned char>(name[0])) && name[0] != '_') return '"';
  // i is declared outside the loop because it ends as the length of the name, which the keyword
  // check needs.
  int i = 0;
  for (; name[i]; ++i)
    if (!alnum(name[i]) && name[i] != '_') return '"';
  return sqh_keyword_check(name, i) ? '"' : 0;
}

// Doubles the quote inside the text: a"b with the quote " gives "a""b". A quote of 0, as
// quote_char returns for a plain name, leaves the text unchanged. The text must not be null.
std::string Shell::quoted(const char *text, char quote) const {
  if (quote == 0) return text;
  std::string out(1, quote);
  for (const char *c = text; *c; ++c) {
    out += *c;
    if (*c == quote) out += quote;
  }
  return out + quote;
}

// shell_add_schema(SQL, SCHEMA, NAME): the statement naming its database
// (but main's), and a view followed by a comment of its columns.
void Shell::add_schema_function(void *ctx, int, void **argv) {
  // SQLite calls this as a plain function without a shell, so the shell comes from function_shell.
  Shell &self = *function_shell;
  static const char *const prefixes[] = {"TABLE", "INDEX",   "UNIQUE INDEX",
                                         "VIEW",  "TRIGGER", "VIRTUAL TABLE"};
  const char *in = sqh_value_text(argv[0]);
  const char *schema = sqh_value_text(argv[1]);
  const char *name = sqh_value_text(argv[2]);
  // The match is exact, with capitals and a single blank; other text falls through to the end and
  // is returned unchanged.
  if (in != nullptr && std::strncmp(in, "CREATE ", 7) == 0) {
    for (const char *prefix : prefixes) {
      const size_t n = std::strlen(prefix);
      // The blank after the prefix is required, so that the name starts exactly at in + n + 8. For
      // "CREATE TABLE t(a)" n is 5 and the name starts at offset 13.
      if (std::strncmp(in + 7, prefix, n) != 0 || in[n + 7] != ' ') continue;
      std::string z;
      bool made = false;
      if (schema != nullptr) {
        // With the schema aux1, "CREATE TABLE t(a)" becomes "CREATE TABLE aux1.t(a)". "temp" is a
        // keyword that quote_char would quote, so it is exempted to keep it bare.
        const char quote = self.quote_char(schema);
        z = std::string(in, n + 7) + " " +
            (quote && sqh_stricmp(schema, "temp") != 0 ? self.quoted(schema, '"') : schema) + "." +
            (in + n + 8);
        made = true;
      }
      // The letter V stands for both VIEW and VIRTUAL TABLE, so virtual tables get the comment of
      // columns too.
      if (name != nullptr && prefix[0] == 'V') {
        const std::string fake = self.fake_schema(schema, name);
        if (!fake.empty()) {
          // Builds on the statement with the schema put in, if that was done, else on the original
          // text.
          z = (made ? z : std::string(in)) + "\n/* " + fake + " */";
          made = true;
        }
      }
      if (made) {
        sqh_result_text(ctx, z.c_str(), static_cast<int>(z.size()),
                        reinterpret_cast<void *>(SQLITE_TRANSIENT));
        return;
      }
    }
  }
  // Hands back the argument itself, so a NULL stays NULL and the condition "sql IS NOT NULL" in
  // schema drops the row.
  sqh_result_value(ctx, argv[0]);
}

// NAME(COLUMN,...) of a view, from its table_info; empty if it has none.
std::string Shell::fake_schema(const char *schema, const char *name) {
  // The names are bound as parameters and so need no quoting in the query; quoting applies only to
  // the text returned. A schema of aux1 and a view v with columns a and b give "aux1.v(a,b)".
  handle stmt = nullptr;
  if (sqh_prepare_v2(db_, "SELECT * FROM pragma_table_info(?1, ?2)", -1, &stmt, nullptr) !=
      SQLITE_OK)
    return "";
  sqh_bind_text(stmt, 1, name, -1, SQLITE_TRANSIENT);
  // Without a schema the lookup goes to main, yet the result carries no prefix.
  sqh_bind_text(stmt, 2, schema ? schema : "main", -1, SQLITE_TRANSIENT);
  std::string s;
  if (schema != nullptr) {
    char quote = quote_char(schema);
    if (quote && sqh_stricmp(schema, "temp") == 0) quote = 0;
    s += quoted(schema, quote) + ".";
  }
  s += quoted(name, quote_char(name));
  // The first column is preceded by "(" and later ones by ",". With no rows the "(" is never
  // written and the result is empty.
  const char *div = "(";
  int rows = 0;
  while (sqh_step(stmt) == SQLITE_ROW) {
    const char *column = sqh_column_text(stmt, 1);
    if (column == nullptr) column = "";
    ++rows;
    s += div;
    div = ",";
    s += quoted(column, quote_char(column));
  }
  sqh_finalize(stmt);
  return rows ? s + ")" : "";
}

// shell_module_schema(NAME): a comment of a table-valued function's
// columns, or NULL.
void Shell::module_schema_function(void *ctx, int, void **argv) {
  Shell &self = *function_shell;
  const char *name = sqh_value_text(argv[0]);
  // The null schema keeps the name without a prefix. A module without columns gives NULL, which
  // schema's query filters out.
  const std::string fake = name ? self.fake_schema(nullptr, name) : "";
  if (fake.empty()) return sqh_result_null(ctx);
  const std::string text = "/* " + fake + " */";
  sqh_result_text(ctx, text.c_str(), static_cast<int>(text.size()),
                  reinterpret_cast<void *>(SQLITE_TRANSIENT));
}

// fkey_collate_clause(PARENT, PARENT-COLUMN, CHILD, CHILD-COLUMN): " COLLATE
// X" when the child column's collation is not the parent's X, else "".
static void fkey_collate_clause(void *ctx, int, void **argv) {
  handle db = sqh_context_db_handle(ctx);
  // Both lookups must succeed before the names are compared. If either column can't be found, the
  // clause stays empty and the statement built around it has no COLLATE.
  const char *parent_seq = nullptr, *child_seq = nullptr;
  std::string clause;
  if (sqh_table_column_metadata(db, "main", sqh_value_text(argv[0]), sqh_value_text(argv[1]),
                                nullptr, &parent_seq, nullptr, nullptr, nullptr) == SQLITE_OK &&
      sqh_table_column_metadata(db, "main", sqh_value_text(argv[2]), sqh_value_text(argv[3]),
                                nullptr, &child_seq, nullptr, nullptr, nullptr) == SQLITE_OK &&
      sqh_stricmp(parent_seq, child_seq) != 0)
    clause = std::string(" COLLATE ") + parent_seq;
  sqh_result_text(ctx, clause.c_str(), static_cast<int>(clause.size()),
                  reinterpret_cast<void *>(SQLITE_TRANSIENT));
}

// .lint fkey-indexes ?-verbose? ?-groupbyparent?: the indexes that the
// foreign keys of the main database lack, as SQLite's shell finds them.
bool Shell::lint(const std::vector<std::string> &words) {
  // Compares only as many characters as were typed, so an abbreviation such as "fkey" is accepted,
  // while an empty or missing word shows the usage.
  const size_t n = words.size() >= 2 ? words[1].size() : 0;
  if (n < 1 || sqh_strnicmp(words[1].c_str(), "fkey-indexes", static_cast<int>(n)) != 0) {
    write_err("Usage " + words[0].substr(1) + " sub-command ?switches...?\n");
    write_err("Where sub-commands are:\n");
    write_err("    fkey-indexes\n");
    return false;
  }
  bool verbose = false, by_parent = false;
  std::string indent;
  for (size_t i = 2; i < words.size(); ++i) {
    // Switches may be shortened in the same way, down to "-v" and "-g"; a lone "-" is refused.
    const int length = static_cast<int>(words[i].size());
    if (length > 1 && sqh_strnicmp("-verbose", words[i].c_str(), length) == 0) {
      verbose = true;
    } else if (length > 1 && sqh_strnicmp("-groupbyparent", words[i].c_str(), length) == 0) {
      by_parent = true;
      indent = "    ";
    } else {
      write_err("Usage: " + words[0].substr(1) + " " + words[1] + " ?-verbose? ?-groupbyparent?\n");
      return false;
    }
  }
  // One row per foreign key, grouped by table and key number. A key of c(x) yields the query
  // "EXPLAIN QUERY PLAN SELECT 1 FROM 'c' WHERE 'c'.'x'=?", the pattern "SEARCH c USING COVERING
  // INDEX*(*=?)", labels for child and parent, "CREATE INDEX 'c_x' ON 'c'('x');" and the parent's
  // name. The join on table_info supplies the parent's primary key column where the key names
  // none.
  static const char sql[] =
      "SELECT "
      "     'EXPLAIN QUERY PLAN SELECT 1 FROM ' || quote(s.name) || ' WHERE '"
      "  || group_concat(quote(s.name) || '.' || quote(f.[from]) || '=?' "
      "  || fkey_collate_clause("
      "       f.[table], COALESCE(f.[to], p.[name]), s.name, f.[from]),' AND ')"
      ", "
      "     'SEARCH ' || s.name || ' USING COVERING INDEX*('"
      "  || group_concat('*=?', ' AND ') || ')'"
      ", "
      "     s.name  || '(' || group_concat(f.[from],  ', ') || ')'"
      ", "
      "     f.[table] || '(' || group_concat(COALESCE(f.[to], p.[name])) || ')'"
      ", "
      "     'CREATE INDEX ' || quote(s.name ||'_'|| group_concat(f.[from], '_'))"
      "  || ' ON ' || quote(s.name) || '('"
      "  || group_concat(quote(f.[from]) ||"
      "        fkey_collate_clause("
      "          f.[table], COALESCE(f.[to], p.[name]), s.name, f.[from]), ', ')"
      "  || ');'"
      ", "
      "     f.[table] "
      "FROM sqlite_schema AS s, pragma_foreign_key_list(s.name) AS f "
      "LEFT JOIN pragma_table_info AS p ON (pk-1=seq AND p.arg=f.[table]) "
      "GROUP BY s.name, f.id "
      "ORDER BY (CASE WHEN ? THEN f.[table] ELSE s.name END)";
  // Must come before the query is prepared, because SQLite resolves function names then.
  int rc = sqh_create_function_v2(db_, "fkey_collate_clause", 4, 1, nullptr,
                                  reinterpret_cast<void *>(&fkey_collate_clause), nullptr, nullptr,
                                  nullptr);
  handle stmt = nullptr;
  if (rc == SQLITE_OK) rc = sqh_prepare_v2(db_, sql, -1, &stmt, nullptr);
  if (rc != SQLITE_OK) return write_err(std::string(sqh_errmsg(db_)) + "\n"), false;
  // Sorting by parent brings the rows of one parent together, which the headings below depend on.
  sqh_bind_int(stmt, 1, by_parent ? 1 : 0);
  std::optional<std::string> previous;
  while (sqh_step(stmt) == SQLITE_ROW) {
    auto text = [&](int i) { return sqh_column_text(stmt, i); };
    const char *eqp = text(0), *glob = text(1);
    if (eqp == nullptr || glob == nullptr) continue;
    const std::string pattern = glob, from = text(2) ? text(2) : "",
                      target = text(3) ? text(3) : "", create = text(4) ? text(4) : "",
                      parent = text(5) ? text(5) : "";
    handle explain = nullptr;
    rc = sqh_prepare_v2(db_, eqp, -1, &explain, nullptr);
    if (rc != SQLITE_OK) break;
    // Three states: -1 until the planner returns a row, then 0 for no usable index and 1 for one.
    int found = -1;
    if (sqh_step(explain) == SQLITE_ROW) {
      // Column 3 of EXPLAIN QUERY PLAN is the text of the step; only the first step is looked at.
      const char *plan = sqh_column_text(explain, 3);
      // A key that is the table's rowid is found without any index, hence the second pattern.
      found = plan != nullptr &&
              (sqh_strglob(pattern.c_str(), plan) == 0 ||
               sqh_strglob("SEARCH * USING INTEGER PRIMARY KEY (rowid=?)", plan) == 0);
    }
    rc = sqh_finalize(explain);
    if (rc != SQLITE_OK) break;
    if (found < 0) {
      write_err("Error: internal error");
      break;
    }
    // A heading is written when the parent changes, and only if a line will follow it: a missing
    // index, or any key with -verbose.
    if (by_parent && (verbose || found == 0) &&
        (!previous || sqh_stricmp(parent.c_str(), previous->c_str()) != 0)) {
      out("-- Parent table " + parent + "\n");
      previous = parent;
    }
    if (found == 0) out(indent + create + " --> " + target + "\n");
    else if (verbose)
      out(indent + "/* no extra indexes required for " + from + " -> " + target + " */\n");
  }
  // The message is read before the finalize below, which could replace it.
  if (rc != SQLITE_OK) write_err(std::string(sqh_errmsg(db_)) + "\n");
  // A loop ended by an error looks the same as one that ran out of rows; finalize returns the
  // error that tells them apart.
  const int rc2 = sqh_finalize(stmt);
  if (rc == SQLITE_OK && rc2 != SQLITE_OK) {
    rc = rc2;
    write_err(std::string(sqh_errmsg(db_)) + "\n");
  }
  return rc == SQLITE_OK;
}

void Shell::define_schema_functions() {
  // The callbacks use whichever shell called this last. The argument counts given below must match
  // the calls in the SQL that schema and full_schema build.
  function_shell = this;
  sqh_create_function_v2(db_, "shell_format_schema", 2, 1, nullptr,
                         reinterpret_cast<void *>(&format_schema_function), nullptr, nullptr,
                         nullptr);
  sqh_create_function_v2(db_, "shell_add_schema", 3, 1, nullptr,
                         reinterpret_cast<void *>(&Shell::add_schema_function), nullptr, nullptr,
                         nullptr);
  sqh_create_function_v2(db_, "shell_module_schema", 1, 1, nullptr,
                         reinterpret_cast<void *>(&Shell::module_schema_function), nullptr, nullptr,
                         nullptr);
}

// The list mode .schema and .fullschema write in: plain text, one a line.
OutputMode Shell::schema_mode() const {
  // Works on a copy, so the user's own mode is unchanged after the command.
  OutputMode m = mode;
  m.spec.bTitles = qrf_sw_off;
  m.id = mode_list;
  m.spec.eText = qrf_text_plain;
  m.spec.nCharLimit = 0;
  m.row_sep = "\n";
  return m;
}

bool Shell::schema(const std::vector<std::string> &args) {
  bool indent = false, debug = false, nosys = false;
  const char *name = nullptr;
  // Takes a whole option word with one dash or two. The length check comes first because word[1]
  // is read next.
  auto option = [](const std::string &word, const char *what) {
    return word.size() > 1 && word[0] == '-' &&
           word.compare(word[1] == '-' ? 2 : 1, std::string::npos, what) == 0;
  };
  for (size_t i = 1; i < args.size(); ++i) {
    if (option(args[i], "indent")) indent = true;
    else if (option(args[i], "debug")) debug = true;
    else if (option(args[i], "nosys")) nosys = true;
    else if (args[i][0] == '-') return write_err("Unknown option: \"" + args[i] + "\"\n"), false;
    else if (name == nullptr) name = args[i].c_str();
    else return write_err("Usage: .schema ?--indent? ?--nosys? ?LIKE-PATTERN?\n"), false;
  }
  // SQLite's schema table has no row describing itself, so its definition is written here when the
  // pattern matches one of its names. The argument is the pattern in these four tests, but the
  // text in the one that chooses "temp.". The normal query still runs afterwards.
  if (name != nullptr && (sqh_strlike(name, "sqlite_master", '\\') == 0 ||
                          sqh_strlike(name, "sqlite_schema", '\\') == 0 ||
                          sqh_strlike(name, "sqlite_temp_master", '\\') == 0 ||
                          sqh_strlike(name, "sqlite_temp_schema", '\\') == 0))
    out(std::string("CREATE TABLE ") + (sqh_strlike("sqlite_t%", name, 0) == 0 ? "temp." : "") +
        "sqlite_schema (\n  type text,\n  name text,\n  tbl_name text,\n  rootpage integer,\n"
        "  sql text\n);\n");
  handle list;
  if (!prepare("SELECT name FROM pragma_database_list ORDER BY seq", list)) return false;
  // The names are copied out because they are needed after the list is finalized, for both
  // building and binding.
  std::vector<std::string> databases;
  while (sqh_step(list) == SQLITE_ROW) {
    const char *db = sqh_column_text(list, 0);
    databases.emplace_back(db ? db : "");
  }
  sqh_finalize(list);
  std::string sql = "SELECT sql FROM";
  const char *div = "(";
  int number = 0;
  for (size_t k = 0; k < databases.size(); ++k) {
    // ?1 is reserved for the pattern, so database k uses ?k+2: the first ?2, the second ?3. For
    // main the function gets NULL and adds no prefix, but the parameter still serves as sname.
    const std::string param = "?" + std::to_string(k + 2);
    sql += div;
    div = " UNION ALL ";
    sql += "SELECT shell_format_schema(shell_add_schema(sql," +
           (sqh_stricmp(databases[k].c_str(), "main") == 0 ? std::string("NULL") : param) +
           ",name)," + std::to_string(indent ? 1 : 0) + ")";
    // snum rises by 2 per database and sorts the output in database order; the modules' 9e+99 puts
    // them last.
    number += 2;
    sql += " AS sql, type, tbl_name, name, rowid, " + std::to_string(number) + " AS snum, " +
           param + " as sname FROM " + quote_identifier(databases[k]) + ".sqlite_schema";
  }
  // With a pattern, the table-valued functions' columns too.
  if (name != nullptr)
    sql +=
        " UNION ALL SELECT shell_module_schema(name), 'table', name, name, name, 9e+99, "
        "'main' FROM pragma_module_list";
  sql += ") WHERE ";
  if (name != nullptr) {
    // A pattern with *, ? or [ is matched by GLOB, any other by LIKE. With a dot, as in "main.t%",
    // the schema's name is matched too. Testing tbl_name rather than name also brings in the
    // indexes and triggers of a matching table.
    const bool glob = std::strpbrk(name, "*?[") != nullptr;
    sql += std::strchr(name, '.') ? "lower(format('%s.%s',sname,tbl_name))" : "lower(tbl_name)";
    sql += glob ? " GLOB ?1 AND " : " LIKE ?1 ESCAPE '\\' AND ";
  }
  // With "_" as the escape character, "__" is one literal underscore, so this leaves out names
  // that begin with "sqlite_".
  if (nosys) sql += " name NOT LIKE 'sqlite__%' ESCAPE '_' AND ";
  sql += "sql IS NOT NULL ORDER BY snum, rowid";
  // Shows the query without running it.
  if (debug) return out("SQL: " + sql + ";\n"), true;
  handle stmt;
  if (!prepare(sql.c_str(), stmt)) return false;
  if (name != nullptr) sqh_bind_text(stmt, 1, name, -1, SQLITE_TRANSIENT);
  for (size_t k = 0; k < databases.size(); ++k)
    sqh_bind_text(stmt, static_cast<int>(k + 2), databases[k].c_str(), -1, SQLITE_TRANSIENT);
  // The pointers in spec are set from the members of m, so m has to live until format_rows
  // returns.
  OutputMode m = schema_mode();
  QrfSpec spec = spec_of(m);
  spec.eStyle = mode_info[mode_list].style;
  std::string message;
  const int rc = format_rows(stmt, spec, &message);
  sqh_finalize(stmt);
  if (rc != SQLITE_OK) return write_err("Error: " + message + "\n"), false;
  return true;
}

// The schema and ANALYZE's statistics, so that the planner's choices can be
// reproduced elsewhere.
bool Shell::full_schema(const std::vector<std::string> &args) {
  size_t count = args.size();
  if (count == 2 && args[1].size() > 1 && args[1][0] == '-' &&
      args[1].compare(args[1][1] == '-' ? 2 : 1, std::string::npos, "indent") == 0)
    count = 1;
  if (count != 1) return write_err("Usage: .fullschema ?--indent?\n"), false;
  handle stmt;
  if (!prepare("SELECT shell_format_schema(sql,0) FROM  (SELECT sql sql, type type, tbl_name "
               "tbl_name, name name, rowid x     FROM sqlite_schema UNION ALL   SELECT sql, type, "
               "tbl_name, name, rowid FROM sqlite_temp_schema) WHERE type!='meta' AND sql NOTNULL "
               " AND name NOT LIKE 'sqlite__%' ESCAPE '_' ORDER BY x",
               stmt))
    return false;
  OutputMode m = schema_mode();
  QrfSpec spec = spec_of(m);
  spec.eStyle = mode_info[mode_list].style;
  const int rc = format_rows(stmt, spec, nullptr);
  sqh_finalize(stmt);
  if (rc != SQLITE_OK) return report();
  // Indexed by the digit that ends the table's name, the twelfth character of "sqlite_stat1"; five
  // entries cover 1, 3 and 4.
  bool stats[5] = {};
  bool any = false;
  // If this query can't be prepared, the result is the same as having no statistics tables.
  if (sqh_prepare_v2(
          db_, "SELECT substr(name,12,1) FROM sqlite_schema WHERE name GLOB 'sqlite_stat[134]'", -1,
          &stmt, nullptr) == SQLITE_OK) {
    while (sqh_step(stmt) == SQLITE_ROW) {
      const int k = sqh_column_int(stmt, 0);
      if (k >= 0 && k < 5) stats[k] = any = true;
    }
    sqh_finalize(stmt);
  }
  if (!any) return out("/* No STAT tables available */\n"), true;
  // Makes sure sqlite_stat1 exists when the output is replayed, before the INSERT statements fill
  // it.
  out("ANALYZE sqlite_schema;\n");
  for (int k : {1, 4}) {
    if (!stats[k]) continue;
    const std::string table = "sqlite_stat" + std::to_string(k);
    OutputMode insert = schema_mode();
    insert.id = mode_insert;
    // The table name given here is the one the INSERT statements carry.
    insert.table_name = table;
    QrfSpec s = spec_of(insert);
    s.eStyle = mode_info[mode_insert].style;
    handle rows;
    if (prepare(("SELECT * FROM " + table).c_str(), rows)) {
      format_rows(rows, s, nullptr);
      sqh_finalize(rows);
    }
  }
  // On replay this second ANALYZE makes the planner load the rows just inserted.
  out("ANALYZE sqlite_schema;\n");
  return true;
}

}  // namespace shell
