// How values cross between host and SQLite: value cells, result cells and
// float variants, shown through real entry points.
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "database.h"
#include "host.h"

using namespace host;

namespace {

// Binds a value to ?1 through the address of its eight bytes and lets SQLite print it, so a test
// compares plain text and needs no second cell reader. The connection and the cleanup of
// statements come from Database.
class ValueCells : public Database {
 protected:
  // What SQLite made of a bound value, as SQL text: SELECT ?1.
  std::string bound_as_text(handle stmt) {
    // EXPECT, not ASSERT: GoogleTest's ASSERT macros return without a value, and this function
    // must return a string.
    EXPECT_EQ(sqh_step(stmt), SQH_ROW);
    const char *value = sqh_column_text(stmt, 0);
    // The text belongs to the statement and is gone after the reset, so it is copied first.
    std::string result = value ? value : "NULL";
    // Without the reset SQLite would refuse the next bind on this statement as misuse. Callers can
    // therefore bind and read in a loop on one statement.
    sqh_reset(stmt);
    return result;
  }
};

// The low byte comes first. In the first case the low word is 0 and the high word 1, which is
// 2^32. In the third the low word is 0x80000001 and the high word 0; extending the low word's sign
// would give -2147483647 instead of 2147483649.
TEST_F(ValueCells, SignedIntegerCellsReachSqliteWhole) {
  struct Case {
    unsigned char bytes[8];
    const char *sqlite_sees;
  } cases[] = {
      {{0, 0, 0, 0, 1, 0, 0, 0}, "4294967296"},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "-1"},
      {{0x01, 0, 0, 0x80, 0, 0, 0, 0}, "2147483649"},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, "9223372036854775807"},
      {{0, 0, 0, 0, 0, 0, 0, 0x80}, "-9223372036854775808"},
  };
  handle stmt = prepare("SELECT ?1");
  for (const Case &c : cases) {
    // The entry point gets a copy, so the original bytes are still there to show whether it wrote
    // to its input.
    unsigned char copy[8];
    std::memcpy(copy, c.bytes, 8);
    ASSERT_EQ(sqh_bind_int64(stmt, 1, copy), 0);
    EXPECT_EQ(bound_as_text(stmt), c.sqlite_sees);
    EXPECT_EQ(std::memcmp(copy, c.bytes, 8), 0) << "the entry point wrote the value cell";
  }
}

TEST_F(ValueCells, UnsignedLengthCellsAreReadWithTheirHighWord) {
  // A lost high word would turn 2^32 + 5 into 5 and bind five bytes.
  handle stmt = prepare("SELECT length(?1)");
  // Eight characters, so a result of 5 shows that the length came from the cell and not from the
  // terminating zero.
  const char text[] = "abcdefgh";
  const value_cell five = value_cell::of_int64(5);
  // -1 is the transient destructor code, so SQLite takes its own copy of the text; the final 1
  // names UTF-8.
  ASSERT_EQ(sqh_bind_text64(stmt, 1, text, five.address(), -1, 1), 0);
  EXPECT_EQ(bound_as_text(stmt), "5");

  const value_cell above_32_bits = value_cell::of_int64((int64_t{1} << 32) + 5);
  EXPECT_EQ(sqh_bind_text64(stmt, 1, text, above_32_bits.address(), -1, 1),
            SQH_TOOBIG);  // SQLITE_TOOBIG
  // Here the high word is 0 and the top bit of the low word is set. Read as a signed 32-bit number
  // it would be -2147483648, and a negative length tells SQLite's plain text binding to read up to
  // the terminator.
  const value_cell above_31_bits = value_cell::of_int64(int64_t{1} << 31);
  EXPECT_EQ(sqh_bind_text64(stmt, 1, text, above_31_bits.address(), -1, 1), SQH_TOOBIG);
}

