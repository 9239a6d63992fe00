// Printing query results in the output modes of .mode, and the text forms
// they use: SQL literals, CSV fields, JSON strings, display widths.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

enum class Mode { column, table, list, tabs, line, csv, json, insert };

// The mode's name as .mode takes it, and back; false for an unknown name.
const char *mode_name(Mode mode);
bool parse_mode(const std::string &name, Mode &mode);

struct Value {
  enum Kind { null, integer, real, text, blob } kind = null;
  std::string data;   // decimal digits, SQLite's text of a real, the text, or the raw blob
  double number = 0;  // a real's exact value
};

struct Format {
  Mode mode = Mode::column;
  bool headers = true;
  // .nullvalue; unset, NULL shows as "NULL" in column, table and line modes
  // and as nothing in list, tabs and csv.
  std::optional<std::string> null_text;
  std::string insert_table = "table";  // .mode insert TABLE
};

using Sink = std::function<void(std::string_view)>;

// Whether SQLite reads `text` back as exactly `value`.
using ReadsBack = std::function<bool(const std::string &text, double value)>;

// Writes one query's result: begin with the column names, each row as it
// comes, then end. Column and table modes hold the rows until end, to align
// them; the other modes write each row at once.
class ResultWriter {
 public:
  ResultWriter(const Format &format, Sink sink, ReadsBack reads_back)
      : format_(format), sink_(std::move(sink)), reads_back_(std::move(reads_back)) {}
  void begin(const std::vector<std::string> &names);
  void row(const std::vector<Value> &values);
  void end();
  size_t rows() const { return rows_; }

 private:
  std::string shown(const Value &v) const;
  void write_aligned();

  const Format &format_;
  Sink sink_;
  ReadsBack reads_back_;
  std::vector<std::string> names_;
  std::vector<std::vector<std::string>> held_;
  size_t rows_ = 0;
};

// SQL text that gives back exactly the value: blobs as X'..', text quoted,
// REALs in the shortest decimal text that reads back as the same double, or,
// where `reads_back` says SQLite would read that text otherwise, with 18
// digits, or else as an exact product of powers of two.
std::string sql_literal(const Value &v, const ReadsBack &reads_back);
// The shortest decimal text that reads back as the double in a correctly
// rounding reader; SQL reads it as a REAL.
std::string exact_real(double number);
// "name" with any " doubled: always a valid identifier.
std::string quote_identifier(const std::string &name);

std::string csv_field(const std::string &field);
std::string json_string(const std::string &text);
std::string hex(const std::string &bytes);

// Columns the text takes on a terminal: one per UTF-8 code point, two for
// East Asian wide and fullwidth characters, none for combining marks.
size_t display_width(std::string_view text);

}  // namespace shell
