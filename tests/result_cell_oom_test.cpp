// A result cell that cannot be allocated: the entry point returns 0 without
// calling SQLite. The test fills the 32-bit address space of its own process
// through the C run-time heap, which result cells come from, then releases it.
#include <gtest/gtest.h>

#include "heap_exhaustion.h"
#include "host.h"

using namespace host;

namespace {

#ifdef _WIN32

TEST(ResultCellOom, ReturnsZeroAndLeavesSqliteUntouched) {
  handle db = nullptr, stmt = nullptr;
  ASSERT_EQ(sqh_open(":memory:", &db), 0);
  ASSERT_EQ(sqh_prepare_v2(db, "SELECT 7", -1, &stmt, nullptr), 0);
  ASSERT_EQ(sqh_step(stmt), SQH_ROW);
  const int code_before = sqh_errcode(db);
  ASSERT_NE(code_before, SQH_RANGE);

  HeapExhaustion &heap = heap_exhaustion();
  heap.exhaust();
  const bool exhausted = heap.exhausted();
  // Column 99 is out of range: had SQLite been called, it would have
  // recorded SQLITE_RANGE (25) on the connection.
  void *int64_cell = sqh_column_int64(stmt, 99);
  void *double_cell = sqh_column_double(stmt, 99);
  void *rowid_cell = sqh_last_insert_rowid(db);
  const int code_while_exhausted = sqh_errcode(db);
  heap.release();

  ASSERT_TRUE(exhausted) << "the heap could not be exhausted";
  EXPECT_EQ(int64_cell, nullptr);
  EXPECT_EQ(double_cell, nullptr);
  EXPECT_EQ(rowid_cell, nullptr);
  EXPECT_EQ(code_while_exhausted, code_before) << "SQLite was called";

  // With memory back, the same calls succeed and do reach SQLite.
  void *cell = sqh_column_int64(stmt, 99);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(read_int64(cell), 0);
  EXPECT_EQ(sqh_errcode(db), SQH_RANGE);
  free_cell(cell);
  cell = sqh_column_int64(stmt, 0);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(read_int64(cell), 7);
  free_cell(cell);

  EXPECT_EQ(sqh_finalize(stmt), 0);
  EXPECT_EQ(sqh_close(db), 0);
}
#else
TEST(ResultCellOom, ReturnsZeroAndLeavesSqliteUntouched) {
  GTEST_SKIP() << "a 64-bit address space cannot be exhausted here; the 32-bit build runs this";
}
#endif

}  // namespace
