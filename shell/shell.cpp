/*
 * Takes dot commands and SQL from arguments, files or a prompt, runs them on an SQLite connection
 * and writes the results. Input enters by run_command or run_input, which hand it to dot_command
 * or run_sql; a .read leads back into run_input. For SQL, run_statement gives the prepared
 * statement to the result formatter, whose pieces come back through write_piece to out(), and from
 * there go to the screen or a redirected file. Settings live in members, above all mode, that
 * later statements read. After a command, after_command must run, as it closes a .once file.
 */
#include "shell.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace shell {

// A word that is wholly a number counts by its value; otherwise it must be on, yes, off or no, in
// either case. An unknown word gives a message and the value false, yet the result is still true,
// so a caller that tests the result goes on with false instead of falling through to its usage
// error.
bool parse_bool(const std::string &word, bool &value) {
  size_t i = 0;
  if (word.rfind("0x", 0) == 0)
    for (i = 2; i < word.size() && std::isxdigit(static_cast<unsigned char>(word[i])); ++i) {
    }
  else
    while (i < word.size() && std::isdigit(static_cast<unsigned char>(word[i]))) ++i;
  // The i > 0 keeps an empty word from passing as a number. A word such as 12x stops the scan
  // early, so it goes on to the word tests and ends as a non-boolean.
  if (i > 0 && i == word.size()) {
    // Only the low 32 bits decide: 4294967296 is 0x100000000, which leaves 0 and so false, while 2
    // gives true. Base 0 lets strtoll take the 0x form too.
    value = (std::strtoll(word.c_str(), nullptr, 0) & 0xffffffff) != 0;
    return true;
  }
  // Only the letters of the word are lowered, so the names passed here must be written in lower
  // case.
  auto is = [&](const char *name) {
    if (word.size() != std::strlen(name)) return false;
    for (size_t k = 0; k < word.size(); ++k)
      if (std::tolower(static_cast<unsigned char>(word[k])) != name[k]) return false;
    return true;
  };
  if (is("on") || is("yes")) return value = true;
  value = false;
  if (!is("off") && !is("no"))
    write_err("ERROR: Not a boolean value: \"" + word + "\". Assuming \"no\".\n");
  return true;
}

