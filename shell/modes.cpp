/*
 * Holds the table of output modes and turns a mode's name into settings for the formatter.
 * find_mode() maps a name to an id, and change_mode() copies that row of the table into an
 * OutputMode. Two further ids, batch and tty, have no row: they reset the whole object and then
 * build on list or qbox. default_mode() picks between those two for a new session.
 */
#include "modes.h"

#include <cstdio>

namespace shell {

namespace {

constexpr uint8_t text_relaxed = qrf_text_relaxed, sw_no = qrf_sw_off, sw_yes = qrf_sw_on,
                  sw_auto = SQH_QRF_SW_Auto;
constexpr int default_char_limit = 300, default_line_limit = 5, default_title_limit = 20,
              default_multi_insert = 3000;

// A null pointer clears the field, while an empty string sets it to empty text.
void set(std::optional<std::string> &field, const char *text) {
  if (text == nullptr) field.reset();
  else field = text;
}

}  // namespace

// SQLite's shell's table, to the letter: separators, NULL text, quoting of
// text, titles and blobs, whether titles show, the formatter's style.
const char *const mode_strings[] = {nullptr, "\n", "|", " ",    ",",    "\r\n", "\036",
                                    "\037",  "\t", "",  "NULL", "null", "\"\"", ": "};
// A mode's id is its position here, so the order has to agree with the mode_ constants. The first
// three numbers index mode_strings: csv has 4, 5 and 9, which are a comma, "\r\n" and the empty
// string.
const ModeInfo mode_info[mode_count_of] = {
    {"ascii", 7, 6, 9, 1, 1, 0, 1, 12, 0, 0},  {"box", 0, 0, 9, 1, 1, 0, 2, 1, 2, 0},
    {"c", 4, 1, 10, 5, 5, 4, 1, 12, 0, 0},     {"column", 0, 0, 9, 1, 1, 0, 2, 2, 2, 0},
    {"count", 0, 0, 0, 0, 0, 0, 0, 3, 0, 0},   {"csv", 4, 5, 9, 3, 3, 0, 1, 12, 0, 0},
    {"html", 0, 0, 9, 4, 4, 0, 2, 7, 0, 0},    {"insert", 0, 0, 10, 2, 2, 0, 1, 8, 0, 0},
    {"jatom", 4, 1, 11, 6, 6, 0, 1, 12, 0, 0}, {"jobject", 0, 1, 11, 6, 6, 0, 0, 10, 0, 0},
    {"json", 0, 0, 11, 6, 6, 0, 0, 9, 0, 0},   {"line", 13, 1, 9, 1, 1, 0, 0, 11, 1, 0},
    {"list", 2, 1, 9, 1, 1, 0, 1, 12, 0, 0},   {"markdown", 0, 0, 9, 1, 1, 0, 2, 13, 2, 0},
    {"off", 0, 0, 0, 0, 0, 0, 0, 14, 0, 0},    {"psql", 0, 0, 9, 1, 1, 0, 2, 19, 2, 1},
    {"qbox", 0, 0, 10, 2, 1, 0, 2, 1, 2, 0},   {"quote", 4, 1, 10, 2, 2, 0, 1, 12, 0, 0},
    {"split", 0, 0, 9, 1, 1, 0, 1, 2, 2, 2},   {"table", 0, 0, 9, 1, 1, 0, 2, 19, 2, 0},
    {"tabs", 8, 1, 9, 3, 3, 0, 1, 12, 0, 0},   {"tcl", 3, 1, 12, 5, 5, 4, 1, 12, 0, 0},
    {"www", 0, 0, 9, 4, 4, 0, 2, 7, 0, 0}};

const char *const escape_names[] = {"auto", "off", "ascii", "symbol"};
const char *const quote_names[] = {"off", "off", "sql", "hex", "csv", "tcl", "json", "relaxed"};

void change_mode(OutputMode &m, int id) {
  // An id that is neither in the table nor batch or tty, such as the -1 from find_mode(), changes
  // nothing.
  if (id >= 0 && id < mode_count_of) {
    const ModeInfo &info = mode_info[id];
    m.id = id;
    // Index 0 means the mode has no say in the matter, and the current separator stays.
    if (info.column_sep) set(m.column_sep, mode_strings[info.column_sep]);
    if (info.row_sep) set(m.row_sep, mode_strings[info.row_sep]);
    if (info.null_text) set(m.null_text, mode_strings[info.null_text]);
    m.spec.eText = info.text;
    m.spec.eBlob = info.blob;
    // Titles the user has chosen survive a change of mode.
    if (!m.titles_set) m.spec.bTitles = info.titles;
    m.spec.eTitle = info.title;
    m.spec.bBorder = info.flags & 1 ? sw_no : sw_auto;
    if (info.flags & 2) {
      m.spec.bSplitColumn = sw_yes;
      m.auto_screen_width = true;
    } else {
      m.spec.bSplitColumn = sw_no;
    }
  } else if (id == mode_batch || id == mode_tty) {
    // Everything else starts again; echo, whether titles were chosen and
    // .explain stay, as in SQLite's shell.
    OutputMode fresh;
    // Put back only after the nested change_mode() call, which therefore works with the flag of
    // the fresh object.
    const bool titles_set = m.titles_set;
    fresh.echo = m.echo;
    fresh.auto_explain = m.auto_explain;
    fresh.spec.iVersion = 1;
    m = fresh;
    change_mode(m, id == mode_batch ? mode_list : mode_qbox);
    m.titles_set = titles_set;
    // The lines below adjust what qbox has just set, such as its text quoting, so they must come
    // after it.
    if (id == mode_batch) return;
    m.auto_screen_width = true;
    m.spec.eText = text_relaxed;
    m.spec.nCharLimit = default_char_limit;
    m.spec.nLineLimit = default_line_limit;
    m.spec.bTextJsonb = sw_yes;
    m.spec.nTitleLimit = default_title_limit;
    m.spec.nMultiInsert = default_multi_insert;
  }
}

void default_mode(OutputMode &m, bool terminal) {
  m.spec.iVersion = 1;
  // Set before change_mode(), which carries it over into the fresh object.
  m.auto_explain = true;
  change_mode(m, terminal ? mode_tty : mode_batch);
}

// Names match exactly, case included; -1 means there is no such mode.
int find_mode(const std::string &name) {
  for (int i = 0; i < mode_count_of; ++i)
    if (name == mode_info[i].name) return i;
  if (name == "batch") return mode_batch;
  if (name == "tty") return mode_tty;
  return -1;
}

std::string c_string(const std::string &text) {
  std::string out = "\"";
  // Read as unsigned, so that bytes from 0x80 up, as in UTF-8 text, are not negative and do not
  // pass for control characters.
  for (unsigned char c : text) {
    switch (c) {
      case '\\':
      case '"': out += '\\', out += static_cast<char>(c); break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\f': out += "\\f"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char octal[8];
          // Always three digits: 0x1e becomes \036, and a digit that follows in the text cannot be
          // read as part of it.
          std::snprintf(octal, sizeof octal, "\\%03o", c);
          out += octal;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

}  // namespace shell
