// Printing query results in the output modes of .mode, and the text forms
// they use: SQL literals, CSV fields, JSON strings, display widths.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

enum class Mode { column, table, box, markdown, list, tabs, line, csv, json, insert, quote };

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
  // Between fields and after rows in list, tabs, csv and quote modes, and
  // the field separator of .import (.separator); .mode sets the ones of its
  // mode. Until then .import splits at commas.
  std::string column_separator = ",", row_separator = "\n";
  // Aligned modes: .width (0 for a column sized by its values, negative
  // to right-align), the widest a sized column gets (0: no limit), whether
  // such lines break at a blank, and whether values show as SQL literals.
  std::vector<int> widths;
  size_t wrap = 0;
  bool word_wrap = false;
  bool quote = false;
};

// The separators a mode starts with: "|" for list, tab for tabs, "," for
// csv and quote; nothing for the others (their separators stay).
void set_mode(Format &format, Mode mode);
bool aligned(Mode mode);  // column, table, box, markdown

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
  void append_shown(std::string &out, const Value &v) const;
  void write_aligned();
  void write_list_row(const std::vector<std::string> &fields);

  const Format &format_;
  Sink sink_;
  ReadsBack reads_back_;
  std::vector<std::string> names_;
  std::vector<std::vector<std::string>> held_;
  std::string line_;  // the row being written, kept from row to row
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
// A text as an SQL expression that reads back as the same bytes, in
// SQLite's shell's form: line breaks as replace(...,'\n',char(10)), so that
// no line end of the script is part of a value, and text holding a NUL byte
// as CAST(X'..' AS TEXT).
std::string sql_text(const std::string &text);
// "name" with any " doubled: always a valid identifier.
std::string quote_identifier(const std::string &name);

// A CSV field, quoted when it holds a quote, a line break or the separator.
std::string csv_field(const std::string &field, const std::string &separator);
std::string json_string(const std::string &text);
std::string hex(const std::string &bytes);

// Columns the text takes on a terminal: one per UTF-8 code point, two for
// East Asian wide and fullwidth characters, none for combining marks.
size_t display_width(std::string_view text);

// The lines a value takes in an aligned mode, as SQLite's shell shows them:
// broken at LF, CR, CRLF and other control characters, tabs expanded to the
// next multiple of 8 columns, and cut at `wrap` columns (0: never), at a
// blank if `word_wrap` finds one in the second half of the line.
std::vector<std::string> display_lines(std::string_view text, size_t wrap, bool word_wrap);

}  // namespace shell
