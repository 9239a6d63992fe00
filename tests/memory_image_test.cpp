// Databases serialized into host memory and deserialized from it, as a host
// sees them: the image size in an 8-byte slot, the sizes in value cells.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "database.h"
#include "host.h"

using namespace host;

namespace {

constexpr int SERIALIZE_NOCOPY = 1;
constexpr int FREEONCLOSE = 1, RESIZEABLE = 2, READONLY = 4;
constexpr int SQLITE_MISUSE = 21;

int64_t memory_used() {
  void *cell = sqh_memory_used();
  const int64_t used = read_int64(cell);
  free_cell(cell);
  return used;
}

// Every row of the example table, as one text.
std::string content(handle db) {
  return first_value(db,
                     "SELECT group_concat(id || ':' || big || ':' || quote(data), ' ')"
                     " FROM (SELECT * FROM t ORDER BY id)");
}

class MemoryImage : public Database {
 protected:
  void SetUp() override {
    Database::SetUp();
    exec(
        "CREATE TABLE t(id INTEGER PRIMARY KEY, big INTEGER, data);"
        "INSERT INTO t VALUES(1, 9223372036854775807, 'it''s text'),"
        " (2, -4294967296, x'00ff'), (3, 0, NULL);"
        "INSERT INTO t SELECT id + 3, big, randomblob(3000) FROM t");
  }
  void TearDown() override {
    for (handle other : others) EXPECT_EQ(sqh_close(other), 0);
    Database::TearDown();
  }
  handle open_memory() {
    handle other = nullptr;
    EXPECT_EQ(sqh_open(":memory:", &other), 0);
    others.push_back(other);
    return other;
  }
  // A copy of the database image, with its size from the 8-byte slot.
  std::vector<unsigned char> image() {
    alignas(8) unsigned char size_slot[8];
    std::memset(size_slot, 0xA5, sizeof size_slot);
    void *copy = sqh_serialize(db, "main", size_slot, 0);
    EXPECT_NE(copy, nullptr);
    const int64_t size = read_int64(size_slot);
    EXPECT_EQ(std::to_string(size), first_value(db,
                                                "SELECT page_count * page_size"
                                                " FROM pragma_page_count, pragma_page_size"));
    std::vector<unsigned char> bytes(static_cast<const unsigned char *>(copy),
                                     static_cast<const unsigned char *>(copy) + size);
    sqh_free(copy);
    return bytes;
  }
  std::vector<handle> others;
};

TEST_F(MemoryImage, DeserializedCopyHoldsTheSameContent) {
  std::vector<unsigned char> bytes = image();
  ASSERT_GT(bytes.size(), 4096u);
  EXPECT_EQ(std::memcmp(bytes.data(), "SQLite format 3", 16), 0);

  // In the host's own buffer, which stays the host's.
  handle copy = open_memory();
  const value_cell size = value_cell::of_int64(static_cast<int64_t>(bytes.size()));
  ASSERT_EQ(sqh_deserialize(copy, "main", bytes.data(), size.address(), size.address(), 0), 0);
  EXPECT_EQ(content(copy), content(db));
  EXPECT_EQ(first_value(copy, "PRAGMA integrity_check"), "ok");

  // Serializing the copy without a copy gives back the host's buffer itself.
  alignas(8) unsigned char size_slot[8] = {};
  EXPECT_EQ(sqh_serialize(copy, nullptr, size_slot, SERIALIZE_NOCOPY), bytes.data());
  EXPECT_EQ(read_int64(size_slot), static_cast<int64_t>(bytes.size()));
  // An ordinary in-memory database has no such block.
  EXPECT_EQ(sqh_serialize(db, "main", size_slot, SERIALIZE_NOCOPY), nullptr);
  EXPECT_EQ(read_int64(size_slot), static_cast<int64_t>(bytes.size()));
}

TEST_F(MemoryImage, HandedOverBufferGrowsAndIsReleasedBySqlite) {
  const std::vector<unsigned char> bytes = image();
  unsigned char *block = static_cast<unsigned char *>(sqh_malloc(static_cast<int>(bytes.size())));
  ASSERT_NE(block, nullptr);
  std::memcpy(block, bytes.data(), bytes.size());
  const value_cell size = value_cell::of_int64(static_cast<int64_t>(bytes.size()));

  handle copy = open_memory();
  ASSERT_EQ(sqh_deserialize(copy, "main", block, size.address(), size.address(),
                            FREEONCLOSE | RESIZEABLE),
            0);
  ASSERT_EQ(sqh_exec(copy, "INSERT INTO t SELECT id + 100, big, randomblob(5000) FROM t", nullptr,
                     nullptr, nullptr),
            0)
      << sqh_errmsg(copy);
  EXPECT_EQ(first_value(copy, "SELECT count(*) FROM t"), "12");
  // Closing the connection releases the (grown) block: checked by the leak
  // checker of the sanitizer build.
}

TEST_F(MemoryImage, FlagsLimitWhatTheImageAllows) {
  std::vector<unsigned char> bytes = image();
  const value_cell size = value_cell::of_int64(static_cast<int64_t>(bytes.size()));
  handle readonly = open_memory();
  ASSERT_EQ(
      sqh_deserialize(readonly, "main", bytes.data(), size.address(), size.address(), READONLY), 0);
  EXPECT_EQ(sqh_exec(readonly, "DELETE FROM t", nullptr, nullptr, nullptr),
            SQH_READONLY);  // READONLY
  EXPECT_EQ(content(readonly), content(db));

  // Without RESIZEABLE the image cannot grow past its buffer.
  handle fixed = open_memory();
  std::vector<unsigned char> second = bytes;
  ASSERT_EQ(sqh_deserialize(fixed, "main", second.data(), size.address(), size.address(), 0), 0);
  EXPECT_EQ(
      sqh_exec(fixed, "INSERT INTO t VALUES(99, 0, randomblob(20000))", nullptr, nullptr, nullptr),
      13);  // SQLITE_FULL
}

TEST_F(MemoryImage, ImageSizeAboveTheBufferSizeIsRefused) {
  std::vector<unsigned char> bytes = image();
  const int64_t n = static_cast<int64_t>(bytes.size());
  const struct {
    int64_t image_size, buffer_size;
  } cases[] = {
      {n + 1, n},    {n + (int64_t{1} << 32), n},  // only the high word makes it too large
      {n, n - 4096}, {-1, n},                      // SQLite's own check
      {n, -1},
  };
  handle copy = open_memory();
  ASSERT_EQ(
      sqh_exec(copy, "CREATE TABLE kept(a); INSERT INTO kept VALUES(7)", nullptr, nullptr, nullptr),
      0);
  for (const auto &c : cases) {
    const value_cell image_size = value_cell::of_int64(c.image_size);
    const value_cell buffer_size = value_cell::of_int64(c.buffer_size);
    EXPECT_EQ(
        sqh_deserialize(copy, "main", bytes.data(), image_size.address(), buffer_size.address(), 0),
        SQLITE_MISUSE)
        << c.image_size << " in " << c.buffer_size;
    // The connection keeps the database it had.
    EXPECT_EQ(first_value(copy, "SELECT a FROM kept"), "7");
  }

  // A buffer handed over is released on refusal too, as on any failure.
  const int64_t before = memory_used();
  void *block = sqh_malloc(static_cast<int>(n));
  ASSERT_NE(block, nullptr);
  std::memcpy(block, bytes.data(), bytes.size());
  const value_cell image_size = value_cell::of_int64(n + 1);
  const value_cell buffer_size = value_cell::of_int64(n);
  EXPECT_EQ(sqh_deserialize(copy, "main", block, image_size.address(), buffer_size.address(),
                            FREEONCLOSE),
            SQLITE_MISUSE);
  EXPECT_EQ(memory_used(), before);
}

TEST_F(MemoryImage, UnknownSchemas) {
  alignas(8) unsigned char size_slot[8] = {};
  EXPECT_EQ(sqh_serialize(db, "nosuch", size_slot, 0), nullptr);
  EXPECT_EQ(read_int64(size_slot), -1);
  std::vector<unsigned char> bytes = image();
  const value_cell size = value_cell::of_int64(static_cast<int64_t>(bytes.size()));
  EXPECT_EQ(sqh_deserialize(db, "temp", bytes.data(), size.address(), size.address(), 0),
            SQH_ERROR);
  EXPECT_EQ(sqh_deserialize(db, "nosuch", bytes.data(), size.address(), size.address(), 0),
            SQH_ERROR);
}

}  // namespace
