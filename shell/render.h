// The text forms the shell's own commands write: display widths, hex
// digits, quoted identifiers. Query results are SQLite's formatter's
// (modes.h).
#pragma once

#include <string>
#include <string_view>

namespace shell {

std::string hex(const std::string &bytes);
// "name" with any " doubled: always a valid identifier.
std::string quote_identifier(const std::string &name);

// Columns the text takes on a terminal: one per UTF-8 code point, two for
// East Asian wide and fullwidth characters, none for combining marks.
size_t display_width(std::string_view text);

}  // namespace shell
