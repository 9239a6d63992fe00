// The text forms the shell's own commands write: display widths, hex
// digits, quoted identifiers.
#include "render.h"

namespace shell {

namespace {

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

}  // namespace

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

// Doubling the inner quotes keeps a table name with a double quote in it one identifier.
std::string quote_identifier(const std::string &name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

}  // namespace shell