namespace {

// Whether two texts are the same, ASCII letters of either case alike.
bool same_letters(const std::string &a, const std::string &b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// A number as SQLite's shell reads one: decimal or 0x hexadecimal, with an
// optional KiB, MiB, GiB, KB, MB or GB suffix; 0 for none.
long long integer_value(const std::string &text) {
  // strtoll leaves end at the first character it cannot use, so the suffix is the whole rest of
  // the text. "64KiB" splits into 64 and "KiB" and gives 65536, "2k" gives 2000, and "12abc" gives
  // 12, because "abc" is no suffix.
  const char *z = text.c_str();
  char *end = nullptr;
  // Only a 0x prefix changes the base. Everything else is read in base 10, so that a leading zero
  // does not mean octal: "010" is 10.
  long long v = (z[0] == '0' && (z[1] == 'x' || z[1] == 'X')) ? std::strtoll(z + 2, &end, 16)
                                                              : std::strtoll(z, &end, 10);
  static const struct {
    const char *suffix;
    long long times;
  } suffixes[] = {{"KiB", 1024}, {"MiB", 1024 * 1024}, {"GiB", 1024LL * 1024 * 1024},
                  {"KB", 1000},  {"MB", 1000000},      {"GB", 1000000000},
                  {"K", 1000},   {"M", 1000000},       {"G", 1000000000}};
  // The rest of the text must equal a suffix in full, so the order of the table does not matter:
  // "KB" cannot be taken for "K".
  for (const auto &s : suffixes)
    if (end != nullptr && same_letters(end, s.suffix)) return v * s.times;
  return v;
}

// Backslash escapes as SQLite's shell resolves them in a double-quoted
// word; a backslash before any other character stays.
std::string resolve_backslashes(const std::string &z) {
  std::string out;
  for (size_t i = 0; i < z.size(); ++i) {
    char c = z[i];
    // A backslash that is the last character has nothing to escape and is copied as it stands.
    if (c == '\\' && i + 1 < z.size()) {
      c = z[++i];
      switch (c) {
        case 'a': c = '\a'; break;
        case 'b': c = '\b'; break;
        case 't': c = '\t'; break;
        case 'n': c = '\n'; break;
        case 'v': c = '\v'; break;
        case 'f': c = '\f'; break;
        case 'r': c = '\r'; break;
        case '"':
        case '\'':
        case '\\': break;
        case 'x': {
          int value = 0, digits = 0;
          while (digits < 2 && i + 1 < z.size() &&
                 std::isxdigit(static_cast<unsigned char>(z[i + 1]))) {
            const char d = z[++i];
            // Setting bit 0x20 makes A to F lower case, so one subtraction serves both cases. \x41
            // gives 4 * 16 + 1 = 65, the letter A.
            value = value * 16 +
                    (std::isdigit(static_cast<unsigned char>(d)) ? d - '0' : (d | 0x20) - 'a' + 10);
            ++digits;
          }
          if (digits == 0) out += '\\';  // \x with no digit stays, as in a path
          else c = static_cast<char>(value);
          break;
        }
        default:
          if (c >= '0' && c <= '7') {
            // The first digit is already in c, so at most two more follow. \101 goes 1, then 8,
            // then 65, the letter A; a fourth digit is ordinary text.
            int value = c - '0';
            for (int k = 0; k < 2 && i + 1 < z.size() && z[i + 1] >= '0' && z[i + 1] <= '7'; ++k)
              value = value * 8 + (z[++i] - '0');
            c = static_cast<char>(value);
          } else {
            // Only the backslash is added here; the character after it is still in c and is
            // appended at the end of the loop, so both stay.
            out += '\\';
          }
      }
    }
    out += c;
  }
  return out;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// A line that passes has a first word beginning with a dot. dot_command relies on that when it
// takes words[0] without a check and drops its first character.
bool starts_dot_command(const std::string &line) {
  const size_t first = line.find_first_not_of(" \t");
  return first != std::string::npos && line[first] == '.';
}

}  // namespace

// Words end at blanks, except that a quoted word ends at its closing quote, so 'a'b makes two
// words, a and b. An empty pair of quotes still makes a word. The offsets, if wanted, are appended
// in step with the words and the vector is not cleared here, so the caller must pass an empty one.
std::vector<std::string> split_words(const std::string &line, std::vector<size_t> *offsets) {
  std::vector<std::string> words;
  size_t i = 0;
  for (;;) {
    while (i < line.size() && is_blank(line[i])) ++i;
    if (i >= line.size()) return words;
    // This is where the word starts in the line, at its opening quote if it has one; command_error
    // puts its caret there.
    if (offsets) offsets->push_back(i);
    std::string word;
    const char quote = line[i];
    if (quote == '\'') {
      // Within single quotes a backslash is an ordinary character, and there is no way to write a
      // single quote.
      for (++i; i < line.size() && line[i] != '\''; ++i) word += line[i];
      // Steps over the closing quote. When the quote is not closed, the word is the rest of the
      // line and i goes one past its end, which is why the loop above tests with >= before it
      // reads a character.
      ++i;
    } else if (quote == '"') {
      for (++i; i < line.size() && line[i] != '"'; ++i) {
        // An escaped pair is copied whole, backslash included, so that \" does not end the word.
        // The escapes are resolved only once the word is complete: "a\"b" is collected as a\"b and
        // then becomes a"b.
        if (line[i] == '\\' && i + 1 < line.size()) ++i, word += '\\';
        word += line[i];
      }
      ++i;
      word = resolve_backslashes(word);
    } else {
      // Quotes inside a word are part of it, as in x'00'.
      while (i < line.size() && !is_blank(line[i])) word += line[i++];
    }
    words.push_back(word);
  }
}

// Knows fewer escapes than resolve_backslashes: \t, \n, \r, the backslash, both quotes and up to
// three octal digits. Other pairs, \x among them, keep their backslash, and so does a backslash at
// the very end.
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
          // The index still stands on the first digit here, so the loop reads all the digits,
          // three at most, and moves i past the last of them.
          for (int k = 0; k < 3 && i < text.size() && text[i] >= '0' && text[i] <= '7'; ++k, ++i)
            value = value * 8 + (text[i] - '0');
          // The outer loop will add one to i, so it is put back on the last digit; without this
          // the character after the number would be lost.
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

// Skips blanks, semicolons and comments, and answers true if the text ends before anything else is
// seen. run_input uses it to tell a line that needs no statement from one that begins or continues
// one.
bool nothing_to_run(const std::string &sql) {
  for (size_t i = 0; i < sql.size();) {
    if (is_blank(sql[i]) || sql[i] == ';') {
      ++i;
    } else if (sql.compare(i, 2, "--") == 0) {
      i = sql.find('\n', i);
      // A -- comment without a line break reaches to the end of the text, so nothing is left.
      // Otherwise i stands on the line break, which the next turn skips as a blank.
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

// The order matters. The redirection is ended first, while its buffer and file still exist. Ctrl-C
// is then detached from the connection before it is closed, and sessions go before the connections
// they belong to. The connection in use is held in db_ and not in its slot, so the loop over the
// slots does not close it a second time.
Shell::~Shell() {
  end_redirect();
  interrupt_connection(nullptr);
  end_expert();
  for (int i = 0; i < static_cast<int>(std::size(sessions_)); ++i) close_sessions(i);
  if (db_ != nullptr) sqh_close(db_);
  for (Slot &slot : slots_)
    if (slot.db != nullptr) sqh_close(slot.db);
  // Closed only after the connections, since closing a traced connection can call trace_event,
  // which may still write its last line to this file.
  if (trace_file_ != nullptr) std::fclose(trace_file_);
  clear_temp_file();
}

// Builds the new connection completely before it touches the old one, so that a failed open leaves
// the shell on the database it had. In how, 1 is read only, 2 is read and write without creating
// the file, and other values also create it. A negative mmap leaves the mapping size as SQLite has
// it.
bool Shell::open(const std::string &name, int how, const std::optional<std::string> &vfs,
                 bool deserialize, long long max_size, long long mmap) {
  // One thread uses the connection (a Ctrl-C only interrupts it), so SQLite
  // need not lock it on every call.
  int flags = SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  flags |= how == 1   ? SQLITE_OPEN_READONLY
           : how == 2 ? SQLITE_OPEN_READWRITE
                      : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  if (nofollow) flags |= 0x01000000;  // SQLITE_OPEN_NOFOLLOW
  handle db = nullptr;
  // With deserialize the connection is opened in memory and load_image fills it from the file
  // afterwards; name is still what is shown and remembered.
  const std::string file = deserialize ? ":memory:" : name;
  if (sqh_open_v2(file.c_str(), &db, flags, vfs ? vfs->c_str() : nullptr) != SQLITE_OK) {
    write_err("Error: unable to open database \"" + name + "\": " + sqh_errmsg(db) + "\n");
    // SQLite normally gives back a handle even when the open fails. The message is read from it
    // first, and then it must be closed like any other.
    sqh_close(db);
    return false;
  }
  if (deserialize && !load_image(db, name, max_size)) {
    sqh_close(db);
    return false;
  }
  // A connection starts without scan statistics (two clock reads per
  // opcode); .scanstats on asked for them.
  if (scanstats_) sqh_db_config_stmt_scanstatus(db, 1, nullptr);
  // As SQLite's shell: the schema is not trusted, unless -unsafe-testing;
  // extensions may be loaded (but not in -safe, whose authorizer refuses
  // load_extension()). Defensive stays off (README.md), so that a .dump
  // that writes the schema reads back.
  sqh_db_config_trusted_schema(db, unsafe_testing ? 1 : 0, nullptr);
  sqh_enable_load_extension(db, 1);
  // From here the old connection is given up: Ctrl-C must not reach a handle that is being closed,
  // and its sessions must be gone before it. The handler is attached again only at the end, when
  // the new connection is ready.
  interrupt_connection(nullptr);
  close_sessions(active_);
  if (db_ != nullptr) sqh_close(db_);
  db_ = db;
  file_name_ = name;
  define_schema_functions();
  // SQLite forgets a sqh_interrupt that comes before a statement's first
  // step (it clears the flag as a statement starts); this handler does not:
  // a Ctrl-C since the command began stops the statement at its next check.
  progress_period_ = 0;  // as in SQLite's shell, .progress was for the old connection
  // The handler is called about every 100 virtual machine instructions and is installed even when
  // .progress is off, because it is also what lets Ctrl-C end a long statement.
  sqh_progress_handler(db_, 100, &Shell::check_interrupt, this);
  if (safe_mode) sqh_set_authorizer(db_, &Shell::safe_mode_authorizer, this);
  if (mmap >= 0) {
    const std::string pragma = "PRAGMA mmap_size=" + std::to_string(mmap);
    sqh_exec(db_, pragma.c_str(), nullptr, nullptr, nullptr);
  }
  interrupt_connection(db_);
  // The slot now has a database that was opened by name. connection() sets this back to true after
  // it opens an empty slot, so it must do so after this call.
  fresh_slot_ = false;
  return true;
}

// .open ?OPTIONS? ?FILE?, with SQLite's shell's options (one dash or two):
// --new, --readonly, --ifexists, --append (SQLite's append VFS), --nofollow,
// --deserialize, --maxsize N, --normal and --exclusive (which SQLite's
// open ignores).
bool Shell::open_dot_command(const std::vector<std::string> &words) {
  // The command line's nofollow is the starting value, so the option can add the restriction for
  // one .open but not take it away.
  bool fresh = false, append = false, deserialize = false, no_links = nofollow;
  int how = 0;
  long long max_size = 0;
  std::string file;
  // Accepts a name after one dash or two. The rest of the word must match in full, so options of
  // .open cannot be shortened.
  auto option = [](const std::string &word, const char *name) {
    const size_t dashes = word.rfind("--", 0) == 0 ? 2 : word.rfind('-', 0) == 0 ? 1 : 0;
    return dashes > 0 && word.compare(dashes, std::string::npos, name) == 0;
  };
  for (size_t i = 1; i < words.size(); ++i) {
    // The order of the tests matters. An option whose condition fails, such as --append in safe
    // mode or --maxsize without a value, is not matched and falls through to the unknown option
    // error. The first word that is no option is the file, and a second one is an error.
    const std::string &word = words[i];
    if (option(word, "new")) fresh = true;
    else if (option(word, "append") && !safe_now_) append = true;
    else if (option(word, "readonly")) how = 1;
    else if (option(word, "exclusive") || option(word, "normal")) continue;
    else if (option(word, "ifexists")) how = how == 1 ? 1 : 2;
    else if (option(word, "nofollow")) no_links = true;
    else if (option(word, "deserialize")) deserialize = true;
    else if (option(word, "maxsize") && i + 1 < words.size()) max_size = integer_value(words[++i]);
    else if (word.rfind('-', 0) == 0) return write_err("unknown option: " + word + "\n"), false;
    else if (!file.empty()) return write_err("extra argument: \"" + word + "\"\n"), false;
    else file = word;
  }
  if (file.empty()) file = ":memory:";
  if (fresh && file_exists(file)) remove_file(file);
  // open() reads nofollow from the member, so the choice made for this command is put there for
  // the call and the old value is restored afterwards, whether or not the open succeeded.
  const bool kept_nofollow = nofollow;
  nofollow = no_links;
  const bool opened =
      open(file, how, append ? std::optional<std::string>("apndvfs") : std::optional<std::string>(),
           deserialize, max_size);
  nofollow = kept_nofollow;
  return opened;
}

// -deserialize: the file's bytes as the main database, in memory.
bool Shell::load_image(handle db, const std::string &name, long long max_size) {
  // A file that cannot be opened is treated like an empty one: no bytes are read, and the
  // connection stays an empty database in memory.
  std::FILE *f = open_file(name, "rb");
  std::string bytes;
  if (f != nullptr) {
    char buffer[1 << 16];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
    std::fclose(f);
  }
  if (bytes.empty()) return true;  // a new database
  // The image must come from SQLite's allocator, because the flags below hand it over: SQLite may
  // resize it and frees it at close, and also when the deserialize call itself fails. That is why
  // no path here frees it.
  void *image = sqh_malloc(static_cast<int>(bytes.size()));
  if (image == nullptr) return error("out of memory");
  std::memcpy(image, bytes.data(), bytes.size());
  const int64_t size = static_cast<int64_t>(bytes.size());
  // SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE
  const int rc = sqh_deserialize(db, "main", image, &size, &size, 1 | 2);
  if (rc != SQLITE_OK) {
    write_err(std::string("Error: cannot deserialize: ") + sqh_errmsg(db) + "\n");
    return false;
  }
  // A limit of 0 means none was given, and SQLite's own limit for a database in memory stays.
  if (max_size > 0) {
    const int64_t limit = max_size;
    sqh_file_control(db, "main", 36, const_cast<int64_t *>(&limit));  // SQLITE_FCNTL_SIZE_LIMIT
  }
  return true;
}

// Keeps the first error of a command and drops the detail of extended codes: 2067 & 0xff is 19,
// the plain constraint error. It returns false so that a caller can end with "ok || report()". The
// message must be fetched before another call on the connection replaces it.
bool Shell::report(handle db) {
  const int code = sqh_errcode(db);
  if (last_error_ == 0) last_error_ = code & 0xff;
  write_err(std::string("Error: ") + sqh_errmsg(db) + "\n");
  return false;
}
bool Shell::report() { return report(db_); }
bool Shell::report_interrupt() {
  if (last_error_ == 0) last_error_ = SQLITE_INTERRUPT;
  write_err(std::string("Error: ") + sqh_errstr(SQLITE_INTERRUPT) + "\n");
  return false;
}
bool Shell::error(const std::string &text) {
  write_err("Error: " + text + "\n");
  return false;
}

// The first status that is not 0 stays, so a later failure cannot change what the shell exits
// with.
void Shell::failed() {
  if (status_ == 0) status_ = 1;
}

// Where a dot command's error is, as SQLite's shell names it: the argument
// of the command line, or the line of the input or file.
std::string Shell::location() const {
  if (!error_prefix_.empty()) return error_prefix_;
  if (in_file_ == "<stdin>") return "line " + std::to_string(line_) + ":";
  return in_file_ + ":" + std::to_string(line_) + ":";
}

// A dot command's error at its argument `word` (-1: none), with the detail.
bool Shell::command_error(int word, const std::string &brief, const std::string &detail) {
  // The line is shown again with a marker under the argument. The marker goes left of the caret if
  // there is room and right of it if not. An empty brief prints only the detail, and an empty
  // detail only the marked line.
  const std::string where = location();
  if (!brief.empty() && word >= 0 && static_cast<size_t>(word) < dot_offsets_.size()) {
    // (SQLite's shell places the command's own word after its dot.)
    const size_t at = dot_offsets_[word] + (word == 0 ? 1 : 0);
    // The 5 is the length of " ---^". With the 14 letters of "unknown option" prompt is 19; for a
    // word at 20 the padding is 1 + 20 - 19 = 2, and the caret falls on column 2 + 14 + 4 = 20,
    // right under the word.
    const size_t prompt = brief.size() + 5;
    write_err(where + " " + dot_line_ + "\n");
    if (at > prompt) write_err(where + " " + std::string(1 + at - prompt, ' ') + brief + " ---^\n");
    else write_err(where + " " + std::string(at, ' ') + "^--- " + brief + "\n");
  }
  if (!detail.empty()) write_err(where + " " + detail + "\n");
  return false;
}

// The statement with a caret under where SQLite found the error, as SQLite's
// shell shows it: the 78 bytes around it, blanks for line breaks.
std::string Shell::error_context(const char *sql) {
  // SQLite gives the offset into the text it last tried to prepare, so sql must be that same
  // pointer's text. The offset is -1 when the error has no place, and then no context is shown.
  int offset = sqh_error_offset(db_);
  if (sql == nullptr || offset < 0 || static_cast<size_t>(offset) >= std::strlen(sql)) return "";
  std::string_view text(sql);
  // Drops bytes from the front until the error is at most 50 bytes in. An error at byte 70 of
  // plain ASCII loses 20 bytes and ends at 50. The inner loop also drops UTF-8 continuation bytes,
  // so that the text does not begin in the middle of a character.
  while (offset > 50) {
    --offset;
    text.remove_prefix(1);
    while (!text.empty() && (text[0] & 0xC0) == 0x80) text.remove_prefix(1), --offset;
  }
  size_t length = text.size();
  // The cut at 78 bytes moves back while it would fall on a continuation byte, so the last
  // character is shown whole or not at all.
  if (length > 78) {
    length = 78;
    while (length > 0 && (text[length] & 0xC0) == 0x80) --length;
  }
  std::string code(text.substr(0, length));
  for (char &c : code)
    if (is_blank(c)) c = ' ';
  // The caret is the 15th character of "error here ---^", so padding of offset - 14 puts it under
  // the error. Below offset 25 the label goes to the right instead, which also keeps that
  // subtraction from going negative.
  return "\n  " + code + "\n  " +
         (offset < 25 ? std::string(offset, ' ') + "^--- error here"
                      : std::string(offset - 14, ' ') + "error here ---^");
}

// A file of .output or .once is written in blocks of 64 KiB.
void Shell::out(std::string_view text) {
  // Without a redirection nothing is buffered here. With one, the text may wait in file_buffer_,
  // so flush_file must come before anything that reads the file from outside or ends the program.
  if (output_ == nullptr) return write_out(text);
  file_buffer_.append(text);
  if (file_buffer_.size() >= 1 << 16) flush_file();
}

void Shell::flush_file() {
  // The buffer is emptied in any case, so text left over from one file cannot turn up in the next.
  if (output_ != nullptr) std::fwrite(file_buffer_.data(), 1, file_buffer_.size(), output_);
  file_buffer_.clear();
}

// The earlier redirection is ended before piped_ changes, since end_redirect reads piped_ to
// choose how to close the old stream. If the new target cannot be opened, output_ is null and
// output goes to the screen again.
bool Shell::redirect(const std::string &file, bool once) {
  end_redirect();
  // |COMMAND: the output goes to the command's standard input.
  piped_ = !file.empty() && file[0] == '|';
  output_ = piped_ ? open_pipe(file.substr(1)) : open_file(file, "wb");
  if (output_ == nullptr && piped_) return error("cannot open pipe \"" + file.substr(1) + "\"");
  if (output_ == nullptr) return error("cannot write to \"" + file + "\"");
  output_name_ = file;
  once_ = once;
  // The .once command is itself followed by after_command; this mark lets that first call pass, so
  // the file stays open for the command after it.
  once_just_set_ = once;
  return true;
}

// May be called with nothing redirected. The buffer is written while output_ is still set, and the
// stream is closed before the .excel step, because the other program must find the complete file.
void Shell::end_redirect() {
  flush_file();
  if (output_ != nullptr && piped_) close_pipe(output_);
  else if (output_ != nullptr) std::fclose(output_);
  output_ = nullptr;
  once_ = false;
  if (excel_pending_) {
    // .excel: the file is opened with the system's program for it; as in
    // SQLite's shell, that program is given two seconds to read it.
    excel_pending_ = false;
    const std::string command = std::string(open_command) + " " + temp_file_;
    if (run_system(command) != 0) write_err("Failed: [" + command + "]\n");
    else sqh_sleep(2000);
    // The .excel command switched the mode to CSV; the mode the user had comes back only now,
    // after the one command whose output was wanted.
    mode = excel_saved_mode_;
  }
  // As in SQLite's shell, the end of a redirection ends a test case's capture.
  capture_output(nullptr);
  captured_.clear();
}

// .excel ?--bom?: the next command's output as CSV (with a byte-order mark
// on Windows, as a spreadsheet there wants) in a file of the home
// directory, which is then opened with the system's program for it.
bool Shell::excel(const std::vector<std::string> &words) {
  // refuse_in_safe_mode ends the program, so no return is needed after it.
  if (safe_now_) refuse_in_safe_mode("cannot run .excel in safe mode");
#ifdef _WIN32
  bool bom = true;
  const char separator = '\\';
#else
  bool bom = false;
  const char separator = '/';
#endif
  for (size_t i = 1; i < words.size(); ++i) {
    std::string z = words[i];
    if (z.empty() || z[0] != '-') return command_error(static_cast<int>(i), "surplus argument", "");
    // Turns --bom into -bom, so that one comparison serves both spellings.
    if (z.size() > 1 && z[1] == '-') z.erase(0, 1);
    if (z == "-bom") bom = true;
    else if (z != "-plain") return command_error(static_cast<int>(i), "unknown option", "");
  }
  // The earlier redirection may itself be an .excel still waiting. Ending it opens its file and
  // clears the pending mark, and only then will clear_temp_file remove that file and free the name
  // for the new one.
  end_redirect();
  clear_temp_file();
  // SQLite's shell's name: temp- and 31 random letters and digits.
  static const char letters[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string name = home_directory() + separator + "temp-";
  uint64_t bits = 0;
  for (int i = 0; i < 31; ++i) {
    // Eight random bytes serve twelve characters: 36 to the power 12 is about 4.7e18, which fits
    // in 64 bits, while a thirteenth digit would not. So fresh bits are drawn at characters 0, 12
    // and 24.
    if (i % 12 == 0) sqh_randomness(sizeof bits, &bits);
    name += letters[bits % 36];
    bits /= 36;
  }
  temp_file_ = name + ".csv";
  const OutputMode saved = mode;
  change_mode(mode, mode_csv);
  mode.column_sep = ",";
  mode.row_sep = "\r\n";
  if (!redirect(temp_file_, true)) return mode = saved, false;
  // Set only after redirect has succeeded. redirect itself calls end_redirect, which would take a
  // mark set earlier for a finished .excel and open the file before anything was in it.
  excel_saved_mode_ = saved;
  excel_pending_ = true;
  if (bom) out("\xEF\xBB\xBF");
  return true;
}

// The file of the last .excel, once opened, goes at the next dot command.
void Shell::clear_temp_file() {
  // A file still waiting to be opened is kept. Otherwise the dot command that follows .excel, and
  // is meant to fill the file, would delete it as it starts.
  if (temp_file_.empty() || excel_pending_) return;
  remove_file(temp_file_);
  temp_file_.clear();
}

// A .once file takes the output of one command: the one after the .once.
void Shell::after_command() {
  // The call after .once itself only clears the mark; the next call, after the command that wrote
  // the output, closes the file. Blank lines and comments do not count, as run_input does not call
  // this for them.
  if (once_just_set_) once_just_set_ = false;
  else if (once_) end_redirect();
}

bool Shell::prepare(const char *sql, handle &stmt) {
  // Cleared first, so that the caller's handle is null and not indeterminate when the preparation
  // fails.
  stmt = nullptr;
  return sqh_prepare_v2(db_, sql, -1, &stmt, nullptr) == SQLITE_OK || report();
}

bool Shell::run_simple(const char *sql) {
  handle stmt;
  if (!prepare(sql, stmt)) return false;
  // The result of the step is not looked at, because finalize returns the error of the last step.
  // It steps only once, so it suits statements whose rows are not wanted.
  sqh_step(stmt);
  return sqh_finalize(stmt) == SQLITE_OK || report();
}

// Runs one command given as an argument of the program; argument is its position, which dot
// command errors show as argv[N] and SQL errors as an ordinal. The text is run as it is, without
// waiting for a semicolon.
bool Shell::run_command(const std::string &text, int argument) {
  // Takes the present count of interrupts as the starting point, so a Ctrl-C from before this
  // command does not stop it.
  accept_interrupts();
  if (echo) out(text + "\n");
  last_error_ = 0;
  bool ok;
  if (starts_dot_command(text)) {
    error_prefix_ = "argv[" + std::to_string(argument) + "]:";
    // As in SQLite's shell, what runs after a dot-command argument is
    // placed in "<cmdline>" (a safe-mode refusal of a later SQL argument).
    in_file_ = "<cmdline>";
    ok = dot_command(text);
    // Cleared again, because location() prefers the prefix over file and line, and later input
    // would otherwise be placed at this argument.
    error_prefix_.clear();
  } else {
    ok = run_sql(text, "cmdline", argument);
  }
  if (!ok) failed();
  after_command();
  return ok;
}

// Collects lines until they form a complete statement, while a dot command is run from its single
// line. .read comes back here from dot_command, so the file name, line number and reader of the
// outer input are saved and restored; the text being collected is local for the same reason. The
// result is false if any command failed, even when later ones succeeded.
bool Shell::run_input(LineReader &input, bool interactive, const std::string &source) {
  bool ok = true;
  unsigned idle_interrupts = 0;
  std::string pending, line;
  const std::string saved_file = in_file_;
  const long long saved_line = line_;
  LineReader *const saved_input = input_;
  input_ = &input;
  in_file_ = source;
  line_ = 0;
  long long start_line = 0;
  // After a failure, input goes on unless bail is set; at a prompt it goes on even then.
  while (!quit_ && (ok || !bail || interactive)) {
    if (interactive) {
      write_out(pending.empty() ? prompt_ : continue_prompt_);
      flush_out();
    }
    const Read read = input.next(line);
    if (read == Read::end) {
      if (interactive) write_out("\n");
      break;
    }
    if (read == Read::interrupted) {
      if (!interactive) {
        report_interrupt();
        failed();
        ok = false;
        break;
      }
      // A first Ctrl-C at the prompt drops what was typed; a second exits.
      if (++idle_interrupts >= 2) {
        write_out("\n");
        quit_ = true;
        status_ = 1;  // as SQLite's shell exits on a second Ctrl-C
        break;
      }
      write_out("\n(Ctrl-C again to exit)\n");
      // Only the unfinished statement is dropped. The count goes back to 0 as soon as a line is
      // read, so the two interrupts must follow each other at the prompt.
      pending.clear();
      continue;
    }
    idle_interrupts = 0;
    ++line_;
    // The local copy is needed as well as the member: run_sql moves command_interrupts_ on once it
    // has noticed a Ctrl-C, but the comparison at the end of the loop must still see it, to stop a
    // script.
    const unsigned interrupted_before = interrupts();
    command_interrupts_ = interrupted_before;
    bool done = true;
    last_error_ = 0;
    // A dot starts a command only between statements. Within an unfinished statement such a line
    // is part of the SQL.
    if (pending.empty() && starts_dot_command(line)) {
      if (echo) out(line + "\n");
      done = dot_command(line);
      after_command();
    } else if (pending.empty() && nothing_to_run(line)) {
      if (echo) out(line + "\n");
    } else {
      if (pending.empty()) {
        // Errors are reported at the line where the statement began, not at the one that completed
        // it.
        start_line = line_;
        const size_t first = line.find_first_not_of(" \t\r\n\f\v");
        pending = first == std::string::npos ? "" : line.substr(first);
      } else {
        pending += '\n';
        pending += line;
      }
      // sqh_complete knows strings, comments and trigger bodies, so a semicolon inside one of them
      // does not end the statement. Text that is complete but holds nothing to run is left to the
      // next branch.
      if (sqh_complete((pending + "\n").c_str()) && !nothing_to_run(pending)) {
        if (echo) out(pending + "\n");
        done = run_sql(pending, source, start_line);
        pending.clear();
        after_command();
      } else if (nothing_to_run(pending) && sqh_complete((pending + "\n").c_str())) {
        if (echo) out(pending + "\n");
        pending.clear();
      }
    }
    if (!done) failed();
    ok = done && ok;
    // In a script a Ctrl-C ends the whole input, even if the command that was running finished
    // without an error. At a prompt only the command ends.
    if (!interactive && interrupts() != interrupted_before) {
      ok = false;
      break;
    }
  }
  // The last statement may lack its semicolon: what is left when the input ends is run as it is.
  // After .quit it is dropped, and so it is after a failure with bail outside a prompt.
  if (!quit_ && !nothing_to_run(pending) && (ok || !bail || interactive)) {
    if (echo) out(pending + "\n");
    last_error_ = 0;
    const bool done = run_sql(pending, source, start_line);
    if (!done) failed();
    ok = done && ok;
    after_command();
  }
  in_file_ = saved_file;
  line_ = saved_line;
  input_ = saved_input;
  return ok;
}

// The English ordinal of n, as SQLite's %r writes it: 1st, 2nd, 3rd, 11th.
std::string ordinal(long long n) {
  const char *suffix = "th";
  // Numbers ending in 11, 12 and 13 keep "th": 112 % 100 is 12, so it is 112th, while 121 % 100 is
  // 21 and gives 121st.
  if (n % 100 < 11 || n % 100 > 13) {
    if (n % 10 == 1) suffix = "st";
    else if (n % 10 == 2) suffix = "nd";
    else if (n % 10 == 3) suffix = "rd";
  }
  return std::to_string(n) + suffix;
}

// An error of SQL that came from `source` at `line`, as SQLite's shell
// reports it: the kind, where it was and SQLite's message.
void Shell::sql_error(const char *kind, const std::string &message, const std::string &source,
                      long long line) {
  std::string where;
  if (source == "cmdline")
    where = std::string(kind) + " in " + ordinal(line) + " command line argument:";
  else if (!interactive_ || source != "<stdin>")
    where = std::string(kind) + " near line " + std::to_string(line) +
            (source == "<stdin>" ? std::string() : " of " + source) + ":";
  else where = std::string(kind) + ":";
  write_err(where + " " + message + "\n");
}

// .progress flags, as SQLite's shell has them.
enum : unsigned { progress_quiet = 1, progress_reset = 2, progress_once = 4, progress_timeout = 8 };

// Runs the statements in sql one after another and stops at the first that fails. Each is prepared
// from where the one before ended, so a later statement sees the tables an earlier one made. The
// time is shown even after an error, the change counts only when all went well.
bool Shell::run_sql(const std::string &sql, const std::string &source, long long line) {
  // A destructor does the reset, so that it happens on every way out, the early return to
  // run_expert included.
  struct Lift {  // a .nonce lifts safe mode for this line only
    bool &lifted;
    ~Lift() { lifted = false; }
  } lift{nonce_lifted_};
  const auto start = std::chrono::steady_clock::now();
  if ((progress_flags_ & progress_reset) != 0) progress_calls_ = 0;
  progress_start_ = start;
  double user_start = 0, system_start = 0;
  if (timer_) process_times(user_start, system_start);
  if (expert_ != nullptr) return run_expert(sql, source, line);
  bool ok = true;
  const char *rest = sql.c_str();
  while (ok && rest != nullptr && *rest != '\0') {
    handle stmt = nullptr;
    const char *tail = nullptr;
    const int rc = sqh_prepare_v2(db_, rest, -1, &stmt, &tail);
    if (rc != SQLITE_OK) {
      if (last_error_ == 0) last_error_ = rc & 0xff;
      std::string message = sqh_errmsg(db_);
      // Code 1 is SQLite's general error and tells nothing more, so a number is added only for the
      // others, as in "(5)".
      if (rc > 1) message += " (" + std::to_string(rc) + ")";
      sql_error("Parse error", message + error_context(rest), source, line);
      ok = false;
      break;
    }
    rest = tail;
    // The handle is null when the text held only a comment or blanks; then there is nothing to run
    // and the loop goes on with the tail.
    if (stmt != nullptr) {
      std::string message;
      const int result = run_statement(stmt, message);
      // run_statement has finalized the statement by now, whatever the result. Taking the new
      // count here keeps the same Ctrl-C from stopping the next statement as well.
      if (result == SQLITE_INTERRUPT) accept_interrupts();  // reported below, once
      if (result != SQLITE_OK) {
        if (last_error_ == 0) last_error_ = result & 0xff;
        // An empty message means the formatter gave no text of its own, so the connection's
        // message is used and called a runtime error. An interrupt comes with a message and so is
        // shown as a plain "Error".
        if (message.empty()) {
          message = sqh_errmsg(db_);
          if (result > 1) message += " (" + std::to_string(result) + ")";
          sql_error("Runtime error", message, source, line);
        } else {
          sql_error("Error", message, source, line);
        }
        ok = false;
      }
    }
    while (rest != nullptr && is_blank(*rest)) ++rest;
  }
  if (timer_) {
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    double user = 0, system = 0;
    process_times(user, system);
    char text[96];
    std::snprintf(text, sizeof text, "Run Time: real %.6f user %.6f sys %.6f\n", took.count(),
                  user - user_start, system - system_start);
    out(text);
  }
  if (ok && changes_) {
    int64_t changes = 0, total = 0;
    sqh_changes64_into(db_, &changes);
    sqh_total_changes64_into(db_, &total);
    out("changes: " + std::to_string(changes) + "   total_changes: " + std::to_string(total) +
        "\n");
  }
  return ok;
}

// The progress handler: a Ctrl-C since the command began stops the
// statement; with .progress, the calls are also counted, shown and limited
// as SQLite's shell does.
int Shell::check_interrupt(void *shell) {
  auto &self = *static_cast<Shell *>(shell);
  // Compares with the count taken when the command began, so the interrupt is seen at each later
  // call too, until accept_interrupts takes the new count.
  if (interrupts() != self.command_interrupts_) return 1;
  if (self.progress_period_ <= 0) return 0;
  ++self.progress_calls_;
  char text[96];
  if ((self.progress_flags_ & progress_timeout) != 0) {
    const std::chrono::duration<double> took =
        std::chrono::steady_clock::now() - self.progress_start_;
    if (took.count() >= self.progress_timeout_) {
      std::snprintf(text, sizeof text, "Progress timeout after %.6f seconds\n", took.count());
      self.out(text);
      return 1;
    }
  }
  if (self.progress_limit_ > 0 &&
      self.progress_calls_ >= static_cast<unsigned>(self.progress_limit_)) {
    std::snprintf(text, sizeof text, "Progress limit reached (%u)\n", self.progress_calls_);
    self.out(text);
    // With --reset the count starts again for the next statement of the same line. With --once the
    // limit is dropped, so later statements run without one.
    if ((self.progress_flags_ & progress_reset) != 0) self.progress_calls_ = 0;
    if ((self.progress_flags_ & progress_once) != 0) self.progress_limit_ = 0;
    return 1;
  }
  if ((self.progress_flags_ & progress_quiet) == 0) {
    std::snprintf(text, sizeof text, "Progress %u\n", self.progress_calls_);
    self.out(text);
  }
  return 0;
}

// .progress N ?--quiet? ?--reset? ?--once? ?--limit M? ?--timeout S?: the
// progress handler of SQLite's shell, sharing the one that checks for Ctrl-C.
bool Shell::progress(const std::vector<std::string> &words) {
  // Each .progress starts from nothing: flags, limit and count of an earlier one are forgotten, so
  // a plain ".progress" turns the reports off.
  int every = 0;
  progress_flags_ = 0;
  progress_limit_ = 0;
  progress_calls_ = 0;
  for (size_t i = 1; i < words.size(); ++i) {
    std::string z = words[i];
    if (z[0] == '-') {
      z.erase(0, 1);
      if (!z.empty() && z[0] == '-') z.erase(0, 1);
      if (z == "quiet" || z == "q") {
        progress_flags_ |= progress_quiet;
      } else if (z == "reset") {
        progress_flags_ |= progress_reset;
      } else if (z == "once") {
        progress_flags_ |= progress_once;
      } else if (z == "timeout") {
        if (i == words.size() - 1)
          return command_error(static_cast<int>(i), "missing argument", "");
        progress_timeout_ = std::atof(words[++i].c_str());
        if (progress_timeout_ > 0.0) {
          // This assigns the flags instead of adding to them, so --quiet, --reset or --once count
          // only if they come after --timeout. If no N was given before it, a period of 100 is
          // used, as without a period check_interrupt would not reach its timeout test.
          progress_flags_ = progress_quiet | progress_timeout;
          if (every == 0) every = 100;
        }
      } else if (z == "limit") {
        if (i + 1 >= words.size()) return write_err("Error: missing argument on --limit\n"), false;
        progress_limit_ = static_cast<int>(integer_value(words[++i]));
      } else {
        return write_err("Error: unknown option: \"" + words[i] + "\"\n"), false;
      }
    } else {
      every = static_cast<int>(integer_value(z));
    }
  }
  progress_period_ = every;
  // The handler is installed again even when N is 0, with the usual period of 100, because Ctrl-C
  // depends on it.
  sqh_progress_handler(db_, every > 0 ? every : 100, &Shell::check_interrupt, this);
  return true;
}

// .trace ?OPTIONS? ?FILE|stdout|stderr|off?: each statement as it runs, as
// SQLite's shell writes it (in safe mode a file is off).
bool Shell::trace(const std::vector<std::string> &words) {
  // The events are chosen anew by each .trace, with statements as the default. The expanded or
  // plain form and the destination are members, so they stay: ".trace --row" alone keeps writing
  // where the last one did.
  unsigned mask = 0;
  for (size_t i = 1; i < words.size(); ++i) {
    const std::string &z = words[i];
    if (z[0] == '-') {
      std::string o = z.substr(1);
      if (!o.empty() && o[0] == '-') o.erase(0, 1);
      if (o == "expanded") trace_kind_ = 1;
      else if (o == "plain") trace_kind_ = 0;
      else if (o == "profile") mask |= SQLITE_TRACE_PROFILE;
      else if (o == "row") mask |= SQLITE_TRACE_ROW;
      else if (o == "stmt") mask |= SQLITE_TRACE_STMT;
      else if (o == "close") mask |= SQLITE_TRACE_CLOSE;
      else return write_err("Unknown option \"" + z + "\" on \".trace\"\n"), false;
      continue;
    }
    // A new destination ends the earlier one first. If the new file cannot be opened, or safe mode
    // forbids it, trace_to_ is left at 0 and tracing is turned off below.
    if (trace_file_ != nullptr) std::fclose(trace_file_);
    trace_file_ = nullptr;
    trace_to_ = 0;
    if (z == "stdout") {
      trace_to_ = 1;
    } else if (z == "stderr") {
      trace_to_ = 2;
    } else if (z != "off" && !safe_mode) {
      trace_file_ = open_file(z, "w");
      if (trace_file_ != nullptr) trace_to_ = 3;
      else write_err("Error: cannot open \"" + z + "\"\n");
    }
  }
  if (trace_to_ == 0) {
    sqh_trace_v2(db_, 0, nullptr, nullptr);
  } else {
    if (mask == 0) mask = SQLITE_TRACE_STMT;
    sqh_trace_v2(db_, mask, &Shell::trace_event, this);
  }
  return true;
}

void Shell::trace_out(std::string_view text) {
  // 1 stands for the shell's own output, so such lines follow .output and .once; 2 is the error
  // output and 3 the file that .trace opened.
  if (trace_to_ == 1) out(text);
  else if (trace_to_ == 2) write_err(text);
  else if (trace_to_ == 3) std::fwrite(text.data(), 1, text.size(), trace_file_);
}

// What p and x hold depends on the event: for a profile event x points to the time taken, for a
// row it is not used. The text written has its own semicolons removed and one added, so it ends in
// a single one however the statement was typed.
int Shell::trace_event(unsigned type, void *shell, void *p, void *x) {
  auto &self = *static_cast<Shell *>(shell);
  if (self.trace_to_ == 0) return 0;
  if (type == SQLITE_TRACE_CLOSE) {
    self.trace_out("-- closing database connection\n");
    return 0;
  }
  std::string sql;
  const char *given = static_cast<const char *>(x);
  if (type != SQLITE_TRACE_ROW && given != nullptr && given[0] == '-') {
    sql = given;
  } else if (self.trace_kind_ == 1) {
    // The text with the bound values filled in is allocated by SQLite for the caller, so it is
    // copied and freed. Null means that it could not be made, and the event is then passed over.
    char *expanded = sqh_expanded_sql(p);
    if (expanded == nullptr) return 0;
    sql = expanded;
    sqh_free(expanded);
  } else {
    const char *text = sqh_sql(p);
    if (text == nullptr) return 0;
    sql = text;
  }
  while (!sql.empty() && sql.back() == ';') sql.pop_back();
  if (type == SQLITE_TRACE_ROW || type == SQLITE_TRACE_STMT) {
    self.trace_out(sql + ";\n");
  } else if (type == SQLITE_TRACE_PROFILE) {
    long long nanoseconds = 0;
    if (x != nullptr) std::memcpy(&nanoseconds, x, sizeof nanoseconds);
    self.trace_out(sql + "; -- " + std::to_string(nanoseconds) + " ns\n");
  }
  return 0;
}

// The count only grows, so a Ctrl-C counts as new while the count differs from this copy. Taking a
// new copy forgives all that came before.
void Shell::accept_interrupts() { command_interrupts_ = interrupts(); }

// The formatter's output, written where the shell's output goes.
int Shell::write_piece(void *shell, const char *text, long long length) {
  static_cast<Shell *>(shell)->out(std::string_view(text, static_cast<size_t>(length)));
  return 0;
}

// Values the formatter would write in a form SQL does not read back as the
// same value, in the styles that write SQL: an infinity (SQLite writes Inf)
// and text holding a NUL byte, which SQLite cuts there. JSON
// has no infinity either: 9e999 reads back as one in every JSON reader.
// Everything else is left to the formatter (0).
char *Shell::render_value(void *shell, void *value) {
  auto &self = *static_cast<Shell *>(shell);
  std::string text;
  switch (sqh_value_type(value)) {
    case SQLITE_FLOAT: {
      double number = 0;
      sqh_value_double_into(value, &number);
      if (std::isinf(number)) {
        text = self.rendering_json_ ? (number > 0 ? "9e999" : "-9e999")
                                    : (number > 0 ? "1e999" : "-1e999");
      } else {
        return nullptr;
      }
      break;
    }
    case SQLITE_TEXT: {
      if (self.rendering_json_) return nullptr;
      // The text is fetched before its size, as SQLite may convert the value first and the size
      // must be that of the converted text.
      const char *z = sqh_value_text(value);
      const int bytes = sqh_value_bytes(value);
      // strlen stops at the first NUL byte, so a difference from the true size shows that there is
      // one inside. The three bytes a, NUL, b become CAST(X'610062' AS TEXT).
      if (z == nullptr || std::strlen(z) == static_cast<size_t>(bytes)) return nullptr;
      text = "CAST(X'" + hex(std::string(z, bytes)) + "' AS TEXT)";
      break;
    }
    default: return nullptr;
  }
  // The text is handed over in memory from SQLite's allocator and is not freed here. If there is
  // no memory the result is null, and the formatter writes the value in its own way.
  char *copy = static_cast<char *>(sqh_malloc(static_cast<int>(text.size() + 1)));
  if (copy != nullptr) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

int Shell::screen_width() const { return terminal_width(); }

// The settings a statement is formatted with: the mode's, its texts
// and widths pointed at, output through write_piece.
QrfSpec Shell::spec_of(OutputMode &m) {
  QrfSpec spec = m.spec;
  spec.iVersion = 1;
  spec.zColumnSep = m.column_sep ? m.column_sep->c_str() : nullptr;
  spec.zRowSep = m.row_sep ? m.row_sep->c_str() : nullptr;
  spec.zNull = m.null_text ? m.null_text->c_str() : nullptr;
  spec.zTableName = m.table_name ? m.table_name->c_str() : nullptr;
  spec.aWidth = m.widths.empty() ? nullptr : m.widths.data();
  spec.nWidth = static_cast<int>(m.widths.size());
  spec.aAlign = m.aligns.empty() ? nullptr : m.aligns.data();
  spec.nAlign = static_cast<int>(m.aligns.size());
  spec.xWrite = &Shell::write_piece;
  spec.pWriteArg = this;
  if (m.auto_screen_width) spec.nScreenWidth = static_cast<int16_t>(screen_width());
  // An automatic blob form follows the form of text, so that both can be read back by the same
  // reader: SQL literals with SQL quoting, JSON with JSON, plain text with the rest.
  if (spec.eBlob == qrf_blob_auto) {
    switch (spec.eText) {
      case qrf_text_relaxed:
      case qrf_text_sql: spec.eBlob = qrf_blob_sql; break;
      case qrf_text_json: spec.eBlob = qrf_blob_json; break;
      default: spec.eBlob = qrf_blob_text; break;
    }
  }
  return spec;
}

// The names a statement lists (.tables, .indexes), in columns across the
// screen as SQLite's shell shows them; the statement is finalized.
bool Shell::list_in_columns(handle stmt) {
  // Works on a copy, so the user's own mode is not changed by a listing. The copy must live until
  // format_rows is done, since spec points into it.
  OutputMode split = mode;
  change_mode(split, mode_split);
  QrfSpec spec = spec_of(split);
  spec.eStyle = mode_info[mode_split].style;
  const int rc = format_rows(stmt, spec, nullptr);
  sqh_finalize(stmt);
  return rc == SQLITE_OK || report();
}

// Runs stmt through the formatter and leaves it to the caller to finalize. spec is changed: the
// render hook stays set in it. With a null message the formatter's error text is not asked for,
// and the caller has only the code.
int Shell::format_rows(handle stmt, QrfSpec &spec, std::string *message) {
  // The values SQL or JSON would not read back are the shell's to write.
  const bool sql = spec.eText == qrf_text_sql || spec.eText == qrf_text_relaxed;
  // render_value gets nothing but the shell and a value, so it learns from this member whether
  // JSON is being written. It must be set again for each statement.
  rendering_json_ = spec.eText == qrf_text_json;
  if ((sql || rendering_json_) && spec.eStyle != qrf_style_explain &&
      spec.eStyle != qrf_style_eqp) {
    spec.xRender = &Shell::render_value;
    spec.pRenderArg = this;
  }
  char *error = nullptr;
  const int rc = sqh_format_query_result(stmt, &spec, message ? &error : nullptr);
  if (error != nullptr) {
    if (message) *message = error;
    sqh_free(error);
  }
  return rc;
}

// Shows the plans .eqp asks for, then the rows, then the statistics, and finalizes stmt in every
// case. If the formatter reports success, the result of finalize counts.
int Shell::run_statement(handle stmt, std::string &message) {
  QrfSpec spec = spec_of(mode);
  if (mode.id == mode_insert && preserve_rowids_) spec.bTitles = qrf_sw_on;
  const int explain = sqh_stmt_isexplain(stmt);
  // A statement that is itself an EXPLAIN has explain set to 1 or 2 and gets no extra plan. From
  // level 2 the plan also covers triggers, and level 3 adds the listing of the statement's
  // opcodes.
  if (mode.auto_eqp && explain == 0) {
    int trigger_eqp = 0;
    // The value -1 only asks for the setting. It is remembered, so that it is turned off
    // afterwards only if it was off before.
    sqh_db_config_trigger_eqp(db_, -1, &trigger_eqp);
    if (mode.auto_eqp >= 2) sqh_db_config_trigger_eqp(db_, 1, nullptr);
    QrfSpec plan = spec;
    plan.eStyle = qrf_style_auto;
    // The same prepared statement is used for plan and rows: it is switched to EXPLAIN QUERY PLAN
    // (2), perhaps to EXPLAIN (1), and at last back to normal (0). SQLite refuses the switch while
    // a statement is running, hence a reset before each.
    sqh_reset(stmt);
    sqh_stmt_explain(stmt, 2);
    format_rows(stmt, plan, nullptr);
    if (mode.auto_eqp >= 3) {
      plan = spec;
      plan.eStyle = qrf_style_auto;
      sqh_reset(stmt);
      sqh_stmt_explain(stmt, 1);
      format_rows(stmt, plan, nullptr);
    }
    if (mode.auto_eqp >= 2 && trigger_eqp == 0) sqh_db_config_trigger_eqp(db_, 0, nullptr);
    sqh_reset(stmt);
    sqh_stmt_explain(stmt, 0);
  }
  bind_parameters(stmt);
  int rc;
  if (explain != 0 && mode.auto_explain) {
    spec.eStyle = explain == 1 ? qrf_style_explain : qrf_style_eqp;
    rc = format_rows(stmt, spec, &message);
  } else if (mode.id == mode_www) {
    // The page has a PRE section open around the shell's text; it is closed for the table and
    // opened again after it.
    out("</PRE>\n<TABLE border='1' cellspacing='0' cellpadding='2'>\n");
    spec.eStyle = qrf_style_html;
    rc = format_rows(stmt, spec, &message);
    out("</TABLE>\n<PRE>");
  } else {
    spec.eStyle = mode_info[mode.id].style;
    rc = format_rows(stmt, spec, &message);
  }
  // The counters belong to the statement, so they must be read before it is finalized.
  if (stats) show_stats(stmt);
  if (scanstats_) {
    // The loop counters, as SQLite's shell shows them after the rows.
    static const uint8_t styles[] = {0, SQH_QRF_STYLE_Stats, SQH_QRF_STYLE_StatsEst,
                                     SQH_QRF_STYLE_StatsVm};
    // The level picks the style: 1 for on, 2 for est and 3 for vm. A failure of this extra report
    // is shown but does not make the statement fail.
    spec.eStyle = styles[scanstats_ & 3];
    sqh_reset(stmt);
    std::string failure;
    if (format_rows(stmt, spec, &failure) != SQLITE_OK)
      write_err("Stats query failed: " + failure + "\n");
  }
  const int finished = sqh_finalize(stmt);
  if (rc == SQLITE_OK) rc = finished;
  if (rc == SQLITE_INTERRUPT && message.empty()) message = sqh_errstr(SQLITE_INTERRUPT);
  return rc;
}

namespace {

// SQLite's shell takes a dot command by the first of these names, in this
// order, that the typed word begins, with at least `shortest` letters (0: the
// whole name only): ".h" is .headers, ".sc" .scanstats, ".se" .separator.
struct command_name {
  const char *name;
  std::size_t shortest;
};
// The order decides between names that share their first letters: ".e" is .echo, ".ex" is .exit,
// and ".o" is .output, because .open asks for two letters. A new name must be placed with care, or
// it takes over a short form in use.
constexpr command_name command_names[] = {
    {"auth", 1},       {"archive", 1},    {"backup", 3},      {"save", 3},       {"bail", 3},
    {"binary", 3},     {"breakpoint", 3}, {"cd", 0},          {"changes", 3},    {"check", 3},
    {"clone", 1},      {"connection", 1}, {"crlf", 0},        {"crnl", 0},       {"databases", 2},
    {"dbconfig", 3},   {"dbinfo", 3},     {"recover", 1},     {"dump", 1},       {"echo", 1},
    {"dbtotxt", 3},    {"eqp", 1},        {"exit", 1},        {"explain", 1},    {"expert", 1},
    {"filectrl", 1},   {"fullschema", 1}, {"headers", 1},     {"help", 1},       {"import", 1},
    {"imposter", 1},   {"indices", 1},    {"indexes", 1},     {"intck", 1},      {"iotrace", 1},
    {"limits", 5},     {"lint", 3},       {"load", 1},        {"log", 1},        {"mode", 1},
    {"nonce", 0},      {"nullvalue", 1},  {"open", 2},        {"output", 1},     {"once", 1},
    {"excel", 0},      {"www", 0},        {"parameter", 3},   {"print", 3},      {"progress", 3},
    {"prompt", 1},     {"quit", 1},       {"read", 3},        {"restore", 3},    {"scanstats", 1},
    {"scanstatus", 1}, {"schema", 1},     {"selecttrace", 0}, {"treetrace", 0},  {"session", 3},
    {"selftest", 4},   {"separator", 1},  {"sha3sum", 4},     {"shell", 1},      {"system", 1},
    {"show", 1},       {"stats", 1},      {"tables", 2},      {"testcase", 0},   {"testctrl", 8},
    {"timeout", 5},    {"timer", 5},      {"trace", 1},       {"unmodule", 1},   {"version", 1},
    {"vfsinfo", 1},    {"vfslist", 1},    {"vfsname", 1},     {"wheretrace", 1}, {"width", 1},
};

// The dot command a typed word names (".h": ".headers"), or the word itself.
std::string full_command_name(const std::string &typed) {
  const std::string word = typed.substr(1);
  for (const command_name &c : command_names) {
    const std::string name = c.name;
    // The typed word must be a beginning of the name, so one that is longer than the name does not
    // match. A lone dot leaves an empty word, which fits no entry and comes back unchanged.
    const bool named = c.shortest == 0 ? word == name
                                       : word.size() >= c.shortest && word.size() <= name.size() &&
                                             name.compare(0, word.size(), word) == 0;
    if (named) return "." + name;
  }
  return typed;
}

}  // namespace

// The full name is found first, then safe mode is checked, then the first test that fits both name
// and number of arguments runs the command. A known command with the wrong number of arguments
// mostly falls through to the message at the end. The line must begin with a dot command, as
// starts_dot_command checks.
bool Shell::dot_command(const std::string &line) {
  end_expert();  // as in SQLite's shell, a dot command cancels .expert
  clear_temp_file();
  dot_offsets_.clear();
  dot_line_ = line;
  while (!dot_line_.empty() && is_blank(dot_line_.back())) dot_line_.pop_back();
  std::vector<std::string> words = split_words(line, &dot_offsets_);
  // What was typed is kept for the final message, since words[0] becomes the full name.
  const std::string typed = words[0];
  words[0] = full_command_name(typed);
  const std::string &command = words[0];
  const size_t args = words.size() - 1;
  bool flag = false;
  // A .nonce covers one command: the mark is taken and cleared before the command runs, and only
  // .nonce itself sets it again further down. safe_now_ says what holds for this command, while
  // safe_mode stays as it is.
  const bool lifted = nonce_lifted_;
  nonce_lifted_ = false;
  safe_now_ = safe_mode && !lifted;
  if (safe_now_) {
    // The names are compared after they were completed, so a short form such as ".sh" is refused
    // as .shell is.
    static const char *const unsafe[] = {".output", ".once",   ".backup",  ".save",
                                         ".shell",  ".system", ".import",  ".cd",
                                         ".load",   ".read",   ".restore", ".clone"};
    for (const char *name : unsafe)
      if (command == name) refuse_in_safe_mode("cannot run " + command + " in safe mode");
    if (command == ".open" && args >= 1 && words.back() != ":memory:" &&
        words.back().rfind("--", 0) != 0)
      refuse_in_safe_mode("cannot open disk-based database files in safe mode");
  }
  if (command == ".exit" && args >= 1) {
    // .exit CODE: as in SQLite's shell, a code other than 0 ends the
    // program at once with it.
    if (const int code = static_cast<int>(integer_value(words[1])); code != 0) {
      // std::exit does not unwind the stack, so what is buffered for a file is written here first.
      flush_file();
      release_capture();
      std::exit(code);
    }
  }
  if (command == ".quit" || command == ".exit") return quit_ = true;
  if (command == ".help") {
    if (args == 0) return show_help(nullptr), true;
    if (show_help(words[1].c_str()) == 0) out("Nothing matches '" + words[1] + "'\n");
    return true;
  }
  if (command == ".auth") {
    if (args != 1) return write_err("Usage: .auth ON|OFF\n"), false;
    parse_bool(words[1], flag);
    // In safe mode SQLite's shell puts its own authorizer back at the next
    // command, before any call could be shown.
    if (safe_mode) return true;
    // A connection has a single authorizer, so this one takes the place of any other, and "off"
    // leaves none.
    sqh_set_authorizer(db_, flag ? &Shell::show_authorizer : nullptr, flag ? this : nullptr);
    return true;
  }
  if (command == ".session") return session(words);
  if (command == ".filectrl") return file_control(words);
  if (command == ".intck") return integrity_check(words);
  if (command == ".expert") return expert(words);
  if (command == ".excel") return excel(words);
  if (command == ".testcase") return testcase(words);
  if (command == ".check") return check(words);
  if (command == ".tables" && args <= 1) return tables(args ? words[1].c_str() : nullptr);
  if (command == ".schema") return schema(words);
  if (command == ".dump") return dump(words);
  if (command == ".import") return import(words);
  if (command == ".read" && args == 1) return read_file(words[1]);
  if ((command == ".backup" || command == ".save") && (args == 1 || args == 2))
    return args == 1 ? backup("main", words[1]) : backup(words[1], words[2]);
  if (command == ".restore" && (args == 1 || args == 2))
    return args == 1 ? restore("main", words[1]) : restore(words[1], words[2]);
  // A command to pipe into takes the rest of the line: .output |sort -r
  std::string target = args ? words[1] : "";
  if (!target.empty() && target[0] == '|')
    for (size_t i = 2; i < words.size(); ++i) target += " " + words[i];
  const bool piped_target = !target.empty() && target[0] == '|';
  if (command == ".output" && (args <= 1 || piped_target)) {
    if (args == 0) return end_redirect(), true;
    return redirect(target, false);
  }
  if (command == ".once" && (args == 1 || piped_target)) return redirect(target, true);
  if (command == ".open") return open_dot_command(words);
  if (command == ".mode") return set_mode(words);
  if ((command == ".headers" || command == ".header") && args == 1 && parse_bool(words[1], flag)) {
    // Besides turning titles on or off, this gives them back the quoting that is usual for the
    // current mode, so a form chosen with --titles is lost.
    mode.spec.bTitles = flag ? qrf_sw_on : qrf_sw_off;
    mode.titles_set = true;
    mode.spec.eTitle = mode_info[mode.id].title;
    return true;
  }
  if (command == ".bail" && args == 1 && parse_bool(words[1], flag)) return bail = flag, true;
  if (command == ".timer" && args == 1 && parse_bool(words[1], flag)) return timer_ = flag, true;
  if (command == ".nullvalue" && args == 1) return mode.null_text = words[1], true;
  if (command == ".separator" && (args == 1 || args == 2)) return set_separators(words);
  if (command == ".width") return set_widths(words);
  if (command == ".indexes" || command == ".indices") return indexes(words);
  if (command == ".databases" && args == 0) return databases();
  if (command == ".fullschema") return full_schema(words);
  if (command == ".changes" && args == 1 && parse_bool(words[1], flag))
    return changes_ = flag, true;
  if (command == ".stats" && args == 1 && parse_bool(words[1], flag)) return stats = flag, true;
  if (command == ".echo" && args == 1 && parse_bool(words[1], flag)) return echo = flag, true;
  if (command == ".show" && args == 0) return show();
  if (command == ".eqp" && args == 1) {
    if (words[1] == "full") return mode.auto_eqp = 3, true;
    if (words[1] == "trigger") return mode.auto_eqp = 2, true;
    // The word may also be no boolean at all; then flag is false after a message, and the plans
    // are turned off.
    parse_bool(words[1], flag);
    return mode.auto_eqp = flag, true;
  }
  if (command == ".explain" && args <= 1) {
    if (args == 0 || words[1] == "auto") return mode.auto_explain = true, true;
    if (parse_bool(words[1], flag)) return mode.auto_explain = flag, true;
  }
  if (command == ".parameter" || command == ".param") return parameter(words);
  if (command == ".sha3sum") return sha3sum(words);
  if (command == ".timeout") {
    sqh_busy_timeout(db_, args >= 1 ? static_cast<int>(integer_value(words[1])) : 0);
    return true;
  }
  if (command == ".cd" && args == 1) {
    if (change_directory(words[1])) return true;
    write_err("Cannot change to directory \"" + words[1] + "\"\n");
    return false;
  }
  if (command == ".shell" || command == ".system") {
    if (args >= 1) return system(words);
    return write_err("Usage: .system COMMAND\n"), false;
  }
  if (command == ".load" && (args == 1 || args == 2)) return load_extension(words);
  if ((command == ".scanstats" || command == ".scanstatus") && args == 1) {
    // The number serves twice: SQLite only looks at whether it is 0, and run_statement uses it to
    // pick the form of the report. It is a member, so that open() can turn the statistics on for a
    // new connection.
    if (words[1] == "vm") scanstats_ = 3;
    else if (words[1] == "est") scanstats_ = 2;
    else parse_bool(words[1], flag), scanstats_ = flag;
    sqh_db_config_stmt_scanstatus(db_, scanstats_, nullptr);
    return true;
  }
  if (command == ".scanstats" || command == ".scanstatus")
    return write_err("Usage: .scanstats on|off|est\n"), false;
  if (command == ".log") {
    if (args != 1) return write_err("Usage: .log FILENAME\n"), false;
    std::string file = words[1];
    if (safe_mode && file != "on" && file != "off") {
      write_out("cannot set .log to anything other than \"on\" or \"off\"\n");
      file = "off";
    }
    set_log(file == "on" ? "stdout" : file);
    return true;
  }
  if (command == ".nonce") {
    if (args != 1) return write_err("Usage: .nonce NONCE\n"), false;
    // A wrong nonce ends the program instead of failing like other commands, and the same happens
    // if the shell was given none.
    if (nonce_.empty() || words[1] != nonce_) {
      write_err("line " + std::to_string(line_) + ": incorrect nonce: \"" + words[1] + "\"\n");
      flush_file();
      release_capture();
      std::exit(1);
    }
    nonce_lifted_ = true;  // the next command may do what safe mode forbids
    return true;
  }
  if (command == ".version" && args == 0) {
    out(std::string("SQLite ") + sqh_libversion() + " " + sqh_sourceid() + "\n");
#if defined(__clang__)
    out("clang-" + std::to_string(__clang_major__) + "." + std::to_string(__clang_minor__) + "." +
        std::to_string(__clang_patchlevel__));
#else
    out(std::string("gcc-") + __VERSION__);
#endif
    out(sizeof(void *) == 8 ? " (64-bit)\n" : " (32-bit)\n");
    return true;
  }
  if (command == ".prompt") {
    if (args >= 1) prompt_ = words[1].substr(0, 19);
    if (args >= 2) continue_prompt_ = words[2].substr(0, 19);
    return true;
  }
  if ((command == ".limit" || command == ".limits")) return limits(words);
  if (command == ".dbconfig") return db_config(words);
  if (command == ".lint") return lint(words), true;  // as in SQLite's shell, never a failure
  if (command == ".connection") return connection(words);
  if (command == ".clone") {
    if (args == 1) return clone(words[1]);
    return write_err("Usage: .clone FILENAME\n"), false;
  }
  if (command == ".progress") return progress(words);
  if (command == ".trace") return trace(words);
  if (command == ".vfsinfo" || command == ".vfslist" || command == ".vfsname")
    return vfs_info(words);
  if (command == ".print") {
    std::string text;
    for (size_t i = 1; i < words.size(); ++i) text += (i > 1 ? " " : "") + words[i];
    return out(text + "\n"), true;
  }
  // Reached by unknown names and by known ones whose arguments fitted no test above, hence the
  // double wording. The word is shown as typed, without its dot.
  write_err("Error: unknown command or invalid arguments:  \"" + typed.substr(1) +
            "\". Enter \".help\" for help\n");
  return false;
}

// -safe: what could touch files or run programs ends the shell, as in
// SQLite's shell.
void Shell::refuse_in_safe_mode(const std::string &what) {
  write_err(location() + " " + what + "\n");
  flush_file();
  release_capture();
  std::exit(1);
}

// SQLite asks this while it prepares a statement, so a refused one ends the shell before it has
// run. For a function call the name comes in the second text argument. Both marks are read at each
// call, so the authorizer can stay installed while a .nonce lifts safe mode for one line.
int Shell::safe_mode_authorizer(void *shell, int op, const char *, const char *function,
                                const char *, const char *) {
  auto &self = *static_cast<Shell *>(shell);
  if (!self.safe_mode || self.nonce_lifted_) return 0;
  constexpr int attach = 24, call = 31;  // SQLITE_ATTACH, SQLITE_FUNCTION
  static const char *const prohibited[] = {"edit",     "fts3_tokenizer", "load_extension",
                                           "readfile", "realpath",       "writefile",
                                           "zipfile",  "zipfile_cds"};
  if (op == attach) self.refuse_in_safe_mode("cannot run ATTACH in safe mode");
  if (op == call && function != nullptr)
    for (const char *name : prohibited)
      if (sqh_stricmp(function, name) == 0)
        self.refuse_in_safe_mode(std::string("cannot use the ") + name +
                                 "() function in safe mode");
  return 0;
}

// .auth on: each authorizer call, as SQLite's shell shows it.
int Shell::show_authorizer(void *shell, int op, const char *a, const char *b, const char *c,
                           const char *d) {
  // The position in the table is SQLite's action code, so the order must not change: ATTACH is at
  // 24 and FUNCTION at 31, as in safe_mode_authorizer. The empty first entry holds the place of
  // code 0.
  static const char *const actions[] = {"",
                                        "CREATE_INDEX",
                                        "CREATE_TABLE",
                                        "CREATE_TEMP_INDEX",
                                        "CREATE_TEMP_TABLE",
                                        "CREATE_TEMP_TRIGGER",
                                        "CREATE_TEMP_VIEW",
                                        "CREATE_TRIGGER",
                                        "CREATE_VIEW",
                                        "DELETE",
                                        "DROP_INDEX",
                                        "DROP_TABLE",
                                        "DROP_TEMP_INDEX",
                                        "DROP_TEMP_TABLE",
                                        "DROP_TEMP_TRIGGER",
                                        "DROP_TEMP_VIEW",
                                        "DROP_TRIGGER",
                                        "DROP_VIEW",
                                        "INSERT",
                                        "PRAGMA",
                                        "READ",
                                        "SELECT",
                                        "TRANSACTION",
                                        "UPDATE",
                                        "ATTACH",
                                        "DETACH",
                                        "ALTER_TABLE",
                                        "REINDEX",
                                        "ANALYZE",
                                        "CREATE_VTABLE",
                                        "DROP_VTABLE",
                                        "FUNCTION",
                                        "SAVEPOINT",
                                        "RECURSIVE"};
  auto &self = *static_cast<Shell *>(shell);
  const bool known = op >= 0 && op < static_cast<int>(std::size(actions));
  std::string line = std::string("authorizer: ") + (known ? actions[op] : "");
  for (const char *argument : {a, b, c, d})
    line += argument != nullptr ? " " + c_string(argument) : std::string(" NULL");
  self.out(line + "\n");
  // 0 lets the action go on; the calls are only shown.
  return 0;
}

// .log FILE: SQLite's log messages, as "(CODE) MESSAGE", to FILE, stdout,
// stderr, or nowhere (off).
void Shell::set_log(const std::string &file) {
  // Only a file opened here is closed; stdout and stderr are borrowed. If the new file cannot be
  // opened, log_ stays null and messages are dropped.
  if (log_ != nullptr && log_ != stdout && log_ != stderr) std::fclose(log_);
  log_ = nullptr;
  if (file == "stdout") log_ = stdout;
  else if (file == "stderr") log_ = stderr;
  else if (file != "off") {
    log_ = open_file(file, "wb");
    if (log_ == nullptr) write_err("Error: cannot write to \"" + file + "\"\n");
  }
}

void Shell::log_message(void *shell, int code, const char *message) {
  auto &self = *static_cast<Shell *>(shell);
  if (self.log_ == nullptr) return;
  // The log goes through stdio while the shell's output has its own path, so that is flushed first
  // to keep the lines in order.
  if (self.log_ == stdout) flush_out();
  std::fprintf(self.log_, "(%d) %s\n", code, message);
  std::fflush(self.log_);
}

// SQLite has one log function for the whole process, not one for each connection, so this shell
// gets the messages of all its connections and must outlive them.
void Shell::catch_log() { sqh_config_log(&Shell::log_message, this); }

// .limit ?NAME? ?VALUE?: SQLite's run-time limits, as its shell lists them.
bool Shell::limits(const std::vector<std::string> &words) {
  static const struct {
    const char *name;
    int code;
  } all[] = {{"length", 0},          {"sql_length", 1},
             {"column", 2},          {"expr_depth", 3},
             {"parser_depth", 12},   {"compound_select", 4},
             {"vdbe_op", 5},         {"function_arg", 6},
             {"attached", 7},        {"like_pattern_length", 8},
             {"variable_number", 9}, {"trigger_depth", 10},
             {"worker_threads", 11}};
  auto show = [&](const auto &limit) {
    char line[64];
    // The value -1 asks for a limit without changing it.
    std::snprintf(line, sizeof line, "%20s %d\n", limit.name, sqh_limit(db_, limit.code, -1));
    write_out(line);
  };
  if (words.size() == 1) {
    for (const auto &limit : all) show(limit);
    return true;
  }
  if (words.size() > 3) return write_err("Usage: .limit NAME ?NEW-VALUE?\n"), false;
  int found = -1;
  for (int i = 0; i < static_cast<int>(std::size(all)); ++i) {
    // Any beginning of a name will do, in either case, as long as it fits one entry: "col" is
    // column, while "co" also fits compound_select and is refused.
    if (sqh_strnicmp(all[i].name, words[1].c_str(), static_cast<int>(words[1].size())) != 0)
      continue;
    if (found >= 0) return write_err("ambiguous limit: \"" + words[1] + "\"\n"), false;
    found = i;
  }
  if (found < 0)
    return write_err("unknown limit: \"" + words[1] +
                     "\"\nenter \".limits\" with no arguments for a list.\n"),
           false;
  // A new value is set without being shown; SQLite lowers one that is above its built-in maximum.
  if (words.size() == 3) sqh_limit(db_, all[found].code, static_cast<int>(integer_value(words[2])));
  else show(all[found]);
  return true;
}

// .connection ?close? ?N?: up to five connections, one in use, as in
// SQLite's shell. A slot switched to is opened in memory at once (SQLite's
// shell opens it at its first use).
bool Shell::connection(const std::vector<std::string> &words) {
  auto digit = [](const std::string &w) {
    return w.size() == 1 && std::isdigit(static_cast<unsigned char>(w[0]));
  };
  const int count = static_cast<int>(std::size(slots_));
  if (words.size() == 1) {
    if (fresh_slot_) slots_[active_].name.reset();
    else slots_[active_].name = file_name_;
    for (int i = 0; i < count; ++i) {
      if (i != active_ && slots_[i].db == nullptr) continue;
      std::string file = slots_[i].name ? *slots_[i].name : "(memory)";
      if (slots_[i].name && file.empty()) file = "(temporary-file)";
      write_out((i == active_ ? "ACTIVE " : "       ") + std::to_string(i) + ": " + file + "\n");
    }
    return true;
  }
  if (words.size() == 2 && digit(words[1])) {
    const int i = words[1][0] - '0';
    // Choosing the connection in use, or a number past the last slot, does nothing and is no
    // error.
    if (i == active_ || i >= count) return true;
    // The current handle is parked in its slot first, then the chosen one is moved out of its own,
    // so that no handle is owned twice.
    slots_[active_].db = db_;
    if (fresh_slot_) slots_[active_].name.reset();
    else slots_[active_].name = file_name_;
    interrupt_connection(nullptr);
    active_ = i;
    db_ = slots_[i].db;
    slots_[i].db = nullptr;
    if (db_ == nullptr) {
      // db_ is null at this point, so open() finds no old connection to close and the parked one
      // is left alone. active_ is already the new slot, because open() closes the sessions of
      // active_.
      const bool ok = open(":memory:", 0);
      fresh_slot_ = true;
      return ok;
    }
    fresh_slot_ = !slots_[i].name;
    file_name_ = slots_[i].name.value_or(":memory:");
    interrupt_connection(db_);
    return true;
  }
  if (words.size() == 3 && words[1] == "close" && digit(words[2])) {
    const int i = words[2][0] - '0';
    if (i >= count) return true;
    if (i == active_) return write_err("cannot close the active database connection\n"), false;
    // Sessions go first, as they are attached to the connection that is closed next.
    close_sessions(i);
    if (slots_[i].db != nullptr) sqh_close(slots_[i].db);
    slots_[i].db = nullptr;
    return true;
  }
  return write_err("Usage: .connection [close] [CONNECTION-NUMBER]\n"), false;
}

// .filectrl ?--schema DB? CMD ?ARG?: SQLite's shell's file controls, a
// unique prefix of the name naming one.
bool Shell::file_control(std::vector<std::string> words) {
  static const struct {
    const char *name;
    int op;
    const char *usage;
  } all[] = {{"chunk_size", SQH_FCNTL_CHUNK_SIZE, "SIZE"},
             {"data_version", SQH_FCNTL_DATA_VERSION, ""},
             {"has_moved", SQH_FCNTL_HAS_MOVED, ""},
             {"lock_timeout", SQH_FCNTL_LOCK_TIMEOUT, "MILLISEC"},
             {"persist_wal", SQH_FCNTL_PERSIST_WAL, "[BOOLEAN]"},
             {"psow", SQH_FCNTL_POWERSAFE_OVERWRITE, "[BOOLEAN]"},
             {"reserve_bytes", SQH_FCNTL_RESERVE_BYTES, "[N]"},
             {"size_limit", SQH_FCNTL_SIZE_LIMIT, "[LIMIT]"},
             {"tempfilename", SQH_FCNTL_TEMPFILENAME, ""}};
  std::optional<std::string> schema;
  if (words.size() >= 4 && (words[1] == "--schema" || words[1] == "-schema")) {
    schema = words[2];
    // Takes out the option and its value, so that from here the control is words[1] and its
    // argument words[2], with or without a schema.
    words.erase(words.begin() + 1, words.begin() + 3);
  }
  const size_t n = words.size();
  std::string name = n >= 2 ? words[1] : "help";
  for (int dash = 0; dash < 2 && name.size() > 1 && name[0] == '-'; ++dash) name.erase(0, 1);
  if (name == "help") {
    out("Available file-controls:\n");
    for (const auto &c : all) out(std::string("  .filectrl ") + c.name + " " + c.usage + "\n");
    return false;
  }
  int chosen = -1;
  for (int i = 0; i < static_cast<int>(std::size(all)); ++i) {
    // Only the letters typed are compared. "p" fits both persist_wal and psow and is ambiguous,
    // while "pe" is enough for the first.
    if (std::strncmp(name.c_str(), all[i].name, name.size()) != 0) continue;
    if (chosen >= 0)
      return write_err("Error: ambiguous file-control: \"" + name +
                       "\"\nUse \".filectrl --help\" for help\n"),
             false;
    chosen = i;
  }
  if (chosen < 0) {
    write_err("Error: unknown file-control: " + name + "\nUse \".filectrl --help\" for help\n");
    return true;
  }
  const int op = all[chosen].op;
  const char *db_name = schema ? schema->c_str() : nullptr;
  std::optional<long long> shown;
  bool done = false;
  int x = 0;
  bool flag = false;
  switch (op) {
    case SQH_FCNTL_SIZE_LIMIT:
      if (n != 2 && n != 3) break;
      {
        // The control reads the wanted limit from the variable and writes the one in force back
        // into it. A negative value changes nothing, so -1 only asks.
        long long limit = n == 3 ? integer_value(words[2]) : -1;
        sqh_file_control(db_, db_name, op, &limit);
        shown = limit;
      }
      break;
    case SQH_FCNTL_LOCK_TIMEOUT:
    case SQH_FCNTL_CHUNK_SIZE:
      if (n != 3) break;
      x = static_cast<int>(integer_value(words[2]));
      sqh_file_control(db_, db_name, op, &x);
      done = true;
      break;
    case SQH_FCNTL_PERSIST_WAL:
    case SQH_FCNTL_POWERSAFE_OVERWRITE:
      if (n != 2 && n != 3) break;
      // The -1 asks for the present setting; SQLite writes the answer back into x, which is then
      // shown.
      x = n == 3 ? (parse_bool(words[2], flag), flag ? 1 : 0) : -1;
      sqh_file_control(db_, db_name, op, &x);
      shown = x;
      break;
    case SQH_FCNTL_DATA_VERSION:
    case SQH_FCNTL_HAS_MOVED:
      if (n != 2) break;
      sqh_file_control(db_, db_name, op, &x);
      shown = x;
      break;
    case SQH_FCNTL_TEMPFILENAME: {
      if (n != 2) break;
      char *file = nullptr;
      sqh_file_control(db_, db_name, op, &file);
      if (file != nullptr) out(std::string(file) + "\n");
      // The name was allocated by SQLite for the caller, so it is freed here, after it has been
      // shown.
      sqh_free(file);
      done = true;
      break;
    }
    case SQH_FCNTL_RESERVE_BYTES:
      // A number, if given, is set first. The second call with -1 then reads the value back, so
      // what is shown is what is in force and not what was typed.
      if (n >= 3) {
        x = std::atoi(words[2].c_str());
        sqh_file_control(db_, db_name, op, &x);
      }
      x = -1;
      sqh_file_control(db_, db_name, op, &x);
      out(std::to_string(x) + "\n");
      done = true;
      break;
  }
  if (shown) out(std::to_string(*shown) + "\n");
  if (shown || done) return true;
  out("Usage: .filectrl " + name + " " + all[chosen].usage + "\n");
  return false;
}

// .intck ?STEPS_PER_UNLOCK?: SQLite's incremental integrity check of the
// main database, each corruption found shown, the read transaction ended
// after every STEPS_PER_UNLOCK steps; .intck register makes its SQL
// function lasting. (As in SQLite's shell, 0 steps is no count.)
bool Shell::integrity_check(const std::vector<std::string> &words) {
  // 0 means that no count was given, and then the check is not interrupted to unlock. A word that
  // reads as 0, other than "register", becomes -1 and so ends at the usage line with the other
  // negative counts.
  long long every = 0;
  if (words.size() == 2) {
    every = integer_value(words[1]);
    if (every == 0) {
      if (words[1] == "register") return sqh_intck_register(db_, 1), true;
      every = -1;
    }
  }
  if (words.size() > 2 || every < 0) return write_err("Usage: .intck STEPS_PER_UNLOCK\n"), false;
  handle check = nullptr;
  if (sqh_intck_open(db_, "main", &check) != SQLITE_OK) return false;
  long long steps = 0, errors = 0;
  while (sqh_intck_step(check) == SQLITE_OK) {
    if (const char *message = sqh_intck_message(check)) {
      out(std::string(message) + "\n");
      ++errors;
    }
    ++steps;
    // With a count of 100 this happens after steps 100, 200 and so on. It ends the read
    // transaction, so that other connections can get on, and the next step takes up the check
    // where it was.
    if (every != 0 && steps % every == 0) sqh_intck_unlock(check);
  }
  const char *error = nullptr;
  const int rc = sqh_intck_error(check, &error);
  // The text belongs to the check, so it is written before the check is closed.
  if (error != nullptr) write_err(std::string(error) + "\n");
  sqh_intck_close(check);
  out(std::to_string(steps) + " steps, " + std::to_string(errors) + " errors\n");
  // Corruption that was found is counted and shown but is no failure; only an error of the check
  // itself is.
  return rc == SQLITE_OK;
}

// .dbconfig ?OP? ?VAL?: the connection's settings of sqlite3_db_config, as
// SQLite's shell lists them; with VAL, the setting is changed first.
bool Shell::db_config(const std::vector<std::string> &words) {
// The functions take the new value before the place for the state, and the table needs one type
// for all of them. A lambda without captures turns into a plain function pointer, so each entry
// can be stored in the same field.
#define SQH_DB_CONFIG(name, entry)                                                 \
  {                                                                                \
    name, [](handle db, int value, int *state) { return entry(db, value, state); } \
  }
  static const struct {
    const char *name;
    int (*set)(handle, int, int *);
  } all[] = {SQH_DB_CONFIG("attach_create", sqh_db_config_enable_attach_create),
             SQH_DB_CONFIG("attach_write", sqh_db_config_enable_attach_write),
             SQH_DB_CONFIG("comments", sqh_db_config_enable_comments),
             SQH_DB_CONFIG("defensive", sqh_db_config_defensive),
             SQH_DB_CONFIG("dqs_ddl", sqh_db_config_dqs_ddl),
             SQH_DB_CONFIG("dqs_dml", sqh_db_config_dqs_dml),
             SQH_DB_CONFIG("enable_fkey", sqh_db_config_enable_fkey),
             SQH_DB_CONFIG("enable_qpsg", sqh_db_config_enable_qpsg),
             SQH_DB_CONFIG("enable_trigger", sqh_db_config_enable_trigger),
             SQH_DB_CONFIG("enable_view", sqh_db_config_enable_view),
             SQH_DB_CONFIG("fts3_tokenizer", sqh_db_config_enable_fts3_tokenizer),
             SQH_DB_CONFIG("fp_digits", sqh_db_config_fp_digits),
             SQH_DB_CONFIG("legacy_alter_table", sqh_db_config_legacy_alter_table),
             SQH_DB_CONFIG("legacy_file_format", sqh_db_config_legacy_file_format),
             SQH_DB_CONFIG("load_extension", sqh_db_config_enable_load_extension),
             SQH_DB_CONFIG("no_ckpt_on_close", sqh_db_config_no_ckpt_on_close),
             SQH_DB_CONFIG("reset_database", sqh_db_config_reset_database),
             SQH_DB_CONFIG("reverse_scanorder", sqh_db_config_reverse_scanorder),
             SQH_DB_CONFIG("stmt_scanstatus", sqh_db_config_stmt_scanstatus),
             SQH_DB_CONFIG("trigger_eqp", sqh_db_config_trigger_eqp),
             SQH_DB_CONFIG("trusted_schema", sqh_db_config_trusted_schema),
             SQH_DB_CONFIG("writable_schema", sqh_db_config_writable_schema)};
#undef SQH_DB_CONFIG
  const bool one = words.size() > 1;
  for (const auto &setting : all) {
    if (one && words[1] != setting.name) continue;
    // This setting is a number of digits, not a switch, so it is read and shown as a number.
    const bool digits = std::strcmp(setting.name, "fp_digits") == 0;
    if (words.size() >= 3) {
      bool flag = false;
      if (digits) setting.set(db_, std::atoi(words[2].c_str()), nullptr);
      else if (parse_bool(words[2], flag)) setting.set(db_, flag ? 1 : 0, nullptr);
    }
    int state = 0;
    // The state is read back with -1 even after a change, so the line shows what SQLite has
    // accepted.
    setting.set(db_, -1, &state);
    char line[64];
    if (digits) std::snprintf(line, sizeof line, "%19s %d\n", setting.name, state);
    else std::snprintf(line, sizeof line, "%19s %s\n", setting.name, state ? "on" : "off");
    out(line);
    if (one) return true;
  }
  if (one) command_error(1, "unknown dbconfig", "Enter \".dbconfig\" with no arguments for a list");
  return true;
}

// .vfsinfo ?DB?, .vfslist and .vfsname ?DB?: the VFS of a database and
// those SQLite knows, read from SQLite's sqlite3_vfs structures.
bool Shell::vfs_info(const std::vector<std::string> &words) {
  // SQLite's own structures are read through this type, so the members must keep their order and
  // types; only fields at the front may be listed.
  struct Vfs {  // the first members of sqlite3_vfs
    int iVersion, szOsFile, mxPathname;
    Vfs *pNext;
    const char *zName;
  };
  const std::string db_name = words.size() == 2 ? words[1] : "main";
  auto describe = [&](const Vfs *vfs, const char *mark) {
    out("vfs.zName      = \"" + std::string(vfs->zName) + "\"" + mark + "\n");
    out("vfs.iVersion   = " + std::to_string(vfs->iVersion) + "\n");
    out("vfs.szOsFile   = " + std::to_string(vfs->szOsFile) + "\n");
    out("vfs.mxPathname = " + std::to_string(vfs->mxPathname) + "\n");
  };
  constexpr int vfs_pointer = 27, vfs_name = 12;  // SQLITE_FCNTL_VFS_POINTER, _VFSNAME
  if (words[0] == ".vfsname") {
    char *name = nullptr;
    sqh_file_control(db_, db_name.c_str(), vfs_name, &name);
    if (name != nullptr) out(std::string(name) + "\n");
    // The name was made for this call and is freed. The structure behind the pointer control
    // further down belongs to SQLite and must not be.
    sqh_free(name);
    return true;
  }
  Vfs *current = nullptr;
  sqh_file_control(db_, words[0] == ".vfslist" ? "main" : db_name.c_str(), vfs_pointer, &current);
  if (words[0] == ".vfsinfo") {
    if (current != nullptr) describe(current, "");
    return true;
  }
  // Asking for no name gives the default VFS, which is the head of SQLite's list, so following
  // pNext from it reaches the rest.
  for (auto *vfs = static_cast<Vfs *>(sqh_vfs_find(nullptr)); vfs != nullptr; vfs = vfs->pNext) {
    describe(vfs, vfs == current ? "  <--- CURRENT" : "");
    if (vfs->pNext != nullptr) out("-----------------------------------\n");
  }
  return true;
}

// .separator COL ?ROW?, as SQLite's shell takes them (a double-quoted word
// has its backslash escapes resolved).
bool Shell::set_separators(const std::vector<std::string> &words) {
  // dot_command has checked that there are one or two arguments. Without a second one the row
  // separator stays as it was.
  mode.column_sep = words[1];
  if (words.size() > 2) mode.row_sep = words[2];
  return true;
}

bool Shell::set_widths(const std::vector<std::string> &words) {
  mode.widths.clear();
  for (size_t i = 1; i < words.size(); ++i) {
    // The limit also keeps the value within the 16 bits it is stored in.
    const long long w = std::clamp(integer_value(words[i]), -10000LL, 10000LL);
    mode.widths.push_back(static_cast<int16_t>(w));
  }
  return true;
}

// The words as one command line, those with blanks in double quotes, as
// SQLite's shell joins them.
bool Shell::system(const std::vector<std::string> &words) {
  std::string command;
  for (size_t i = 1; i < words.size(); ++i) {
    if (i > 1) command += ' ';
    // split_words has removed the quotes that were typed, so a word with a space needs new ones to
    // stay a single argument of the command.
    command += words[i].find(' ') == std::string::npos ? words[i] : "\"" + words[i] + "\"";
  }
  // The command may read the file that output is going to, so what is buffered is written first. A
  // status other than 0 is shown but is no error of the shell.
  flush_file();
  const int status = run_system(command);
  if (status != 0) out("System command returns " + std::to_string(status) + "\n");
  return true;
}

bool Shell::load_extension(const std::vector<std::string> &words) {
  // Loading may have been switched off since the connection was opened, with .dbconfig
  // load_extension, so it is allowed again here.
  sqh_enable_load_extension(db_, 1);
  char *message = nullptr;
  const int rc = sqh_load_extension(db_, words[1].c_str(),
                                    words.size() > 2 ? words[2].c_str() : nullptr, &message);
  if (rc == SQLITE_OK) return true;
  last_error_ = rc & 0xff;
  // Copied before the buffer is freed. If SQLite left no text, the general text for the code is
  // used.
  const std::string text = message ? message : sqh_errstr(rc);
  sqh_free(message);
  return error(text);
}

namespace {

// The position in the list is the result, and callers store it or map it to a setting, so the
// order of the choices they pass is part of their meaning.
int pick(const std::string &word, std::initializer_list<const char *> choices) {
  int i = 0;
  for (const char *choice : choices) {
    if (word == choice) return i;
    ++i;
  }
  return -1;
}

// With off, ascii and symbol the text is "should be off, ascii, or symbol".
std::string should_be(std::initializer_list<const char *> choices) {
  std::string out = "should be";
  size_t i = 0;
  for (const char *choice : choices) {
    if (i == choices.size() - 1) out += ", or";
    else if (i > 0) out += ",";
    out += std::string(" ") + choice;
    ++i;
  }
  return out;
}

// Takes one dash or two and needs the full name after them.
bool option_is(const std::string &word, const char *name) {
  if (word.empty() || word[0] != '-') return false;
  size_t i = word.size() > 1 && word[1] == '-' ? 2 : 1;
  return word.compare(i, std::string::npos, name) == 0;
}

}  // namespace

// .mode ?MODE? ?OPTIONS?, as SQLite's shell takes it; with nothing to
// change, it shows the mode as a .mode command that would make it.
bool Shell::set_mode(const std::vector<std::string> &a) {
  OutputMode &m = mode;
  const int n = static_cast<int>(a.size());
  int named = -1;
  bool changed = false, all = false;
  auto missing = [&](int i) { return command_error(i, "missing argument", ""); };
  for (int i = 1; i < n; ++i) {
    std::string z = a[i];
    if (z.size() > 1 && z[0] == '-' && z[1] == '-') z.erase(0, 1);
    // Only the first bare word may name the mode. A second one is a bad argument, unless an option
    // or the table name takes it.
    const int id = z[0] != '-' && named < 0 ? find_mode(a[i]) : -1;
    if (id >= 0 && id != mode_www) {
      named = i;
      change_mode(m, id);
      // The word right after the mode's name is the table name unless it starts with a dash, as in
      // ".mode insert t1".
      if (i + 1 < n && a[i + 1][0] != '-') m.table_name = a[++i];
      changed = true;
    } else if (option_is(z, "align")) {
      if (i + 1 >= n) return missing(i);
      const std::string &spec = a[++i];
      m.aligns.clear();
      bool bad = false;
      for (char c : spec) {
        // The position plus 1 is stored: 1 for left, 2 for center and 3 for right, with 0 for a
        // letter that is none of them.
        const int k = pick(std::string(1, static_cast<char>(std::tolower(c))), {"l", "c", "r"});
        bad |= k < 0;
        m.aligns.push_back(k < 0 ? 0 : static_cast<uint8_t>(k + 1));
      }
      changed = true;
      if (bad)
        return command_error(i, "bad alignment string",
                             "Should contain only characters L, C, and R.");
    } else if (option_is(z, "blob") || option_is(z, "blob-quote")) {
      if (++i >= n) return missing(i - 1);
      const int k = pick(a[i], {"auto", "text", "sql", "hex", "tcl", "json", "size"});
      // The position in the list is the value stored, so the list must follow the order of the
      // qrf_blob constants. A word that is not in it leaves the setting alone.
      if (k >= 0) m.spec.eBlob = static_cast<uint8_t>(k);
      changed = true;
    } else if (option_is(z, "border")) {
      if (++i >= n) return missing(i - 1);
      const int k = pick(a[i], {"auto", "off", "on"});
      if (k >= 0) m.spec.bBorder = static_cast<uint8_t>(k);
      changed = true;
    } else if (option_is(z, "charlimit") || option_is(z, "linelimit") ||
               option_is(z, "titlelimit") || option_is(z, "multiinsert")) {
      if (i + 1 >= n) return missing(i);
      const long long w = integer_value(a[++i]);
      if (option_is(z, "charlimit")) m.spec.nCharLimit = static_cast<int>(w);
      else if (option_is(z, "linelimit")) m.spec.nLineLimit = static_cast<int16_t>(w);
      else if (option_is(z, "titlelimit")) m.spec.nTitleLimit = static_cast<int16_t>(w);
      else m.spec.nMultiInsert = static_cast<uint32_t>(w);
      changed = true;
    } else if (option_is(z, "tablename") || option_is(z, "rowsep") || option_is(z, "colsep") ||
               option_is(z, "null")) {
      if (i + 1 >= n) return missing(i);
      const std::string &v = a[++i];
      if (option_is(z, "tablename")) m.table_name = v;
      else if (option_is(z, "rowsep")) m.row_sep = v;
      else if (option_is(z, "colsep")) m.column_sep = v;
      else m.null_text = v;
      changed = true;
    } else if (option_is(z, "escape")) {
      if (++i >= n) return missing(i - 1);
      const int k = pick(a[i], {"off", "ascii", "symbol"});
      if (k < 0)
        return command_error(i, "unknown escape type", should_be({"off", "ascii", "symbol"}));
      // The list begins at value 1, because 0 stands for no choice made.
      m.spec.eEsc = static_cast<uint8_t>(k + 1);
      changed = true;
    } else if (option_is(z, "limits")) {
      if (++i >= n) return missing(i - 1);
      const int k = pick(a[i], {"on", "off"});
      if (k == 0) {
        m.spec.nLineLimit = 5, m.spec.nCharLimit = 300, m.spec.nTitleLimit = 20;
      } else if (k == 1) {
        m.spec.nLineLimit = 0, m.spec.nCharLimit = 0, m.spec.nTitleLimit = 0;
      } else {
        int l = 0, c = 0, t = 0;
        // The title limit may be left out: "5,300" gives two numbers and keeps the one in force.
        const int got = std::sscanf(a[i].c_str(), "%d,%d,%d", &l, &c, &t);
        if (got < 2 || l < 0 || c < 0 || t < 0)
          return command_error(i, "bad argument",
                               "Should be \"L,C,T\" where L, C and T are unsigned integers");
        m.spec.nLineLimit = static_cast<int16_t>(l);
        m.spec.nCharLimit = c;
        if (got == 3) m.spec.nTitleLimit = static_cast<int16_t>(t);
      }
      changed = true;
    } else if (option_is(z, "list")) {
      std::string list = "available modes:";
      for (int k = 0; k < mode_count_of; ++k)
        if (k != mode_www) list += std::string(" ") + mode_info[k].name;
      out(list + " batch tty\n");
      changed = true;
    } else if (option_is(z, "noquote")) {
      m.spec.eText = qrf_text_plain;
      m.spec.eBlob = qrf_blob_auto;
      changed = true;
    } else if (option_is(z, "quote")) {
      int k = 1;
      // The value is optional, so the next word is taken only if it cannot be meant as the mode:
      // when the mode is already named, when it is "off", or when find_mode does not know it.
      // Otherwise the word is left for the next turn and --quote means on.
      if (i + 1 < n && a[i + 1][0] != '-' &&
          (named > 0 || a[i + 1] == "off" || find_mode(a[i + 1]) < 0)) {
        ++i;
        k = pick(a[i], {"no", "yes", "0", "1"});
        if (k >= 0) {
          // In the first list no and 0 have even positions, yes and 1 odd ones, so the lowest bit
          // is 0 for off and 1 for on. The second list has its own position for each entry of
          // texts.
          k &= 1;
        } else {
          static const std::initializer_list<const char *> kinds = {
              "off", "on", "sql", "csv", "html", "tcl", "json", "relaxed"};
          k = pick(a[i], kinds);
          if (k < 0) return command_error(i, "unknown", should_be(kinds));
        }
      }
      static const uint8_t texts[] = {qrf_text_plain, qrf_text_sql,    qrf_text_sql,
                                      qrf_text_csv,   qrf_text_html,   qrf_text_tcl,
                                      qrf_text_json,  qrf_text_relaxed};
      // Only plain "on" also sets the text for NULL; naming a kind, even sql, does not.
      if (k == 1) m.null_text = "NULL";
      m.spec.eText = texts[k];
      changed = true;
    } else if (option_is(z, "reset")) {
      // Only the mode itself and the automatic EXPLAIN form are kept; change_mode then fills in
      // the mode's usual settings again. As changed is not set, a lone --reset also shows the
      // result.
      const int id_now = m.id;
      OutputMode fresh;
      fresh.spec.iVersion = 1;
      fresh.auto_explain = m.auto_explain;
      m = fresh;
      change_mode(m, id_now);
    } else if (option_is(z, "screenwidth") || option_is(z, "sw")) {
      if (++i >= n) return missing(i - 1);
      const int k = pick(a[i], {"off", "auto"});
      if (k == 0) {
        m.auto_screen_width = false;
        m.spec.nScreenWidth = 0;
      } else if (k == 1) {
        m.auto_screen_width = true;
      } else {
        m.auto_screen_width = false;
        m.spec.nScreenWidth = static_cast<int16_t>(std::clamp(integer_value(a[i]), 0LL, 10000LL));
      }
      changed = true;
    } else if (option_is(z, "textjsonb")) {
      if (i + 1 >= n) return missing(i);
      bool on = false;
      parse_bool(a[++i], on);
      m.spec.bTextJsonb = on ? qrf_sw_on : qrf_sw_off;
      changed = true;
    } else if (option_is(z, "titles") || option_is(z, "title")) {
      if (i + 1 >= n) return missing(i);
      static const std::initializer_list<const char *> kinds = {"off", "on",   "plain", "sql",
                                                                "csv", "html", "tcl",   "json"};
      const int k = pick(a[++i], kinds);
      if (k < 0) return command_error(i, "bad --titles value", should_be(kinds));
      m.spec.bTitles = k >= 1 ? qrf_sw_on : qrf_sw_off;
      m.titles_set = false;
      // Kinds after "on" are stored as position less 1, so plain is 1 and json is 6. "off" and
      // "on" go back to the quoting usual for the mode.
      m.spec.eTitle = k > 1 ? static_cast<uint8_t>(k - 1) : mode_info[m.id].title;
      changed = true;
    } else if (option_is(z, "widths") || option_is(z, "width")) {
      if (i + 1 >= n) return missing(i);
      const std::string &w = a[++i];
      // Gathered apart from the mode, so that a mistake later in the list leaves the old widths in
      // place.
      std::vector<int16_t> widths;
      size_t at = 0;
      while (at < w.size() && is_blank(w[at])) ++at;
      while (at < w.size()) {
        // A minus sign counts only with a digit right after it. "5,-10 20" gives 5, -10 and 20:
        // one comma, blanks, or both may stand between numbers, while two commas in a row find no
        // digits and are an error.
        const bool negative = w[at] == '-' && at + 1 < w.size() &&
                              std::isdigit(static_cast<unsigned char>(w[at + 1]));
        size_t k = at + (negative ? 1 : 0);
        long value = 0;
        int digits = 0;
        while (k < w.size() && std::isdigit(static_cast<unsigned char>(w[k]))) {
          value = value * 10 + (w[k] - '0');
          // Tested after each digit, so a long run of digits stops here before it could overflow.
          if (value > 10000)
            return command_error(i + 1, "width too big", "Maximum column width is 10000");
          ++digits, ++k;
        }
        if (digits == 0)
          return command_error(i + 1, "syntax error",
                               "should be a comma-separated list if integers");
        widths.push_back(static_cast<int16_t>(negative ? -value : value));
        at = k;
        if (at < w.size() && w[at] == ',') ++at;
        while (at < w.size() && is_blank(w[at])) ++at;
      }
      m.widths = widths;
      changed = true;
    } else if (option_is(z, "wrap")) {
      if (i + 1 >= n) return missing(i);
      m.spec.nWrap = static_cast<int16_t>(std::clamp(integer_value(a[++i]), -10000LL, 10000LL));
      changed = true;
    } else if (option_is(z, "ww")) {
      m.spec.bWordWrap = qrf_sw_on;
      changed = true;
    } else if (option_is(z, "wordwrap")) {
      if (i + 1 >= n) return missing(i);
      bool on = false;
      parse_bool(a[++i], on);
      m.spec.bWordWrap = on ? qrf_sw_on : qrf_sw_off;
      changed = true;
    } else if (option_is(z, "v") || option_is(z, "verbose")) {
      all = true;
    } else if (z[0] == '-') {
      return command_error(i, "bad option", "Use \".help .mode\" for more info");
    } else {
      return command_error(i, named > 0 ? "bad argument" : "unknown mode",
                           "Use \".help .mode\" for more info");
    }
  }
  if (changed && !all) return true;
  const ModeInfo &info = mode_info[m.id];
  std::string d = info.name;
  // Without --verbose only settings that differ from the usual ones of the mode are written, and
  // those that matter to its kind. mode_strings has no text for a separator or null text the mode
  // does not use, and the null pointer leaves that option out.
  if (all || (!m.aligns.empty() && info.kind == 2)) {
    d += " --align \"";
    // Undoes the numbering of --align: 2 gives C and 3 gives R, while 1 and the unset 0 both give
    // L.
    for (uint8_t x : m.aligns) d += "LLCR"[x & 3];
    d += "\"";
  }
  if (all || (m.spec.bBorder == qrf_sw_off) != ((info.flags & 1) != 0))
    d += std::string(" --border ") + (m.spec.bBorder == qrf_sw_off ? "off" : "on");
  if (all || m.spec.eBlob != qrf_blob_auto) {
    static const char *names[] = {"auto", "text", "sql", "hex", "tcl", "json", "size"};
    d += std::string(" --blob-quote ") + names[m.spec.eBlob % 7];
  }
  const char *setting = mode_strings[info.column_sep];
  if (all || (setting && m.column_sep.value_or("") != setting))
    d += " --colsep " + c_string(m.column_sep.value_or(""));
  if (all || m.spec.eEsc != 0) d += std::string(" --escape ") + escape_names[m.spec.eEsc & 3];
  if (all || (m.spec.nLineLimit > 0 && info.kind > 0) || m.spec.nCharLimit > 0 ||
      (m.spec.nTitleLimit > 0 && info.kind > 0)) {
    // The two named forms are the values --limits itself sets for off and on, so the line reads
    // back to the same numbers.
    if (m.spec.nLineLimit == 0 && m.spec.nCharLimit == 0 && m.spec.nTitleLimit == 0)
      d += " --limits off";
    else if (m.spec.nLineLimit == 5 && m.spec.nCharLimit == 300 && m.spec.nTitleLimit == 20)
      d += " --limits on";
    else
      d += " --limits " + std::to_string(m.spec.nLineLimit) + "," +
           std::to_string(m.spec.nCharLimit) + "," + std::to_string(m.spec.nTitleLimit);
  }
  if (all || (m.spec.nMultiInsert && m.spec.eStyle == qrf_style_insert))
    d += " --multiinsert " + std::to_string(m.spec.nMultiInsert);
  setting = mode_strings[info.null_text];
  if (all || (setting && m.null_text.value_or("") != setting))
    d += " --null " + c_string(m.null_text.value_or(""));
  if (all || (info.text != m.spec.eText && (info.text > 1 || m.spec.eText > 1)))
    d += std::string(" --quote ") + quote_names[m.spec.eText & 7];
  setting = mode_strings[info.row_sep];
  if (all || (setting && m.row_sep.value_or("") != setting))
    d += " --rowsep " + c_string(m.row_sep.value_or(""));
  if (all || (info.kind && (m.spec.nScreenWidth > 0 || m.auto_screen_width)))
    d += m.auto_screen_width ? " --sw auto" : " --sw " + std::to_string(m.spec.nScreenWidth);
  if (all || m.id == mode_insert) d += " --tablename " + c_string(m.table_name.value_or(""));
  if (all || m.spec.bTextJsonb)
    d += std::string(" --textjsonb ") + (m.spec.bTextJsonb == qrf_sw_on ? "on" : "off");
  const int titles = titles_shown(all);
  if (titles == 1) d += " --titles off";
  else if (titles == 2) d += " --titles on";
  else if (titles == 3) {
    static const char *names[] = {"plain", "sql", "csv", "html", "tcl", "json"};
    // Turns the stored number back into its place in the list: 1 gives 6 % 6 = 0, plain, and 6
    // gives 11 % 6 = 5, json.
    d += std::string(" --titles ") + names[(m.spec.eTitle + 5) % 6];
  }
  if (!m.widths.empty() && (all || info.kind == 2)) {
    const char *sep = " --widths ";
    // The separator is the option's name for the first width and a comma from then on, as in "
    // --widths 5,-10".
    for (int16_t w : m.widths) d += sep + std::to_string(w), sep = ",";
  } else if (all) {
    d += " --widths \"\"";
  }
  if (all || (info.kind > 0 && m.spec.bWordWrap)) {
    if (all) d += std::string(" --wordwrap ") + (m.spec.bWordWrap == qrf_sw_on ? "on" : "off");
    if (m.spec.nWrap) d += " --wrap " + std::to_string(m.spec.nWrap);
    if (!all) d += " --ww";
  }
  out(".mode " + d + "\n");
  return true;
}

// Files are read by a nested run_input, so a file that reads itself would go on without end; the
// limit of 25 stops it. The input is not interactive, so bail and Ctrl-C end it as they do a
// script.
bool Shell::read_file(const std::string &file) {
  if (read_depth_ >= 25) {
    write_err(file + ": Input nesting limit (25) reached at line " + std::to_string(line_) +
              ". Check recursion.\n");
    return false;
  }
  std::FILE *f = open_file(file, "rb");
  if (f == nullptr) {
    write_err("Error: cannot open \"" + file + "\"\n");
    return false;
  }
  auto lines = file_lines(f);
  ++read_depth_;
  const bool ok = run_input(*lines, false, file);
  --read_depth_;
  return ok;
}

// Prints the first column of each row of `sql`, its ?1 bound to `pattern`
// (NULL when there is none).
bool Shell::print_lines(const char *sql, const char *pattern, const char *suffix) {
  handle stmt;
  if (!prepare(sql, stmt)) return false;
  if (pattern != nullptr && sqh_bind_text(stmt, 1, pattern, -1, SQLITE_TRANSIENT) != SQLITE_OK) {
    sqh_finalize(stmt);
    return report();
  }
  return print_lines(stmt, suffix);
}

// Prints the first column of each row of a prepared statement.
bool Shell::print_lines(handle stmt, const char *suffix) {
  int rc;
  while ((rc = sqh_step(stmt)) == SQLITE_ROW)
    out(std::string(sqh_column_text(stmt, 0)) + suffix + "\n");
  // The error is reported before the statement is finalized, while the message of the failed step
  // is still the connection's latest.
  const bool ok = rc == SQLITE_DONE || report();
  sqh_finalize(stmt);
  return ok;
}

// Whether .mode shows --titles: 0 no, 1 off, 2 on, 3 with its quoting
// (SQLite's shell's truth table).
int Shell::titles_shown(bool all) const {
  const ModeInfo &info = mode_info[mode.id];
  int shown = mode.spec.bTitles, quoting = mode.spec.eTitle;
  const int dflt = info.titles, dflt_quoting = info.title;
  uint64_t v = 0x0133013311220102ULL;
  if (dflt == 0) return 0;
  // 0 means that no choice was made, for the quoting as well as for the switch, so the mode's
  // usual value stands in before the two are compared.
  if (quoting == 0) quoting = dflt_quoting;
  if (shown == 0) shown = dflt;
  if (quoting != dflt_quoting) v >>= 32;
  if (shown != dflt) v >>= 16;
  if (shown < 2) v >>= 8;
  if (!all) v >>= 4;
  return static_cast<int>(v & 3);
}

// The tables and views of every attached database (named SCHEMA.NAME but
// for main's), those matching the LIKE pattern if given, in columns as
// wide as the screen (SQLite's split mode). The pattern is bound.
bool Shell::tables(const char *pattern) {
  handle list;
  // The names are read to the end first, because the query that follows needs one SELECT for each
  // database.
  if (!prepare("SELECT name FROM pragma_database_list ORDER BY seq", list)) return false;
  std::string sql;
  std::vector<std::string> names;
  while (sqh_step(list) == SQLITE_ROW) {
    const char *name = sqh_column_text(list, 0);
    if (name != nullptr) names.emplace_back(name);
  }
  if (sqh_finalize(list) != SQLITE_OK) return report();
  for (size_t i = 0; i < names.size(); ++i) {
    // ?1 is kept for the pattern, so the first database has ?2, the next ?3 and so on. A schema
    // name before a table cannot be a parameter, so there it is quoted as an identifier.
    const std::string n = "?" + std::to_string(i + 2);
    if (!sql.empty()) sql += " UNION ALL ";
    if (same_letters(names[i], "main")) sql += "SELECT name FROM ";
    else sql += "SELECT " + n + "||'.'||name FROM ";
    // The underscore is the escape character as well, so two of them mean one real underscore:
    // only names beginning with "sqlite_" are left out.
    sql += quote_identifier(names[i]) +
           ".sqlite_schema WHERE type IN ('table','view') AND name NOT LIKE 'sqlite__%' "
           "ESCAPE '_'";
    if (pattern != nullptr) sql += " AND name LIKE ?1";
  }
  sql += " ORDER BY 1";
  handle stmt;
  if (!prepare(sql.c_str(), stmt)) return false;
  if (pattern != nullptr) sqh_bind_text(stmt, 1, pattern, -1, SQLITE_TRANSIENT);
  // Each name is bound, though main's number does not appear in the SQL. The result for it is not
  // looked at.
  for (size_t i = 0; i < names.size(); ++i)
    sqh_bind_text(stmt, static_cast<int>(i + 2), names[i].c_str(), -1, SQLITE_TRANSIENT);
  return list_in_columns(stmt);
}

}  // namespace shell
