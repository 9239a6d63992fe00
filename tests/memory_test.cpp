// SQLite's allocator as the host uses it: blocks, size cells, the memory
// counters, the soft and hard heap limits and the global status counters.
#include <gtest/gtest.h>

#include <cstring>

#include "library.h"

using namespace host;

namespace {

constexpr int64_t G4 = int64_t{1} << 32;

// Reads and releases a result cell.
int64_t take(void *cell) {
  EXPECT_NE(cell, nullptr);
  const int64_t value = read_int64(cell);
  free_cell(cell);
  return value;
}

int64_t msize(void *block) { return take(sqh_msize(block)); }

int64_t highwater(int reset) { return take(sqh_memory_highwater(reset)); }

int64_t soft_heap_limit(int64_t limit) {
  const value_cell cell = value_cell::of_int64(limit);
  return take(sqh_soft_heap_limit64(cell.address()));
}

// The same through the _into reader, into unaligned host bytes.
int64_t hard_heap_limit(int64_t limit) {
  const value_cell cell = value_cell::of_int64(limit);
  unsigned char bytes[9];
  EXPECT_EQ(sqh_hard_heap_limit64_into(cell.address(), bytes + 1), bytes + 1);
  return read_int64(bytes + 1);
}

void fill(void *block, int n, unsigned char byte) { std::memset(block, byte, n); }

bool holds(const void *block, int n, unsigned char byte) {
  const auto *p = static_cast<const unsigned char *>(block);
  for (int i = 0; i < n; ++i)
    if (p[i] != byte) return false;
  return true;
}

TEST(Malloc, RefusesSizesSqliteWillNotAllocate) {
  // SQLite 3.46.1 allocates at most 2147483391 bytes; a size cell's high
  // word counts, so 2^32 + 16 is not 16.
  EXPECT_EQ(sqh_malloc(0), nullptr);
  EXPECT_EQ(sqh_malloc(-1), nullptr);
  EXPECT_EQ(sqh_malloc(2147483392), nullptr);
  for (int64_t size : {int64_t{0}, G4, G4 + 16, int64_t{2147483392}, int64_t{-1}}) {
    const value_cell cell = value_cell::of_int64(size);
    EXPECT_EQ(sqh_malloc64(cell.address()), nullptr) << size;
  }
  const value_cell sixteen = value_cell::of_int64(16);
  void *block = sqh_malloc64(sixteen.address());
  ASSERT_NE(block, nullptr);
  EXPECT_GE(msize(block), 16);
  sqh_free(block);
}

TEST(Malloc, BlocksGrowShrinkAndGo) {
  void *block = sqh_malloc(100);
  ASSERT_NE(block, nullptr);
  EXPECT_GE(msize(block), 100);
  fill(block, 100, 0x5A);

  block = sqh_realloc(block, 5000);
  ASSERT_NE(block, nullptr);
  EXPECT_GE(msize(block), 5000);
  EXPECT_TRUE(holds(block, 100, 0x5A)) << "resizing lost the contents";

  // A refused resize leaves the block as it was.
  const int64_t size = msize(block);
  for (int64_t refused : {G4 + 64, int64_t{2147483392}}) {
    const value_cell cell = value_cell::of_int64(refused);
    EXPECT_EQ(sqh_realloc64(block, cell.address()), nullptr) << refused;
    EXPECT_EQ(msize(block), size);
    EXPECT_TRUE(holds(block, 100, 0x5A));
  }
  const value_cell sixty_four = value_cell::of_int64(64);
  block = sqh_realloc64(block, sixty_four.address());
  ASSERT_NE(block, nullptr);
  EXPECT_GE(msize(block), 64);
  EXPECT_LT(msize(block), 5000);
  EXPECT_TRUE(holds(block, 64, 0x5A));

  // A size of 0 or less releases the block.
  EXPECT_EQ(sqh_realloc(block, 0), nullptr);
  block = sqh_realloc(nullptr, 32);  // no block: a new one
  ASSERT_NE(block, nullptr);
  EXPECT_GE(msize(block), 32);
  EXPECT_EQ(sqh_realloc(block, -5), nullptr);

  sqh_free(nullptr);
  EXPECT_EQ(msize(nullptr), 0);
}

TEST(MemoryCounters, MoveByWhatWasAllocated) {
  sqh_free(sqh_malloc(8));  // SQLite initialised, its own start-up counted
  const int64_t before = memory_used();
  void *block = sqh_malloc(1000);
  ASSERT_NE(block, nullptr);
  const int64_t with_block = memory_used();
  EXPECT_EQ(with_block - before, msize(block));
  EXPECT_GE(with_block - before, 1000);
  EXPECT_GE(highwater(0), with_block);
  sqh_free(block);
  EXPECT_EQ(memory_used(), before);

  // Resetting answers the old mark and lowers it to what is in use now.
  EXPECT_GE(highwater(1), with_block);
  const int64_t mark = highwater(0);
  EXPECT_GE(mark, memory_used());
  EXPECT_LT(mark, with_block);
}

TEST(SoftHeapLimit, RoundTripsThroughCells) {
  const int64_t original = soft_heap_limit(-1);
  EXPECT_EQ(soft_heap_limit(-1), original) << "-1 changed the limit";
  // A limit above 32 bits, out and back whole.
  EXPECT_EQ(soft_heap_limit(3 * G4 + 12345), original);
  EXPECT_EQ(soft_heap_limit(-1), 3 * G4 + 12345);
  EXPECT_EQ(soft_heap_limit(1 << 30), 3 * G4 + 12345);
  EXPECT_EQ(soft_heap_limit(original), 1 << 30);
  EXPECT_EQ(soft_heap_limit(-1), original);
}

TEST(HardHeapLimit, RoundTripsAndMakesAllocationsFail) {
  const int64_t original_soft = soft_heap_limit(-1);
  const value_cell unchanged = value_cell::of_int64(-1);
  const int64_t original = take(sqh_hard_heap_limit64(unchanged.address()));
  EXPECT_EQ(hard_heap_limit(-1), original);
  EXPECT_EQ(hard_heap_limit(5 * G4 + 7), original);
  EXPECT_EQ(take(sqh_hard_heap_limit64(unchanged.address())), 5 * G4 + 7);

  // Within a megabyte of what is in use, a 4 MiB block is refused.
  const int64_t limit = memory_used() + (1 << 20);
  EXPECT_EQ(hard_heap_limit(limit), 5 * G4 + 7);
  EXPECT_EQ(soft_heap_limit(-1), limit) << "the soft limit follows a lower hard limit";
  EXPECT_EQ(sqh_malloc(4 << 20), nullptr);
  void *small = sqh_malloc(1000);
  EXPECT_NE(small, nullptr);
  sqh_free(small);

  EXPECT_EQ(hard_heap_limit(original), limit);
  soft_heap_limit(original_soft);
  void *big = sqh_malloc(4 << 20);
  EXPECT_NE(big, nullptr);
  sqh_free(big);
  EXPECT_EQ(sqh_hard_heap_limit64_into(unchanged.address(), nullptr), nullptr);
}

TEST(ReleaseMemory, FreesNothingInThisBuild) {
  // SQLite 3.46.1 without memory management releases no memory on request.
  EXPECT_EQ(sqh_release_memory(1 << 20), 0);
}

TEST(Status, SlotsOfFourAndEightBytes) {
  sqh_free(sqh_malloc(8));
  constexpr uint32_t guard = 0xA5A5A5A5;
  constexpr int SQLITE_STATUS_MEMORY_USED = 0, SQLITE_STATUS_MALLOC_COUNT = 9;

  uint32_t slots[5] = {guard, guard, guard, guard, guard};
  ASSERT_EQ(sqh_status(SQLITE_STATUS_MEMORY_USED, &slots[1], &slots[3], 0), 0);
  EXPECT_EQ(slots[0], guard);
  EXPECT_EQ(slots[2], guard);
  EXPECT_EQ(slots[4], guard);
  EXPECT_EQ(slots[1], static_cast<uint32_t>(memory_used()));
  EXPECT_GE(slots[3], slots[1]);

  // Each 8-byte slot (at an address SQLite can store a 64-bit integer at)
  // is written whole, low word first: a 4-byte store would leave the guard
  // in the high word.
  alignas(8) uint32_t wide[8] = {guard, guard, guard, guard, guard, guard, guard, guard};
  ASSERT_EQ(sqh_status64(SQLITE_STATUS_MEMORY_USED, &wide[2], &wide[4], 0), 0);
  EXPECT_EQ(wide[1], guard);
  EXPECT_EQ(wide[6], guard);
  EXPECT_EQ(read_int64(&wide[2]), memory_used());
  EXPECT_EQ(wide[2], static_cast<uint32_t>(memory_used()));
  EXPECT_EQ(wide[3], 0u);
  EXPECT_EQ(wide[5], 0u);
  EXPECT_GE(read_int64(&wide[4]), read_int64(&wide[2]));

  void *block = sqh_malloc(64);
  ASSERT_EQ(sqh_status64(SQLITE_STATUS_MALLOC_COUNT, &wide[2], &wide[4], 0), 0);
  EXPECT_GE(read_int64(&wide[2]), 1);
  sqh_free(block);
}

TEST(Status, CodesOutsideTheRangeAreMisuseAndWriteNothing) {
  constexpr uint32_t guard = 0xA5A5A5A5;
  for (int op : {10, -1, 1 << 20}) {
    uint32_t slots[2] = {guard, guard};
    EXPECT_EQ(sqh_status(op, &slots[0], &slots[1], 0), SQH_MISUSE) << op;
    alignas(8) uint32_t wide[4] = {guard, guard, guard, guard};
    EXPECT_EQ(sqh_status64(op, &wide[0], &wide[2], 1), SQH_MISUSE) << op;
    for (uint32_t w : slots) EXPECT_EQ(w, guard) << op;
    for (uint32_t w : wide) EXPECT_EQ(w, guard) << op;
  }
}

}  // namespace
