// SQLite's query result formatter as a host calls it: the settings
// laid out in host memory, the output as a text the host frees with
// sqh_free or through a cdecl write callback. Each rendering is compared
// with SQLite's formatter linked directly into this program, on the same
// rows, and a few with the text they must be.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "database.h"
#include "host.h"
#include "qrf.h"
#include "sqlite3.h"

using namespace host;

namespace {

// sqh_qrf_spec as a host lays it out: on 32-bit Windows its offsets are
// those of sqh-api.json.
struct spec {
  // Fields must stay in this order and with these widths, because the struct is handed to the
  // library as raw memory. The thirteen one-byte fields end at offset 13, so one padding byte
  // precedes nWrap.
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
// reference() copies this struct byte for byte into a sqlite3_qrf_spec, so the two must be equally
// large. Size alone would not reveal two swapped fields of the same width.
static_assert(sizeof(spec) == sizeof(sqlite3_qrf_spec));
#if defined(_WIN32)
// With 4-byte pointers, the four int16_t from offset 14 end at 22, two padding bytes put
// nMultiInsert at 24, four 32-bit fields put aWidth at 40, and eleven pointers from there end at
// 84.
static_assert(sizeof(spec) == 84 && offsetof(spec, nWrap) == 14 &&
              offsetof(spec, nMultiInsert) == 24 && offsetof(spec, aWidth) == 40 &&
              offsetof(spec, zNull) == 60 && offsetof(spec, xWrite) == 68 &&
              offsetof(spec, pzOutput) == 80);
#endif

// The columns have no declared type, so each value keeps the storage class it is written with. The
// rows cover the smallest 64-bit integer, an infinity (1e999 overflows a double), an empty blob
// beside a NULL, wide characters, raw control characters and a text with an embedded NUL.
const char *const kRows =
    "CREATE TABLE t(n, r, s, b);"
    "INSERT INTO t VALUES(1, 2.5, 'plain', x'00ff41');"
    "INSERT INTO t VALUES(-9223372036854775808, 1e100, 'it''s \"q\", a,b', NULL);"
    "INSERT INTO t VALUES(NULL, -0.0, 'two' || char(10) || 'lines' || char(9) || 'tab', x'');"
    "INSERT INTO t VALUES(42, 1e999, '日本語のテキスト', 'text');"
    "INSERT INTO t VALUES(7, 0.1, 'a' || char(1) || 'b' || char(27) || '[0m',"
    " 'x' || char(0) || 'y');"
    "INSERT INTO t VALUES(8, -1e-300, 'The quick brown fox jumps over the lazy dog, and then "
    "the quick brown fox jumps over the lazy dog once more, for a value of more than a "
    "hundred characters.', 3);";
// The alias holds a comma, so the column title needs quoting too, and the ORDER BY fixes the row
// order that both renderings must share.
const char *const kQuery = "SELECT n, r, s AS \"s, text\", b FROM t ORDER BY rowid";

// What SQLite's own formatter makes of the query with the same settings.
std::string reference(const spec &s, const char *query = kQuery) {
  // A private in-memory database filled from the same kRows, so nothing is shared with the
  // connection the library under test uses.
  sqlite3 *db = nullptr;
  EXPECT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, kRows, nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_stmt *stmt = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, query, -1, &stmt, nullptr), SQLITE_OK);
  sqlite3_qrf_spec native;
  // The types differ only in name, so the bytes are copied. Pointers such as aWidth and zNull are
  // copied as they are and must still be valid here.
  std::memcpy(&native, &s, sizeof native);
  char *out = nullptr;
  // The output settings are replaced on the copy: whatever destination the caller chose, the
  // reference is always collected as a text.
  native.pzOutput = &out;
  native.xWrite = nullptr;
  EXPECT_EQ(sqlite3_format_query_result(stmt, &native, nullptr), SQLITE_OK);
  // A null out counts as empty output, since a std::string cannot be built from a null pointer.
  std::string text = out ? out : "";
  sqlite3_free(out);
  // The statement must go before the connection, as sqlite3_close refuses to close while one is
  // outstanding.
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return text;
}

