// Parameter binding, as a host sees it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "callbacks.h"
#include "database.h"
#include "host.h"

using namespace host;

namespace {

// `releases` is shared by all tests, so it is emptied before each one; the tests count destructor
// calls from zero.
class Binding : public Database {
 protected:
  void SetUp() override {
    Database::SetUp();
    releases = {};
  }

  // What parameter ?1 holds, as "type:quoted value"; the statement is reset.
  std::string bound(handle stmt) {
    // Works only on a statement with the two columns of probe(). Both are text even for a null
    // parameter, as typeof gives "null" and quote gives "NULL", so neither pointer is null after a
    // row. The reset matters: without it the next bind on the statement would be refused.
    EXPECT_EQ(sqh_step(stmt), SQH_ROW) << sqh_errmsg(db);
    std::string result = std::string(sqh_column_text(stmt, 0)) + ":" + sqh_column_text(stmt, 1);
    sqh_reset(stmt);
    return result;
  }
  handle probe() { return prepare("SELECT typeof(?1), quote(?1)"); }
};

TEST_F(Binding, EveryKindReachesSqlite) {
  // The leading zero byte would end the value at once if the blob were handled as text.
  static const unsigned char bytes[] = {0x00, 0xFF, 0x10};
  static const char letters[] = "abcdef";
  const value_cell three = value_cell::of_int64(3);
  const value_cell one_and_a_half = value_cell::of_double(1.5);
  // This is -2^32, whose low 32 bits are all zero: a cell read as a 32-bit int would bind 0.
  const value_cell big = value_cell::of_int64(-4294967296);
  const struct Case {
    const char *what;
    std::function<int(handle)> bind;
    const char *expected;
  } cases[] = {
      {"int", [](handle s) { return sqh_bind_int(s, 1, -2147483647 - 1); }, "integer:-2147483648"},
      {"int64", [&](handle s) { return sqh_bind_int64(s, 1, big.address()); },
       "integer:-4294967296"},
      {"double", [&](handle s) { return sqh_bind_double(s, 1, one_and_a_half.address()); },
       "real:1.5"},
      {"null", [](handle s) { return sqh_bind_null(s, 1); }, "null:NULL"},
      {"text to the NUL", [](handle s) { return sqh_bind_text(s, 1, letters, -1, kTransient); },
       "text:'abcdef'"},
      {"text, 3 bytes", [](handle s) { return sqh_bind_text(s, 1, letters, 3, kTransient); },
       "text:'abc'"},
      {"text at 0", [](handle s) { return sqh_bind_text(s, 1, nullptr, 3, kTransient); },
       "null:NULL"},
      {"text64, 3 bytes",
       [&](handle s) { return sqh_bind_text64(s, 1, letters, three.address(), kTransient, 1); },
       "text:'abc'"},
      {"blob", [](handle s) { return sqh_bind_blob(s, 1, bytes, 3, kTransient); },
       "blob:X'00FF10'"},
      {"blob at 0", [](handle s) { return sqh_bind_blob(s, 1, nullptr, 3, kTransient); },
       "null:NULL"},
      {"blob64",
       [&](handle s) { return sqh_bind_blob64(s, 1, bytes, three.address(), kTransient); },
       "blob:X'00FF10'"},
      {"zeroblob", [](handle s) { return sqh_bind_zeroblob(s, 1, 4); }, "blob:X'00000000'"},
      {"negative zeroblob", [](handle s) { return sqh_bind_zeroblob(s, 1, -5); }, "blob:X''"},
  };
  // One statement serves all cases, each bind replacing the value before it. A null pointer binds
  // NULL whatever its length says, and a negative zeroblob size counts as 0.
  handle stmt = probe();
  for (const Case &c : cases) {
    ASSERT_EQ(c.bind(stmt), 0) << c.what;
    EXPECT_EQ(bound(stmt), c.expected) << c.what;
  }
}

TEST_F(Binding, StaticBytesAreUsedInPlaceAndTransientOnesCopied) {
  char in_place[] = "abc";
  char copied[] = "xyz";
  handle stmt = prepare("SELECT ?1 || ?2");
  ASSERT_EQ(sqh_bind_text(stmt, 1, in_place, -1, kStatic), 0);
  ASSERT_EQ(sqh_bind_text(stmt, 2, copied, -1, kTransient), 0);
  // Both buffers change after the bind and before the step. The new 'A' shows up because SQLite
  // reads the static buffer only now; the 'x' stays because the transient one was copied during
  // the bind.
  in_place[0] = 'A';
  copied[0] = 'X';
  ASSERT_EQ(sqh_step(stmt), SQH_ROW);
  EXPECT_STREQ(sqh_column_text(stmt, 0), "Abcxyz");
}

TEST_F(Binding, DestructorCallbackRunsOnceWhenSqliteLetsGoOfTheBytes) {
  static const char data[] = "kept in place";
  handle stmt = prepare("SELECT ?1");
  ASSERT_EQ(sqh_bind_text(stmt, 1, data, -1, release), 0);
  ASSERT_EQ(sqh_step(stmt), SQH_ROW);
  EXPECT_STREQ(sqh_column_text(stmt, 0), data);
  // A reset rewinds the statement but keeps its bindings, so the destructor must not have run yet.
  ASSERT_EQ(sqh_reset(stmt), 0);
  EXPECT_EQ(releases.calls, 0) << "released while still bound";

  ASSERT_EQ(sqh_bind_int(stmt, 1, 1), 0);  // rebinding lets go of the text
  EXPECT_EQ(releases.calls, 1);
  EXPECT_EQ(releases.last, data);

  ASSERT_EQ(sqh_bind_blob(stmt, 1, data, 4, release), 0);
  // Clearing is the second way to let go of the bytes, and finalizing, below, the third. The
  // counter is not reset in between, so it climbs from 1 to 3.
  ASSERT_EQ(sqh_clear_bindings(stmt), 0);
  EXPECT_EQ(releases.calls, 2);

  const value_cell four = value_cell::of_int64(4);
  ASSERT_EQ(sqh_bind_blob64(stmt, 1, data, four.address(), release), 0);
  ASSERT_EQ(sqh_finalize(stmt), 0);
  // The handle is dead after sqh_finalize, so the fixture's `statements` are emptied to leave no
  // reference to it.
  statements.clear();
  EXPECT_EQ(releases.calls, 3);
  EXPECT_EQ(releases.last, data);
}

TEST_F(Binding, DestructorCallbackRunsOnceWhenTheBindFails) {
  static const char data[] = "abc";
  const value_cell three = value_cell::of_int64(3);
  handle stmt = prepare("SELECT ?1");
  // 25 is SQLite's range error and 21 its misuse error. The host has given the bytes away by
  // making the call, so they come back through the destructor even if there is no statement to
  // bind to.
  const struct Case {
    const char *what;
    std::function<int()> bind;
    int code;
  } cases[] = {
      {"text, index 2", [&] { return sqh_bind_text(stmt, 2, data, -1, release); }, 25},
      {"blob, index 0", [&] { return sqh_bind_blob(stmt, 0, data, 3, release); }, 25},
      {"blob64, index -1",
       [&] { return sqh_bind_blob64(stmt, -1, data, three.address(), release); }, 25},
      {"text64, no statement",
       [&] { return sqh_bind_text64(nullptr, 1, data, three.address(), release, 1); }, 21},
  };
  for (const Case &c : cases) {
    // Reset for each case, so that two calls in one case cannot make up for none in another.
    releases = {};
    EXPECT_EQ(c.bind(), c.code) << c.what;
    EXPECT_EQ(releases.calls, 1) << c.what;
    EXPECT_EQ(releases.last, data) << c.what;
  }
}

TEST_F(Binding, LengthCellsAboveTheLimitAreRefusedAndTheBytesReleased) {
  static const char data[] = "abcde";
  handle stmt = probe();
  // Counts of 2^63 and more too: SQLite alone would take them as negative,
  // "up to the terminator", and read on past the data.
  for (int64_t length :
       {(int64_t{1} << 32) + 5, int64_t{0x80000000}, INT64_MIN, int64_t{-1}, INT64_MIN + 3}) {
    const value_cell cell = value_cell::of_int64(length);
    // Gives ?1 a known value first, to tell apart a refused bind that keeps the old value from one
    // that leaves NULL, which is what bound() finds below.
    ASSERT_EQ(sqh_bind_int(stmt, 1, 9), 0);
    releases = {};
    // 2^32 + 5 is the telling length: cut to 32 bits it is 5, exactly the size of the data, and
    // the bind would seem to work.
    EXPECT_EQ(sqh_bind_blob64(stmt, 1, data, cell.address(), release), SQH_TOOBIG) << length;
    EXPECT_EQ(releases.calls, 1) << length;
    EXPECT_EQ(releases.last, data);
    EXPECT_STREQ(sqh_errmsg(db), "string or blob too big");
    EXPECT_EQ(bound(stmt), "null:NULL") << "the refused value left the old binding";

    // The text bind is counted on its own. It can follow directly because bound() has reset the
    // statement.
    releases = {};
    EXPECT_EQ(sqh_bind_text64(stmt, 1, data, cell.address(), release, 1), SQH_TOOBIG) << length;
    EXPECT_EQ(releases.calls, 1) << length;
    EXPECT_EQ(releases.last, data);
  }
  // Static bytes have nothing to release.
  const value_cell huge = value_cell::of_int64(int64_t{1} << 32);
  EXPECT_EQ(sqh_bind_text64(stmt, 1, data, huge.address(), kStatic, 1), SQH_TOOBIG);
}

TEST_F(Binding, Utf16TextThroughText64) {
  // "hé€" in UTF-16, little- and big-endian, 6 bytes either way.
  static const unsigned char le[] = {'h', 0, 0xE9, 0, 0xAC, 0x20};
  static const unsigned char be[] = {0, 'h', 0, 0xE9, 0x20, 0xAC};
  static const char utf8[] = "h\xC3\xA9\xE2\x82\xAC";
  // Three UTF-16 units of 2 bytes make 6, and so do the 1, 2 and 3 bytes of the UTF-8 form, so one
  // length cell fits every case.
  const value_cell six = value_cell::of_int64(6);  // bytes, in all three forms
  // The low byte picks the encoding: 1 is UTF-8, 2 little-endian and 3 big-endian UTF-16, so 0x203
  // is read as 3. The case with 4 passes little-endian bytes and therefore expects a little-endian
  // machine.
  const struct Case {
    const void *bytes;
    int encoding;
    const char *text;
  } cases[] = {
      {le, 2, utf8},       {be, 3, utf8},     {le, 4, utf8},  // 4: native order
      {le, 0x102, utf8},   {be, 0x203, utf8},                 // upper bits ignored
      {utf8, 0x101, utf8},
  };
  handle stmt = prepare("SELECT ?1, length(?1)");
  for (const Case &c : cases) {
    ASSERT_EQ(sqh_bind_text64(stmt, 1, c.bytes, six.address(), kTransient, c.encoding), 0)
        << c.encoding;
    ASSERT_EQ(sqh_step(stmt), SQH_ROW);
    EXPECT_STREQ(sqh_column_text(stmt, 0), c.text) << c.encoding;
    // length() counts characters, so 3 rather than 6 shows that the bytes were decoded with the
    // right encoding and not merely stored.
    EXPECT_EQ(sqh_column_int(stmt, 1), 3) << c.encoding;
    sqh_reset(stmt);
  }
}

TEST_F(Binding, SteppedStatementRefusesBindsUntilReset) {
  exec("CREATE TABLE t(a); INSERT INTO t VALUES(1), (2)");
  handle stmt = prepare("SELECT a + ?1 FROM t");
  // The table holds 1 and 2, so with 10 bound the rows are 11 and 12. The statement is left in the
  // middle of its rows for the binds that follow.
  ASSERT_EQ(sqh_bind_int(stmt, 1, 10), 0);
  ASSERT_EQ(sqh_step(stmt), SQH_ROW);
  EXPECT_EQ(sqh_column_int(stmt, 0), 11);

  static const char data[] = "5";
  const value_cell cell = value_cell::of_int64(5);
  const std::function<int()> binds[] = {
      [&] { return sqh_bind_int(stmt, 1, 5); },
      [&] { return sqh_bind_int64(stmt, 1, cell.address()); },
      [&] { return sqh_bind_null(stmt, 1); },
      [&] { return sqh_bind_text(stmt, 1, data, -1, kTransient); },
      [&] { return sqh_bind_zeroblob(stmt, 1, 1); },
  };
  // Each bind would be valid on a reset statement: the index exists and the values are fine. Only
  // the running statement is a reason to refuse.
  for (const auto &bind : binds) EXPECT_EQ(bind(), SQH_MISUSE);
  ASSERT_EQ(sqh_step(stmt), SQH_ROW);
  // The second row gives 2 + 10. Had one of the refused binds taken effect, the sum would differ.
  EXPECT_EQ(sqh_column_int(stmt, 0), 12) << "the first binding must stay";

  ASSERT_EQ(sqh_reset(stmt), 0);
  ASSERT_EQ(sqh_step(stmt), SQH_ROW);
  EXPECT_EQ(sqh_column_int(stmt, 0), 11) << "bindings survive a reset";
  ASSERT_EQ(sqh_reset(stmt), 0);
  // After the reset a bind is accepted again, and the first row becomes 1 + 100.
  ASSERT_EQ(sqh_bind_int(stmt, 1, 100), 0);
  ASSERT_EQ(sqh_step(stmt), SQH_ROW);
  EXPECT_EQ(sqh_column_int(stmt, 0), 101);
}

TEST_F(Binding, ClearBindingsMakesEveryParameterNull) {
  static const char data[] = "t";
  // A named parameter takes the next number after the highest so far, so :x is parameter 3.
  handle stmt = prepare("SELECT ?1 IS NULL, ?2 IS NULL, :x IS NULL");
  ASSERT_EQ(sqh_bind_int(stmt, 1, 1), 0);
  ASSERT_EQ(sqh_bind_text(stmt, 2, data, -1, kStatic), 0);
  ASSERT_EQ(sqh_bind_zeroblob(stmt, 3, 2), 0);
  ASSERT_EQ(sqh_step(stmt), SQH_ROW);
  // IS NULL gives 0 or 1, so a sum of 0 proves that all three parameters held a value before the
  // clearing.
  EXPECT_EQ(sqh_column_int(stmt, 0) + sqh_column_int(stmt, 1) + sqh_column_int(stmt, 2), 0);
  ASSERT_EQ(sqh_reset(stmt), 0);
  EXPECT_EQ(sqh_clear_bindings(stmt), 0);
  ASSERT_EQ(sqh_step(stmt), SQH_ROW);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(sqh_column_int(stmt, i), 1) << i;
}

TEST_F(Binding, ParametersByNameAndIndex) {
  handle stmt = prepare("SELECT ?5, :a, @b, $c, ?");
  // The count is the highest index, not the number of parameters written. ?5 takes 5, the three
  // names take 6 to 8 and the bare ? takes 9; 1 to 4 exist without appearing in the SQL.
  EXPECT_EQ(sqh_bind_parameter_count(stmt), 9);
  const struct {
    int index;
    const char *name;
  } names[] = {{0, nullptr}, {1, nullptr}, {5, "?5"},     {6, ":a"},    {7, "@b"},
               {8, "$c"},    {9, nullptr}, {10, nullptr}, {-1, nullptr}};
  // EXPECT_STREQ treats two null pointers as equal, which covers both the nameless parameters and
  // the indexes outside 1 to 9.
  for (const auto &n : names)
    EXPECT_STREQ(sqh_bind_parameter_name(stmt, n.index), n.name) << n.index;
  // The prefix is part of the name, so "a" does not find ":a". 0 means not found, which is
  // unambiguous as parameters start at 1.
  const struct {
    const char *name;
    int index;
  } indexes[] = {{":a", 6}, {"a", 0}, {"@b", 7}, {"$c", 8}, {"?5", 5}, {":none", 0}};
  for (const auto &i : indexes)
    EXPECT_EQ(sqh_bind_parameter_index(stmt, i.name), i.index) << i.name;

  EXPECT_EQ(sqh_bind_parameter_count(prepare("SELECT ?5")), 5);
  EXPECT_EQ(sqh_bind_parameter_count(prepare("SELECT 1")), 0);
  EXPECT_EQ(sqh_bind_int(stmt, 10, 1), SQH_RANGE);
  EXPECT_EQ(sqh_bind_null(stmt, 0), SQH_RANGE);
  // The error is also recorded on the connection, where the last failing bind left it.
  EXPECT_EQ(sqh_errcode(db), SQH_RANGE);
}

TEST_F(Binding, ValueHandlesAreCopiedIn) {
  // One column for each storage class, plus a zeroblob, which must arrive as three real zero
  // bytes.
  handle source = row("SELECT 42, 'x', x'01', 2.5, NULL, zeroblob(3)");
  handle stmt = probe();
  const char *expected[] = {"integer:42", "text:'x'",  "blob:X'01'",
                            "real:2.5",   "null:NULL", "blob:X'000000'"};
  std::vector<handle> targets;
  for (int i = 0; i < 6; ++i) {
    ASSERT_EQ(sqh_bind_value(stmt, 1, sqh_column_value(source, i)), 0) << i;
    if (i == 1) {
      // The copy outlives the row it came from.
      ASSERT_EQ(sqh_step(source), SQH_DONE);
      ASSERT_EQ(sqh_reset(source), 0);
      // The source is put back on its row because the remaining columns are still to be read from
      // it; a column value is usable only while its row is current.
      ASSERT_EQ(sqh_step(source), SQH_ROW);
    }
    EXPECT_EQ(bound(stmt), expected[i]) << i;
  }
}

// ---- carray(): whole arrays bound to one parameter ---------------------------

// A blob element as SQLite's struct iovec lays it out: the data address, then
// the byte count, each a machine word (on 32-bit Windows two 32-bit words).
struct BlobElement {
  const void *data;
  size_t bytes;
};

class Carray : public Binding {
 protected:
  // The rows carray(?1) yields for the bound array, quoted, joined by ",".
  std::string rows(handle stmt) {
    std::string all;
    int rc;
    while ((rc = sqh_step(stmt)) == SQH_ROW) {
      if (!all.empty()) all += ",";
      all += sqh_column_text(stmt, 0);
    }
    EXPECT_EQ(rc, SQH_DONE) << sqh_errmsg(db);
    sqh_reset(stmt);
    return all;
  }
  handle elements() { return prepare("SELECT quote(value) FROM carray(?1)"); }
};

TEST_F(Carray, EachElementTypeReachesSqlite) {
  static const int32_t int32s[] = {1, -2, INT32_MAX};
  static const int64_t int64s[] = {-4294967296, INT64_MAX};
  static const double doubles[] = {1.5, -0.25, 1e300};
  static const char *const texts[] = {"a", nullptr, "h\xC3\xA9"};
  static const unsigned char bytes[] = {0x00, 0xFF, 0x10};
  static const BlobElement blobs[] = {{bytes, 3}, {bytes + 1, 1}, {bytes, 0}};
  const struct Case {
    const char *what;
    const void *array;
    int count, type;
    const char *expected;
    int transient_code = 0;
  } cases[] = {
      {"int32", int32s, 3, SQH_CARRAY_INT32, "1,-2,2147483647"},
      {"int64", int64s, 2, SQH_CARRAY_INT64, "-4294967296,9223372036854775807"},
      {"double", doubles, 3, SQH_CARRAY_DOUBLE, "1.5,-0.25,1.0e+300"},
      {"text", texts, 3, SQH_CARRAY_TEXT, "'a',NULL,'h\xC3\xA9'"},
      {"blob", blobs, 3, SQH_CARRAY_BLOB, "X'00FF10',X'FF',X''"},
      // SQLite's copy of no elements is an allocation of 0 bytes, which it
      // takes for a failed one.
      {"no elements", int32s, 0, SQH_CARRAY_INT32, "", SQH_NOMEM},
  };
  handle stmt = elements();
  for (const Case &c : cases) {
    for (destructor code : {kStatic, kTransient}) {
      const int expected_code = code == kTransient ? c.transient_code : 0;
      ASSERT_EQ(sqh_carray_bind(stmt, 1, const_cast<void *>(c.array), c.count, c.type, code),
                expected_code)
          << c.what;
      if (expected_code == 0) {
        EXPECT_EQ(rows(stmt), c.expected) << c.what << (code ? ", transient" : ", static");
      }
    }
  }
}

TEST_F(Carray, InListOfAHostArray) {
  exec(
      "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT);"
      "INSERT INTO t VALUES (1, 'one'), (2, 'two'), (3, 'three'), (4, 'four')");
  static const int32_t wanted[] = {4, 2, 9};
  handle stmt = prepare("SELECT group_concat(name, ' ') FROM t WHERE id IN carray(?1)");
  ASSERT_EQ(sqh_carray_bind(stmt, 1, const_cast<int32_t *>(wanted), 3, SQH_CARRAY_INT32, kStatic),
            0);
  ASSERT_EQ(sqh_step(stmt), SQH_ROW);
  EXPECT_STREQ(sqh_column_text(stmt, 0), "two four");
}

TEST_F(Carray, StaticArraysAreReadInPlaceTransientOnesCopiedWithTheirTexts) {
  char first[] = "abc", second[] = "xyz";
  const char *in_place[] = {first}, *copied[] = {second};
  handle a = elements(), b = elements();
  ASSERT_EQ(sqh_carray_bind(a, 1, in_place, 1, SQH_CARRAY_TEXT, kStatic), 0);
  ASSERT_EQ(sqh_carray_bind(b, 1, copied, 1, SQH_CARRAY_TEXT, kTransient), 0);
  first[0] = 'A';
  second[0] = 'X';
  copied[0] = nullptr;
  EXPECT_EQ(rows(a), "'Abc'");
  EXPECT_EQ(rows(b), "'xyz'") << "the copy is of the array and of each text";
}

TEST_F(Carray, DestructorRunsOnceWithTheDataOrItsOwnArgument) {
  static int32_t data[] = {7};
  static int token;
  // The destructor is called with the data (sqh_carray_bind) or with pDel
  // (sqh_carray_bind_v2): when SQLite lets go of the array, or at once when
  // the bind fails, SQLite's failures and the library's refusals alike.
  const struct Case {
    const char *what;
    bool v2;
    int index, count, type, code;
  } cases[] = {
      {"bound, then rebound", false, 1, 1, SQH_CARRAY_INT32, 0},
      {"v2 bound, then rebound", true, 1, 1, SQH_CARRAY_INT32, 0},
      {"unknown type", false, 1, 1, 5, SQH_ERROR},
      {"v2 unknown type", true, 1, 1, -1, SQH_ERROR},
      {"index out of range", false, 3, 1, SQH_CARRAY_INT32, SQH_RANGE},
      {"v2 index out of range", true, 0, 1, SQH_CARRAY_INT32, SQH_RANGE},
      {"negative count", false, 1, -1, SQH_CARRAY_INT32, SQH_MISUSE},
      {"v2 negative count", true, 1, -5, SQH_CARRAY_INT32, SQH_MISUSE},
  };
  handle stmt = elements();
  for (const Case &c : cases) {
    releases = {};
    const int rc = c.v2 ? sqh_carray_bind_v2(stmt, c.index, data, c.count, c.type, release, &token)
                        : sqh_carray_bind(stmt, c.index, data, c.count, c.type, release);
    EXPECT_EQ(rc, c.code) << c.what;
    if (rc == 0) {
      EXPECT_EQ(rows(stmt), "7") << c.what;
      EXPECT_EQ(releases.calls, 0) << c.what << ": released while bound";
      ASSERT_EQ(sqh_bind_null(stmt, 1), 0);
    }
    EXPECT_EQ(releases.calls, 1) << c.what;
    EXPECT_EQ(releases.last, c.v2 ? static_cast<const void *>(&token) : data) << c.what;
  }
  // Without a statement, SQLite answers and releases too.
  releases = {};
  EXPECT_EQ(sqh_carray_bind_v2(nullptr, 1, data, 1, SQH_CARRAY_INT32, release, &token), SQH_MISUSE);
  EXPECT_EQ(releases.calls, 1);
  EXPECT_EQ(releases.last, &token);
  // Finalizing lets go of a bound array.
  handle other = elements();
  releases = {};
  ASSERT_EQ(sqh_carray_bind_v2(other, 1, data, 1, SQH_CARRAY_INT32, release, &token), 0);
  ASSERT_EQ(sqh_finalize(other), 0);
  statements.pop_back();
  EXPECT_EQ(releases.calls, 1);
}

}  // namespace
