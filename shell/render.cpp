#include "render.h"

#include <algorithm>

namespace shell {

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

namespace {

std::string as_table_text(const Value &v) {
  switch (v.kind) {
    case Value::null: return "NULL";
    case Value::blob: return "X'" + hex(v.data) + "'";
    default: return v.data;
  }
}

std::string as_csv(const Value &v) {
  switch (v.kind) {
    case Value::null: return "";
    case Value::blob: return "X'" + hex(v.data) + "'";
    default: return csv_field(v.data);
  }
}

std::string as_json(const Value &v) {
  switch (v.kind) {
    case Value::null: return "null";
    case Value::integer: return v.data;
    // SQLite writes infinities as Inf; JSON has no such number.
    case Value::real:
      if (v.data == "Inf") return "9e999";
      if (v.data == "-Inf") return "-9e999";
      return v.data;
    case Value::text: return json_string(v.data);
    case Value::blob: return json_string(hex(v.data));
  }
  return "null";
}

void render_table(std::FILE *out, const Result &r) {
  const size_t columns = r.names.size();
  std::vector<size_t> width(columns);
  std::vector<std::vector<std::string>> cells;
  for (size_t i = 0; i < columns; ++i) width[i] = r.names[i].size();
  for (const auto &row : r.rows) {
    cells.emplace_back();
    for (size_t i = 0; i < columns; ++i) {
      cells.back().push_back(as_table_text(row[i]));
      width[i] = std::max(width[i], cells.back().back().size());
    }
  }
  auto line = [&](const std::vector<std::string> &fields) {
    std::string text;
    for (size_t i = 0; i < columns; ++i) {
      if (i) text += "  ";
      text += fields[i];
      if (i + 1 < columns) text.append(width[i] - fields[i].size(), ' ');
    }
    std::fprintf(out, "%s\n", text.c_str());
  };
  line(r.names);
  std::vector<std::string> rule;
  for (size_t w : width) rule.emplace_back(w, '-');
  line(rule);
  for (const auto &row : cells) line(row);
}

void render_csv(std::FILE *out, const Result &r) {
  auto line = [out](const std::vector<std::string> &fields) {
    std::string text;
    for (size_t i = 0; i < fields.size(); ++i) text += (i ? "," : "") + fields[i];
    std::fprintf(out, "%s\r\n", text.c_str());
  };
  std::vector<std::string> header;
  for (const auto &name : r.names) header.push_back(csv_field(name));
  line(header);
  for (const auto &row : r.rows) {
    std::vector<std::string> fields;
    for (const auto &v : row) fields.push_back(as_csv(v));
    line(fields);
  }
}

void render_json(std::FILE *out, const Result &r) {
  std::fprintf(out, "[");
  for (size_t n = 0; n < r.rows.size(); ++n) {
    std::string object = n ? ",\n{" : "{";
    for (size_t i = 0; i < r.names.size(); ++i)
      object += (i ? "," : "") + json_string(r.names[i]) + ":" + as_json(r.rows[n][i]);
    std::fprintf(out, "%s}", object.c_str());
  }
  std::fprintf(out, "]\n");
}

}  // namespace

void render(std::FILE *out, Mode mode, const Result &result) {
  switch (mode) {
    case Mode::table: render_table(out, result); break;
    case Mode::csv: render_csv(out, result); break;
    case Mode::json: render_json(out, result); break;
  }
}

}  // namespace shell