class QueryFormat : public Database {
 protected:
  void SetUp() override {
    Database::SetUp();
    exec(kRows);
  }

  // The library's rendering into a text it allocated, released with sqh_free.
  std::string format(spec s, const char *query = kQuery) {
    // The spec came by value, so pointing pzOutput at a local below does not leave a dangling
    // pointer in the caller's copy.
    handle stmt = prepare(query);
    char *out = nullptr;
    s.pzOutput = &out;
    handle err = nullptr;
    EXPECT_EQ(sqh_format_query_result(stmt, &s, &err), SQH_OK);
    EXPECT_EQ(err, nullptr);
    std::string text = out ? out : "";
    sqh_free(out);
    return text;
  }
};

// Zeroing leaves every option at its default. The version must then be set to 1; RefusalsAndErrors
// shows 2 being refused.
spec styled(int style) {
  spec s{};
  s.iVersion = 1;
  s.eStyle = static_cast<uint8_t>(style);
  return s;
}

// Crosses 15 styles with 14 variants, 210 comparisons. They prove only that both formatters agree;
// KnownRenderings pins actual text.
TEST_F(QueryFormat, EveryStyleAndOptionRendersAsSqliteItself) {
  struct variant {
    const char *what;
    void (*set)(spec &);
  };
  const variant variants[] = {
      {"defaults", [](spec &) {}},
      {"titles on, NULL shown", [](spec &s) { s.bTitles = SQH_QRF_SW_On, s.zNull = "NULL"; }},
      {"titles off", [](spec &s) { s.bTitles = SQH_QRF_SW_Off; }},
      {"wrapped at 20 on words", [](spec &s) { s.nWrap = 20, s.bWordWrap = SQH_QRF_SW_On; }},
      {"a 60-column screen", [](spec &s) { s.nScreenWidth = 60; }},
      {"widths and alignments",
       [](spec &s) {
         // Static because the spec keeps only the pointers and is read after this lambda has
         // returned. The four widths match the four columns of kQuery, while the alignments cover
         // just the first two.
         static const int16_t w[] = {5, -8, 12, 0};
         static const uint8_t a[] = {SQH_QRF_ALIGN_Right, SQH_QRF_ALIGN_Center};
         s.aWidth = w, s.nWidth = 4, s.aAlign = a, s.nAlign = 2;
       }},
      {"SQL text and hex blobs",
       [](spec &s) { s.eText = SQH_QRF_TEXT_Sql, s.eBlob = SQH_QRF_BLOB_Hex; }},
      {"JSON text and blobs",
       [](spec &s) { s.eText = SQH_QRF_TEXT_Json, s.eBlob = SQH_QRF_BLOB_Json; }},
      {"Tcl blobs, symbol escapes",
       [](spec &s) { s.eBlob = SQH_QRF_BLOB_Tcl, s.eEsc = SQH_QRF_ESC_Symbol; }},
      {"no escapes", [](spec &s) { s.eEsc = SQH_QRF_ESC_Off; }},
      {"separators", [](spec &s) { s.zColumnSep = " ; ", s.zRowSep = "<\n"; }},
      {"a table name, multi-row inserts",
       [](spec &s) { s.zTableName = "out \"t\"", s.nMultiInsert = 200; }},
      {"limits", [](spec &s) { s.nCharLimit = 10, s.nLineLimit = 2, s.nTitleLimit = 3; }},
      {"no border", [](spec &s) { s.bBorder = SQH_QRF_SW_Off; }},
  };
  const int styles[] = {SQH_QRF_STYLE_Auto,   SQH_QRF_STYLE_Box,   SQH_QRF_STYLE_Column,
                        SQH_QRF_STYLE_Count,  SQH_QRF_STYLE_Csv,   SQH_QRF_STYLE_Html,
                        SQH_QRF_STYLE_Insert, SQH_QRF_STYLE_Json,  SQH_QRF_STYLE_JObject,
                        SQH_QRF_STYLE_Line,   SQH_QRF_STYLE_List,  SQH_QRF_STYLE_Markdown,
                        SQH_QRF_STYLE_Off,    SQH_QRF_STYLE_Quote, SQH_QRF_STYLE_Table};
  for (int style : styles) {
    for (const variant &v : variants) {
      // Each pair starts from a fresh spec, so one variant's settings cannot leak into the next.
      spec s = styled(style);
      v.set(s);
      EXPECT_EQ(format(s), reference(s)) << "style " << style << ", " << v.what;
    }
  }
  // The plan styles, on statements that have plans.
  const char *plan = "EXPLAIN QUERY PLAN SELECT * FROM t WHERE n IN (SELECT n FROM t) ORDER BY s";
  EXPECT_EQ(format(styled(SQH_QRF_STYLE_Eqp), plan), reference(styled(SQH_QRF_STYLE_Eqp), plan));
  const char *code = "EXPLAIN SELECT n FROM t WHERE n > 1";
  EXPECT_EQ(format(styled(SQH_QRF_STYLE_Explain), code),
            reference(styled(SQH_QRF_STYLE_Explain), code));
}

