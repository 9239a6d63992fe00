// SQL functions and aggregates written as host code: reading arguments,
// setting results and using the context's services.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "callbacks.h"
#include "database.h"
#include "host.h"

using namespace host;

namespace {

class Functions : public Database {
 protected:
  // The base set-up runs first; then the release record, which tests share, is cleared so that
  // counts start from zero.
  void SetUp() override {
    Database::SetUp();
    releases = {};
  }
  // Registers a scalar function: the step and final slots stay null, and the 1 is SQLite's code
  // for UTF-8. A failed assertion leaves this helper alone, so the calling test goes on.
  void define(const char *name, int args, xfunc fn, void *user_data = nullptr) {
    ASSERT_EQ(sqh_create_function(db, name, args, 1, user_data, fn, nullptr, nullptr), 0);
  }
  // Runs a one-row query and gives its first column as text, or the error.
  std::string first(const char *sql) {
    handle stmt = prepare(sql);
    const int rc = sqh_step(stmt);
    // Failures are turned into text too, such as "error 18: string or blob too big", so a test can
    // compare values and errors in the same way.
    if (rc != 100) return "error " + std::to_string(rc) + ": " + sqh_errmsg(db);
    const char *value = sqh_column_text(stmt, 0);
    return value ? value : "<null>";
  }
};

// ---- Results -------------------------------------------------------------

const unsigned char result_bytes[] = {0x00, 0xFF, 0x10};
// Neither array ends in a terminator, so the length cell of 4 bytes is what bounds the read.
const unsigned char utf16le[] = {'h', 0, 0xE9, 0};  // "hé"
const unsigned char utf16be[] = {0, 'h', 0, 0xE9};

// answer(kind, value): sets the result form that `kind` selects.
void answer(handle ctx, int, handle *argv) {
  const value_cell three = value_cell::of_int64(3);
  const value_cell four = value_cell::of_int64(4);
  const value_cell two_and_a_half = value_cell::of_double(2.5);
  // This is -4294967296, whose low 32 bits are all zero. Losing the high word would turn the
  // result into 0.
  const value_cell high_word_only = value_cell::of_int64(int64_t{-1} << 32);
  switch (sqh_value_int(argv[0])) {
    case 0: return sqh_result_blob(ctx, result_bytes, 3, kTransient);
    case 1: return sqh_result_blob64(ctx, result_bytes, three.address(), kTransient);
    case 2: return sqh_result_double(ctx, two_and_a_half.address());
    case 3: return sqh_result_int(ctx, -7);
    case 4: return sqh_result_int64(ctx, high_word_only.address());
    case 5: return sqh_result_null(ctx);
    case 6: return sqh_result_text(ctx, "hello", -1, kTransient);
    case 7: return sqh_result_text(ctx, "hello", 3, kTransient);
    // The last argument is SQLite's encoding code: 2 is little-endian UTF-16, 3 big-endian and 4
    // the machine's own order. Case 10 passes little-endian bytes with 4, so it expects a
    // little-endian machine.
    case 8: return sqh_result_text64(ctx, utf16le, four.address(), kTransient, 2);
    case 9: return sqh_result_text64(ctx, utf16be, four.address(), kTransient, 3);
    case 10: return sqh_result_text64(ctx, utf16le, four.address(), kTransient, 4);
    // The low byte of 0x201 is 1, the code for UTF-8, and the result is expected as ordinary text.
    case 11: return sqh_result_text64(ctx, "utf8", four.address(), kTransient, 0x201);
    case 12: return sqh_result_value(ctx, argv[1]);
    case 13: return sqh_result_zeroblob(ctx, 4);
    // A negative size gives an empty blob, not an error.
    case 14: return sqh_result_zeroblob(ctx, -1);
    // A null pointer makes the result SQL NULL, and the length of 3 is ignored.
    case 15: return sqh_result_blob(ctx, nullptr, 3, kTransient);
  }
}

TEST_F(Functions, EveryResultForm) {
  define("answer", 2, answer);
  // The position in this list is the kind passed to answer, so a new case there needs its entry at
  // the same place here.
  const char *expected[] = {
      "blob X'00FF10'", "blob X'00FF10'", "real 2.5",   "integer -7",       "integer -4294967296",
      "null NULL",      "text 'hello'",   "text 'hel'", "text 'hé'",        "text 'hé'",
      "text 'hé'",      "text 'utf8'",    "real 0.5",   "blob X'00000000'", "blob X''",
      "null NULL",
  };
  for (int kind = 0; kind < 16; ++kind) {
    // The function runs twice in each query, once for the type and once for the value, which gives
    // texts like "blob X'00FF10'". The quoted form keeps zero bytes visible.
    const std::string sql = "SELECT typeof(answer(" + std::to_string(kind) +
                            ", 0.5)) || ' ' ||"
                            " quote(answer(" +
                            std::to_string(kind) + ", 0.5))";
    EXPECT_EQ(first(sql.c_str()), expected[kind]) << kind;
  }
}

void answer_float(handle ctx, int, handle *) { sqh_result_double_f(ctx, 0.1f); }

TEST_F(Functions, FloatResultIsWidenedExactly) {
  define("f", 0, answer_float);
  handle stmt = row("SELECT f()");
  void *cell = sqh_column_double(stmt, 0);
  // This is the exact value of the float nearest to 0.1. A conversion by way of decimal text would
  // give the double 0.1 instead and fail.
  EXPECT_EQ(read_double(cell), 0.100000001490116119384765625);
  free_cell(cell);
}

// text_with_release(kind): results whose bytes SQLite hands back through
// the host's destructor.
const char released_text[] = "released";
// The bytes are static and release just counts, so nothing is really freed and the pointer can
// still be compared afterwards.
void text_with_release(handle ctx, int, handle *argv) {
  // The text "released" has exactly eight bytes, so this length leaves out the terminator.
  const value_cell eight = value_cell::of_int64(8);
  // Cut to 32 bits this length would be 0 and pass for an empty value. SQLite has to see all 64
  // bits to refuse it.
  const value_cell beyond_32_bits = value_cell::of_int64(int64_t{1} << 32);
  // One more than the largest 32-bit int. Squeezed into an int it would turn negative, which for
  // text means reading up to the terminator, so the error would be missed.
  const value_cell above_int_max = value_cell::of_int64(int64_t{0x80000000});
  switch (sqh_value_int(argv[0])) {
    case 0: return sqh_result_text(ctx, released_text, -1, release);
    case 1: return sqh_result_text64(ctx, released_text, eight.address(), release, 1);
    case 2: return sqh_result_blob64(ctx, released_text, beyond_32_bits.address(), release);
    case 3: return sqh_result_text64(ctx, released_text, above_int_max.address(), release, 1);
    case 4: return sqh_result_blob64(ctx, released_text, above_int_max.address(), release);
  }
}

TEST_F(Functions, ResultDestructorIsCalledOnceAlsoForOversizeLengthCells) {
  define("r", 1, text_with_release);
  handle stmt = prepare("SELECT r(?1)");
  for (int kind : {0, 1}) {
    // Cleared for each kind, as the counts would otherwise add up across the loop.
    releases = {};
    ASSERT_EQ(sqh_bind_int(stmt, 1, kind), 0);
    ASSERT_EQ(sqh_step(stmt), SQH_ROW);
    EXPECT_STREQ(sqh_column_text(stmt, 0), released_text);
    // SQLite may let go of the bytes while the row is current or wait until the reset. The test
    // accepts both and demands exactly one release after the reset.
    EXPECT_LE(releases.calls, 1) << kind;
    ASSERT_EQ(sqh_reset(stmt), 0);
    EXPECT_EQ(releases.calls, 1) << kind;
    EXPECT_EQ(releases.last, released_text) << kind;
  }
  // These lengths are refused without the bytes being read, but the destructor still has to run,
  // because the function has already handed the data over.
  for (int kind : {2, 3, 4}) {
    releases = {};
    EXPECT_EQ(first(("SELECT r(" + std::to_string(kind) + ")").c_str()),
              "error 18: string or blob too big")
        << kind;
    EXPECT_EQ(releases.calls, 1) << kind;
    EXPECT_EQ(releases.last, released_text) << kind;
  }
}

// fail(kind): each way of reporting an error.
void fail(handle ctx, int, handle *argv) {
  switch (sqh_value_int(argv[0])) {
    case 0: return sqh_result_error(ctx, "the whole message", -1);
    // A length of 8 keeps "cut here" and drops the rest, whereas -1 reads up to the terminator.
    case 1: return sqh_result_error(ctx, "cut here: not this", 8);
    // With no message of its own, the error takes SQLite's standard text for the code.
    case 2: return sqh_result_error_code(ctx, 19);
    // The message must come first: setting the code afterwards keeps the text, but setting a
    // message after a code would put the code back to 1.
    case 3: sqh_result_error(ctx, "own message", -1); return sqh_result_error_code(ctx, 4);
    case 4: return sqh_result_error_nomem(ctx);
    case 5: return sqh_result_error_toobig(ctx);
  }
}

TEST_F(Functions, ErrorsFailTheStatementWithTheirMessage) {
  define("fail", 1, fail);
  const char *expected[] = {
      "error 1: the whole message", "error 1: cut here",      "error 19: constraint failed",
      "error 4: own message",       "error 7: out of memory", "error 18: string or blob too big",
  };
  for (int kind = 0; kind < 6; ++kind)
    EXPECT_EQ(first(("SELECT fail(" + std::to_string(kind) + ")").c_str()), expected[kind]) << kind;
  // A failing function spoils its own statement, not the connection.
  EXPECT_EQ(first("SELECT 'still usable'"), "still usable");
}

// ---- Arguments -----------------------------------------------------------

struct Seen {
  // The byte count starts at -1 because 0 is a valid answer, as for NULL or an empty blob.
  int type = 0, numeric_type = 0, type_after = 0, as_int = 0, bytes = -1;
  int64_t int64 = 0;
  uint32_t low = 0, high = 0;
  bool distinct_cells = false;
  uint64_t double_bits = 0;
  uint32_t float_bits = 0;
  bool has_text = false, has_blob = false;
  std::string text;
};
// The function fills this in while a query runs, and the test reads it once the query has
// returned.
Seen seen;

void inspect(handle ctx, int argc, handle *argv) {
  // If this fails, the function returns without a result. The query then gives NULL, and the test
  // sees "<null>" where it expects "1".
  ASSERT_EQ(argc, 1);
  handle v = argv[0];
  seen = {};
  // The type is read first because the reads that follow may convert the value in place.
  seen.type = sqh_value_type(v);
  seen.as_int = sqh_value_int(v);
  // Two reads of the same argument must give two separate cells with equal contents, each freed
  // once.
  void *first = sqh_value_int64(v);
  void *second = sqh_value_int64(v);
  seen.int64 = read_int64(first);
  seen.low = word(first, 0);
  seen.high = word(first, 1);
  seen.distinct_cells = first != second && read_int64(second) == seen.int64;
  free_cell(first);
  free_cell(second);
  void *real = sqh_value_double(v);
  seen.double_bits = double_bits(read_double(real));
  free_cell(real);
  seen.float_bits = float_bits(sqh_value_double_f(v));
  seen.has_blob = sqh_value_blob(v) != nullptr;
  // The text is read before the byte count, so the count refers to the UTF-8 form. For NULL the
  // pointer is null, and no string is built from it.
  const char *t = sqh_value_text(v);
  seen.has_text = t != nullptr;
  if (t) seen.text = t;
  seen.bytes = sqh_value_bytes(v);
  // This comes last among the reads because it can change the value's type, which type_after then
  // records.
  seen.numeric_type = sqh_value_numeric_type(v);
  seen.type_after = sqh_value_type(v);
  sqh_result_int(ctx, 1);
}

TEST_F(Functions, ArgumentsReadInEveryForm) {
  define("inspect", 1, inspect);
  // Checks that the function ran to its end; what it found is left in seen for the lines that
  // follow.
  auto run = [&](const std::string &argument) {
    EXPECT_EQ(first(("SELECT inspect(" + argument + ")").c_str()), "1") << argument;
  };

  // The value is 2^32, so the low word is 0 and the high word is 1, and a 32-bit read gives 0.
  run("4294967296");
  EXPECT_EQ(seen.type, 1);
  EXPECT_EQ(seen.low, 0u);
  EXPECT_EQ(seen.high, 1u);
  EXPECT_TRUE(seen.distinct_cells);
  EXPECT_EQ(seen.as_int, 0);  // the low 32 bits
  EXPECT_EQ(seen.text, "4294967296");

  run("3");
  EXPECT_EQ(seen.double_bits, 0x4008000000000000u);
  EXPECT_EQ(seen.float_bits, float_bits(3.0f));

  // Each width is compared bit by bit: the float is the one nearest to 0.1, while the double keeps
  // its full precision.
  run("0.1");
  EXPECT_EQ(seen.type, 2);
  EXPECT_EQ(seen.float_bits, 0x3DCCCCCDu);
  EXPECT_EQ(seen.double_bits, double_bits(0.1));

  // A value beyond the range of a float becomes infinity with its sign kept; it is not clamped to
  // the largest float.
  run("1e300");
  EXPECT_EQ(seen.float_bits, float_bits(std::numeric_limits<float>::infinity()));
  run("-1e300");
  EXPECT_EQ(seen.float_bits, float_bits(-std::numeric_limits<float>::infinity()));

  run("NULL");
  EXPECT_EQ(seen.type, 5);
  EXPECT_FALSE(seen.has_text);
  EXPECT_FALSE(seen.has_blob);
  EXPECT_EQ(seen.bytes, 0);
  EXPECT_EQ(seen.numeric_type, 5);

  run("x'0102'");
  EXPECT_EQ(seen.type, 4);
  EXPECT_TRUE(seen.has_blob);
  EXPECT_EQ(seen.bytes, 2);

  // An empty blob gives a null pointer and zero bytes, just as NULL does. The type is what tells
  // them apart.
  run("x''");
  EXPECT_EQ(seen.type, 4);
  EXPECT_FALSE(seen.has_blob);
  EXPECT_EQ(seen.bytes, 0);

  // The accented letter takes two bytes in UTF-8, so two characters count as 3 bytes.
  run("'h\xC3\xA9'");
  EXPECT_EQ(seen.text, "h\xC3\xA9");
  EXPECT_EQ(seen.bytes, 3);
}

TEST_F(Functions, NumericTypeConvertsText) {
  define("inspect", 1, inspect);
  // The whole text must look like a number: spaces around the 7 are accepted, but '12abc' stays
  // text even though it starts with digits.
  const struct {
    const char *argument;
    int numeric_type;
  } cases[] = {{"'12'", 1},    {"'1.5'", 2}, {"' 7 '", 1}, {"'abc'", 3},
               {"'12abc'", 3}, {"12", 1},    {"2.5", 2}};
  for (const auto &c : cases) {
    ASSERT_EQ(first((std::string("SELECT inspect(") + c.argument + ")").c_str()), "1");
    EXPECT_EQ(seen.numeric_type, c.numeric_type) << c.argument;
    // The conversion sticks to the value: its type is the numeric type now.
    EXPECT_EQ(seen.type_after, c.numeric_type) << c.argument;
  }
}

// ---- Aggregates ----------------------------------------------------------

struct Blocks {
  // The addresses are kept in call order so that the test can see which calls shared a block. The
  // flag can go from true to false but not back.
  std::vector<void *> steps, finals;
  bool zero_filled = true;
};
Blocks blocks;

void sum_step(handle ctx, int, handle *argv) {
  unsigned char *block = static_cast<unsigned char *>(sqh_aggregate_context(ctx, 16));
  ASSERT_NE(block, nullptr);
  // A block that differs from the one of the previous step is taken as a new group's, and it is
  // checked before this step writes to it.
  if (blocks.steps.empty() || blocks.steps.back() != block) {
    for (int i = 0; i < 16; ++i) blocks.zero_filled = blocks.zero_filled && block[i] == 0;
  }
  blocks.steps.push_back(block);
  void *value = sqh_value_int64(argv[0]);
  // The running sum lives in the first eight bytes of the block. The zero fill lets the first step
  // add to it without any set-up.
  const int64_t sum = read_int64(block) + read_int64(value);
  free_cell(value);
  std::memcpy(block, &sum, 8);
}

void sum_final(handle ctx) {
  // Size 0 allocates nothing: a group without steps has no block.
  void *block = sqh_aggregate_context(ctx, 0);
  blocks.finals.push_back(block);
  if (block == nullptr) return sqh_result_null(ctx);
  // Once the block exists, asking again returns the same one.
  EXPECT_EQ(sqh_aggregate_context(ctx, 16), block);
  // The block itself serves as the result cell, since the sum lies at its start as a 64-bit
  // integer.
  sqh_result_int64(ctx, block);
}

TEST_F(Functions, AggregateBlockIsZeroFilledAndSharedByStepAndFinal) {
  blocks = {};
  ASSERT_EQ(sqh_create_function(db, "big_sum", 1, 1, nullptr, nullptr, sum_step, sum_final), 0);
  exec(
      "CREATE TABLE t(g, v); INSERT INTO t VALUES"
      "(1, 4294967296), (1, 1), (2, 5), (2, 6), (2, 7)");
  handle stmt = prepare("SELECT g, big_sum(v) FROM t GROUP BY g ORDER BY g");
  ASSERT_EQ(sqh_step(stmt), SQH_ROW);
  // Group 1 adds 4294967296 and 1, which needs more than 32 bits; group 2 adds 5, 6 and 7.
  EXPECT_STREQ(sqh_column_text(stmt, 1), "4294967297");
  ASSERT_EQ(sqh_step(stmt), SQH_ROW);
  EXPECT_STREQ(sqh_column_text(stmt, 1), "18");
  ASSERT_EQ(sqh_step(stmt), SQH_DONE);
  EXPECT_TRUE(blocks.zero_filled);
  ASSERT_EQ(blocks.steps.size(), 5u);
  ASSERT_EQ(blocks.finals.size(), 2u);
  // Steps 0 and 1 belong to group 1, and steps 2 to 4 to group 2. Addresses are compared within a
  // group, not between them, because SQLite may reuse memory.
  EXPECT_EQ(blocks.steps[0], blocks.steps[1]);
  EXPECT_EQ(blocks.finals[0], blocks.steps[1]);
  EXPECT_EQ(blocks.steps[2], blocks.steps[4]);
  EXPECT_EQ(blocks.finals[1], blocks.steps[4]);

  blocks = {};
  // Without GROUP BY an aggregate gives one row even for no input. The final function therefore
  // runs once, finds no block and answers NULL.
  EXPECT_EQ(first("SELECT big_sum(v) FROM t WHERE 0"), "<null>");
  ASSERT_EQ(blocks.finals.size(), 1u);
  EXPECT_EQ(blocks.finals[0], nullptr);
}

// ---- User data, connection, auxiliary data -------------------------------

struct Marker {
  handle db = nullptr;
} marker;

// Answers 1 when the user data is the very address that was registered and the context leads back
// to the same connection.
void who(handle ctx, int, handle *) {
  Marker *m = static_cast<Marker *>(sqh_user_data(ctx));
  sqh_result_int(ctx, m == &marker && sqh_context_db_handle(ctx) == marker.db ? 1 : 0);
}

TEST_F(Functions, UserDataAndConnectionComeBack) {
  // Must be set before the query, since the function compares against it while running.
  marker.db = db;
  define("who", 0, who, &marker);
  EXPECT_EQ(first("SELECT who()"), "1");
}

struct Aux {
  int found_constant = 0, found_column = 0, missing_unset = 0;
  int released_constant = 0, released_column = 0;
};
Aux aux;
// Only the addresses matter; they tell the two kinds of data apart.
int constant_tag, column_tag;
// The comparison adds 1 for the expected pointer and 0 for another, so a release with the wrong
// data goes uncounted.
void release_constant(void *p) { aux.released_constant += p == &constant_tag; }
void release_column(void *p) { aux.released_column += p == &column_tag; }

// aux(column, constant): keeps data on both arguments.
void keep_aux(handle ctx, int, handle *argv) {
  // The data for the constant is stored just when it is absent, so later calls should find it. The
  // column's data is stored anew on each call.
  if (sqh_get_auxdata(ctx, 1) == &constant_tag) ++aux.found_constant;
  else sqh_set_auxdata(ctx, 1, &constant_tag, release_constant);
  if (sqh_get_auxdata(ctx, 0) == &column_tag) ++aux.found_column;
  sqh_set_auxdata(ctx, 0, &column_tag, release_column);
  // The function has two arguments, numbered 0 and 1. Nothing is stored under index 2, so the
  // answer should be null.
  if (sqh_get_auxdata(ctx, 2) == nullptr) ++aux.missing_unset;
  sqh_result_value(ctx, argv[0]);
}

TEST_F(Functions, AuxiliaryDataIsKeptForConstantArgumentsAndReleased) {
  aux = {};
  define("aux", 2, keep_aux);
  exec("CREATE TABLE t(a); INSERT INTO t VALUES(1), (2), (3)");
  handle stmt = prepare("SELECT aux(a, 'pattern') FROM t");
  for (int i = 0; i < 3; ++i) ASSERT_EQ(sqh_step(stmt), SQH_ROW);
  EXPECT_EQ(aux.found_constant, 2);   // set on the first row, found on the others
  EXPECT_EQ(aux.found_column, 0);     // a changing argument keeps nothing
  EXPECT_EQ(aux.released_column, 3);  // dropped after each call
  EXPECT_EQ(aux.missing_unset, 3);
  // After the third row the statement is still in progress, so the data on the constant is still
  // held.
  EXPECT_EQ(aux.released_constant, 0);
  ASSERT_EQ(sqh_step(stmt), SQH_DONE);
  ASSERT_EQ(sqh_reset(stmt), 0);
  // Finishing and resetting the statement must release the constant's data exactly once.
  EXPECT_EQ(aux.released_constant, 1);
}

}  // namespace
