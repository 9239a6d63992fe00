// Reading CSV as RFC 4180 writes it, for .import.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace shell {

// Records of fields split by `separator`; records end in CRLF, LF or CR.
// A field in double quotes may hold separators, line breaks and quotes
// (written twice). A UTF-8 byte-order mark at the start is skipped. With a
// record separator of its own (ASCII: 0x1F between fields, 0x1E after
// records), no quoting: fields are taken as they are.
class CsvReader {
 public:
  CsvReader(std::FILE *file, char separator, int record_separator = -1)
      : file_(file), separator_(separator), record_separator_(record_separator) {}

  // The next record, skipping blank lines; false at the end of the file.
  bool next(std::vector<std::string> &fields);
  // The line the last record started on, counting from 1.
  int line() const { return record_line_; }
  // Whether the last record ended inside a quoted field.
  bool unterminated() const { return unterminated_; }

 private:
  int get();
  int next_byte();  // from the buffer, refilled from the file; EOF at the end

  std::FILE *file_;
  std::string buffer_;  // read ahead in large blocks
  size_t at_ = 0;
  char separator_;
  int record_separator_;  // -1: records end at line ends, and fields may be quoted
  int line_ = 1, record_line_ = 0;
  std::string pushed_back_;  // bytes to read again, last first
  bool started_ = false, unterminated_ = false;
};

}  // namespace shell