TEST_F(QueryFormat, KnownRenderings) {
  const char *query = "SELECT 1 AS a, NULL AS b, 'x|y' AS c UNION ALL SELECT 22, 2.5, x'41'";
  const struct {
    int style;
    const char *expected;
  } cases[] = {
      {SQH_QRF_STYLE_List, "a|b|c\n1||x|y\n22|2.5|A\n"},
      {SQH_QRF_STYLE_Csv, "a,b,c\r\n1,,x|y\r\n22,2.5,\"\\101\"\r\n"},
      {SQH_QRF_STYLE_Quote, "'a','b','c'\n1,NULL,'x|y'\n22,2.5,x'41'\n"},
      {SQH_QRF_STYLE_Json,
       "[{\"a\":1,\"b\":null,\"c\":\"x|y\"},\n{\"a\":22,\"b\":2.5,\"c\":\"\\u0041\"}]\n"},
      {SQH_QRF_STYLE_Box,
       "╭────┬─────┬─────╮\n│ a  │  b  │  c  │\n╞════╪═════╪═════╡\n│  1 │     │ x|y │\n"
       "│ 22 │ 2.5 │ A   │\n╰────┴─────┴─────╯\n"},
      {SQH_QRF_STYLE_Count, "2\n"},
  };
  for (const auto &c : cases) {
    spec s = styled(c.style);
    // These three expected texts begin with a title row, so titles are switched on explicitly. The
    // others are checked with their default.
    if (c.style == SQH_QRF_STYLE_List || c.style == SQH_QRF_STYLE_Csv ||
        c.style == SQH_QRF_STYLE_Quote)
      s.bTitles = SQH_QRF_SW_On;
    const std::string got = format(s, query);
    EXPECT_EQ(got, reference(s, query)) << "style " << c.style;
    // The fixed text would catch a change that alters both formatters alike, which the comparison
    // above cannot see.
    EXPECT_EQ(got, c.expected) << "style " << c.style;
  }
}

struct written {
  std::string text;
  int calls = 0;
  int fail_at = 0;  // the call that answers an error, 0 for none
};

int write_piece(void *arg, const char *z, long long n) {
  auto *w = static_cast<written *>(arg);
  // The count goes up before the test, so calls are numbered from 1 and a fail_at of 0 never
  // matches. The failing call appends nothing.
  if (++w->calls == w->fail_at) return SQH_IOERR;
  w->text.append(z, static_cast<size_t>(n));
  return 0;
}

