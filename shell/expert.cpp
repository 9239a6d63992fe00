// .expert: the next SQL is given to SQLite's index advisor instead of run,
// and the indexes it proposes are shown with the plans that would use them,
// as in SQLite's shell.
#include <cstdlib>
#include <cstring>
#include <string>

#include "shell.h"

namespace shell {

namespace {

constexpr int EXPERT_CONFIG_SAMPLE = 1, EXPERT_REPORT_SQL = 1, EXPERT_REPORT_INDEXES = 2,
              EXPERT_REPORT_PLAN = 3, EXPERT_REPORT_CANDIDATES = 4;

// A part of the report as SQLite's shell prints it ("(null)" for none).
std::string shown(const char *text) { return text != nullptr ? text : "(null)"; }

}  // namespace

// .expert ?--verbose? ?--sample PERCENT?
bool Shell::expert(const std::vector<std::string> &words) {
  if (safe_now_)
    return write_err("Cannot run experimental commands such as \"expert\" in safe mode\n"), false;
  expert_verbose_ = false;
  int sample = 0;
  for (size_t i = 1; i < words.size(); ++i) {
    std::string z = words[i];
    if (z.size() > 1 && z[0] == '-' && z[1] == '-') z.erase(0, 1);
    const size_t n = z.size();
    if (n >= 2 && std::strncmp(z.c_str(), "-verbose", n) == 0) {
      expert_verbose_ = true;
    } else if (n >= 2 && std::strncmp(z.c_str(), "-sample", n) == 0) {
      if (i + 1 == words.size())
        return write_err("option requires an argument: " + z + "\n"), false;
      const long long value = std::strtoll(words[++i].c_str(), nullptr, 10);
      if (value < 0 || value > 100)
        return write_err("value out of range: " + words[i] + "\n"), false;
      sample = static_cast<int>(value);
    } else {
      return write_err("unknown option: " + z + "\n"), false;
    }
  }
  char *error = nullptr;
  expert_ = sqh_expert_new(db_, &error);
  if (expert_ == nullptr) {
    write_err(std::string("sqlite3_expert_new: ") + (error ? error : "out of memory") + "\n");
    sqh_free(error);
    return false;
  }
  sqh_expert_config(expert_, EXPERT_CONFIG_SAMPLE, sample);
  return true;
}

// The SQL given to the advisor: its report, or the advisor's error.
bool Shell::run_expert(const std::string &sql, const std::string &source, long long line) {
  char *error = nullptr;
  int rc = sqh_expert_sql(expert_, sql.c_str(), &error);
  if (rc == SQLITE_OK) rc = sqh_expert_analyze(expert_, &error);
  if (rc == SQLITE_OK) {
    if (expert_verbose_) {
      out("-- Candidates -----------------------------\n" +
          shown(sqh_expert_report(expert_, 0, EXPERT_REPORT_CANDIDATES)) + "\n");
    }
    const int count = sqh_expert_count(expert_);
    for (int i = 0; i < count; ++i) {
      const char *indexes = sqh_expert_report(expert_, i, EXPERT_REPORT_INDEXES);
      if (expert_verbose_)
        out("-- Query " + std::to_string(i + 1) + " --------------------------------\n" +
            shown(sqh_expert_report(expert_, i, EXPERT_REPORT_SQL)) + "\n\n");
      out(std::string(indexes ? indexes : "(no new indexes)\n") + "\n" +
          shown(sqh_expert_report(expert_, i, EXPERT_REPORT_PLAN)) + "\n");
    }
  }
  end_expert();
  if (rc == SQLITE_OK && error == nullptr) return true;
  sql_error("Error", error != nullptr ? error : sqh_errmsg(db_), source, line);
  sqh_free(error);
  return false;
}

void Shell::end_expert() {
  if (expert_ == nullptr) return;
  sqh_expert_destroy(expert_);
  expert_ = nullptr;
}

}  // namespace shell
