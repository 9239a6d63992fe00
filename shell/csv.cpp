/*
 * Splits a file into records of fields, either at two plain separator bytes or by the CSV rules
 * for quotes and line ends. Bytes come from the file in blocks through next_byte, then through
 * get, which first returns any bytes pushed back, and next builds the fields from them.
 */
#include "csv.h"

namespace shell {

int CsvReader::next_byte() {
  if (at_ == buffer_.size()) {
    buffer_.resize(1 << 16);
    // Shrinks the buffer to what was read; empty means the end or an error.
    buffer_.resize(std::fread(buffer_.data(), 1, buffer_.size(), file_));
    at_ = 0;
    if (buffer_.empty()) return EOF;
  }
  // Unsigned, so that byte 0xFF is not taken for EOF.
  return static_cast<unsigned char>(buffer_[at_++]);
}

int CsvReader::get() {
  if (!pushed_back_.empty()) {
    const unsigned char c = pushed_back_.back();
    pushed_back_.pop_back();
    return c;
  }
  const int c = next_byte();
  if (!started_) {
    started_ = true;
    if (c == 0xEF) {
      const int b = next_byte(), o = next_byte();
      if (b == 0xBB && o == 0xBF) return get();
      // Not a byte-order mark: the bytes are read as they are.
      if (o != EOF) pushed_back_ += static_cast<char>(o);
      // Pushed last because get takes from the back: EF 41 42 is read again as 41, then 42.
      if (b != EOF) pushed_back_ += static_cast<char>(b);
    }
  }
  return c;
}

bool CsvReader::next(std::vector<std::string> &fields) {
  if (record_separator_ >= 0) {
    fields.clear();
    record_line_ = line_;
    int c = get();
    if (c == EOF) return false;
    std::string field;
    for (; c != EOF && c != record_separator_; c = get()) {
      if (c == '\n') ++line_;
      if (c == static_cast<unsigned char>(separator_))
        fields.push_back(std::move(field)), field.clear();
      else field += static_cast<char>(c);
    }
    // A last record without its separator still counts.
    fields.push_back(std::move(field));
    return true;
  }
  for (;;) {
    fields.clear();
    unterminated_ = false;
    record_line_ = line_;
    int c = get();
    if (c == EOF) return false;
    bool quoted_any = false;
    for (;;) {
      std::string field;
      if (c == '"') {
        quoted_any = true;
        for (;;) {
          c = get();
          if (c == EOF) {
            unterminated_ = true;
            break;
          }
          if (c == '"') {
            // A second quote stands for one, so "a""b" gives a"b; otherwise c is already the byte
            // after the closing quote.
            c = get();
            if (c != '"') break;
          } else if (c == '\n') {
            ++line_;
          }
          field += static_cast<char>(c);
        }
      }
      // Unquoted text, and anything after a closing quote, up to the next
      // separator or line end.
      while (c != separator_ && c != '\n' && c != '\r' && c != EOF) {
        field += static_cast<char>(c);
        c = get();
      }
      fields.push_back(std::move(field));
      if (c == separator_) {
        // At EOF the loop still adds a field: "a," gives "a" and an empty one.
        c = get();
        continue;
      }
      if (c == '\r') {
        const int after = get();
        if (after != '\n' && after != EOF) pushed_back_ += static_cast<char>(after);
      }
      if (c != EOF) ++line_;
      break;
    }
    // A line holding just "" is kept as one empty field.
    if (fields.size() == 1 && fields[0].empty() && !quoted_any) continue;  // a blank line
    return true;
  }
}

}  // namespace shell
