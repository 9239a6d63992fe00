/*
 * Turns query results into text in one of several output modes, and holds the text helpers this
 * needs: display width, line wrapping, CSV, JSON and SQL quoting. A result set passes through
 * begin with the column names, row for its rows and end to finish. The list, tabs, csv, quote,
 * line, json and insert modes send each row to the sink as it arrives. The aligned modes instead
 * hold the cell text of all rows until end, because no line can be padded before the widest value
 * of its column is known. The format settings steer each step, and the separators in them must be
 * set before begin writes a header.
 */
#include "render.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace shell {

namespace {

// Read in both directions, by mode_name and by parse_mode, so a new mode needs one entry here to
// be both shown and accepted.
const struct {
  Mode mode;
  const char *name;
} mode_names[] = {{Mode::column, "column"},     {Mode::table, "table"}, {Mode::box, "box"},
                  {Mode::markdown, "markdown"}, {Mode::list, "list"},   {Mode::tabs, "tabs"},
                  {Mode::line, "line"},         {Mode::csv, "csv"},     {Mode::json, "json"},
                  {Mode::insert, "insert"},     {Mode::quote, "quote"}};

// Code point ranges that a terminal shows two columns wide (East Asian Wide
// and Fullwidth, emoji) and ones it shows in no column (combining marks,
// zero-width characters).
struct Range {
  char32_t first, last;
};
const Range wide[] = {{0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x33FF},  {0x3400, 0x4DBF},
                      {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},   {0xAC00, 0xD7A3},  {0xF900, 0xFAFF},
                      {0xFE30, 0xFE4F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},  {0x1F300, 0x1F64F},
                      {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD}};
const Range zero_width[] = {{0x0300, 0x036F}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200B, 0x200F},
                            {0x20D0, 0x20FF}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}};

// Both ends of a range count as inside it. The array length is deduced, so a range can be added to
// either table without touching this code.
template <size_t N>
bool in(const Range (&ranges)[N], char32_t c) {
  for (const Range &r : ranges)
    if (c >= r.first && c <= r.last) return true;
  return false;
}

// Takes the sequence length from the lead byte alone. A stray continuation byte (0x80 to 0xBF)
// gives 1, so a caller stepping through malformed text still moves forward.
size_t utf8_length(unsigned char lead) {
  return lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

// The code point at text[i], of `length` bytes.
char32_t code_point(std::string_view text, size_t i, size_t length) {
  const unsigned char lead = text[i];
  // The mask keeps the payload bits of the lead byte: 5 bits for a length of 2, 4 for 3 and 3 for
  // 4.
  char32_t c = length == 1 ? lead : lead & (0x3F >> (length - 1));
  // Each further byte adds six bits. For E2 82 AC the lead gives 2, then 0x82, then 0x20AC. Text
  // that ends inside a sequence stops the loop early instead of being read past its end.
  for (size_t k = 1; k < length && i + k < text.size(); ++k) c = c << 6 | (text[i + k] & 0x3F);
  return c;
}

size_t char_width(char32_t c) { return in(zero_width, c) ? 0 : in(wide, c) ? 2 : 1; }

// Pads by display columns, not bytes, so accented or wide characters keep columns straight. Text
// already wider than the width is written whole, never cut.
void pad(std::string &out, const std::string &text, size_t width, bool right) {
  const size_t used = display_width(text);
  if (right && used < width) out.append(width - used, ' ');
  out += text;
  if (!right && used < width) out.append(width - used, ' ');
}

// Picks a stand-in for a character that `text` does not hold, as SQLite's
// shell does: `a`, else `b`, else (a0), (a1), ...
std::string unused_token(const std::string &text, const char *a, const char *b) {
  if (text.find(a) == std::string::npos) return a;
  if (text.find(b) == std::string::npos) return b;
  // Ends for any text, since a finite text can hold only finitely many of these numbered tokens.
  for (unsigned i = 0;; ++i) {
    const std::string token = "(" + std::string(a) + std::to_string(i) + ")";
    if (text.find(token) == std::string::npos) return token;
  }
}

std::string json_value(const Value &v) {
  switch (v.kind) {
    case Value::null: return "null";
    case Value::integer: return v.data;
    // JSON has no infinity; 9e999 reads back as one in every JSON reader.
    case Value::real:
      if (std::isinf(v.number)) return v.number > 0 ? "9e999" : "-9e999";
      // Built from the number rather than from v.data, so a whole value keeps its fraction: 5 is
      // written as 5.0.
      return exact_real(v.number);
    case Value::text: return json_string(v.data);
    // An object, which no other SQL value becomes, holding the bytes in hex.
    case Value::blob: return "{\"blob\":\"" + hex(v.data) + "\"}";
  }
  return "null";
}

}  // namespace

