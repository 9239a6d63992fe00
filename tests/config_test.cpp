// Starting, stopping and configuring SQLite: the two states of the library,
// the entry points that initialise it on first use, and each configuration
// option shown by what it does to SQLite. Every test starts with SQLite shut
// down and leaves the default configuration behind.
#include <gtest/gtest.h>

#include <cstdio>
#include <climits>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "database.h"
#include "library.h"

using namespace host;

namespace {

// ---- What the settings do, seen from the host --------------------------------

// Bytes the memory counter moves by for one block of SQLite memory.
int64_t counted_bytes_of_a_block() {
  const int64_t before = memory_used();
  void *block = sqh_malloc(1000);
  EXPECT_NE(block, nullptr);
  const int64_t counted = memory_used() - before;
  sqh_free(block);
  return counted;
}

bool file_exists(const std::string &path) {
  std::FILE *f = std::fopen(path.c_str(), "rb");
  if (f != nullptr) std::fclose(f);
  return f != nullptr;
}

std::string uri_of(const std::string &path) {
  std::string uri = "file:" + path;
  for (char &c : uri)
    if (c == '\\') c = '/';
  return uri;
}

// Whether sqh_open reads "file:" names as URIs: only then does it create
// the file the URI names.
bool open_takes_uris(const char *file) {
  const std::string path = scratch_path(file);
  handle db = nullptr;
  sqh_open(uri_of(path).c_str(), &db);
  EXPECT_EQ(sqh_close(db), 0);
  return file_exists(path);
}

// The first column of the first row of `sql` on connection `db`, as text.
std::string first_value(handle db, const char *sql) {
  handle stmt = nullptr;
  EXPECT_EQ(sqh_prepare_v2(db, sql, -1, &stmt, nullptr), 0) << sqh_errmsg(db);
  std::string value = "no row";
  if (sqh_step(stmt) == SQH_ROW) {
    const char *text = sqh_column_text(stmt, 0);
    value = text ? text : "NULL";
  }
  sqh_finalize(stmt);
  return value;
}

// The query planner's one-line plan for a full scan of an indexed column.
std::string plan_of_indexed_scan() {
  handle db = nullptr;
  EXPECT_EQ(sqh_open(":memory:", &db), 0);
  EXPECT_EQ(
      sqh_exec(db, "CREATE TABLE t(a, b, c); CREATE INDEX tb ON t(b)", nullptr, nullptr, nullptr),
      0);
  handle stmt = nullptr;
  EXPECT_EQ(sqh_prepare_v2(db, "EXPLAIN QUERY PLAN SELECT b FROM t", -1, &stmt, nullptr), 0);
  std::string plan = sqh_step(stmt) == 100 ? sqh_column_text(stmt, 3) : "no plan";
  sqh_finalize(stmt);
  EXPECT_EQ(sqh_close(db), 0);
  return plan;
}

struct LogRecord {
  std::vector<void *> args;
  std::vector<int> codes;
  std::vector<std::string> texts;
};
LogRecord log_record;

void record_log(void *arg, int code, const char *text) {
  log_record.args.push_back(arg);
  log_record.codes.push_back(code);
  log_record.texts.push_back(text);
}

class Configuration : public Uninitialised {
 protected:
  void SetUp() override {
    Uninitialised::SetUp();
    log_record = {};
  }
};

// ---- The two states --------------------------------------------------------

TEST_F(Configuration, OptionsAreRefusedWhileInitialisedAndAcceptedAfterShutdown) {
  // Arguments equal to the defaults, so that the accepted calls leave the
  // configuration as it was; getters write into `out`.
  unsigned char out[128];
  const void *defaults[16] = {};
  const value_cell no_mmap = value_cell::of_int64(0);
  const value_cell largest_mmap = value_cell::of_int64(2147418112);
  const value_cell default_memdb_maxsize = value_cell::of_int64(1073741824);
  struct Option {
    const char *name;
    std::function<int()> call;
    int after_shutdown;          // 1 where this build lacks the option
    int while_initialised = 21;  // 0 for the options SQLite takes at any time
  } options[] = {
      {"singlethread", [] { return sqh_config_singlethread(); }, 0},
      {"multithread", [] { return sqh_config_multithread(); }, 0},
      {"serialized", [] { return sqh_config_serialized(); }, 0},
      {"malloc", [&] { return sqh_config_malloc(defaults); }, 0},
      {"getmalloc", [&] { return sqh_config_getmalloc(out); }, 0},
      {"scratch", [] { return sqh_config_scratch(nullptr, 0, 0); }, 1},
      {"pagecache", [] { return sqh_config_pagecache(nullptr, 0, 20); }, 0},
      {"heap", [] { return sqh_config_heap(nullptr, 0, 0); }, 1},
      {"memstatus", [] { return sqh_config_memstatus(1); }, 0},
      {"mutex", [&] { return sqh_config_mutex(defaults); }, 0},
      {"getmutex", [&] { return sqh_config_getmutex(out); }, 0},
      {"lookaside", [] { return sqh_config_lookaside(1200, 40); }, 0},
      {"pcache", [] { return sqh_config_pcache(nullptr); }, 0},
      {"getpcache", [&] { return sqh_config_getpcache(out); }, 1},
      {"log", [] { return sqh_config_log(nullptr, nullptr); }, 0, 0},
      {"uri", [] { return sqh_config_uri(0); }, 0},
      {"pcache2", [&] { return sqh_config_pcache2(defaults); }, 0},
      {"getpcache2", [&] { return sqh_config_getpcache2(out); }, 0},
      {"covering_index_scan", [] { return sqh_config_covering_index_scan(1); }, 0},
      {"sqllog", [] { return sqh_config_sqllog(nullptr, nullptr); }, 1},
      {"mmap_size", [&] { return sqh_config_mmap_size(no_mmap.address(), largest_mmap.address()); },
       0},
      {"win32_heapsize", [] { return sqh_config_win32_heapsize(0); }, 1},
      {"pmasz", [] { return sqh_config_pmasz(250); }, 0},
      {"stmtjrnl_spill", [] { return sqh_config_stmtjrnl_spill(64 * 1024); }, 0},
      {"small_malloc", [] { return sqh_config_small_malloc(0); }, 0},
      {"sorterref_size", [] { return sqh_config_sorterref_size(0x7fffffff); }, 1},
      {"memdb_maxsize", [&] { return sqh_config_memdb_maxsize(default_memdb_maxsize.address()); },
       0},
      {"rowid_in_view", [&] { return sqh_config_rowid_in_view(out); }, 0},
      // Taken at any time, and writes `out`: last.
      {"pcache_hdrsz", [&] { return sqh_config_pcache_hdrsz(out); }, 0, 0},
  };
  ASSERT_EQ(std::size(options), 29u);

  ASSERT_EQ(sqh_initialize(), 0);
  std::memset(out, 0xA5, sizeof out);
  for (const Option &o : options) {
    EXPECT_EQ(o.call(), o.while_initialised) << o.name;
    if (o.while_initialised == 21) {
      for (unsigned char byte : out) ASSERT_EQ(byte, 0xA5) << o.name << ": a refused getter wrote";
    }
  }

  ASSERT_EQ(sqh_shutdown(), 0);
  for (const Option &o : options) EXPECT_EQ(o.call(), o.after_shutdown) << o.name;
}

TEST_F(Configuration, RefusedSettingsChangeNothing) {
  ASSERT_EQ(sqh_initialize(), 0);
  EXPECT_EQ(sqh_config_uri(1), SQH_MISUSE);
  EXPECT_EQ(sqh_config_memstatus(0), SQH_MISUSE);
  EXPECT_EQ(sqh_config_covering_index_scan(0), SQH_MISUSE);
  // Nothing was stored for the next initialisation either.
  ASSERT_EQ(sqh_shutdown(), 0);
  ASSERT_EQ(sqh_initialize(), 0);

  EXPECT_FALSE(open_takes_uris("refused-uri.db"));
  EXPECT_GT(counted_bytes_of_a_block(), 0);
  EXPECT_EQ(plan_of_indexed_scan(), "SCAN t USING COVERING INDEX tb");
}

TEST_F(Configuration, NegativePageCacheCountIsRefusedBeforeSqliteStoresIt) {
  for (int count : {-1, -2, -3, -4, INT32_MIN})
    EXPECT_EQ(sqh_config_pagecache(nullptr, 1024, count), SQH_MISUSE) << count;
  // SQLite starts with its default page cache and works.
  ASSERT_EQ(sqh_initialize(), 0);
  handle db = nullptr;
  ASSERT_EQ(sqh_open(":memory:", &db), 0);
  EXPECT_EQ(first_value(db,
                        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c "
                        "WHERE x<2000) SELECT count(*) FROM c"),
            "2000");
  EXPECT_EQ(sqh_close(db), 0);
}

// SQLite's no-op mutex methods hand out this address for every mutex.
const handle no_op_mutex = reinterpret_cast<handle>(8);

TEST_F(Configuration, ThreadedModeAfterASingleThreadStartHasRealMutexesAgain) {
  for (auto threaded : {&sqh_config_serialized, &sqh_config_multithread}) {
    // As in a new process: no mutex methods chosen yet.
    const void *none[9] = {};
    ASSERT_EQ(sqh_config_mutex(none), 0);
    ASSERT_EQ(sqh_config_singlethread(), 0);
    ASSERT_EQ(sqh_initialize(), 0);
    EXPECT_EQ(sqh_mutex_alloc(0), no_op_mutex);
    ASSERT_EQ(sqh_shutdown(), 0);

    ASSERT_EQ((*threaded)(), 0);
    ASSERT_EQ(sqh_initialize(), 0);
    handle mutex = sqh_mutex_alloc(0);
    EXPECT_NE(mutex, no_op_mutex);
    EXPECT_NE(mutex, nullptr);
    sqh_mutex_free(mutex);
    ASSERT_EQ(sqh_shutdown(), 0);
  }
}

// Host mutex methods: SQLite's real ones behind an allocator of the host's.
struct MutexMethods {
  void *init, *end;
  handle (*alloc)(int);
  void *free_, *enter, *try_, *leave, *held, *notheld;
};
MutexMethods real_methods;
int host_allocations = 0;
handle host_alloc(int type) {
  ++host_allocations;
  return real_methods.alloc(type);
}

TEST_F(Configuration, HostMutexMethodsStayThroughTheSwitch) {
  ASSERT_EQ(sqh_initialize(), 0);
  ASSERT_EQ(sqh_shutdown(), 0);
  ASSERT_EQ(sqh_config_getmutex(&real_methods), 0);
  MutexMethods own = real_methods;
  own.alloc = host_alloc;
  ASSERT_EQ(sqh_config_mutex(&own), 0);
  ASSERT_EQ(sqh_config_serialized(), 0);
  ASSERT_EQ(sqh_initialize(), 0);
  host_allocations = 0;
  sqh_mutex_free(sqh_mutex_alloc(0));
  EXPECT_EQ(host_allocations, 1);
}

TEST_F(Configuration, LogCallbackCanBeSetWhileInitialised) {
  ASSERT_EQ(sqh_initialize(), 0);
  ASSERT_EQ(sqh_config_log(record_log, nullptr), 0);
  sqh_log(1, "logged at once", nullptr);
  ASSERT_EQ(log_record.texts.size(), 1u);
  EXPECT_EQ(log_record.texts[0], "logged at once");
  ASSERT_EQ(sqh_config_log(nullptr, nullptr), 0);
}

TEST_F(Configuration, EntryPointsThatInitialiseSqliteOnFirstUse) {
  // A VFS that is only registered and unregistered, never used.
  struct {
    int iVersion, szOsFile, mxPathname;
    void *pNext;
    const char *zName;
    void *rest[17];
  } idle_vfs = {1, 0, 0, nullptr, "idle", {}};
  unsigned char bytes[8];
  const value_cell sixteen = value_cell::of_int64(16);
  const value_cell keep_limit = value_cell::of_int64(-1);
  struct Case {
    const char *name;
    std::function<void()> call;
    bool initialises;
  } cases[] = {
      {"malloc", [] { sqh_free(sqh_malloc(16)); }, true},
      {"malloc64", [&] { sqh_free(sqh_malloc64(sixteen.address())); }, true},
      {"realloc", [] { sqh_free(sqh_realloc(nullptr, 16)); }, true},
      {"realloc64", [&] { sqh_free(sqh_realloc64(nullptr, sixteen.address())); }, true},
      {"soft_heap_limit64", [&] { free_cell(sqh_soft_heap_limit64(keep_limit.address())); }, true},
      {"mutex_alloc fast", [] { sqh_mutex_free(sqh_mutex_alloc(0)); }, true},
      {"mutex_alloc recursive", [] { sqh_mutex_free(sqh_mutex_alloc(1)); }, true},
      {"vfs_find", [] { sqh_vfs_find(nullptr); }, true},
      {"vfs_register",
       [&] {
         sqh_vfs_register(&idle_vfs, 0);
         sqh_vfs_unregister(&idle_vfs);
       },
       true},
      {"randomness", [&] { sqh_randomness(sizeof bytes, bytes); }, true},
      {"sleep", [] { sqh_sleep(1); }, true},
      // SQLite 3.46.1 initialises here too, though nothing is registered.
      {"vfs_unregister", [&] { sqh_vfs_unregister(&idle_vfs); }, true},
      // A static mutex needs only SQLite's mutex subsystem.
      {"mutex_alloc static", [] { sqh_mutex_alloc(2); }, false},
      {"memory_used", [] { memory_used(); }, false},
      {"msize", [] { free_cell(sqh_msize(nullptr)); }, false},
      {"memory_highwater", [] { free_cell(sqh_memory_highwater(0)); }, false},
      {"status",
       [] {
         int current, highest;
         sqh_status(0, &current, &highest, 0);
       },
       false},
      {"stricmp", [] { sqh_stricmp("a", "A"); }, false},
  };
  for (const Case &c : cases) {
    ASSERT_EQ(sqh_shutdown(), 0);
    ASSERT_FALSE(initialised());
    c.call();
    EXPECT_EQ(initialised(), c.initialises) << c.name;
    if (c.initialises) {
      EXPECT_EQ(sqh_config_uri(0), SQH_MISUSE) << c.name;
    }
  }
}

TEST_F(Configuration, OsInitRegistersThePlatformVfsesAndOsEndDoesNothing) {
  // Registering a VFS initialises SQLite, which runs the OS set-up as well:
  // in 3.46.1 sqh_os_init leaves SQLite initialised.
  EXPECT_EQ(sqh_os_init(), 0);
  EXPECT_TRUE(initialised());
  handle platform_default = sqh_vfs_find(nullptr);
  ASSERT_NE(platform_default, nullptr);

  // Taken out of the list, the platform's default comes back with the next
  // OS set-up, as the default again.
  ASSERT_EQ(sqh_vfs_unregister(platform_default), 0);
  EXPECT_NE(sqh_vfs_find(nullptr), platform_default);
  EXPECT_EQ(sqh_os_init(), 0);
  EXPECT_EQ(sqh_vfs_find(nullptr), platform_default);

  EXPECT_EQ(sqh_os_end(), 0);
  EXPECT_EQ(sqh_vfs_find(nullptr), platform_default);
}

TEST(SharedCache, SwitchMakesConnectionsToOneFileShareTableLocks) {
  const std::string path = scratch_path("shared-cache.db");
  auto reader_sees = [&](int enable) {
    EXPECT_EQ(sqh_enable_shared_cache(enable), 0);
    handle writer = nullptr, reader = nullptr;
    EXPECT_EQ(sqh_open(path.c_str(), &writer), 0);
    EXPECT_EQ(sqh_open(path.c_str(), &reader), 0);
    EXPECT_EQ(sqh_exec(writer, "CREATE TABLE IF NOT EXISTS t(a); BEGIN; INSERT INTO t VALUES(1)",
                       nullptr, nullptr, nullptr),
              0);
    const int rc = sqh_exec(reader, "SELECT * FROM t", nullptr, nullptr, nullptr);
    EXPECT_EQ(sqh_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(sqh_close(reader), 0);
    EXPECT_EQ(sqh_close(writer), 0);
    return rc;
  };
  // A shared cache locks the table being written (SQLITE_LOCKED); separate
  // caches let the reader read the last committed state.
  EXPECT_EQ(reader_sees(1), 6);
  EXPECT_EQ(reader_sees(0), 0);
}

// ---- Each option reaching SQLite ---------------------------------------------

TEST_F(Configuration, MemstatusSwitchesTheMemoryCounters) {
  ASSERT_EQ(sqh_config_memstatus(0), 0);
  ASSERT_EQ(sqh_initialize(), 0);
  EXPECT_EQ(counted_bytes_of_a_block(), 0);

  ASSERT_EQ(sqh_shutdown(), 0);
  ASSERT_EQ(sqh_config_memstatus(2), 0);  // any non-zero value is on
  ASSERT_EQ(sqh_initialize(), 0);
  EXPECT_GE(counted_bytes_of_a_block(), 1000);
}

TEST_F(Configuration, UriSwitchDecidesHowOpenReadsFileNames) {
  EXPECT_FALSE(open_takes_uris("uri-default.db"));
  ASSERT_EQ(sqh_shutdown(), 0);
  ASSERT_EQ(sqh_config_uri(1), 0);
  EXPECT_TRUE(open_takes_uris("uri-on.db"));
  ASSERT_EQ(sqh_shutdown(), 0);
  ASSERT_EQ(sqh_config_uri(0), 0);
  EXPECT_FALSE(open_takes_uris("uri-off.db"));
}

TEST_F(Configuration, MmapSizeCellsReachSqliteWhole) {
  constexpr int64_t G4 = int64_t{1} << 32;
  // SQLite 3.46.1 caps the largest size at 2147418112, reads a negative
  // largest size as that cap and a negative default as 0, and lowers a
  // default above the largest size to it. Each case would come out
  // differently if a high word were lost.
  struct Case {
    int64_t default_size, largest, pragma_reports;
  } cases[] = {
      {G4, G4 + 65536, 2147418112}, {G4 + 65536, 1 << 20, 1 << 20},
      {1 << 20, -G4, 1 << 20},      {-1, 1 << 20, 0},
      {1 << 20, 1 << 19, 1 << 19},  {1 << 20, 1 << 21, 1 << 20},
  };
  const std::string path = scratch_path("mmap.db");
  for (const Case &c : cases) {
    ASSERT_EQ(sqh_shutdown(), 0);
    const value_cell default_size = value_cell::of_int64(c.default_size);
    const value_cell largest = value_cell::of_int64(c.largest);
    ASSERT_EQ(sqh_config_mmap_size(default_size.address(), largest.address()), 0);
    handle db = nullptr;
    ASSERT_EQ(sqh_open(path.c_str(), &db), 0);
    EXPECT_EQ(first_value(db, "PRAGMA mmap_size"), std::to_string(c.pragma_reports))
        << c.default_size << ", " << c.largest;
    EXPECT_EQ(sqh_close(db), 0);
  }
}

TEST_F(Configuration, MemdbMaxsizeCellBoundsAGrowingImage) {
  struct Restore {
    ~Restore() {
      EXPECT_EQ(sqh_shutdown(), 0);
      const value_cell initially = value_cell::of_int64(1073741824);
      EXPECT_EQ(sqh_config_memdb_maxsize(initially.address()), 0);
    }
  } restore;
  // A lost high word would make the second limit as small as the first.
  const struct {
    int64_t limit;
    int insert_result;
  } cases[] = {{65536, 13 /* SQLITE_FULL */}, {(int64_t{1} << 32) + 65536, 0}};
  for (const auto &c : cases) {
    ASSERT_EQ(sqh_shutdown(), 0);
    const value_cell limit = value_cell::of_int64(c.limit);
    ASSERT_EQ(sqh_config_memdb_maxsize(limit.address()), 0);
    handle source = nullptr, copy = nullptr;
    ASSERT_EQ(sqh_open(":memory:", &source), 0);
    ASSERT_EQ(sqh_exec(source, "CREATE TABLE t(a)", nullptr, nullptr, nullptr), 0);
    alignas(8) unsigned char size_slot[8];
    void *image = sqh_serialize(source, "main", size_slot, 0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(sqh_close(source), 0);
    ASSERT_EQ(sqh_open(":memory:", &copy), 0);
    ASSERT_EQ(sqh_deserialize(copy, "main", image, size_slot, size_slot, 1 | 2), 0);
    EXPECT_EQ(sqh_exec(copy, "INSERT INTO t VALUES(randomblob(200000))", nullptr, nullptr, nullptr),
              c.insert_result)
        << c.limit;
    EXPECT_EQ(sqh_close(copy), 0);
  }
}

TEST_F(Configuration, RowidInViewIsNotBuiltIn) {
  for (int ask : {1, 0, -1}) {
    int value = ask;
    EXPECT_EQ(sqh_config_rowid_in_view(&value), 0);
    EXPECT_EQ(value, 0) << ask;  // SQLITE_ALLOW_ROWID_IN_VIEW is not set
  }
}

TEST_F(Configuration, LookasideSizesTheBufferOfEachNewConnection) {
  // Bytes of SQLite memory that opening and holding one connection takes.
  auto bytes_of_a_connection = [](int slot_size, int slot_count) {
    EXPECT_EQ(sqh_shutdown(), 0);
    EXPECT_EQ(sqh_config_lookaside(slot_size, slot_count), 0);
    EXPECT_EQ(sqh_initialize(), 0);
    const int64_t before = memory_used();
    handle db = nullptr;
    EXPECT_EQ(sqh_open(":memory:", &db), 0);
    const int64_t bytes = memory_used() - before;
    EXPECT_EQ(sqh_close(db), 0);
    return bytes;
  };
  const int64_t without = bytes_of_a_connection(0, 0);
  const int64_t with = bytes_of_a_connection(4096, 50);
  // The lookaside buffer itself, less the small allocations it then serves.
  EXPECT_GT(with - without, 4096 * 50 - 16384);
  EXPECT_LE(with - without, 4096 * 50 + 64);
  // No slots, or slots too small to hold a pointer: no buffer.
  EXPECT_EQ(bytes_of_a_connection(4096, 0), without);
  EXPECT_EQ(bytes_of_a_connection(4, 4096), without);
  EXPECT_GT(bytes_of_a_connection(4096, 4), without + 8192);
}

TEST_F(Configuration, LogCallbackReceivesUserDataCodeAndFormattedText) {
  int user_data = 0;
  ASSERT_EQ(sqh_config_log(record_log, &user_data), 0);
  const std::string long_text(1000, 'x');
  struct Case {
    int code;
    const char *format;
    const void *arg;
    std::string logged;
  } cases[] = {
      {28, "answer %d", reinterpret_cast<const void *>(42), "answer 42"},
      {27, "%s!", "text", "text!"},
      {1, "[%c]", reinterpret_cast<const void *>('q'), "[q]"},
      {1, "%x", reinterpret_cast<const void *>(0xBEEF), "beef"},
      {1, "100%%", nullptr, "100%"},
      // SQLite formats a log message into 699 bytes at most.
      {1, "%s", long_text.c_str(), long_text.substr(0, 699)},
  };
  for (const Case &c : cases) {
    log_record = {};
    sqh_log(c.code, c.format, c.arg);
    ASSERT_EQ(log_record.texts.size(), 1u) << c.format;
    EXPECT_EQ(log_record.args[0], &user_data);
    EXPECT_EQ(log_record.codes[0], c.code);
    EXPECT_EQ(log_record.texts[0], c.logged);
  }

  // SQLite's own messages arrive the same way: misuse is logged with 21.
  log_record = {};
  ASSERT_EQ(sqh_initialize(), 0);
  EXPECT_EQ(sqh_config_uri(0), SQH_MISUSE);
  ASSERT_EQ(log_record.codes.size(), 1u);
  EXPECT_EQ(log_record.codes[0], SQH_MISUSE);
  EXPECT_EQ(log_record.texts[0].rfind("misuse at line ", 0), 0u) << log_record.texts[0];

  // A callback of 0 turns the log off.
  ASSERT_EQ(sqh_shutdown(), 0);
  ASSERT_EQ(sqh_config_log(nullptr, &user_data), 0);
  log_record = {};
  sqh_log(1, "%d", nullptr);
  EXPECT_TRUE(log_record.texts.empty());
}

TEST_F(Configuration, PageCacheBufferServesPagesOfItsSlotSize) {
  int hdrsz[3] = {-7, -7, -7};
  ASSERT_EQ(sqh_config_pcache_hdrsz(&hdrsz[1]), 0);
  EXPECT_EQ(hdrsz[0], -7);
  EXPECT_EQ(hdrsz[2], -7);
  ASSERT_GT(hdrsz[1], 0);
  ASSERT_LT(hdrsz[1], 1024);

  // SQLite uses the buffer until shutdown, so it outlives the test body.
  constexpr int page = 1024, slots = 32;
  static uint64_t buffer[(page + 1024) * slots / 8];
  // Page slots counted in use while a connection fills pages of 1024 bytes.
  auto slots_in_use = [&](int slot_size, int slot_count) {
    EXPECT_EQ(sqh_shutdown(), 0);
    EXPECT_EQ(sqh_config_pagecache(buffer, slot_size, slot_count), 0);
    EXPECT_EQ(sqh_initialize(), 0);
    handle db = nullptr;
    EXPECT_EQ(sqh_open(":memory:", &db), 0);
    EXPECT_EQ(sqh_exec(db,
                       "PRAGMA page_size=1024; CREATE TABLE t(a);"
                       "INSERT INTO t VALUES(randomblob(3000))",
                       nullptr, nullptr, nullptr),
              0);
    int current = -1, highest = -1;
    EXPECT_EQ(sqh_status(1, &current, &highest, 0), 0);  // SQLITE_STATUS_PAGECACHE_USED
    EXPECT_EQ(sqh_close(db), 0);
    return current;
  };
  // Slots of a page plus the header hold the pages; 8 bytes less, and only
  // SQLite's page-sized scratch blocks fit.
  const int pages_and_scratch = slots_in_use(page + hdrsz[1], slots);
  const int scratch_only = slots_in_use(page + hdrsz[1] - 8, slots);
  EXPECT_GE(pages_and_scratch, scratch_only + 4) << scratch_only;
  EXPECT_EQ(slots_in_use(page + hdrsz[1], 0), 0);
  ASSERT_EQ(sqh_shutdown(), 0);
}

TEST_F(Configuration, CoveringIndexScanSwitch) {
  ASSERT_EQ(sqh_config_covering_index_scan(0), 0);
  EXPECT_EQ(plan_of_indexed_scan(), "SCAN t");
  ASSERT_EQ(sqh_shutdown(), 0);
  ASSERT_EQ(sqh_config_covering_index_scan(1), 0);
  EXPECT_EQ(plan_of_indexed_scan(), "SCAN t USING COVERING INDEX tb");
}

TEST_F(Configuration, OptionsThisBuildLacksChangeNothing) {
  // SQLite 3.46.1 without its alternative allocators, SQL log or Win32 heap
  // answers SQLITE_ERROR; the scratch allocator is gone from it altogether.
  static uint64_t heap[4096];
  EXPECT_EQ(sqh_config_heap(heap, sizeof heap, 64), SQH_ERROR);
  EXPECT_EQ(sqh_config_scratch(heap, 1024, 4), SQH_ERROR);
  EXPECT_EQ(sqh_config_sqllog([](void *, handle, const char *, int) {}, nullptr), SQH_ERROR);
  EXPECT_EQ(sqh_config_win32_heapsize(1 << 20), SQH_ERROR);
  unsigned char block[64];
  std::memset(block, 0xA5, sizeof block);
  EXPECT_EQ(sqh_config_getpcache(block), SQH_ERROR);
  for (unsigned char byte : block) ASSERT_EQ(byte, 0xA5);
  // The obsolete page cache is accepted and its address never read.
  EXPECT_EQ(sqh_config_pcache(reinterpret_cast<const void *>(16)), 0);

  ASSERT_EQ(sqh_initialize(), 0);
  void *block_from_sqlite = sqh_malloc(64);
  ASSERT_NE(block_from_sqlite, nullptr);
  const auto at = reinterpret_cast<uintptr_t>(block_from_sqlite);
  const auto heap_at = reinterpret_cast<uintptr_t>(heap);
  EXPECT_FALSE(at >= heap_at && at < heap_at + sizeof heap) << "served from the refused heap";
  sqh_free(block_from_sqlite);
}

}  // namespace
