// The output modes of SQLite's shell, each a settings structure for SQLite's query
// result formatter (sqh_format_query_result), with the shell's settings
// around it: the table of modes, what .mode and the command line change, and
// the settings one statement is formatted with.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sqh_constants.h"

namespace shell {

// The formatter's codes (sqh_constants.h), as the shell uses them.
constexpr uint8_t qrf_style_auto = SQH_QRF_STYLE_Auto, qrf_style_eqp = SQH_QRF_STYLE_Eqp,
                  qrf_style_explain = SQH_QRF_STYLE_Explain, qrf_style_html = SQH_QRF_STYLE_Html,
                  qrf_style_insert = SQH_QRF_STYLE_Insert;
constexpr uint8_t qrf_text_plain = SQH_QRF_TEXT_Plain, qrf_text_sql = SQH_QRF_TEXT_Sql,
                  qrf_text_csv = SQH_QRF_TEXT_Csv, qrf_text_html = SQH_QRF_TEXT_Html,
                  qrf_text_tcl = SQH_QRF_TEXT_Tcl, qrf_text_json = SQH_QRF_TEXT_Json,
                  qrf_text_relaxed = SQH_QRF_TEXT_Relaxed;
constexpr uint8_t qrf_blob_auto = SQH_QRF_BLOB_Auto, qrf_blob_text = SQH_QRF_BLOB_Text,
                  qrf_blob_sql = SQH_QRF_BLOB_Sql, qrf_blob_json = SQH_QRF_BLOB_Json;
constexpr uint8_t qrf_sw_off = SQH_QRF_SW_Off, qrf_sw_on = SQH_QRF_SW_On;

// The formatter's settings, laid out in the shell's memory as
// sqh_qrf_spec (sqh.h) is: the formatter reads it there.
struct QrfSpec {
  uint8_t iVersion, eStyle, eEsc, eText, eTitle, eBlob, bTitles, bWordWrap, bTextJsonb, eDfltAlign,
      eTitleAlign, bSplitColumn, bBorder;
  int16_t nWrap, nScreenWidth, nLineLimit, nTitleLimit;
  uint32_t nMultiInsert;
  int32_t nCharLimit, nWidth, nAlign;
  const int16_t *aWidth;
  const uint8_t *aAlign;
  const char *zColumnSep, *zRowSep, *zTableName, *zNull;
  char *(*xRender)(void *, void *);
  int (*xWrite)(void *, const char *, long long);
  void *pRenderArg, *pWriteArg;
  char **pzOutput;
};

// The modes, in the order of SQLite's shell (their numbers are its own).
enum ModeId : unsigned char {
  mode_ascii,
  mode_box,
  mode_c,
  mode_column,
  mode_count,
  mode_csv,
  mode_html,
  mode_insert,
  mode_jatom,
  mode_jobject,
  mode_json,
  mode_line,
  mode_list,
  mode_markdown,
  mode_off,
  mode_psql,
  mode_qbox,
  mode_quote,
  mode_split,
  mode_table,
  mode_tabs,
  mode_tcl,
  mode_www,
  mode_count_of
};
constexpr int mode_batch = 50, mode_tty = 51;  // the defaults, as .mode names them

struct ModeInfo {
  const char *name;
  unsigned char column_sep, row_sep, null_text;  // indexes of mode_strings
  unsigned char text, title, blob;               // SQH_QRF_TEXT_X, _TEXT_X, _BLOB_X
  unsigned char titles;                          // 0: n/a, 1: off, 2: on
  unsigned char style;                           // SQH_QRF_STYLE_X
  unsigned char kind;                            // 0: other, 1: line, 2: columnar
  unsigned char flags;                           // 1: no border, 2: split column
};
extern const ModeInfo mode_info[mode_count_of];
extern const char *const mode_strings[];

// The shell's output settings: SQLite's shell's Mode.
struct OutputMode {
  int id = mode_list;
  QrfSpec spec{};  // the pointers are set per statement, from the members below
  std::optional<std::string> column_sep, row_sep, null_text, table_name;
  std::vector<int16_t> widths;
  std::vector<uint8_t> aligns;
  bool auto_screen_width = false;
  bool titles_set = false;  // .headers or -header chose; a mode change keeps it
  bool echo = false;
  bool auto_explain = true;
  int auto_eqp = 0;  // 0 off, 1 on, 2 trigger, 3 full
};

// Makes `id` the mode (SQLite's modeChange): its separators, NULL text,
// quoting and titles; mode_batch and mode_tty are the two defaults.
void change_mode(OutputMode &mode, int id);
// The default: the terminal's mode (qbox, limits on) on a terminal, else list.
void default_mode(OutputMode &mode, bool terminal);
// A mode's number by name, mode_batch or mode_tty, or -1.
int find_mode(const std::string &name);

// The formatter's names of escape modes and text quotings, by code.
extern const char *const escape_names[];
extern const char *const quote_names[];

// A C string literal of the text, as SQLite's shell shows settings.
std::string c_string(const std::string &text);

}  // namespace shell
