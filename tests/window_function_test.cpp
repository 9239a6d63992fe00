// Window functions written as host code, and the newer calls on arguments
// and results: subtypes, pointer values, protected copies, bound-value and
// encoding queries, 64-bit zeroblob results.
#include <cstdint>
#include <cstring>
#include <string>

#include "callbacks.h"
#include "database.h"
#include "host.h"

using namespace host;

namespace {

// Drives user-defined SQL functions and the built-in percentile aggregates through SQL, then
// compares text results, return codes and callback counts. SQLite calls the plain functions below
// while a statement runs; they get arguments as value handles and answer through the context
// handle. What a callback sees beyond its SQL result goes into namespace-level variables, which
// the tests read after the query. Those outlive a single test, so a test that counts events must
// reset its counters before it registers or runs anything. 64-bit integers cross the call boundary
// as eight bytes in memory, not as plain arguments.
constexpr int UTF8 = 1;
// Flags or-ed into the encoding argument at registration: SUBTYPE for a function that reads
// argument subtypes, RESULT_SUBTYPE for one that sets a subtype on its result.
constexpr int SUBTYPE = 0x100000, RESULT_SUBTYPE = 0x1000000;

// ---- A moving sum with xInverse ------------------------------------------

struct Calls {
  int steps = 0, inverses = 0, values = 0, finals = 0, destroyed = 0;
  // The last application pointer a callback received; sum_step and destroy_app both write it.
  void *app = nullptr;
} calls;
int app_tag;

// The value call fills a caller-supplied buffer, which read_int64 turns back into a number.
int64_t argument(handle value) {
  unsigned char bytes[8];
  sqh_value_int64_into(value, bytes);
  return read_int64(bytes);
}

// The running total lives in the aggregate block, as 8 bytes.
void add_to_total(handle ctx, int64_t amount) {
  // SQLite hands out the same block for every call within one aggregate instance and zeroes it on
  // the first request, so the first row adds to 0 and no setup step is needed.
  unsigned char *total = static_cast<unsigned char *>(sqh_aggregate_context(ctx, 8));
  const int64_t sum = read_int64(total) + amount;
  std::memcpy(total, &sum, 8);
}
void sum_step(handle ctx, int, handle *argv) {
  ++calls.steps;
  calls.app = sqh_user_data(ctx);
  add_to_total(ctx, argument(argv[0]));
}
// Undoes sum_step for a row leaving the frame by adding the negated argument. The negation has to
// fit: the test data goes down to -9223372036854775807, whose negative is still a valid int64_t.
void sum_inverse(handle ctx, int, handle *argv) {
  ++calls.inverses;
  add_to_total(ctx, -argument(argv[0]));
}
void give_total(handle ctx) {
  // Size 0 asks for the existing block without creating one. Null therefore means no row was ever
  // stepped, and the result is NULL rather than 0.
  void *total = sqh_aggregate_context(ctx, 0);
  if (total == nullptr) return sqh_result_null(ctx);
  sqh_result_int64(ctx, total);
}
// Reports the current frame's total and must leave the block as it is, because later steps and
// inverses go on from it.
void sum_value(handle ctx) {
  ++calls.values;
  give_total(ctx);
}
void sum_final(handle ctx) {
  ++calls.finals;
  give_total(ctx);
}
void destroy_app(void *app) {
  ++calls.destroyed;
  calls.app = app;
}

class WindowFunction : public Database {
 protected:
  void SetUp() override {
    Database::SetUp();
    // Must come before registration, so that the counts belong to this test's function alone.
    calls = {};
    // The callbacks go in as step, final, value, inverse, then the destructor for the application
    // pointer.
    ASSERT_EQ(sqh_create_window_function(db, "moving_sum", 1, UTF8, &app_tag, sum_step, sum_final,
                                         sum_value, sum_inverse, destroy_app),
              0);
    exec(
        "CREATE TABLE t(id INTEGER PRIMARY KEY, g, v);"
        "INSERT INTO t(g, v) VALUES (1, 5), (1, 4294967296), (1, -3), (1, 1099511627776),"
        " (2, 7), (2, -9223372036854775807), (2, 11), (2, 0), (2, 2)");
  }
};

TEST_F(WindowFunction, MovingSumMatchesTheBuiltInSum) {
  const char *frame = "(PARTITION BY g ORDER BY id ROWS BETWEEN 2 PRECEDING AND CURRENT ROW)";
  const std::string sql = std::string("SELECT count(*) FROM (SELECT moving_sum(v) OVER ") + frame +
                          " AS mine, sum(v) OVER " + frame +
                          " AS builtin FROM t)"
                          " WHERE mine IS builtin";
  EXPECT_EQ(first_value(db, sql.c_str()), "9");
  EXPECT_GT(calls.inverses, 0);  // rows left the frame through xInverse
  // Nine rows, one xValue call for each. This has to be checked before the next query, which runs
  // the window again and adds to the count.
  EXPECT_EQ(calls.values, 9);
  EXPECT_EQ(calls.app, &app_tag);
  // Sums that need all 64 bits. In group 1 the fourth row drops the 5: 4294967296 - 3 +
  // 1099511627776 = 1103806595069. In group 2 the last frame drops the huge negative value,
  // leaving 11 + 0 + 2 = 13.
  EXPECT_EQ(first_value(db, ("SELECT group_concat(s, ' ') FROM (SELECT moving_sum(v) OVER " +
                             std::string(frame) + " AS s FROM t ORDER BY id)")
                                .c_str()),
            "5 4294967301 4294967298 1103806595069 7 -9223372036854775800 "
            "-9223372036854775789 -9223372036854775796 13");
}

TEST_F(WindowFunction, AlsoAnAggregateAndReleasedAtClose) {
  EXPECT_EQ(first_value(db,
                        "SELECT group_concat(s, ' ') FROM"
                        " (SELECT moving_sum(v) AS s FROM t GROUP BY g ORDER BY g)"),
            "1103806595074 -9223372036854775787");
  // One xFinal per group. It is checked before the next query, since an aggregate over no rows is
  // finalized too.
  EXPECT_EQ(calls.finals, 2);
  // With no row there was no step, so give_total finds no block and answers NULL.
  EXPECT_EQ(first_value(db, "SELECT moving_sum(v) FROM t WHERE 0"), "NULL");
  EXPECT_EQ(calls.destroyed, 0);
  ASSERT_EQ(sqh_close(db), 0);
  // Puts a live connection back into the fixture's handle after the test has closed the first one.
  ASSERT_EQ(sqh_open(":memory:", &db), 0);
  EXPECT_EQ(calls.destroyed, 1);
  EXPECT_EQ(calls.app, &app_tag);
}

// ---- Arguments and results -------------------------------------------------

class Values : public Database {
 protected:
  void define(const char *name, int args, xfunc fn, int flags = UTF8) {
    ASSERT_EQ(sqh_create_function(db, name, args, flags, nullptr, fn, nullptr, nullptr), 0);
  }
};

void tag_with_subtype(handle ctx, int, handle *argv) {
  // The value goes first: setting a result replaces what was there, including its subtype, so the
  // tag must follow.
  sqh_result_value(ctx, argv[0]);
  sqh_result_subtype(ctx, 0xA7);
}
void subtype_of(handle ctx, int, handle *argv) {
  sqh_result_int(ctx, static_cast<int>(sqh_value_subtype(argv[0])));
}

TEST_F(Values, SubtypesTravelFromResultToArgument) {
  define("tagged", 1, tag_with_subtype, UTF8 | RESULT_SUBTYPE);
  define("subtype_of", 1, subtype_of, UTF8 | SUBTYPE);
  // 0xA7 is 167; the subtype survives from the inner call's result to the outer call's argument. A
  // plain literal has subtype 0.
  EXPECT_EQ(first_value(db, "SELECT subtype_of(tagged('x'))"), "167");
  EXPECT_EQ(first_value(db, "SELECT subtype_of('x')"), "0");
}

struct HostObject {
  int value;
};
const char kObjectType[] = "host-object";  // stays in place, as SQLite needs
Releases object_releases;
// Frees nothing, because the objects belong to the test; it just records that SQLite let go of the
// pointer.
void release_object(void *p) {
  ++object_releases.calls;
  object_releases.last = p;
}

void object_value(handle ctx, int, handle *argv) {
  // The lookup gives null unless the argument carries a pointer under a matching type name, so an
  // ordinary value such as 17 ends up as -1.
  auto *object = static_cast<HostObject *>(sqh_value_pointer(argv[0], kObjectType));
  if (object == nullptr) return sqh_result_int(ctx, -1);
  sqh_result_int(ctx, object->value);
}
// Answers 1 when asking under a different type name yields no pointer.
void other_type(handle ctx, int, handle *argv) {
  sqh_result_int(ctx, sqh_value_pointer(argv[0], "something-else") == nullptr);
}
// Static, so the pointer handed to SQLite stays valid for as long as a statement holds it.
HostObject made{31};
void make_object(handle ctx, int, handle *) {
  sqh_result_pointer(ctx, &made, kObjectType, release_object);
}

TEST_F(Values, PointersPassUnderTheirTypeOnly) {
  object_releases = {};
  define("object_value", 1, object_value);
  define("other_type", 1, other_type);
  define("make_object", 0, make_object);
  // Lives on the stack, so the binding must be gone before the test returns; the
  // sqh_clear_bindings call below sees to that.
  HostObject bound{17};
  handle stmt = prepare(
      "SELECT object_value(?1), other_type(?1), typeof(?1),"
      " object_value(make_object()), object_value(17)");
  ASSERT_EQ(sqh_bind_pointer(stmt, 1, &bound, kObjectType, release_object), 0);
  ASSERT_EQ(sqh_step(stmt), SQH_ROW);
  EXPECT_STREQ(sqh_column_text(stmt, 0), "17");
  EXPECT_STREQ(sqh_column_text(stmt, 1), "1");
  EXPECT_STREQ(sqh_column_text(stmt, 2), "null");  // SQL sees only NULL
  EXPECT_STREQ(sqh_column_text(stmt, 3), "31");
  EXPECT_STREQ(sqh_column_text(stmt, 4), "-1");
  ASSERT_EQ(sqh_reset(stmt), 0);
  const int before = object_releases.calls;  // make_object's pointer is released by now
  EXPECT_GE(before, 1);
  ASSERT_EQ(sqh_clear_bindings(stmt), 0);
  // The binding survives the reset and is released exactly once, when it is cleared.
  EXPECT_EQ(object_releases.calls, before + 1);
  EXPECT_EQ(object_releases.last, &bound);
}

handle kept_copy = nullptr;
void keep_copy(handle ctx, int, handle *argv) {
  // An argument handle is valid just for the duration of the call. The duplicate is independent of
  // it and belongs to the test, which must free it.
  kept_copy = sqh_value_dup(argv[0]);
  sqh_result_int(ctx, kept_copy != nullptr);
}

TEST_F(Values, CopiesOutliveTheStatement) {
  define("keep", 1, keep_copy);
  // The concatenation makes a string while the statement runs, so the original text cannot outlast
  // the statement.
  handle stmt = prepare("SELECT keep('kept ' || 'text')");
  ASSERT_EQ(sqh_step(stmt), SQH_ROW);
  ASSERT_EQ(sqh_finalize(stmt), 0);
  // The statement was finalized by hand, so the fixture's list must no longer hold its handle.
  statements.clear();
  ASSERT_NE(kept_copy, nullptr);
  EXPECT_EQ(sqh_value_type(kept_copy), SQH_TEXT);
  EXPECT_STREQ(sqh_value_text(kept_copy), "kept text");
  sqh_value_free(kept_copy);
  // Null is accepted by both calls: duplicating it gives null, and freeing it does nothing.
  EXPECT_EQ(sqh_value_dup(nullptr), nullptr);
  sqh_value_free(nullptr);
}

void describe_argument(handle ctx, int, handle *argv) {
  // From a binding; the encoding; unchanged-column marker (only ever set in
  // a virtual table's update).
  const int frombind = sqh_value_frombind(argv[0]);
  const int encoding = sqh_value_encoding(argv[0]);
  // Packs three answers into decimal digits: a bound UTF-8 text gives 1 * 100 + 1 * 10 + 0 = 110,
  // a literal gives 10.
  sqh_result_int(ctx, frombind * 100 + encoding * 10 + sqh_value_nochange(argv[0]));
}

TEST_F(Values, BoundArgumentsAndTheirEncoding) {
  define("describe", 1, describe_argument);
  // Text values: the encoding of others is SQLite's business.
  handle stmt = prepare("SELECT describe(?1), describe('x')");
  ASSERT_EQ(sqh_bind_text(stmt, 1, "bound", -1, kTransient), 0);
  ASSERT_EQ(sqh_step(stmt), SQH_ROW);
  EXPECT_STREQ(sqh_column_text(stmt, 0), "110");
  EXPECT_STREQ(sqh_column_text(stmt, 1), "10");

  // Needs a database of its own, because the encoding can be chosen only before the first table is
  // created.
  handle wide = nullptr;
  ASSERT_EQ(sqh_open(":memory:", &wide), 0);
  ASSERT_EQ(sqh_exec(wide,
                     "PRAGMA encoding = 'UTF-16be'; CREATE TABLE t(a);"
                     " INSERT INTO t VALUES('x')",
                     nullptr, nullptr, nullptr),
            0);
  ASSERT_EQ(sqh_create_function(wide, "describe", 1, 3 /* UTF16BE */, nullptr, describe_argument,
                                nullptr, nullptr),
            0);
  // A column value, so not from a binding, in encoding 3: 0 * 100 + 3 * 10 + 0 = 30.
  EXPECT_EQ(first_value(wide, "SELECT describe(a) FROM t"), "30");
  EXPECT_EQ(sqh_close(wide), 0);
}

// Holds the code the result call returned inside the callback; -1 until the callback has run.
int zeroblob_code = -1;
void sized_zeroblob(handle ctx, int, handle *argv) {
  unsigned char size[8];
  sqh_value_int64_into(argv[0], size);
  zeroblob_code = sqh_result_zeroblob64(ctx, size);
}

TEST_F(Values, ZeroblobResultsOfSixtyFourBitSize) {
  define("zb", 1, sized_zeroblob);
  EXPECT_EQ(first_value(db, "SELECT length(zb(12)) || typeof(zb(12))"), "12blob");
  EXPECT_EQ(zeroblob_code, 0);
  // 4294967308 is 2^32 + 12. A size cut to 32 bits would succeed with a 12-byte blob, so the error
  // shows that the full width arrives.
  handle stmt = prepare("SELECT zb(4294967308)");  // 12 in the low word
  EXPECT_EQ(sqh_step(stmt), SQH_TOOBIG);           // SQLITE_TOOBIG
  EXPECT_EQ(zeroblob_code, SQH_TOOBIG);
}

// ---- The built-in percentile aggregates ------------------------------------

class Percentiles : public Database {
 protected:
  // The first column of the query's row as "type:text", or "error: message".
  std::string answer(const char *sql) {
    handle stmt = prepare(sql);
    const int rc = sqh_step(stmt);
    if (rc != SQH_ROW) return "error: " + std::string(sqh_errmsg(db));
    const char *z = sqh_column_text(stmt, 0);
    // Indexed by SQLite's type codes, which run from 1 to 5; entry 0 is a filler.
    const char *type[] = {"?", "integer", "real", "text", "blob", "null"};
    return std::string(type[sqh_column_type(stmt, 0)]) + ":" + (z ? z : "NULL");
  }
};

// The position is fraction * (count - 1) in the sorted values. Without the 10, four values remain
// and the median sits at 1.5, halfway between 2.5 and 3, giving 2.75. percentile_disc takes an
// actual value instead: 0.9 * 4 = 3.6 drops to index 3, which holds 4. percentile counts its
// fraction from 0 to 100, the _cont and _disc forms from 0 to 1.
TEST_F(Percentiles, MedianAndPercentilesInterpolateBetweenSortedValues) {
  exec("CREATE TABLE t(x); INSERT INTO t VALUES (4), (1), (NULL), (3), (2.5), (10)");
  const struct {
    const char *sql, *expected;
  } cases[] = {
      // Values 1, 2.5, 3, 4, 10; the NULL left out.
      {"SELECT median(x) FROM t", "real:3.0"},
      {"SELECT median(x) FROM t WHERE x < 10", "real:2.75"},
      {"SELECT percentile(x, 0) FROM t", "real:1.0"},
      {"SELECT percentile(x, 100) FROM t", "real:10.0"},
      {"SELECT percentile(x, 25) FROM t", "real:2.5"},
      // 4 + 6 * (0.9 * 4 - 3), each operation rounded: 17 digits show it.
      {"SELECT percentile(x, 90) FROM t", "real:7.6000000000000005"},
      {"SELECT percentile_cont(x, 0.9) FROM t", "real:7.6000000000000005"},
      {"SELECT percentile_disc(x, 0.9) FROM t", "real:4.0"},
      {"SELECT percentile_disc(x, 1) FROM t", "real:10.0"},
      {"SELECT median(x) FROM t WHERE x = 4", "real:4.0"},  // one value, as a REAL
      {"SELECT median(x) FROM t WHERE x > 100", "null:NULL"},
      {"SELECT median(x) FROM t WHERE x IS NULL", "null:NULL"},
      {"SELECT median('7') FROM t", "error: input to median() is not numeric"},  // text: no
      {"SELECT group_concat(m, ' ') FROM (SELECT median(x) OVER (ORDER BY x ROWS "
       "BETWEEN 1 PRECEDING AND 1 FOLLOWING) AS m FROM t WHERE x IS NOT NULL)",
       "text:1.75 2.5 3.0 4.0 7.0"},
      {"SELECT percentile(x, 101) FROM t",
       "error: the fraction argument to percentile() is not between 0.0 and 100.0"},
      {"SELECT percentile_cont(x, -0.5) FROM t",
       "error: the fraction argument to percentile_cont() is not between 0.0 and 1.0"},
      {"SELECT percentile(x, 'half') FROM t",
       "error: the fraction argument to percentile() is not between 0.0 and 100.0"},
      {"SELECT percentile(x, x) FROM t",
       "error: the fraction argument to percentile() is not the same for all input rows"},
      {"SELECT median('seven') FROM t", "error: input to median() is not numeric"},
      {"SELECT median(1e999) FROM t", "error: Inf input to median()"},
  };
  // The SQL text is added to a failure message, since the cases share this one check.
  for (const auto &c : cases) EXPECT_EQ(answer(c.sql), c.expected) << c.sql;
}

}  // namespace
