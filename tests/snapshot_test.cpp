// Snapshots of a WAL-mode database: a reader goes back to the state it
// recorded after another connection has written, snapshots compare by age,
// and the conditions SQLite sets are kept.
#include <string>
#include <vector>

#include "database.h"
#include "host.h"

using namespace host;

namespace {

constexpr int SQLITE_ERROR = 1, SQLITE_ERROR_SNAPSHOT = 769;

class Snapshot : public ::testing::Test {
 protected:
  void SetUp() override {
    static int serial = 0;
    const std::string path = scratch_path("wal-" + std::to_string(++serial) + ".db");
    ASSERT_EQ(sqh_open(path.c_str(), &writer), 0);
    ASSERT_EQ(sqh_open(path.c_str(), &reader), 0);
    run(writer, "PRAGMA journal_mode = WAL; CREATE TABLE t(a); INSERT INTO t VALUES(1)");
    // A connection knows the file is in WAL mode once it has read it.
    run(reader, "PRAGMA application_id");
  }
  void TearDown() override {
    for (handle s : snapshots) sqh_snapshot_free(s);
    EXPECT_EQ(sqh_close(reader), 0);
    EXPECT_EQ(sqh_close(writer), 0);
  }
  void run(handle db, const char *sql) {
    ASSERT_EQ(sqh_exec(db, sql, nullptr, nullptr, nullptr), 0) << sqh_errmsg(db);
  }
  // The reader's snapshot of the current state, taken in a read transaction
  // that ends again.
  handle take() {
    handle s = nullptr;
    run(reader, "BEGIN");
    EXPECT_EQ(sqh_snapshot_get(reader, "main", &s), 0) << sqh_errmsg(reader);
    run(reader, "COMMIT");
    if (s != nullptr) snapshots.push_back(s);
    return s;
  }
  std::string rows(handle db) { return first_value(db, "SELECT group_concat(a) FROM t"); }

  handle writer = nullptr, reader = nullptr;
  std::vector<handle> snapshots;
};

TEST_F(Snapshot, AReaderGoesBackToTheStateItRecorded) {
  handle before = take();
  ASSERT_NE(before, nullptr);
  run(writer, "INSERT INTO t VALUES(2)");
  EXPECT_EQ(rows(reader), "1,2");

  run(reader, "BEGIN");
  ASSERT_EQ(sqh_snapshot_open(reader, "main", before), 0) << sqh_errmsg(reader);
  EXPECT_EQ(rows(reader), "1");
  run(writer, "INSERT INTO t VALUES(3)");
  EXPECT_EQ(rows(reader), "1") << "the read transaction stays on the snapshot";
  run(reader, "COMMIT");
  EXPECT_EQ(rows(reader), "1,2,3");
}

TEST_F(Snapshot, SnapshotsCompareByAge) {
  handle older = take();
  run(writer, "INSERT INTO t VALUES(2)");
  handle newer = take();
  handle same = take();
  ASSERT_NE(older, nullptr);
  ASSERT_NE(newer, nullptr);
  EXPECT_LT(sqh_snapshot_cmp(older, newer), 0);
  EXPECT_GT(sqh_snapshot_cmp(newer, older), 0);
  EXPECT_EQ(sqh_snapshot_cmp(newer, same), 0);
}

TEST_F(Snapshot, SqliteConditionsAreKept) {
  handle s = nullptr;
  // Outside a transaction, neither getting nor opening works.
  EXPECT_EQ(sqh_snapshot_get(reader, "main", &s), SQLITE_ERROR);
  handle taken = take();
  EXPECT_EQ(sqh_snapshot_open(reader, "main", taken), SQLITE_ERROR);
  // Nor on a schema that does not exist, nor on a database not in WAL mode.
  run(reader, "BEGIN");
  EXPECT_EQ(sqh_snapshot_get(reader, "nosuch", &s), SQLITE_ERROR);
  run(reader, "COMMIT");
  handle memory = nullptr;
  ASSERT_EQ(sqh_open(":memory:", &memory), 0);
  run(memory, "CREATE TABLE m(a); BEGIN; SELECT * FROM m");
  EXPECT_EQ(sqh_snapshot_get(memory, "main", &s), SQLITE_ERROR);
  run(memory, "COMMIT");
  EXPECT_EQ(sqh_close(memory), 0);

  // A checkpoint that restarts the log overwrites the snapshot's state.
  run(writer, "INSERT INTO t VALUES(2); PRAGMA wal_checkpoint(TRUNCATE); INSERT INTO t VALUES(3)");
  run(reader, "BEGIN");
  EXPECT_EQ(sqh_snapshot_open(reader, "main", taken), SQLITE_ERROR_SNAPSHOT);
  run(reader, "COMMIT");
}

TEST_F(Snapshot, RecoverNeedsNoOpenReadTransaction) {
  EXPECT_EQ(sqh_snapshot_recover(reader, "main"), 0);
  EXPECT_EQ(sqh_snapshot_recover(reader, "nosuch"), SQLITE_ERROR);
  run(reader, "BEGIN; SELECT * FROM t");
  EXPECT_EQ(sqh_snapshot_recover(reader, "main"), SQLITE_ERROR);
  run(reader, "COMMIT");
}

}  // namespace