const char *mode_name(Mode mode) {
  for (const auto &m : mode_names)
    if (m.mode == mode) return m.name;
  return "?";
}

// Matches the exact name. For an unknown name it returns false and leaves mode as it was.
bool parse_mode(const std::string &name, Mode &mode) {
  for (const auto &m : mode_names)
    if (name == m.name) {
      mode = m.mode;
      return true;
    }
  return false;
}

// Choosing a mode also resets both separators, so custom separators have to be set after this
// call.
void set_mode(Format &format, Mode mode) {
  format.mode = mode;
  const char *column = mode == Mode::list                         ? "|"
                       : mode == Mode::tabs                       ? "\t"
                       : mode == Mode::csv || mode == Mode::quote ? ","
                                                                  : nullptr;
  // The other modes do not use the separators, so the earlier ones stay in place.
  if (column == nullptr) return;
  format.column_separator = column;
  format.row_separator = mode == Mode::csv ? "\r\n" : "\n";
}

bool aligned(Mode mode) {
  return mode == Mode::column || mode == Mode::table || mode == Mode::box || mode == Mode::markdown;
}

// Counts terminal columns, not bytes or code points. An ASCII byte counts as one column, control
// characters included; tabs are expanded by display_lines, not here.
size_t display_width(std::string_view text) {
  size_t width = 0;
  for (size_t i = 0; i < text.size();) {
    const unsigned char lead = text[i];
    if (lead < 0x80) {
      ++width;
      ++i;
      continue;
    }
    const size_t length = utf8_length(lead);
    width += char_width(code_point(text, i, length));
    // A truncated last sequence can carry i past the end, which the loop condition tolerates.
    i += length;
  }
  return width;
}

// Splits text into the lines a cell shows, each at most wrap columns wide, where 0 means no limit.
// Tabs become spaces. The result always has at least one line, even for empty text, and
// write_aligned relies on that when it takes the first line of a header.
std::vector<std::string> display_lines(std::string_view z, size_t wrap, bool word_wrap) {
  std::vector<std::string> lines;
  const size_t limit = wrap ? wrap : SIZE_MAX;
  size_t i = 0;
  for (;;) {
    std::string line;
    size_t n = 0;
    // Where each character of the line starts, in the input and the line.
    std::vector<std::pair<size_t, size_t>> starts;
    while (i < z.size() && n < limit) {
      const unsigned char c = z[i];
      if (c >= ' ') {
        const size_t length = c < 0x80 ? 1 : utf8_length(c);
        const size_t w = c < 0x80 ? 1 : char_width(code_point(z, i, length));
        // The test on n lets a two-column character onto an empty line even when the limit is 1.
        // Without it nothing would be consumed and the outer loop would never end.
        if (n > 0 && n + w > limit) break;
        if (word_wrap) starts.emplace_back(i, line.size());
        line.append(z.substr(i, length));
        n += w;
        i += length;
      } else if (c == '\t') {
        if (word_wrap) starts.emplace_back(i, line.size());
        // Fills up to the next multiple of 8 columns, or to the limit if that comes first: a tab
        // at column 3 adds five spaces. At least one space is always added.
        do line += ' ';
        while (++n % 8 != 0 && n < limit);
        ++i;
      } else {
        // Control characters other than tab end the line and do not appear in the output.
        break;
      }
    }
    // True when the limit stopped the line in the middle of text, as opposed to a control
    // character or the end of the input.
    const bool cut = i < z.size() && static_cast<unsigned char>(z[i]) >= ' ';
    if (cut && word_wrap) {
      // Back up to a blank in the second half of the line, if there is one.
      for (size_t k = starts.size(); k > starts.size() / 2 && k > 1; --k) {
        // With a limit of 8, "hello world" first fills "hello wo". The blank is the sixth of eight
        // characters, so the line shrinks to "hello", the blanks are skipped and the next line
        // starts at "world". Two positions are kept per character because tabs make the line and
        // the input differ in length.
        if (z[starts[k - 1].first] != ' ') continue;
        line.resize(starts[k - 1].second);
        i = starts[k - 1].first;
        while (i < z.size() && z[i] == ' ') ++i;
        break;
      }
    }
    lines.push_back(std::move(line));
    // Nothing was consumed as a line break here, so the next pass resumes at i itself.
    if (cut) continue;
    // A line break (CRLF counts as one) that is not the last character.
    if (i < z.size() && z[i] == '\r' && i + 1 < z.size() && z[i + 1] == '\n') ++i;
    // A final line break adds no empty line: "a\n" gives one line, while "a\n\n" gives "a" and an
    // empty one.
    if (i + 1 >= z.size()) return lines;
    ++i;
  }
}

