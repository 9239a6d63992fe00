// Printing query results: an aligned table, CSV (RFC 4180) or JSON.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace shell {

enum class Mode { table, csv, json };

struct Value {
  enum Kind { null, integer, real, text, blob } kind = null;
  std::string data;  // decimal digits, SQLite's text of a real, the text, or the raw blob
};

struct Result {
  std::vector<std::string> names;
  std::vector<std::vector<Value>> rows;
};

void render(std::FILE *out, Mode mode, const Result &result);

// The text forms each mode uses, exposed for reuse and tests.
std::string csv_field(const std::string &field);
std::string json_string(const std::string &text);
std::string hex(const std::string &bytes);

}  // namespace shell
