#include "shell.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>

namespace shell {

namespace {

const char help[] =
    ".backup ?DB? FILE        Copy the database DB (default main) to FILE; also .save\n"
    ".bail on|off             Stop at the first error in a script or piped input\n"
    ".cd DIRECTORY            Change the working directory\n"
    ".changes on|off          Show the rows each SQL command changed\n"
    ".databases               List the attached databases and their files\n"
    ".dump ?TABLE?            SQL text that recreates the database, or the tables\n"
    "                         matching the LIKE pattern TABLE\n"
    ".echo on|off             Print each command before it runs\n"
    ".eqp on|off|full         Show the query plan of each statement (full: and\n"
    "                         its byte code) before it runs\n"
    ".exit, .quit             Leave the shell\n"
    ".explain on|off|auto     Show EXPLAIN and EXPLAIN QUERY PLAN as a program and a\n"
    "                         tree (auto, the default) or as plain rows (off)\n"
    ".fullschema              The schema and ANALYZE's statistics\n"
    ".headers on|off          Show column names\n"
    ".help                    Show this text\n"
    ".import ?OPTIONS? FILE TABLE\n"
    "                         Insert the rows of the CSV file FILE into TABLE, which\n"
    "                         is made from the first row when missing. Options:\n"
    "                           --csv       fields separated by commas, whatever the\n"
    "                                       mode or .separator\n"
    "                           --schema S  TABLE is in the attached database S\n"
    "                           --skip N    skip the first N rows\n"
    "                           -v          report what was added\n"
    ".indexes ?TABLE?         List the indexes, of the tables matching TABLE if given\n"
    ".load FILE ?ENTRY?       Load the SQLite extension library FILE\n"
    ".mode ?MODE? ?TABLE? ?OPTIONS?\n"
    "                         Output mode: box, column, csv, insert (INSERT\n"
    "                         statements for TABLE), json, line, list, markdown,\n"
    "                         quote (SQL literals), table or tabs; no MODE shows\n"
    "                         the current one. For box, column, markdown, table:\n"
    "                           --wrap N          cut values at N columns (0: never)\n"
    "                           --wordwrap on|off cut at a blank if there is one\n"
    "                           --ww              the same as --wordwrap on\n"
    "                           --quote|--noquote show values as SQL literals\n"
    ".nullvalue TEXT          Show NULL as TEXT\n"
    ".once FILE               Write the next command's output to FILE\n"
    ".open ?--new? ?--readonly? ?FILE?\n"
    "                         Close the database and open FILE (--new: emptied\n"
    "                         first; no FILE: a new in-memory database)\n"
    ".output ?FILE?           Write output to FILE, or again to standard output\n"
    ".parameter CMD ...       Values for the parameters of every statement:\n"
    "                           set NAME VALUE  NAME is :x, @x, $x or ?N; VALUE an\n"
    "                                           SQL expression, else taken as text\n"
    "                           unset NAME, list, clear, init\n"
    ".print TEXT...           Print the words of TEXT\n"
    ".read FILE               Run the SQL and dot commands of FILE\n"
    ".restore ?DB? FILE       Replace the database DB (default main) by FILE\n"
    ".schema ?PATTERN?        Show the CREATE statements, of the tables matching the\n"
    "                         LIKE pattern PATTERN if given\n"
    ".separator COL ?ROW?     Field and row separators of list mode and .import\n"
    "                         (\\t, \\n, \\r and \\\\ stand for tab, LF, CR, \\)\n"
    ".shell CMD ARGS...       Run a command of the system's shell; also .system\n"
    ".sha3sum ?OPTIONS? ?LIKE-PATTERN?\n"
    "                         The SHA3 hash of the database's content that SQLite's\n"
    "                         shell computes, or of each table matching the pattern:\n"
    "                           --schema  the schema too\n"
    "                           --sha3-224 (the default), --sha3-256, -384, -512\n"
    ".scanstats on|off        Count each loop's runs and rows, shown after each\n"
    "                         statement (sqh_stmt_scanstatus_v2)\n"
    ".show                    Show the current settings\n"
    ".stats on|off            Show memory and statement counters after each statement\n"
    ".tables                  List the tables and views\n"
    ".timeout MS              Wait up to MS milliseconds for a locked database\n"
    ".timer on|off            Show the time each statement takes\n"
    ".width N1 N2 ...         Column widths of the aligned modes (0: as wide as the\n"
    "                         values; negative: aligned right)\n"
    "File names with blanks go in quotes: .backup \"my copy.db\"\n";

bool parse_bool(const std::string &word, bool &value) {
  if (word == "on" || word == "yes" || word == "true" || word == "1") return value = true, true;
  if (word == "off" || word == "no" || word == "false" || word == "0") return !(value = false);
  return false;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

bool starts_dot_command(const std::string &line) {
  const size_t first = line.find_first_not_of(" \t");
  return first != std::string::npos && line[first] == '.';
}

}  // namespace

std::vector<std::string> split_words(const std::string &line) {
  std::vector<std::string> words;
  size_t i = 0;
  for (;;) {
    while (i < line.size() && is_blank(line[i])) ++i;
    if (i >= line.size()) return words;
    std::string word;
    const char quote = line[i];
    if (quote == '\'') {
      for (++i; i < line.size() && line[i] != '\''; ++i) word += line[i];
      ++i;
    } else if (quote == '"') {
      for (++i; i < line.size() && line[i] != '"'; ++i) {
        if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\'))
          ++i;
        word += line[i];
      }
      ++i;
    } else {
      // Quotes inside a word are part of it, as in x'00'.
      while (i < line.size() && !is_blank(line[i])) word += line[i++];
    }
    words.push_back(word);
  }
}

std::string unescape(const std::string &text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\\' || i + 1 == text.size()) {
      out += c;
      continue;
    }
    const char next = text[++i];
    switch (next) {
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case '\\':
      case '"':
      case '\'': out += next; break;
      default:
        if (next >= '0' && next <= '7') {
          int value = 0;
          for (int k = 0; k < 3 && i < text.size() && text[i] >= '0' && text[i] <= '7'; ++k, ++i)
            value = value * 8 + (text[i] - '0');
          --i;
          out += static_cast<char>(value);
        } else {
          out += '\\';
          out += next;
        }
    }
  }
  return out;
}