std::string hex(const std::string &bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  // The bytes must be unsigned: a negative char would shift to a negative index into digits.
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Quotes a field that holds a double quote, CR, LF or the separator, and doubles the quotes
// inside, so a"b becomes "a""b". The separator may be longer than one character.
std::string csv_field(const std::string &field, const std::string &separator) {
  if (field.find_first_of("\"\r\n") == std::string::npos &&
      field.find(separator) == std::string::npos)
    return field;
  std::string out = "\"";
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// Escapes what JSON forbids inside a string. Bytes from 0x80 up pass through unchanged, so UTF-8
// text stays UTF-8.
std::string json_string(const std::string &text) {
  std::string out = "\"";
  // Unsigned, since with a signed char the bytes of UTF-8 sequences would be negative and fall
  // under the 0x20 test below.
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", c);
          out += escape;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

// Doubling the inner quotes keeps a table name with a double quote in it one identifier.
std::string quote_identifier(const std::string &name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// The shortest decimal text that reads back as the same double, written so
// that SQL reads it as a REAL (never as an integer).
std::string exact_real(double number) {
  if (std::isnan(number)) return "NULL";  // SQLite stores no NaN; it reads as NULL
  if (std::isinf(number)) return number > 0 ? "1e999" : "-1e999";
  char text[64];
  // Without a precision argument, to_chars gives the shortest text that round-trips. It writes no
  // terminator, so the string is built from the returned end pointer.
  const auto end = std::to_chars(text, text + sizeof text, number).ptr;
  std::string out(text, end);
  // 5 comes out as "5" and becomes "5.0", while "1e+20" already reads as a REAL and stays as it
  // is.
  if (out.find_first_of(".e") == std::string::npos) out += ".0";
  return out;
}

// m * 2^k, with m below 2^53, multiplied or divided by powers of two that
// are exact integers; each step is exact, since every partial result is the
// value times a power of two.
std::string power_of_two_product(double number) {
  int exponent;
  const double fraction = std::frexp(number, &exponent);
  // frexp gives a fraction from 0.5 up to 1 in magnitude, and scaling it by 2^53 yields a whole
  // number because a double has 53 significant bits. Taking 53 from the exponent keeps the value
  // the same.
  auto significand = static_cast<int64_t>(std::ldexp(fraction, 53));
  int k = exponent - 53;
  // Strips factors of two to shorten the output. For 0.75 the significand ends as 3 and k as -2,
  // giving (CAST(3 AS REAL)/4). The zero test is needed because zero stays even forever.
  while (significand != 0 && significand % 2 == 0) {
    significand /= 2;
    ++k;
  }
  std::string out = "(CAST(" + std::to_string(significand) + " AS REAL)";
  // Factors stop at 2^52 so that each fits an int64_t and is exact as a double. With k at 60 this
  // writes 2^52 and then 256.
  for (; k > 0; k -= std::min(k, 52)) out += "*" + std::to_string(int64_t{1} << std::min(k, 52));
  for (; k < 0; k += std::min(-k, 52)) out += "/" + std::to_string(int64_t{1} << std::min(-k, 52));
  return out + ")";
}

// Writes a value as an SQL expression. Reals are tried in order of readability: shortest text,
// then more digits, then an exact product, with reads_back judging whether a text returns the same
// double.
std::string sql_literal(const Value &v, const ReadsBack &reads_back) {
  switch (v.kind) {
    case Value::null: return "NULL";
    case Value::integer: return v.data;
    case Value::real: {
      const std::string text = exact_real(v.number);
      // With no reads_back function, or for an infinity or NaN, there is nothing to check, so the
      // first text is used.
      if (!reads_back || !std::isfinite(v.number) || reads_back(text, v.number)) return text;
      char digits[40];
      // One digit before the point and 17 after it make 18 significant digits, one more than a
      // double needs to be told from its neighbours.
      std::snprintf(digits, sizeof digits, "%.17e", v.number);
      if (reads_back(digits, v.number)) return digits;
      return power_of_two_product(v.number);
    }
    case Value::blob: return "X'" + hex(v.data) + "'";
    case Value::text: return sql_text(v.data);
  }
  return "NULL";
}

// Writes text as an SQL expression on a single line. Line breaks are replaced by tokens that
// nested replace() calls turn back into characters, so a, LF, b becomes
// replace('a\nb','\n',char(10)) with a literal backslash and n.
std::string sql_text(const std::string &text) {
  // A zero byte cannot stand inside an SQL string literal, so the whole text goes through a blob.
  if (text.find('\0') != std::string::npos) return "CAST(X'" + hex(text) + "' AS TEXT)";
  const bool lf = text.find('\n') != std::string::npos;
  const bool cr = text.find('\r') != std::string::npos;
  // The token must not occur in the text already, or replace() would also turn that original part
  // into a line break.
  const std::string lf_token = lf ? unused_token(text, "\\n", "\\012") : "";
  const std::string cr_token = cr ? unused_token(text, "\\r", "\\015") : "";
  std::string out;
  if (lf) out += "replace(";
  if (cr) out += "replace(";
  out += '\'';
  for (char c : text) {
    if (c == '\'') out += "''";
    else if (c == '\n') out += lf_token;
    else if (c == '\r') out += cr_token;
    else out += c;
  }
  out += '\'';
  // The CR call was opened last, so it is the inner one and has to be closed first.
  if (cr) out += ",'" + cr_token + "',char(13))";
  if (lf) out += ",'" + lf_token + "',char(10))";
  return out;
}

// The display form of a value for modes that do not build their own literals. The quote setting
// applies to the aligned modes only, and a configured null text takes precedence over the mode's
// default.
std::string ResultWriter::shown(const Value &v) const {
  const Mode mode = format_.mode;
  if (format_.quote && aligned(mode)) return sql_literal(v, reads_back_);
  switch (v.kind) {
    case Value::null:
      if (format_.null_text) return *format_.null_text;
      return aligned(mode) || mode == Mode::line ? "NULL" : "";
    case Value::blob: return "X'" + hex(v.data) + "'";
    case Value::real: return mode == Mode::csv ? exact_real(v.number) : v.data;
    default: return v.data;
  }
}

// shown(v), appended without a copy of the value's text.
void ResultWriter::append_shown(std::string &out, const Value &v) const {
  if (v.kind == Value::text || v.kind == Value::integer ||
      (v.kind == Value::real && format_.mode != Mode::csv))
    out += v.data;
  else out += shown(v);
}

// Fields with the separators of list, tabs, csv and quote modes.
void ResultWriter::write_list_row(const std::vector<std::string> &fields) {
  std::string out;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) out += format_.column_separator;
    out += fields[i];
  }
  // The row separator ends every row, the last included, while the column separator stands only
  // between fields.
  out += format_.row_separator;
  sink_(out);
}

// Resets the state left by an earlier result set. The names are kept even with headers off,
// because line and json rows and the aligned layout need them.
void ResultWriter::begin(const std::vector<std::string> &names) {
  names_ = names;
  held_.clear();
  rows_ = 0;
  if (!format_.headers) return;
  std::vector<std::string> fields;
  switch (format_.mode) {
    case Mode::list:
    case Mode::tabs: write_list_row(names); return;
    case Mode::csv:
      for (const auto &name : names) fields.push_back(csv_field(name, format_.column_separator));
      write_list_row(fields);
      return;
    case Mode::quote:
      for (const auto &name : names) fields.push_back(sql_text(name));
      write_list_row(fields);
      return;
    // The aligned modes write their header from end, once widths are known.
    default: return;
  }
}

// Each row needs as many values as there were names in begin, since several modes pair the two by
// index.
void ResultWriter::row(const std::vector<Value> &values) {
  // The number of rows before this one, which decides whether a separator or an opening bracket
  // comes first.
  const size_t n = rows_++;
  std::string out;
  std::vector<std::string> fields;
  fields.reserve(values.size());
  switch (format_.mode) {
    case Mode::column:
    case Mode::table:
    case Mode::box:
    case Mode::markdown:
      held_.emplace_back();
      for (const Value &v : values) held_.back().push_back(shown(v));
      return;
    case Mode::list:
    case Mode::tabs:
      // A member buffer is cleared and refilled, so its storage can serve row after row.
      line_.clear();
      for (size_t i = 0; i < values.size(); ++i) {
        if (i) line_ += format_.column_separator;
        append_shown(line_, values[i]);
      }
      line_ += format_.row_separator;
      sink_(line_);
      return;
    case Mode::csv:
      for (const Value &v : values) fields.push_back(csv_field(shown(v), format_.column_separator));
      write_list_row(fields);
      return;
    case Mode::quote:
      for (const Value &v : values) fields.push_back(sql_literal(v, reads_back_));
      write_list_row(fields);
      return;
    case Mode::line: {
      size_t width = 0;
      for (const auto &name : names_) width = std::max(width, display_width(name));
      if (n > 0) out += "\n";
      for (size_t i = 0; i < values.size(); ++i)
        out += std::string(width - display_width(names_[i]), ' ') + names_[i] + " = " +
               shown(values[i]) + "\n";
      sink_(out);
      return;
    }
    case Mode::json:
      // The first row opens the array and later rows start with the comma that separates them from
      // the one before, so no row has to know whether it is the last. end closes the array.
      out = n ? ",\n{" : "[{";
      for (size_t i = 0; i < values.size(); ++i)
        out += (i ? "," : "") + json_string(names_[i]) + ":" + json_value(values[i]);
      sink_(out + "}");
      return;
    case Mode::insert:
      out = "INSERT INTO " + quote_identifier(format_.insert_table) + " VALUES(";
      for (size_t i = 0; i < values.size(); ++i)
        out += (i ? "," : "") + sql_literal(values[i], reads_back_);
      sink_(out + ");\n");
      return;
  }
}

// Must follow the last row: held rows are written here, and a JSON array is closed here. With no
// rows nothing opened the array, so both brackets are written.
void ResultWriter::end() {
  if (aligned(format_.mode)) write_aligned();
  else if (format_.mode == Mode::json) sink_(rows_ ? "]\n" : "[]\n");
  held_.clear();
}

namespace {

// The lines around and between the cells of the boxed modes.
struct Frame {
  const char *left, *middle, *right, *fill;
};
std::string rule(const std::vector<size_t> &width, const Frame &f) {
  std::string out = f.left;
  for (size_t i = 0; i < width.size(); ++i) {
    if (i) out += f.middle;
    // The two extra positions cover the blank on each side of a cell. Widths 3 and 5 give
    // +-----+-------+ in table mode.
    for (size_t k = 0; k < width[i] + 2; ++k) out += f.fill;
  }
  return out + f.right + "\n";
}

}  // namespace

// Works in two passes over the held rows: the first finds the column widths, the second writes the
// lines. Both split cells with the same limits, so what was measured is what gets printed. The
// whole table goes to the sink in one call.
void ResultWriter::write_aligned() {
  const size_t columns = names_.size();
  const Mode mode = format_.mode;
  const bool headers = format_.headers;
  // Each column's width and right alignment from .width; its values are
  // cut at that width, or at --wrap when .width leaves it 0.
  std::vector<size_t> width(columns, 0), limit(columns, 0);
  std::vector<bool> right(columns, false);
  for (size_t i = 0; i < columns; ++i) {
    const int w = i < format_.widths.size() ? format_.widths[i] : 0;
    right[i] = w < 0;
    // A negative width means right alignment. It is widened before the sign change because
    // negating the smallest int would overflow.
    width[i] = static_cast<size_t>(w < 0 ? -static_cast<long long>(w) : w);
    limit[i] = width[i] ? width[i] : format_.wrap;
  }
  auto lines_of = [&](const std::string &text, size_t i) {
    return display_lines(text, limit[i], format_.word_wrap);
  };
  std::vector<std::string> header(columns);
  for (size_t i = 0; i < columns; ++i) {
    header[i] = lines_of(names_[i], i)[0];  // a header shows its first line only
    // The configured width is a minimum here, and a header that is not shown must not widen its
    // column.
    if (headers) width[i] = std::max(width[i], display_width(header[i]));
  }
  bool some_multiline = false;
  for (const auto &row : held_)
    for (size_t i = 0; i < columns; ++i) {
      const auto lines = lines_of(row[i], i);
      // One value of several lines anywhere changes the spacing between all rows, so this has to
      // be known before the first row is written.
      some_multiline |= lines.size() > 1;
      for (const auto &line : lines) width[i] = std::max(width[i], display_width(line));
    }

  const bool column = mode == Mode::column, box = mode == Mode::box;
  const char *bar = box ? "\u2502" : "|";
  std::string out;
  auto line = [&](const std::vector<std::string> &fields) {
    if (!column) out += std::string(bar) + " ";
    for (size_t i = 0; i < columns; ++i) {
      if (i) out += column ? "  " : std::string(" ") + bar + " ";
      // Column mode leaves the last value unpadded.
      if (column && i + 1 == columns && !right[i]) out += fields[i];
      else pad(out, fields[i], width[i], right[i]);
    }
    out += column ? "\n" : std::string(" ") + bar + "\n";
  };
  const Frame ascii_rule{"+", "+", "+", "-"};
  const Frame box_top{"\u250c", "\u252c", "\u2510", "\u2500"};
  const Frame box_middle{"\u251c", "\u253c", "\u2524", "\u2500"};
  const Frame box_bottom{"\u2514", "\u2534", "\u2518", "\u2500"};
  const Frame markdown_rule{"|", "|", "|", "-"};
  if (mode == Mode::table) out += rule(width, ascii_rule);
  if (box) out += rule(width, box_top);
  if (headers) {
    line(header);
    if (column) {
      std::vector<std::string> dashes;
      // Exactly as long as the column is wide, without the extra two of rule, since column mode
      // has no blanks or bars inside its cells.
      for (size_t w : width) dashes.emplace_back(w, '-');
      line(dashes);
    }
    if (mode == Mode::table) out += rule(width, ascii_rule);
    if (box) out += rule(width, box_middle);
    if (mode == Mode::markdown) out += rule(width, markdown_rule);
  }
  for (size_t r = 0; r < held_.size(); ++r) {
    // A row of values over several lines: one line at a time, blank below
    // those that end.
    std::vector<std::vector<std::string>> cells(columns);
    // Starts at 1 so that a row takes up at least one line, and grows to its tallest cell.
    size_t height = 1;
    for (size_t i = 0; i < columns; ++i) {
      cells[i] = lines_of(held_[r][i], i);
      height = std::max(height, cells[i].size());
    }
    std::vector<std::string> fields(columns);
    for (size_t k = 0; k < height; ++k) {
      // A cell of one line beside a cell of three supplies its text for k = 0 and empty strings
      // for k = 1 and 2, which are padded to keep later columns in place.
      for (size_t i = 0; i < columns; ++i) fields[i] = k < cells[i].size() ? cells[i][k] : "";
      line(fields);
    }
    // With any value over several lines, rows are set apart.
    if (some_multiline && r + 1 < held_.size()) {
      if (mode == Mode::table) out += rule(width, ascii_rule);
      if (box) out += rule(width, box_middle);
      if (column) out += "\n";
    }
  }
  if (!held_.empty() && mode == Mode::table) out += rule(width, ascii_rule);
  if (!held_.empty() && box) out += rule(width, box_bottom);
  sink_(out);
}

}  // namespace shell
