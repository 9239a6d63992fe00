#include "render.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace shell {

namespace {

const struct {
  Mode mode;
  const char *name;
} mode_names[] = {{Mode::column, "column"}, {Mode::table, "table"},  {Mode::list, "list"},
                  {Mode::tabs, "tabs"},     {Mode::line, "line"},    {Mode::csv, "csv"},
                  {Mode::json, "json"},     {Mode::insert, "insert"}};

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

template <size_t N>
bool in(const Range (&ranges)[N], char32_t c) {
  for (const Range &r : ranges)
    if (c >= r.first && c <= r.last) return true;
  return false;
}

std::string pad(const std::string &text, size_t width) {
  const size_t used = display_width(text);
  return used < width ? text + std::string(width - used, ' ') : text;
}

std::string json_value(const Value &v) {
  switch (v.kind) {
    case Value::null: return "null";
    case Value::integer: return v.data;
    // JSON has no infinity; 9e999 reads back as one in every JSON reader.
    case Value::real:
      if (std::isinf(v.number)) return v.number > 0 ? "9e999" : "-9e999";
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

bool parse_mode(const std::string &name, Mode &mode) {
  for (const auto &m : mode_names)
    if (name == m.name) {
      mode = m.mode;
      return true;
    }
  return false;
}

size_t display_width(std::string_view text) {
  size_t width = 0;
  for (size_t i = 0; i < text.size();) {
    const unsigned char lead = text[i];
    const int length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    char32_t c = length == 1 ? lead : lead & (0x3F >> (length - 1));
    for (int k = 1; k < length && i + k < text.size(); ++k) c = c << 6 | (text[i + k] & 0x3F);
    i += length;
    width += in(zero_width, c) ? 0 : in(wide, c) ? 2 : 1;
  }
  return width;
}

std::string hex(const std::string &bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string csv_field(const std::string &field) {
  if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
  std::string out = "\"";
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string json_string(const std::string &text) {
  std::string out = "\"";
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
  const auto end = std::to_chars(text, text + sizeof text, number).ptr;
  std::string out(text, end);
  if (out.find_first_of(".e") == std::string::npos) out += ".0";
  return out;
}

// m * 2^k, with m below 2^53, multiplied or divided by powers of two that
// are exact integers; each step is exact, since every partial result is the
// value times a power of two.
std::string power_of_two_product(double number) {
  int exponent;
  const double fraction = std::frexp(number, &exponent);
  auto significand = static_cast<int64_t>(std::ldexp(fraction, 53));
  int k = exponent - 53;
  while (significand != 0 && significand % 2 == 0) {
    significand /= 2;
    ++k;
  }
  std::string out = "(CAST(" + std::to_string(significand) + " AS REAL)";
  for (; k > 0; k -= std::min(k, 52)) out += "*" + std::to_string(int64_t{1} << std::min(k, 52));
  for (; k < 0; k += std::min(-k, 52)) out += "/" + std::to_string(int64_t{1} << std::min(-k, 52));
  return out + ")";
}

std::string sql_literal(const Value &v, const ReadsBack &reads_back) {
  switch (v.kind) {
    case Value::null: return "NULL";
    case Value::integer: return v.data;
    case Value::real: {
      const std::string text = exact_real(v.number);
      if (!reads_back || !std::isfinite(v.number) || reads_back(text, v.number)) return text;
      char digits[40];
      std::snprintf(digits, sizeof digits, "%.17e", v.number);
      if (reads_back(digits, v.number)) return digits;
      return power_of_two_product(v.number);
    }
    case Value::blob: return "X'" + hex(v.data) + "'";
    case Value::text: {
      std::string out = "'";
      for (char c : v.data) {
        if (c == '\'') out += '\'';
        out += c;
      }
      return out + "'";
    }
  }
  return "NULL";
}

std::string ResultWriter::shown(const Value &v) const {
  const Mode mode = format_.mode;
  switch (v.kind) {
    case Value::null:
      if (format_.null_text) return *format_.null_text;
      return mode == Mode::column || mode == Mode::table || mode == Mode::line ? "NULL" : "";
    case Value::blob: return "X'" + hex(v.data) + "'";
    case Value::real: return mode == Mode::csv ? exact_real(v.number) : v.data;
    default: return v.data;
  }
}

void ResultWriter::begin(const std::vector<std::string> &names) {
  names_ = names;
  held_.clear();
  rows_ = 0;
  const bool headers = format_.headers;
  std::string out;
  switch (format_.mode) {
    case Mode::list:
    case Mode::tabs:
      if (!headers) return;
      for (size_t i = 0; i < names.size(); ++i)
        out += (i ? (format_.mode == Mode::list ? "|" : "\t") : "") + names[i];
      sink_(out + "\n");
      return;
    case Mode::csv:
      if (!headers) return;
      for (size_t i = 0; i < names.size(); ++i) out += (i ? "," : "") + csv_field(names[i]);
      sink_(out + "\r\n");
      return;
    default: return;
  }
}

void ResultWriter::row(const std::vector<Value> &values) {
  const size_t n = rows_++;
  std::string out;
  switch (format_.mode) {
    case Mode::column:
    case Mode::table:
      held_.emplace_back();
      for (const Value &v : values) held_.back().push_back(shown(v));
      return;
    case Mode::list:
    case Mode::tabs:
      for (size_t i = 0; i < values.size(); ++i)
        out += (i ? (format_.mode == Mode::list ? "|" : "\t") : "") + shown(values[i]);
      sink_(out + "\n");
      return;
    case Mode::csv:
      for (size_t i = 0; i < values.size(); ++i)
        out += (i ? "," : "") + csv_field(shown(values[i]));
      sink_(out + "\r\n");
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

void ResultWriter::end() {
  switch (format_.mode) {
    case Mode::column:
    case Mode::table: write_aligned(); break;
    case Mode::json: sink_(rows_ ? "]\n" : "[]\n"); break;
    default: break;
  }
  held_.clear();
}

void ResultWriter::write_aligned() {
  const size_t columns = names_.size();
  const bool headers = format_.headers;
  std::vector<size_t> width(columns, 0);
  for (size_t i = 0; i < columns; ++i) {
    if (headers) width[i] = display_width(names_[i]);
    for (const auto &row : held_) width[i] = std::max(width[i], display_width(row[i]));
  }
  std::string out;
  if (format_.mode == Mode::column) {
    // Two spaces between columns; the last one is not padded.
    auto line = [&](const std::vector<std::string> &fields) {
      for (size_t i = 0; i < columns; ++i) {
        if (i) out += "  ";
        out += i + 1 < columns ? pad(fields[i], width[i]) : fields[i];
      }
      out += "\n";
    };
    if (headers) {
      line(names_);
      std::vector<std::string> rule;
      for (size_t w : width) rule.emplace_back(w, '-');
      line(rule);
    }
    for (const auto &row : held_) line(row);
  } else {
    // A box of ASCII lines around the header and the rows.
    std::string rule = "+";
    for (size_t w : width) rule += std::string(w + 2, '-') + "+";
    rule += "\n";
    auto line = [&](const std::vector<std::string> &fields) {
      out += "|";
      for (size_t i = 0; i < columns; ++i) out += " " + pad(fields[i], width[i]) + " |";
      out += "\n";
    };
    out += rule;
    if (headers) {
      line(names_);
      out += rule;
    }
    for (const auto &row : held_) line(row);
    if (!held_.empty()) out += rule;
  }
  sink_(out);
}

}  // namespace shell