// No connection is needed, so this is a plain TEST. GoogleTest does not allow TEST and TEST_F in
// one suite, hence the separate suite name.
TEST(ValueCellsUnsigned, AllOnesIsTheLargestSize) {
  // 18446744073709551615 bytes, and 2^32 + 16, are refused; a lost high word
  // would ask for a small block and get it.
  for (int64_t size : {int64_t{-1}, (int64_t{1} << 32) + 16}) {
    const value_cell cell = value_cell::of_int64(size);
    void *block = sqh_malloc64(cell.address());
    EXPECT_EQ(block, nullptr) << size;
    // Freeing null does nothing in SQLite; the line matters when the expectation fails and a block
    // was given after all.
    sqh_free(block);
  }
  // The refused 2^32 + 16 has this same low word. That 16 alone succeeds shows that the high word
  // made the difference.
  const value_cell sixteen = value_cell::of_int64(16);
  void *block = sqh_malloc64(sixteen.address());
  EXPECT_NE(block, nullptr);
  sqh_free(block);
}

TEST_F(ValueCells, DoubleCellsCarryTheirEightBytes) {
  handle stmt = prepare("SELECT ?1");
  // With the low byte first this is 0x3FF8000000000000, which is 1.5. Spelling out the bytes
  // checks the layout without the help of value_cell.
  const unsigned char one_and_a_half[8] = {0, 0, 0, 0, 0, 0, 0xF8, 0x3F};
  ASSERT_EQ(sqh_bind_double(stmt, 1, one_and_a_half), 0);
  EXPECT_EQ(bound_as_text(stmt), "1.5");

  // 0.1 has no exact binary form and SQLite rounds its text, which could hide a change in the last
  // bits. So the value is read back as a double and compared bit by bit.
  const value_cell tenth = value_cell::of_double(0.1);
  ASSERT_EQ(sqh_bind_double(stmt, 1, tenth.address()), 0);
  ASSERT_EQ(sqh_step(stmt), SQH_ROW);
  void *cell = sqh_column_double(stmt, 0);
  EXPECT_EQ(double_bits(read_double(cell)), double_bits(0.1));
  free_cell(cell);
}

TEST_F(ValueCells, CellsAtOddAddressesAreReadCorrectly) {
  handle stmt = prepare("SELECT ?1");
  // The aligned start makes the offset itself the misalignment. The largest offset, 7, uses bytes
  // 7 to 14 of the 24.
  alignas(8) unsigned char buffer[24];
  for (int offset : {1, 3, 5, 7}) {
    // The eight bytes of 0x123456789ABCDEF0 all differ, so swapped words or a read shifted by one
    // byte would give another number.
    const int64_t value = (int64_t{0x12345678} << 32) | 0x9ABCDEF0u;
    std::memcpy(buffer + offset, &value, 8);
    ASSERT_EQ(sqh_bind_int64(stmt, 1, buffer + offset), 0);
    EXPECT_EQ(bound_as_text(stmt), std::to_string(value)) << "offset " << offset;

    const double d = -2.75;
    std::memcpy(buffer + offset, &d, 8);
    ASSERT_EQ(sqh_bind_double(stmt, 1, buffer + offset), 0);
    EXPECT_EQ(bound_as_text(stmt), "-2.75") << "offset " << offset;
  }
}

