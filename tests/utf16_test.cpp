// A host whose strings are UTF-16: opening, preparing, binding, reading
// columns and messages, functions, collations and their names, all in
// UTF-16 (little-endian here, the machine's order) and back.
#include <cstdint>
#include <cstring>
#include <string>

#include "callbacks.h"
#include "database.h"
#include "host.h"

using namespace host;

namespace {

using wide = const char16_t *;
using compare = int (*)(void *, int, const void *, int, const void *);
using needed16 = void (*)(void *, handle, int, const void *);

constexpr int UTF16LE = 2, UTF16BE = 3;

std::u16string wide_text(const void *p) {
  // A null result becomes visible text, so a comparison fails normally instead of reading through
  // a null pointer.
  if (p == nullptr) return u"(null)";
  return static_cast<const char16_t *>(p);
}
// For failure messages.
std::string narrow(const std::u16string &s) {
  std::string out;
  // A character outside ASCII becomes ?, and one stored as a surrogate pair becomes two.
  for (char16_t c : s) out += c < 128 ? static_cast<char>(c) : '?';
  return out;
}
// When the check fails, got is evaluated a second time for the message, so it should be a call
// that can be repeated.
#define EXPECT_WIDE(got, want) \
  EXPECT_EQ(wide_text(got), std::u16string(want)) << narrow(wide_text(got))

TEST(Utf16, OpenTakesAWideFileName) {
  const std::string dir = scratch_path("");
  // Copies byte by byte into 16-bit units, which keeps the path intact as long as the directory is
  // plain ASCII.
  std::u16string path(dir.begin(), dir.end());
  path += u"wide-\u00e9\u4e2d.db";
  handle db = nullptr;
  ASSERT_EQ(sqh_open16(path.c_str(), &db), 0);
  ASSERT_EQ(sqh_exec(db, "CREATE TABLE t(a)", nullptr, nullptr, nullptr), 0);
  const std::string name = sqh_db_filename(db, "main");
  const std::string suffix = "wide-\xC3\xA9\xE4\xB8\xAD.db";  // the same name in UTF-8
  // Only the ending is compared, since the directory in front depends on where the test runs.
  EXPECT_EQ(name.substr(name.size() - suffix.size()), suffix) << name;
  EXPECT_EQ(sqh_close(db), 0);
}

class Wide : public Database {};

TEST_F(Wide, PrepareBindAndReadBack) {
  const char16_t sql[] = u"SELECT ?1 AS w\u00f6rd, '\u00fc' || ?1; SELECT 2";
  handle stmt = nullptr;
  const void *tail = nullptr;
  ASSERT_EQ(sqh_prepare16_v2(db, sql, -1, &stmt, &tail), 0);
  // Goes into the fixture's list, and the test does not finalize it itself.
  statements.push_back(stmt);
  // The tail points into the UTF-16 buffer, one code unit past the semicolon.
  EXPECT_EQ(tail, sql + std::u16string(sql).find(u';') + 1);
  const char16_t value[] = u"\u0125\u00e9llo \U0001F600";  // with a surrogate pair
  ASSERT_EQ(sqh_bind_text16(stmt, 1, value, -1, kTransient), 0);
  ASSERT_EQ(sqh_step(stmt), SQH_ROW);
  EXPECT_WIDE(sqh_column_text16(stmt, 0), value);
  // Counts bytes, not characters: six units and a surrogate pair make 8 units, so 16 bytes. In
  // UTF-8 the pair below becomes one four-byte sequence.
  EXPECT_EQ(sqh_column_bytes16(stmt, 0), static_cast<int>(2 * std::u16string(value).size()));
  EXPECT_STREQ(sqh_column_text(stmt, 0), "\xC4\xA5\xC3\xA9llo \xF0\x9F\x98\x80");
  EXPECT_WIDE(sqh_column_text16(stmt, 1), std::u16string(u"\u00fc") + value);
  EXPECT_WIDE(sqh_column_name16(stmt, 0), u"w\u00f6rd");

  // A byte count limits the text; the legacy and v3 forms prepare alike.
  handle partial = nullptr;
  // The limit is in bytes as well: 20 bytes are ten units, which cuts the text to "SELECT 123".
  ASSERT_EQ(sqh_prepare16(db, u"SELECT 12345", 2 * 10, &partial, nullptr), 0);
  ASSERT_EQ(sqh_step(partial), SQH_ROW);
  EXPECT_STREQ(sqh_column_text(partial, 0), "123");
  EXPECT_EQ(sqh_finalize(partial), 0);
  ASSERT_EQ(sqh_prepare16_v3(db, u"SELECT 'v3'", -1, 1 /* PERSISTENT */, &partial, nullptr), 0);
  ASSERT_EQ(sqh_step(partial), SQH_ROW);
  EXPECT_WIDE(sqh_column_text16(partial, 0), u"v3");
  EXPECT_EQ(sqh_finalize(partial), 0);
}

TEST_F(Wide, ColumnMetadataAndMessages) {
  // The names are created through UTF-8 and looked up through UTF-16 below, so both routes must
  // arrive at the same stored text.
  exec("CREATE TABLE \"t\xC3\xA4\"(\"c\xC3\xB6l\" T\xC3\x89XT)");
  handle stmt = nullptr;
  ASSERT_EQ(sqh_prepare16_v2(db, u"SELECT c\u00f6l AS shown FROM t\u00e4", -1, &stmt, nullptr), 0);
  statements.push_back(stmt);
  EXPECT_WIDE(sqh_column_name16(stmt, 0), u"shown");
  EXPECT_WIDE(sqh_column_decltype16(stmt, 0), u"T\u00c9XT");
  EXPECT_WIDE(sqh_column_database_name16(stmt, 0), u"main");
  EXPECT_WIDE(sqh_column_table_name16(stmt, 0), u"t\u00e4");
  EXPECT_WIDE(sqh_column_origin_name16(stmt, 0), u"c\u00f6l");
  EXPECT_EQ(sqh_column_text16(stmt, 0), nullptr);  // no row yet

  handle failed = nullptr;
  EXPECT_EQ(sqh_prepare16_v2(db, u"SELECT * FROM nowh\u00e9re", -1, &failed, nullptr), SQH_ERROR);
  EXPECT_WIDE(sqh_errmsg16(db), u"no such table: nowh\u00e9re");

  EXPECT_EQ(sqh_complete16(u"SELECT '\u00e9';"), 1);
  // The quote is never closed, so the semicolon belongs to the string and the statement is
  // incomplete.
  EXPECT_EQ(sqh_complete16(u"SELECT '\u00e9;"), 0);
}

// wide_echo(kind, text): each UTF-16 way of reading an argument and setting
// the result.
void wide_echo(handle ctx, int, handle *argv) {
  handle arg = argv[1];
  // A kind outside 0 to 4 sets no result, which SQLite then returns as NULL.
  switch (sqh_value_int(argv[0])) {
    case 0: return sqh_result_text16(ctx, sqh_value_text16(arg), -1, kTransient);
    case 1:
      return sqh_result_text16le(ctx, sqh_value_text16le(arg), sqh_value_bytes16(arg), kTransient);
    // SQLite converts the argument to big-endian and the result back, so the echo equals the input
    // only if both calls agree on the byte order.
    case 2: return sqh_result_text16be(ctx, sqh_value_text16be(arg), -1, kTransient);
    case 3: {
      // Big-endian bytes read as such: the first byte of 'A' is 0.
      const unsigned char *be = static_cast<const unsigned char *>(sqh_value_text16be(arg));
      // For 'A' the bytes are 0 and 65, giving 65; in little-endian order the sum would be 65 *
      // 256 = 16640.
      return sqh_result_int(ctx, be[0] * 256 + be[1]);
    }
    case 4: return sqh_result_error16(ctx, u"wide \u00e9rror", -1);
  }
}

TEST_F(Wide, FunctionsReadAndAnswerInUtf16) {
  ASSERT_EQ(
      sqh_create_function16(db, u"wide_echo", 2, UTF16LE, nullptr, wide_echo, nullptr, nullptr), 0);
  for (int kind = 0; kind < 3; ++kind) {
    const std::string sql =
        "SELECT wide_echo(" + std::to_string(kind) + ", 'A\xC3\xA9\xE4\xB8\xAD')";
    EXPECT_EQ(first_value(db, sql.c_str()), "A\xC3\xA9\xE4\xB8\xAD") << kind;
  }
  EXPECT_EQ(first_value(db, "SELECT wide_echo(3, 'A')"), "65");
  handle stmt = prepare("SELECT wide_echo(4, '')");
  // An error set inside the function surfaces as the result of the step, with its message
  // converted to UTF-8 for sqh_errmsg.
  EXPECT_EQ(sqh_step(stmt), SQH_ERROR);
  EXPECT_STREQ(sqh_errmsg(db), "wide \xC3\xA9rror");
}

// Orders by the last UTF-16 code unit first: unlike any built-in order.
int backwards(void *, int n1, const void *a, int n2, const void *b) {
  // SQLite passes lengths in bytes and does not promise a terminator, so the strings are built
  // from n / 2 code units.
  std::u16string left(static_cast<const char16_t *>(a), n1 / 2);
  std::u16string right(static_cast<const char16_t *>(b), n2 / 2);
  return std::u16string(left.rbegin(), left.rend())
      .compare(std::u16string(right.rbegin(), right.rend()));
}

// Global, because the callback is a plain function pointer and is registered with a null user
// pointer.
struct Needed {
  std::u16string name;
  int encoding = 0;
} needed;
void register_when_needed(void *, handle db, int encoding, const void *name) {
  // Copied at once, since the pointer is SQLite's and is not to be relied on after the callback
  // returns.
  needed.name = static_cast<const char16_t *>(name);
  needed.encoding = encoding;
  // The collation must exist before the callback returns, because SQLite then looks it up again.
  // It may be registered for UTF-16 although UTF-8 was asked for; SQLite converts the text.
  sqh_create_collation16(db, static_cast<const char16_t *>(name), UTF16LE, nullptr, backwards);
}

TEST_F(Wide, CollationsRegisteredAndNamedInUtf16) {
  exec("CREATE TABLE t(x); INSERT INTO t VALUES('ab'), ('ba'), ('\xC3\xA9z'), ('za')");
  ASSERT_EQ(sqh_create_collation16(db, u"backw\u00e4rds", UTF16LE, nullptr, backwards), 0);
  EXPECT_EQ(first_value(db,
                        "SELECT group_concat(x, ' ') FROM"
                        " (SELECT x FROM t ORDER BY x COLLATE \"backw\xC3\xA4rds\")"),
            "ba za ab \xC3\xA9z");

  // Cleared first, so the checks at the end can only see what this callback recorded.
  needed = {};
  ASSERT_EQ(sqh_collation_needed16(db, nullptr, register_when_needed), 0);
  EXPECT_EQ(first_value(db,
                        "SELECT group_concat(x, ' ') FROM"
                        " (SELECT x FROM t ORDER BY x COLLATE l\xC3\xA4te)"),
            "ba za ab \xC3\xA9z");
  EXPECT_EQ(needed.name, u"l\u00e4te");
  EXPECT_EQ(needed.encoding, 1);  // the connection's encoding: UTF-8
}

}  // namespace
