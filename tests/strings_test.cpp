// Text that SQLite builds for the host: the string builder, mprintf and
// snprintf with their one argument (SQL quoting above all), result tables,
// LIKE matching and the keyword list.
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "database.h"
#include "host.h"

using namespace host;

namespace {

// Both overloads pack the single format argument into a pointer-wide value. An int is widened with
// its sign first, so -1 keeps its low 32 bits set and %x prints ffffffff.
const void *arg(const char *s) { return s; }
const void *arg(int n) { return reinterpret_cast<const void *>(static_cast<intptr_t>(n)); }

// Text that SQLite allocated, taken over and released with sqh_free.
std::string take(char *z) {
  // Null gets a text of its own, so a test can compare it like any other result and tell it from
  // an empty string.
  if (z == nullptr) return "<null>";
  std::string s = z;
  sqh_free(z);
  return s;
}

constexpr int SQLITE_TOOBIG = 18;

// ---- mprintf and snprintf ---------------------------------------------------------

TEST(Printf, OneArgumentQuotesSqlSafely) {
  // %Q adds the outer quotes, doubles the inner ones and turns null into a bare NULL. %q only
  // doubles, so the format supplies the quotes: the three in a'b''c become six. %w doubles double
  // quotes, for identifiers.
  const struct {
    const char *format;
    const void *argument;
    const char *expected;
  } cases[] = {
      {"SELECT %Q", arg("it's \"here\""), "SELECT 'it''s \"here\"'"},
      {"SELECT %Q", nullptr, "SELECT NULL"},
      {"'%q'", arg("a'b''c"), "'a''b''''c'"},
      {"CREATE TABLE \"%w\"(a)", arg("my \"t\""), "CREATE TABLE \"my \"\"t\"\"\"(a)"},
      {"%d rows", arg(-42), "-42 rows"},
      {"%x", arg(-1), "ffffffff"},
      {"%c!", arg('z'), "z!"},
      {"%s and %%", arg("plain"), "plain and %"},
      {"no argument", nullptr, "no argument"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(take(sqh_mprintf(c.format, c.argument)), c.expected) << c.format;
  }
  // A null format gives null, not an empty string.
  EXPECT_EQ(take(sqh_mprintf(nullptr, nullptr)), "<null>");
}

TEST(Printf, SnprintfWritesAtMostTheBufferAndReturnsIt) {
  char buffer[8];
  std::memset(buffer, '#', sizeof buffer);
  // The full result 'O''Brien' has ten characters. Eight bytes hold seven of them and the zero, so
  // the closing quote is lost and the text is no longer a complete SQL literal.
  EXPECT_EQ(sqh_snprintf(sizeof buffer, buffer, "%Q", arg("O'Brien")), buffer);
  EXPECT_STREQ(buffer, "'O''Bri");  // seven bytes and the terminating zero

  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(sqh_snprintf(0, buffer, "%Q", arg("x")), buffer);
  EXPECT_EQ(buffer[0], '#') << "a size of 0 writes nothing";
}

// ---- String builder -----------------------------------------------------------------

class Builder : public Database {};

TEST_F(Builder, BuildsSqlFromPiecesWithQuoting) {
  handle str = sqh_str_new(db);
  ASSERT_NE(str, nullptr);
  sqh_str_appendall(str, "INSERT INTO t VALUES(");
  sqh_str_appendf(str, "%Q", arg("say \"hi\", it's 'quoted'"));
  // Adds ", 12" and leaves out "345".
  sqh_str_append(str, ", 12345", 4);        // only the first four bytes
  sqh_str_appendchar(str, 3, 0x100 + ')');  // only the low 8 bits are the character
  EXPECT_EQ(sqh_str_errcode(str), 0);
  const std::string expected = "INSERT INTO t VALUES('say \"hi\", it''s ''quoted''', 12)))";
  EXPECT_EQ(sqh_str_length(str), static_cast<int>(expected.size()));
  // Copied into a string while the builder is alive: the pointer belongs to the builder, and
  // sqh_str_finish below ends it.
  EXPECT_EQ(std::string(sqh_str_value(str)), expected);
  // Finishing hands the text to the caller and destroys the builder, so str must not be used or
  // freed after this; take releases the text.
  const std::string sql = take(sqh_str_finish(str));
  EXPECT_EQ(sql, expected);

  // The built statement stores the text with its quotes intact.
  exec("CREATE TABLE t(a, b)");
  // Three closing parentheses were appended to test the repeat count. Dropping two leaves the one
  // that the statement needs.
  const std::string one_paren = sql.substr(0, sql.size() - 2);
  exec(one_paren.c_str());
  EXPECT_EQ(first_value(db, "SELECT a FROM t"), "say \"hi\", it's 'quoted'");
}

TEST_F(Builder, ResetEmptiesAndFinishOfNothingIsNull) {
  // A builder can do without a connection; SQLite's built-in maximum length then applies.
  handle str = sqh_str_new(nullptr);
  sqh_str_appendall(str, "discarded");
  // Reset drops the text but keeps the builder usable, so the result below is "7" and not
  // "discarded7".
  sqh_str_reset(str);
  EXPECT_EQ(sqh_str_length(str), 0);
  sqh_str_appendf(str, "%d", arg(7));
  EXPECT_EQ(take(sqh_str_finish(str)), "7");

  handle empty = sqh_str_new(db);
  // The result is null because there is no text, yet the builder is still destroyed, so no free
  // follows.
  EXPECT_EQ(sqh_str_finish(empty), nullptr);
}

TEST_F(Builder, TheConnectionsLengthLimitStopsTheText) {
  // SQLITE_LIMIT_LENGTH; SQLite 3.53.4 raises a limit below 30 to 30.
  EXPECT_EQ(sqh_limit(db, 0, 10), 1000000000);
  // Setting a limit returns the previous one, and -1 only asks. The limit is lowered before
  // sqh_str_new because a builder takes it from the connection when it is created.
  EXPECT_EQ(sqh_limit(db, 0, -1), 30);
  handle str = sqh_str_new(db);
  // 31 characters, one over the limit. The builder does not keep the first 30: it drops all its
  // text and records the error.
  sqh_str_appendall(str, "0123456789012345678901234567890");
  EXPECT_EQ(sqh_str_errcode(str), SQLITE_TOOBIG);
  EXPECT_EQ(sqh_str_length(str), 0);
  EXPECT_EQ(sqh_str_finish(str), nullptr);
}

TEST_F(Builder, TruncateShortensOnlyToAShorterLength) {
  // Only a length from 0 up to the current 10 has an effect; a longer or negative one leaves the
  // text alone. The last entry is the smallest int, written as a subtraction because 2147483648
  // does not fit the type.
  const struct {
    int n;
    const char *left;  // 0: empty, sqh_str_value answers 0
  } cases[] = {{4, "0123"},
               {0, nullptr},
               {9, "012345678"},
               {10, "0123456789"},
               {11, "0123456789"},
               {-1, "0123456789"},
               {-2147483647 - 1, "0123456789"}};
  for (const auto &c : cases) {
    handle str = sqh_str_new(db);
    sqh_str_appendall(str, "0123456789");
    sqh_str_truncate(str, c.n);
    // EXPECT_STREQ also compares null pointers, which covers the emptied builder.
    EXPECT_STREQ(sqh_str_value(str), c.left) << c.n;
    EXPECT_EQ(sqh_str_length(str), c.left ? static_cast<int>(std::strlen(c.left)) : 0) << c.n;
    sqh_str_appendall(str, "+");  // the text goes on from the cut
    EXPECT_EQ(take(sqh_str_finish(str)), std::string(c.left ? c.left : "") + "+") << c.n;
  }
  sqh_str_truncate(nullptr, 1);  // SQLite's own check
}

TEST_F(Builder, FreeReleasesTheBuilderAndItsText) {
  // The baseline for the leak check: once a builder is freed, SQLite's count of allocated bytes
  // must be back at exactly this value.
  int64_t before = 0;
  sqh_memory_used_into(&before);
  for (const char *text : {"", "short", "a text long enough to be moved to the heap twice over"}) {
    handle str = sqh_str_new(db);
    sqh_str_appendall(str, text);
    // A thousand more characters, so that even the empty text makes the builder allocate room
    // before it is freed.
    sqh_str_appendchar(str, 1000, 'x');
    sqh_str_free(str);
    int64_t after = 0;
    sqh_memory_used_into(&after);
    EXPECT_EQ(after, before) << text;
  }
  // A builder that was never written to has no text block, only itself to release.
  handle empty = sqh_str_new(db);
  sqh_str_free(empty);
  sqh_str_free(nullptr);  // does nothing
}

// ---- Result tables ---------------------------------------------------------------------

TEST_F(Builder, GetTableGivesNamesThenRowsAsText) {
  exec("CREATE TABLE t(a, b); INSERT INTO t VALUES(1, 'x'), (NULL, 'it''s')");
  char **table = nullptr;
  int rows = -1, columns = -1;
  char *message = nullptr;
  ASSERT_EQ(sqh_get_table(db, "SELECT a, b FROM t", &table, &rows, &columns, &message), 0);
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(columns, 2);
  EXPECT_EQ(message, nullptr);
  // Names first, then the rows from left to right. The NULL comes back as a null pointer, and it's
  // has a single quote because the doubling belongs to the SQL literal, not to the stored value.
  const char *expected[] = {"a", "b", "1", "x", nullptr, "it's"};
  for (int i = 0; i < 6; ++i) {
    if (expected[i] == nullptr) {
      EXPECT_EQ(table[i], nullptr) << i;
    } else {
      EXPECT_STREQ(table[i], expected[i]) << i;
    }
  }
  sqh_free_table(table);

  EXPECT_EQ(sqh_get_table(db, "SELECT missing FROM t", &table, &rows, &columns, &message),
            SQH_ERROR);
  // take copies the message and releases it; on failure the table pointer is set to null, so there
  // is no table to free.
  EXPECT_EQ(take(message), "no such column: missing");
  EXPECT_EQ(table, nullptr);
}

// ---- LIKE and keywords ------------------------------------------------------------------

TEST(Strlike, MatchesAsSqlLikeWithAnEscape) {
  // An expected 0 means a match, as in strcmp. With the escape '!' the pattern 100!% matches only
  // a literal percent sign; with escape 0 there is no escape character, and 100% also matches
  // 1000.
  const struct {
    const char *pattern, *text;
    int escape, expected;
  } cases[] = {
      {"a%", "ABC", 0, 0},  // case-insensitive for ASCII
      {"a_c", "abc", 0, 0},      {"a_c", "abbc", 0, 1},  {"100!%", "100%", '!', 0},
      {"100!%", "1000", '!', 1}, {"100%", "1000", 0, 0},
  };
  for (const auto &c : cases) {
    // Compares only zero against non-zero, since the exact value for a mismatch carries no
    // meaning.
    EXPECT_EQ(sqh_strlike(c.pattern, c.text, c.escape) != 0, c.expected != 0)
        << c.pattern << " " << c.text;
  }
}

TEST(Keywords, EveryNameIsAKeywordAndOthersAreNot) {
  const int count = sqh_keyword_count();
  EXPECT_EQ(count, 147);  // SQLite 3.46.1
  // A set drops duplicates, so a size equal to the count at the end proves that the names are all
  // different.
  std::set<std::string> names;
  for (int i = 0; i < count; ++i) {
    const char *name = nullptr;
    int length = 0;
    ASSERT_EQ(sqh_keyword_name(i, &name, &length), 0) << i;
    const std::string keyword(name, length);  // not NUL-terminated
    names.insert(keyword);
    EXPECT_NE(sqh_keyword_check(name, length), 0) << keyword;
  }
  EXPECT_EQ(names.size(), static_cast<size_t>(count));
  EXPECT_TRUE(names.count("SELECT"));
  EXPECT_TRUE(names.count("WITHOUT"));

  const char *name = nullptr;
  int length = 0;
  // Valid indexes run from 0 to count - 1, so count itself and -1 are the nearest ones outside the
  // range.
  EXPECT_EQ(sqh_keyword_name(count, &name, &length), 1);  // SQLITE_ERROR
  EXPECT_EQ(sqh_keyword_name(-1, &name, &length), 1);
  EXPECT_EQ(sqh_keyword_check("select", 6), 1) << "case does not matter";
  EXPECT_EQ(sqh_keyword_check("selectx", 7), 0);
  EXPECT_EQ(sqh_keyword_check("selectx", 6), 1) << "only the given bytes count";
}

}  // namespace