TEST_F(Database, ResultCellsHoldTheLowWordFirst) {
  handle stmt = row("SELECT -2, 4294967297");
  void *minus_two = sqh_column_int64(stmt, 0);
  // -2 is 0xFFFFFFFFFFFFFFFE in two's complement, so FE, the lowest byte, stands in front.
  const unsigned char expected[8] = {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(std::memcmp(minus_two, expected, 8), 0);
  EXPECT_EQ(word(minus_two, 0), 0xFFFFFFFEu);
  EXPECT_EQ(word(minus_two, 1), 0xFFFFFFFFu);

  // 4294967297 is 2^32 + 1, so both words must be 1.
  void *big = sqh_column_int64(stmt, 1);
  EXPECT_EQ(word(big, 0), 1u);
  EXPECT_EQ(word(big, 1), 1u);
  free_cell(minus_two);
  free_cell(big);
}

TEST_F(Database, EveryCallGivesANewCellThatKeepsItsValue) {
  exec("CREATE TABLE t(a); INSERT INTO t VALUES(1)");
  // Both cells stay allocated until the end. If the first were freed early, the heap could hand
  // out its address again and the comparison of addresses would prove nothing.
  void *first = sqh_last_insert_rowid(db);
  void *second = sqh_last_insert_rowid(db);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(read_int64(first), 1);
  EXPECT_EQ(read_int64(second), 1);

  exec("INSERT INTO t VALUES(2); INSERT INTO t VALUES(3)");
  void *third = sqh_last_insert_rowid(db);
  EXPECT_EQ(read_int64(third), 3);
  EXPECT_EQ(read_int64(first), 1) << "a cell changed after later SQLite activity";
  for (void *cell : {first, second, third}) free_cell(cell);
}

TEST_F(Database, ResultCellsAreFreedWithTheRuntimeFree) {
  // Cells come from the C run-time heap that msvcrt.dll's free() releases;
  // a cell from any other heap would corrupt it here.
  handle stmt = row("SELECT 123456789012, 2.5");
  // Both cells of a round are alive together and then go back to the heap, so blocks are released
  // and taken again many times. A single mismatched free might go unnoticed.
  for (int i = 0; i < 2000; ++i) {
    void *integer = sqh_column_int64(stmt, 0);
    void *real = sqh_column_double(stmt, 1);
    ASSERT_EQ(read_int64(integer), 123456789012);
    ASSERT_EQ(read_double(real), 2.5);
    free_cell(integer);
    free_cell(real);
  }
}

// ---- Into cells ------------------------------------------------------------

// An 8-byte cell at an odd place in a buffer of canary bytes: the reader must
// write exactly those 8 bytes and return their address.
class IntoCell {
 public:
  // The offset must leave room for eight bytes among the 24, so it may run from 0 to 16.
  explicit IntoCell(int offset) : offset_(offset) { std::memset(buffer_, 0xA5, sizeof buffer_); }
  void *address() { return buffer_ + offset_; }
  // With offset 3 this checks bytes 0 to 2 and 11 to 23 and skips the eight bytes of the cell.
  bool surroundings_untouched() const {
    for (int i = 0; i < static_cast<int>(sizeof buffer_); ++i)
      if ((i < offset_ || i >= offset_ + 8) && buffer_[i] != 0xA5) return false;
    return true;
  }

 private:
  alignas(8) unsigned char buffer_[24];
  int offset_;
};

// Each into reader against its result-cell sibling, on the same value.
void expect_same_as_result_cell(const std::function<void *()> &result_cell,
                                const std::function<void *(void *)> &into,
                                const std::string &what) {
  // One allocated cell is the reference for four offsets, so both callables must give the same
  // value when called repeatedly. The ASSERT below leaves this helper but not the test that called
  // it.
  void *allocated = result_cell();
  ASSERT_NE(allocated, nullptr) << what;
  for (int offset : {0, 1, 3, 7}) {
    IntoCell cell(offset);
    EXPECT_EQ(into(cell.address()), cell.address()) << what << " at offset " << offset;
    // Bytes are compared, not numbers, so that -0.0 and 0.0 count as different.
    EXPECT_EQ(std::memcmp(cell.address(), allocated, 8), 0) << what << " at offset " << offset;
    EXPECT_TRUE(cell.surroundings_untouched()) << what << " at offset " << offset;
  }
  free_cell(allocated);
}

TEST_F(Database, IntoReadersWriteWhatResultCellsHold) {
  // Each literal is read as an integer and as a double, so conversions are covered too: 0.1 read
  // as an integer is 0, and 1e999 is infinity, which SQLite clamps to the largest int64.
  const char *values[] = {"-9223372036854775808",
                          "9223372036854775807",
                          "-2",
                          "4294967297",
                          "-0.0",
                          "4.9406564584124654e-324",
                          "1e999",
                          "-1e999",
                          "0.1"};
  for (const char *value : values) {
    handle stmt = row(("SELECT " + std::string(value)).c_str());
    handle column = sqh_column_value(stmt, 0);
    expect_same_as_result_cell([&] { return sqh_column_int64(stmt, 0); },
                               [&](void *to) { return sqh_column_int64_into(stmt, 0, to); },
                               std::string("column_int64 of ") + value);
    expect_same_as_result_cell([&] { return sqh_column_double(stmt, 0); },
                               [&](void *to) { return sqh_column_double_into(stmt, 0, to); },
                               std::string("column_double of ") + value);
    expect_same_as_result_cell([&] { return sqh_value_int64(column); },
                               [&](void *to) { return sqh_value_int64_into(column, to); },
                               std::string("value_int64 of ") + value);
    expect_same_as_result_cell([&] { return sqh_value_double(column); },
                               [&](void *to) { return sqh_value_double_into(column, to); },
                               std::string("value_double of ") + value);
  }
  // The loop compares pairs of readers, which could be wrong in the same way. These two reads are
  // held against fixed values instead; the second overwrites the first in the same cell.
  IntoCell extreme(5);
  sqh_column_int64_into(row("SELECT -9223372036854775808"), 0, extreme.address());
  EXPECT_EQ(read_int64(extreme.address()), std::numeric_limits<int64_t>::min());
  sqh_column_double_into(row("SELECT -0.0"), 0, extreme.address());
  EXPECT_EQ(double_bits(read_double(extreme.address())), 0x8000000000000000u);
}

TEST_F(Database, IntoReadersOfConnectionsAndTheLibrary) {
  // Column a is the rowid, because it is an INTEGER PRIMARY KEY. The value is 0x8000000000000001,
  // so a lost or swapped word would show.
  exec("CREATE TABLE t(a INTEGER PRIMARY KEY); INSERT INTO t VALUES(-9223372036854775807)");
  expect_same_as_result_cell([&] { return sqh_last_insert_rowid(db); },
                             [&](void *to) { return sqh_last_insert_rowid_into(db, to); },
                             "last_insert_rowid");
  // Both readers get the same block and are compared with each other, not with 100, since SQLite
  // may round a block's size up.
  void *block = sqh_malloc(100);
  expect_same_as_result_cell([&] { return sqh_msize(block); },
                             [&](void *to) { return sqh_msize_into(block, to); }, "msize");
  sqh_free(block);
  // A negative limit asks for the current one without changing it, so repeated calls agree.
  const value_cell query = value_cell::of_int64(-1);
  expect_same_as_result_cell(
      [&] { return sqh_soft_heap_limit64(query.address()); },
      [&](void *to) { return sqh_soft_heap_limit64_into(query.address(), to); },
      "soft_heap_limit64");

  handle uri_db = nullptr;
  const int read_write_create_uri = 0x02 | 0x04 | 0x40;
  // The size is 2^33 + 1: low word 1, high word 2.
  ASSERT_EQ(sqh_open_v2("file:into.db?mode=memory&size=8589934593", &uri_db, read_write_create_uri,
                        nullptr),
            0);
  // SQLite looks up URI parameters behind the file name it stores itself, so the name must come
  // from the connection and not from a string of the caller. It is valid while uri_db is open,
  // hence the close after the loop.
  text name = sqh_db_filename(uri_db, "main");
  // The URI has no parameter called "missing", so that round gets -5 back, with a high word of all
  // ones.
  const value_cell fallback = value_cell::of_int64(-5);
  for (text param : {"size", "missing"})
    expect_same_as_result_cell(
        [&] { return sqh_uri_int64(name, param, fallback.address()); },
        [&](void *to) { return sqh_uri_int64_into(name, param, fallback.address(), to); },
        std::string("uri_int64 ") + param);
  sqh_close(uri_db);
}

TEST_F(Database, IntoReadersWithoutAnAddressCallNoSqlite) {
  handle stmt = row("SELECT 7");
  EXPECT_EQ(sqh_column_int64_into(stmt, 0, nullptr), nullptr);
  EXPECT_EQ(sqh_column_double_into(stmt, 0, nullptr), nullptr);
  // Were SQLite called, the soft heap limit would now be 12345.
  const value_cell limit = value_cell::of_int64(12345);
  const value_cell query = value_cell::of_int64(-1);
  // The limit belongs to the whole process, so it is compared with its earlier value and not with
  // a fixed number.
  void *before = sqh_soft_heap_limit64(query.address());
  EXPECT_EQ(sqh_soft_heap_limit64_into(limit.address(), nullptr), nullptr);
  void *after = sqh_soft_heap_limit64(query.address());
  EXPECT_EQ(read_int64(after), read_int64(before));
  free_cell(before);
  free_cell(after);
}

class FloatVariants : public Database {};

// Above 2^24 floats are 2 apart: 16777217 lies midway between 16777216 and 16777218, and the tie
// goes to the even significand. 1e300 is beyond the float range and becomes infinity. 1e-50 is
// less than half the smallest subnormal and becomes a zero that keeps its sign.
TEST_F(FloatVariants, ResultsAreRoundedToTheNearestFloat) {
  struct Case {
    const char *sql_value;
    float expected;
  } cases[] = {
      {"0.1", 0.1f},
      {"16777217.0", 16777216.0f},  // a tie: rounds to even
      {"16777219.0", 16777220.0f},  // a tie: rounds to even, upwards
      {"1e300", std::numeric_limits<float>::infinity()},
      {"-1e300", -std::numeric_limits<float>::infinity()},
      {"3.4028234663852886e38", std::numeric_limits<float>::max()},
      {"1e-40", static_cast<float>(1e-40)},  // a subnormal float
      {"1e-50", 0.0f},
      {"-1e-50", -0.0f},
      {"-0.0", -0.0f},
  };
  for (const Case &c : cases) {
    handle stmt = row(("SELECT " + std::string(c.sql_value)).c_str());
    const long double got = sqh_column_double_f.full_register(stmt, 0);
    // The whole register must hold the float: a double left in x87 st(0)
    // would differ from the float here.
    EXPECT_EQ(got, static_cast<long double>(c.expected)) << c.sql_value;
    // 0.0 and -0.0 compare equal as numbers, so the sign of a zero is checked in the bits.
    EXPECT_EQ(float_bits(static_cast<float>(got)), float_bits(c.expected)) << c.sql_value;
  }
  EXPECT_EQ(float_bits(sqh_column_double_f(row("SELECT 0.1"), 0)), 0x3DCCCCCDu);
  // Guards the table: 1e-40 lies below the smallest normal float, about 1.18e-38. Were it flushed
  // to zero, its case would say nothing about subnormals.
  EXPECT_EQ(std::fpclassify(static_cast<float>(1e-40)), FP_SUBNORMAL);
}

TEST_F(FloatVariants, FloatArgumentsAreWidenedExactly) {
  handle stmt = prepare("SELECT ?1");
  ASSERT_EQ(sqh_bind_double_f(stmt, 1, 0.1f), 0);
  ASSERT_EQ(sqh_step(stmt), SQH_ROW);
  // Read as a double, because narrowing to float could hide an error. Widening appends zero bits,
  // so 0x3DCCCCCD becomes 0x3FB99999A0000000; the double 0.1 would be 0x3FB999999999999A.
  void *cell = sqh_column_double(stmt, 0);
  // 0.100000001490116119384765625, the float's own value.
  EXPECT_EQ(double_bits(read_double(cell)), 0x3FB99999A0000000u);
  EXPECT_EQ(read_double(cell), 0.100000001490116119384765625);
  free_cell(cell);
}

TEST_F(FloatVariants, NanIsPassedOnAndSqliteStoresItAsNull) {
  handle stmt = prepare("SELECT ?1");
  ASSERT_EQ(sqh_bind_double_f(stmt, 1, std::numeric_limits<float>::quiet_NaN()), 0);
  ASSERT_EQ(sqh_step(stmt), SQH_ROW);
  EXPECT_EQ(sqh_column_type(stmt, 0), SQH_NULL);  // SQLite keeps no NaN
  // SQLite reads a null as 0.0 when asked for a double, and the float variant passes that on.
  EXPECT_EQ(sqh_column_double_f.full_register(stmt, 0), 0.0L);
}

TEST(Exports, EveryListedEntryPointResolvesByItsPlainName) {
  struct Listed {
    const char *name;
    int bytes;
  };
// Turns an entry of the included list into one table row: the name becomes a string, the byte
// count stays and further arguments are dropped. The table thus follows the list without a second
// copy of it.
#define SQH_EXPORT_ENTRY(name, bytes, ...) {#name, bytes},
  const Listed listed[] = {
#include "export_list.inc"
  };
#undef SQH_EXPORT_ENTRY
  for (const Listed &e : listed) {
    EXPECT_NE(find(e.name), nullptr) << e.name;
    // For an entry f with 8 bytes, f must be found, while f@8, _f@8 and _f, the forms of 32-bit
    // Windows name decoration, must not.
    const std::string decorated = std::string(e.name) + "@" + std::to_string(e.bytes);
    for (const std::string &other : {decorated, "_" + decorated, "_" + std::string(e.name)})
      EXPECT_EQ(find(other.c_str()), nullptr) << other << " is exported too";
  }
}

}  // namespace