TEST_F(QueryFormat, WritesThroughTheCallbackAndAppendsToAText) {
  spec s = styled(SQH_QRF_STYLE_Line);
  const std::string expected = reference(s);

  written w;
  s.xWrite = write_piece;
  s.pWriteArg = &w;
  EXPECT_EQ(sqh_format_query_result(prepare(kQuery), &s, nullptr), SQH_OK);
  EXPECT_EQ(w.text, expected);
  EXPECT_GT(w.calls, 1) << "line style writes row by row";

  // A failing write stops the call with its code and a message.
  written failing;
  // The first piece is accepted and the second refused. This relies on the line style writing more
  // than once, as checked above.
  failing.fail_at = 2;
  s.pWriteArg = &failing;
  handle err = nullptr;
  EXPECT_EQ(sqh_format_query_result(prepare(kQuery), &s, &err), SQH_IOERR);
  ASSERT_NE(err, nullptr);
  EXPECT_NE(std::string(static_cast<const char *>(err)).find("write"), std::string::npos);
  sqh_free(err);
  // Exactly two calls: nothing more is written after the refusal.
  EXPECT_EQ(failing.calls, 2);

  // Output appended to a text the host already holds from SQLite.
  spec list = styled(SQH_QRF_STYLE_List);
  // The text comes from the library's allocator because appending may have to reallocate it. Four
  // bytes hold the three characters and the terminating NUL.
  char *out = static_cast<char *>(sqh_malloc(4));
  std::memcpy(out, "<<\n", 4);
  list.pzOutput = &out;
  EXPECT_EQ(sqh_format_query_result(prepare("SELECT 1, 2"), &list, nullptr), SQH_OK);
  EXPECT_EQ(sqh_format_query_result(prepare("SELECT 3"), &list, nullptr), SQH_OK);
  // The calls append in turn, "1|2\n" and then "3\n", and the text already there is kept.
  EXPECT_STREQ(out, "<<\n1|2\n3\n");
  sqh_free(out);
}

TEST_F(QueryFormat, RefusalsAndErrors) {
  spec s = styled(SQH_QRF_STYLE_List);
  EXPECT_EQ(sqh_format_query_result(nullptr, &s, nullptr), SQH_OK) << "no statement: nothing";
  EXPECT_EQ(sqh_format_query_result(prepare("SELECT 1"), nullptr, nullptr), SQH_MISUSE);

  handle err = nullptr;
  s.iVersion = 2;
  EXPECT_EQ(sqh_format_query_result(prepare("SELECT 1"), &s, &err), SQH_ERROR);
  ASSERT_NE(err, nullptr);
  EXPECT_STREQ(static_cast<const char *>(err), "unusable sqlite3_qrf_spec.iVersion (2)");
  sqh_free(err);

  // A statement that fails while it runs reports SQLite's error.
  s.iVersion = 1;
  char *out = nullptr;
  s.pzOutput = &out;
  // The pointer still holds the message just freed, so it is cleared for the ASSERT_NE below to
  // prove that a new one was set.
  err = nullptr;
  // The first row succeeds and the second fails, as 9223372036854775808 is one more than the
  // largest 64-bit integer.
  const int rc = sqh_format_query_result(
      prepare("SELECT 1 UNION ALL SELECT abs(-9223372036854775808)"), &s, &err);
  EXPECT_EQ(rc, SQH_ERROR);
  ASSERT_NE(err, nullptr);
  EXPECT_STREQ(static_cast<const char *>(err), "integer overflow");
  sqh_free(err);
  sqh_free(out);
}

TEST(QueryFormatWidth, CharactersAndTexts) {
  // A combining accent (0x0301) takes no column, while a CJK character and a fullwidth letter take
  // two each.
  const struct {
    int c, width;
  } chars[] = {{'a', 1}, {0x00E9, 1}, {0x0301, 0}, {0x65E5, 2}, {0xFF21, 2}};
  for (const auto &c : chars) {
    EXPECT_EQ(sqh_qrf_wcwidth(c.c), c.width) << std::hex << c.c;
    EXPECT_EQ(sqh_qrf_wcwidth(c.c), sqlite3_qrf_wcwidth(c.c)) << std::hex << c.c;
  }
  // Two wide characters make 4, the space, a, b and c make 4 more, and the terminal escape
  // sequences count for nothing.
  EXPECT_EQ(sqh_qrf_wcswidth("日本 ab\x1b[1mc\x1b[0m"), 8);
  EXPECT_EQ(sqh_qrf_wcswidth(""), 0);
  EXPECT_EQ(sqh_qrf_wcswidth(nullptr), 0) << "answered by the library";
}

}  // namespace
