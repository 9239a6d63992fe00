// .testcase and .check: a test case's output kept apart and compared with
// what was expected, as in SQLite's shell; the count of cases and failures
// at the end.
#include <cctype>
#include <cstring>

#include "shell.h"

namespace shell {

namespace {

bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool is_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// SQLite's shell's testcase_glob: * ? [...] as in GLOB, # one or more
// digits with an optional sign, a blank any run of blanks; blanks at the
// end of the text are ignored.
bool testcase_glob(const char *glob, const char *z) {
  int c, c2;
  while ((c = *glob++) != 0) {
    if (is_space(static_cast<char>(c))) {
      if (!is_space(*z)) return false;
      while (is_space(*glob)) ++glob;
      while (is_space(*z)) ++z;
    } else if (c == '*') {
      while ((c = *glob++) == '*' || c == '?')
        if (c == '?' && *z++ == 0) return false;
      if (c == 0) return true;
      if (c == '[') {
        while (*z && !testcase_glob(glob - 1, z)) ++z;
        return *z != 0;
      }
      while ((c2 = *z++) != 0) {
        while (c2 != c) {
          c2 = *z++;
          if (c2 == 0) return false;
        }
        if (testcase_glob(glob, z)) return true;
      }
      return false;
    } else if (c == '?') {
      if (*z++ == 0) return false;
    } else if (c == '[') {
      int prior = 0;
      bool seen = false, invert = false;
      c = *z++;
      if (c == 0) return false;
      c2 = *glob++;
      if (c2 == '^') {
        invert = true;
        c2 = *glob++;
      }
      if (c2 == ']') {
        if (c == ']') seen = true;
        c2 = *glob++;
      }
      while (c2 && c2 != ']') {
        if (c2 == '-' && glob[0] != ']' && glob[0] != 0 && prior > 0) {
          c2 = *glob++;
          if (c >= prior && c <= c2) seen = true;
          prior = 0;
        } else {
          if (c == c2) seen = true;
          prior = c2;
        }
        c2 = *glob++;
      }
      if (c2 == 0 || seen == invert) return false;
    } else if (c == '#') {
      if ((z[0] == '-' || z[0] == '+') && is_digit(z[1])) ++z;
      if (!is_digit(z[0])) return false;
      ++z;
      while (is_digit(z[0])) ++z;
    } else if (c != *z++) {
      return false;
    }
  }
  while (is_space(*z)) ++z;
  return *z == 0;
}

// The text without the line breaks (CR or LF) at its start and end.
std::string_view without_outer_breaks(std::string_view text) {
  while (!text.empty() && (text.front() == '\n' || text.front() == '\r')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// An option given with one dash or two.
bool option_is(const std::string &word, const char *option) {
  if (word.empty() || word[0] != '-') return false;
  const size_t from = word.size() > 1 && word[1] == '-' ? 2 : 1;
  return word.compare(from, std::string::npos, option) == 0;
}

}  // namespace

// .testcase ?--error-prefix TEXT? ?NAME?: from here, what the shell writes
// to standard output and error is kept for .check.
bool Shell::testcase(const std::vector<std::string> &words) {
  std::optional<std::string> name;
  for (size_t i = 1; i < words.size(); ++i) {
    if (option_is(words[i], "error-prefix")) {
      if (i + 1 >= words.size()) return command_error(static_cast<int>(i), "missing argument", "");
      error_prefix_ = words[++i];
    } else if (name) {
      return command_error(static_cast<int>(i), "unknown option", "");
    } else {
      name = words[i];
    }
  }
  end_redirect();
  testcase_ = name ? *name : in_file_ + ":" + std::to_string(line_);
  capture_output(&captured_);
  return true;
}

// .check ?--exact|--glob|--notglob? ?--keep? ?--show? PATTERN: compares
// what the test case wrote with PATTERN (or the lines up to one starting
// with MARK, for <<MARK), without their outer line breaks unless --exact.
bool Shell::check(const std::vector<std::string> &words) {
  if (!testcase_) return command_error(0, "no .testcase is active", "");
  const long long start = line_;
  bool keep = false;
  int how = 0;  // 1 glob, 2 notglob, 3 exact
  std::optional<std::string> pattern;
  for (size_t i = 1; i < words.size(); ++i) {
    std::string z = words[i];
    if (z.size() > 2 && z[0] == '-' && z[1] == '-') z.erase(0, 1);
    if (z == "-keep") {
      keep = true;
    } else if (z == "-show") {
      capture_output(nullptr);
      write_out(captured_);
      capture_output(&captured_);
      keep = true;
    } else if (z == "-glob" || z == "-notglob" || z == "-exact") {
      const int k = z == "-glob" ? 1 : z == "-notglob" ? 2 : 3;
      if (how && how != k)
        return command_error(static_cast<int>(i), "incompatible with prior options", "");
      how = k;
    } else if (pattern) {
      return command_error(static_cast<int>(i), "unknown option", "");
    } else {
      pattern = words[i];
    }
  }
  if (!pattern) return command_error(0, "no PATTERN specified", "");
  const std::string got = captured_;
  ++tests_run_;
  if (pattern->size() > 2 && pattern->compare(0, 2, "<<") == 0) {
    const std::string mark = pattern->substr(2);
    pattern->clear();
    std::string line;
    while (input_ != nullptr && input_->next(line) == Read::line) {
      ++line_;
      if (line.compare(0, mark.size(), mark) == 0) break;
      *pattern += line + "\n";
    }
  }
  bool ok;
  if (how == 1 || how == 2)
    ok = testcase_glob(("*" + *pattern + "*").c_str(), got.c_str()) == (how == 1);
  else if (how == 3) ok = got == *pattern;
  else ok = without_outer_breaks(got) == without_outer_breaks(*pattern);
  if (!ok) {
    // Written past the capture, as SQLite's shell writes them.
    capture_output(nullptr);
    ++test_errors_;
    write_err(in_file_ + ":" + std::to_string(start) + ": .check failed for testcase " +
              *testcase_ + "\n");
    write_err("Expected: [" + *pattern + "]\n");
    write_err("Got:      [" + got + "]\n");
    capture_output(&captured_);
  }
  if (!keep) {
    end_redirect();
    testcase_.reset();
  }
  return true;
}

int Shell::finish() {
  capture_output(nullptr);
  if (tests_run_ == 0) return exit_status();
  write_out(std::to_string(tests_run_) + " test" + (tests_run_ == 1 ? "" : "s") + " run with " +
            std::to_string(test_errors_) + " error" + (test_errors_ == 1 ? "" : "s") + "\n");
  // SQLite's shell's status is then the cases' alone; a failure stays one.
  return test_errors_ > 0 ? 1 : exit_status();
}

}  // namespace shell