bool nothing_to_run(const std::string &sql) {
  for (size_t i = 0; i < sql.size();) {
    if (is_blank(sql[i]) || sql[i] == ';') {
      ++i;
    } else if (sql.compare(i, 2, "--") == 0) {
      i = sql.find('\n', i);
      if (i == std::string::npos) return true;
    } else if (sql.compare(i, 2, "/*") == 0) {
      i = sql.find("*/", i + 2);
      if (i == std::string::npos) return false;  // the comment goes on
      i += 2;
    } else {
      return false;
    }
  }
  return true;
}

Shell::~Shell() {
  end_redirect();
  interrupt_connection(nullptr);
  sqh_.finalize(real_reader_);
  if (db_ != nullptr) sqh_.close(db_);
}

bool Shell::open(const std::string &name, bool readonly) {
  // One thread uses the connection (a Ctrl-C only interrupts it), so SQLite
  // need not lock it on every call.
  const int flags = SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX |
                    (readonly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  handle db = nullptr;
  if (sqh_.open_v2(name.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    report(db);
    sqh_.close(db);
    return false;
  }
  // A connection starts without scan statistics (two clock reads per
  // opcode); .scanstats on asked for them.
  if (scanstats_) sqh_.db_config_stmt_scanstatus(db, 1, nullptr);
  interrupt_connection(nullptr);
  sqh_.finalize(real_reader_);
  real_reader_ = nullptr;
  if (db_ != nullptr) sqh_.close(db_);
  db_ = db;
  interrupt_connection(db_);
  return true;
}

bool Shell::report(handle db) {
  const int code = sqh_.errcode(db);
  if (last_error_ == 0) last_error_ = code & 0xff;
  write_err("Error " + std::to_string(code) + ": " + sqh_.errmsg(db) + "\n");
  return false;
}
bool Shell::report() { return report(db_); }
bool Shell::report_interrupt() {
  if (last_error_ == 0) last_error_ = SQLITE_INTERRUPT;
  write_err("Error " + std::to_string(SQLITE_INTERRUPT) + ": " + sqh_.errstr(SQLITE_INTERRUPT) +
            "\n");
  return false;
}
bool Shell::error(const std::string &text) {
  write_err("Error: " + text + "\n");
  return false;
}

void Shell::failed() {
  if (status_ == 0) status_ = last_error_ != 0 ? last_error_ : 1;
}

// The statement with a caret under where SQLite found the error, as SQLite's
// shell shows it: the 78 bytes around it, blanks for line breaks.
void Shell::show_error_position(const char *sql) {
  int offset = sqh_.error_offset(db_);
  if (offset < 0 || static_cast<size_t>(offset) >= std::strlen(sql)) return;
  std::string_view text(sql);
  while (offset > 50) {
    size_t skip = 1;
    while (skip < text.size() && (text[skip] & 0xC0) == 0x80) ++skip;
    text.remove_prefix(skip);
    offset -= static_cast<int>(skip);
  }
  size_t length = std::min<size_t>(text.size(), 78);
  while (length > 0 && length < text.size() && (text[length] & 0xC0) == 0x80) --length;
  std::string code(text.substr(0, length));
  for (char &c : code)
    if (is_blank(c)) c = ' ';
  const size_t column = display_width(code.substr(0, offset));
  write_err("  " + code + "\n  " +
            (column < 25 ? std::string(column, ' ') + "^--- error here\n"
                         : std::string(column - 14, ' ') + "error here ---^\n"));
}

// A file of .output or .once is written in blocks of 64 KiB.
void Shell::out(std::string_view text) {
  if (output_ == nullptr) return write_out(text);
  file_buffer_.append(text);
  if (file_buffer_.size() >= 1 << 16) flush_file();
}

void Shell::flush_file() {
  if (output_ != nullptr) std::fwrite(file_buffer_.data(), 1, file_buffer_.size(), output_);
  file_buffer_.clear();
}

bool Shell::redirect(const std::string &file, bool once) {
  end_redirect();
  output_ = open_file(file, "wb");
  if (output_ == nullptr) return error("cannot write \"" + file + "\"");
  output_name_ = file;
  once_ = once;
  once_just_set_ = once;
  return true;
}

void Shell::end_redirect() {
  flush_file();
  if (output_ != nullptr) std::fclose(output_);
  output_ = nullptr;
  once_ = false;
}

// A .once file takes the output of one command: the one after the .once.
void Shell::after_command() {
  if (once_just_set_) once_just_set_ = false;
  else if (once_) end_redirect();
}

bool Shell::prepare(const char *sql, handle &stmt) {
  stmt = nullptr;
  return sqh_.prepare_v2(db_, sql, -1, &stmt, nullptr) == SQLITE_OK || report();
}

bool Shell::run_simple(const char *sql) {
  handle stmt;
  if (!prepare(sql, stmt)) return false;
  sqh_.step(stmt);
  return sqh_.finalize(stmt) == SQLITE_OK || report();
}

bool Shell::run_command(const std::string &text) {
  if (echo) out(text + "\n");
  last_error_ = 0;
  const bool ok = starts_dot_command(text) ? dot_command(text) : run_sql(text);
  if (!ok) failed();
  after_command();
  return ok;
}

bool Shell::run_input(LineReader &input, bool interactive) {
  bool ok = true;
  unsigned idle_interrupts = 0;
  std::string pending, line;
  while (!quit_) {
    if (interactive) {
      write_out(pending.empty() ? "sqh> " : "...> ");
      flush_out();
    }
    const Read read = input.next(line);
    if (read == Read::end) break;
    if (read == Read::interrupted) {
      if (!interactive) {
        report_interrupt();
        failed();
        return false;
      }
      // A first Ctrl-C at the prompt drops what was typed; a second exits.
      if (++idle_interrupts >= 2) {
        write_out("\n");
        quit_ = true;
        break;
      }
      write_out("\n(Ctrl-C again to exit)\n");
      pending.clear();
      continue;
    }
    idle_interrupts = 0;
    const unsigned interrupted_before = interrupts();
    bool done = true;
    last_error_ = 0;
    if (pending.empty() && starts_dot_command(line)) {
      if (echo) out(line + "\n");
      done = dot_command(line);
      after_command();
    } else {
      pending += line;
      pending += '\n';
      if (nothing_to_run(pending)) {
        pending.clear();
      } else if (sqh_.complete(pending.c_str())) {
        if (echo) out(pending);
        done = run_sql(pending);
        pending.clear();
        after_command();
      }
    }
    if (!done) failed();
    ok = done && ok;
    if (!interactive && (interrupts() != interrupted_before || (!done && bail))) return false;
  }
  if (!nothing_to_run(pending)) {
    if (echo) out(pending);
    last_error_ = 0;
    const bool done = run_sql(pending);
    if (!done) failed();
    ok = done && ok;
    after_command();
  }
  return ok;
}

bool Shell::run_sql(const std::string &sql) {
  const auto start = std::chrono::steady_clock::now();
  bool ok = true;
  const char *rest = sql.c_str();
  while (ok && rest != nullptr && !nothing_to_run(rest)) {
    while (is_blank(*rest)) ++rest;
    handle stmt = nullptr;
    const char *tail = nullptr;
    if (sqh_.prepare_v2(db_, rest, -1, &stmt, &tail) != SQLITE_OK) {
      ok = report();
      show_error_position(rest);
      break;
    }
    rest = tail;
    if (stmt != nullptr) ok = run_statement(stmt);
  }
  if (ok && changes_) {
    int64_t changes = 0, total = 0;
    sqh_.changes64_into(db_, &changes);
    sqh_.total_changes64_into(db_, &total);
    out("changes: " + std::to_string(changes) + "   total_changes: " + std::to_string(total) +
        "\n");
  }
  if (timer_) {
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    char text[64];
    std::snprintf(text, sizeof text, "Run Time: real %.3f\n", took.count());
    out(text);
  }
  return ok;
}

// Into `v`, whose text keeps its capacity from row to row.
void Shell::read_value(handle stmt, int i, Value &v) {
  v.data.clear();
  switch (sqh_.column_type(stmt, i)) {
    case SQLITE_NULL: v.kind = Value::null; return;
    case SQLITE_INTEGER: v.kind = Value::integer; break;  // SQLite's digits
    case SQLITE_FLOAT:
      v.kind = Value::real;
      sqh_.column_double_into(stmt, i, &v.number);
      break;  // and SQLite's text of it
    case SQLITE_BLOB: {
      v.kind = Value::blob;
      const char *bytes = static_cast<const char *>(sqh_.column_blob(stmt, i));
      if (bytes != nullptr) v.data.assign(bytes, sqh_.column_bytes(stmt, i));
      return;
    }
    default: v.kind = Value::text; break;
  }
  const char *text = sqh_.column_text(stmt, i);
  if (text != nullptr) v.data.assign(text, sqh_.column_bytes(stmt, i));
}

Value Shell::read_value(handle stmt, int i) {
  Value v;
  read_value(stmt, i, v);
  return v;
}

// SQLite's reading of a REAL's text is not always correctly rounded: the
// text of .dump and insert mode is checked by having SQLite read it.
bool Shell::reads_back(const std::string &text, double value) {
  if (real_reader_ == nullptr &&
      sqh_.prepare_v2(db_, "SELECT CAST(?1 AS REAL)", -1, &real_reader_, nullptr) != SQLITE_OK)
    return false;
  sqh_.bind_text(real_reader_, 1, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  const double read = sqh_.step(real_reader_) == SQLITE_ROW
                          ? take_double(sqh_, sqh_.column_double(real_reader_, 0))
                          : 0;
  sqh_.reset(real_reader_);
  return read == value;
}

ReadsBack Shell::real_check() {
  return [this](const std::string &text, double value) { return reads_back(text, value); };
}

bool Shell::run_statement(handle stmt) {
  const unsigned interrupted_before = interrupts();
  bind_parameters(stmt);
  explain_first(stmt);
  const int explain = explain_ ? sqh_.stmt_isexplain(stmt) : 0;
  if (explain != 0) {
    const bool ok = explain == 2 ? show_plan(stmt) : show_program(stmt);
    sqh_.finalize(stmt);
    return ok;
  }
  const int columns = sqh_.column_count(stmt);
  ResultWriter writer(
      format, [this](std::string_view text) { out(text); }, real_check());
  if (columns > 0) {
    std::vector<std::string> names;
    for (int i = 0; i < columns; ++i) names.push_back(sqh_.column_name(stmt, i));
    writer.begin(names);
  }
  int rc;
  std::vector<Value> row(columns);
  while ((rc = sqh_.step(stmt)) == SQLITE_ROW) {
    for (int i = 0; i < columns; ++i) read_value(stmt, i, row[i]);
    writer.row(row);
    if (interrupts() != interrupted_before) break;
  }
  bool ok = rc == SQLITE_DONE;
  // A statement that fails before its first row shows no result at all.
  if (columns > 0 && (ok || writer.rows() > 0)) writer.end();
  if (rc == SQLITE_ROW) report_interrupt();  // Ctrl-C while the rows were written
  else if (!ok) report();
  if (stats_) show_stats(stmt);
  if (scanstats_) show_scanstats(stmt);
  sqh_.finalize(stmt);
  return ok;
}

bool Shell::dot_command(const std::string &line) {
  const std::vector<std::string> words = split_words(line);
  const std::string &command = words[0];
  const size_t args = words.size() - 1;
  bool flag = false;
  if (command == ".quit" || command == ".exit") return quit_ = true;
  if (command == ".help") return out(help), true;
  if (command == ".tables" && args == 0) return tables();
  if (command == ".schema" && args <= 1) return schema(args ? words[1].c_str() : nullptr);
  if (command == ".dump") return dump(words);
  if (command == ".import") return import(words);
  if (command == ".read" && args == 1) return read_file(words[1]);
  if ((command == ".backup" || command == ".save") && (args == 1 || args == 2))
    return args == 1 ? backup("main", words[1]) : backup(words[1], words[2]);
  if (command == ".restore" && (args == 1 || args == 2))
    return args == 1 ? restore("main", words[1]) : restore(words[1], words[2]);
  if (command == ".output" && args <= 1) {
    if (args == 0) return end_redirect(), true;
    return redirect(words[1], false);
  }
  if (command == ".once" && args == 1) return redirect(words[1], true);
  if (command == ".open") {
    bool fresh = false, readonly = false;
    std::string file;
    for (size_t i = 1; i < words.size(); ++i) {
      if (words[i] == "--new") fresh = true;
      else if (words[i] == "--readonly") readonly = true;
      else if (file.empty() && words[i].rfind("--", 0) != 0) file = words[i];
      else return write_err("Error: .open takes ?--new? ?--readonly? ?FILE?\n"), false;
    }
    if (file.empty()) file = ":memory:";
    if (fresh && file_exists(file)) remove_file(file);
    return open(file, readonly);
  }
  if (command == ".mode") return set_mode(words);
  if ((command == ".headers" || command == ".header") && args == 1 && parse_bool(words[1], flag))
    return format.headers = flag, true;
  if (command == ".bail" && args == 1 && parse_bool(words[1], flag)) return bail = flag, true;
  if (command == ".timer" && args == 1 && parse_bool(words[1], flag)) return timer_ = flag, true;
  if (command == ".nullvalue" && args == 1) return format.null_text = words[1], true;
  if (command == ".separator" && (args == 1 || args == 2)) return set_separators(words);
  if (command == ".width") return set_widths(words);
  if ((command == ".indexes" || command == ".indices") && args <= 1)
    return indexes(args ? words[1].c_str() : nullptr);
  if (command == ".databases" && args == 0) return databases();
  if (command == ".fullschema" && args == 0) return full_schema();
  if (command == ".changes" && args == 1 && parse_bool(words[1], flag))
    return changes_ = flag, true;
  if (command == ".stats" && args == 1 && parse_bool(words[1], flag)) return stats_ = flag, true;
  if (command == ".scanstats" && args == 1 && parse_bool(words[1], flag)) {
    scanstats_ = flag;
    sqh_.db_config_stmt_scanstatus(db_, flag, nullptr);
    return true;
  }
  if (command == ".echo" && args == 1 && parse_bool(words[1], flag)) return echo = flag, true;
  if (command == ".show" && args == 0) return show();
  if (command == ".eqp" && args == 1) {
    if (words[1] == "full") return eqp_ = 2, true;
    if (parse_bool(words[1], flag)) return eqp_ = flag, true;
  }
  if (command == ".explain" && args <= 1) {
    if (args == 0 || words[1] == "auto") return explain_ = 2, true;
    if (parse_bool(words[1], flag)) return explain_ = flag, true;
  }
  if (command == ".parameter" || command == ".param") return parameter(words);
  if (command == ".sha3sum") return sha3sum(words);
  if (command == ".timeout" && args == 1) {
    char *end;
    const long ms = std::strtol(words[1].c_str(), &end, 10);
    if (*end != '\0') return error(".timeout takes a number of milliseconds");
    return sqh_.busy_timeout(db_, static_cast<int>(ms)) == SQLITE_OK || report();
  }
  if (command == ".cd" && args == 1)
    return change_directory(words[1]) || error("cannot change to directory \"" + words[1] + "\"");
  if ((command == ".shell" || command == ".system") && args >= 1) return system(words);
  if (command == ".load" && (args == 1 || args == 2)) return load_extension(words);
  if (command == ".print") {
    std::string text;
    for (size_t i = 1; i < words.size(); ++i) text += (i > 1 ? " " : "") + words[i];
    return out(text + "\n"), true;
  }
  return error("unknown command or wrong arguments: " + command + " (see .help)");
}

// .separator COL ?ROW?, with C escapes, as SQLite's shell reads them.
bool Shell::set_separators(const std::vector<std::string> &words) {
  format.column_separator = unescape(words[1]);
  if (words.size() > 2) format.row_separator = unescape(words[2]);
  return true;
}

bool Shell::set_widths(const std::vector<std::string> &words) {
  std::vector<int> widths;
  for (size_t i = 1; i < words.size(); ++i) {
    char *end;
    const long w = std::strtol(words[i].c_str(), &end, 10);
    if (*end != '\0' || words[i].empty()) return error(".width takes numbers, not " + words[i]);
    widths.push_back(static_cast<int>(std::clamp(w, -30000L, 30000L)));
  }
  format.widths = widths;
  return true;
}

// The words as one command line, those with blanks in double quotes, as
// SQLite's shell joins them.
bool Shell::system(const std::vector<std::string> &words) {
  std::string command;
  for (size_t i = 1; i < words.size(); ++i) {
    if (i > 1) command += ' ';
    command += words[i].find(' ') == std::string::npos ? words[i] : "\"" + words[i] + "\"";
  }
  flush_file();
  const int status = run_system(command);
  if (status != 0) out("System command returns " + std::to_string(status) + "\n");
  return true;
}

bool Shell::load_extension(const std::vector<std::string> &words) {
  sqh_.enable_load_extension(db_, 1);
  char *message = nullptr;
  const int rc = sqh_.load_extension(db_, words[1].c_str(),
                                     words.size() > 2 ? words[2].c_str() : nullptr, &message);
  if (rc == SQLITE_OK) return true;
  last_error_ = rc & 0xff;
  const std::string text = message ? message : sqh_.errstr(rc);
  sqh_.free(message);
  return error(text);
}

// .mode ?MODE? ?TABLE? ?OPTIONS?: options may come anywhere, as in
// SQLite's shell; --wrap, --wordwrap and --quote apply to the aligned modes.
bool Shell::set_mode(const std::vector<std::string> &words) {
  std::optional<Mode> mode;
  std::optional<std::string> table;
  Format options = format;
  options.wrap = 0;
  options.word_wrap = false;
  options.quote = false;
  for (size_t i = 1; i < words.size(); ++i) {
    std::string word = words[i];
    if (word.rfind("--", 0) == 0) word.erase(0, 1);
    bool flag;
    if (word == "-wrap" && i + 1 < words.size()) {
      char *end;
      const long wrap = std::strtol(words[++i].c_str(), &end, 10);
      if (*end != '\0' || wrap < 0) return error("--wrap takes a number of columns");
      options.wrap = static_cast<size_t>(wrap);
    } else if (word == "-ww") {
      options.word_wrap = true;
    } else if (word == "-wordwrap" && i + 1 < words.size() && parse_bool(words[i + 1], flag)) {
      options.word_wrap = flag;
      ++i;
    } else if (word == "-quote" || word == "-noquote") {
      options.quote = word == "-quote";
    } else if (word[0] == '-') {
      return error("unknown option " + words[i] +
                   " (--wrap N, --wordwrap on|off, --ww, --quote, --noquote)");
    } else if (!mode) {
      Mode m;
      if (!parse_mode(word, m))
        return error("unknown mode " + word +
                     " (box, column, csv, insert, json, line, list, markdown, quote, table, tabs)");
      mode = m;
    } else if (!table && *mode == Mode::insert) {
      table = word;
    } else {
      return error(".mode takes ?MODE? ?TABLE? ?OPTIONS?; extra word " + word);
    }
  }
  if (!mode) {
    std::string shown = std::string("current output mode: ") + mode_name(format.mode);
    if (aligned(format.mode))
      shown += " --wrap " + std::to_string(format.wrap) + " --wordwrap " +
               (format.word_wrap ? "on" : "off") + (format.quote ? " --quote" : " --noquote");
    out(shown + "\n");
    return true;
  }
  if (aligned(*mode)) {
    format.wrap = options.wrap;
    format.word_wrap = options.word_wrap;
    format.quote = options.quote;
  }
  shell::set_mode(format, *mode);
  if (*mode == Mode::insert) format.insert_table = table.value_or("table");
  return true;
}

bool Shell::read_file(const std::string &file) {
  std::FILE *f = open_file(file, "rb");
  if (f == nullptr) {
    write_err("Error: cannot open \"" + file + "\"\n");
    return false;
  }
  if (read_depth_ >= 20) {
    std::fclose(f);
    write_err("Error: .read nested too deeply\n");
    return false;
  }
  auto lines = file_lines(f);
  ++read_depth_;
  const bool ok = run_input(*lines, false);
  --read_depth_;
  return ok;
}

// Prints the first column of each row of `sql`, its ?1 bound to `pattern`
// (NULL when there is none).
bool Shell::print_lines(const char *sql, const char *pattern, const char *suffix) {
  handle stmt;
  if (!prepare(sql, stmt)) return false;
  if (pattern != nullptr && sqh_.bind_text(stmt, 1, pattern, -1, SQLITE_TRANSIENT) != SQLITE_OK) {
    sqh_.finalize(stmt);
    return report();
  }
  return print_lines(stmt, suffix);
}

// Prints the first column of each row of a prepared statement.
bool Shell::print_lines(handle stmt, const char *suffix) {
  int rc;
  while ((rc = sqh_.step(stmt)) == SQLITE_ROW)
    out(std::string(sqh_.column_text(stmt, 0)) + suffix + "\n");
  const bool ok = rc == SQLITE_DONE || report();
  sqh_.finalize(stmt);
  return ok;
}

bool Shell::tables() {
  return print_lines(
      "SELECT name FROM sqlite_schema WHERE type IN ('table', 'view') "
      "AND name NOT LIKE 'sqlite_%' ORDER BY name",
      nullptr, "");
}

// The statements of the tables whose names match the LIKE pattern, in the
// order they were made (a table before its indexes and triggers), as
// SQLite's shell lists them. The pattern is bound, never written into the SQL.
bool Shell::schema(const char *pattern) {
  return print_lines(
      "SELECT sql FROM sqlite_schema WHERE sql IS NOT NULL "
      "AND (?1 IS NULL OR tbl_name LIKE ?1) ORDER BY rowid",
      pattern, ";");
}

}  // namespace shell
