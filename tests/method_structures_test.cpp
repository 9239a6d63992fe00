// Method structures crossing in the host's layout: SQLite fills them word
// for word, and implementations that the host builds in its own memory
// (allocator, mutexes, page cache) really serve SQLite. Every test starts
// with SQLite shut down and leaves the default configuration behind.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "database.h"
#include "library.h"

using namespace host;

namespace {

// The structures as sqlite3.h declares them, built by the host: on 32-bit
// Windows every member is one 4-byte word.
constexpr bool words_of_4 = sizeof(void *) == 4;

static_assert(sizeof(MemMethods) == (words_of_4 ? 32 : 64));

struct MutexMethods {
  int (*xMutexInit)();
  int (*xMutexEnd)();
  void *(*xMutexAlloc)(int);
  void (*xMutexFree)(void *);
  void (*xMutexEnter)(void *);
  int (*xMutexTry)(void *);
  void (*xMutexLeave)(void *);
  int (*xMutexHeld)(void *);
  int (*xMutexNotheld)(void *);
};
static_assert(sizeof(MutexMethods) == (words_of_4 ? 36 : 72));

struct PcacheMethods2 {
  int iVersion;
  void *pArg;
  int (*xInit)(void *);
  void (*xShutdown)(void *);
  void *(*xCreate)(int szPage, int szExtra, int bPurgeable);
  void (*xCachesize)(void *, int);
  int (*xPagecount)(void *);
  void *(*xFetch)(void *, unsigned key, int createFlag);
  void (*xUnpin)(void *, void *, int discard);
  void (*xRekey)(void *, void *, unsigned oldKey, unsigned newKey);
  void (*xTruncate)(void *, unsigned iLimit);
  void (*xDestroy)(void *);
  void (*xShrink)(void *);
};
static_assert(sizeof(PcacheMethods2) == (words_of_4 ? 52 : 104));

// What a getter wrote into a block of `size` bytes followed by a guard.
template <class Methods, class Getter>
Methods fetched(Getter get) {
  unsigned char block[sizeof(Methods) + 16];
  std::memset(block, 0xA5, sizeof block);
  EXPECT_EQ(get(block), 0);
  for (size_t i = sizeof(Methods); i < sizeof block; ++i)
    EXPECT_EQ(block[i], 0xA5) << "byte " << i << " past the structure was written";
  Methods methods;
  std::memcpy(&methods, block, sizeof methods);
  return methods;
}

// Every word of a fetched structure that is a function address is set.
template <class Methods>
size_t null_words(const Methods &methods, size_t first_function_word) {
  void *words[sizeof(Methods) / sizeof(void *)];
  std::memcpy(words, &methods, sizeof words);
  size_t nulls = 0;
  for (size_t i = first_function_word; i < std::size(words); ++i) nulls += words[i] == nullptr;
  return nulls;
}

// Opens a connection, writes and reads a little, and closes it; returns the
// first result code that was not 0.
int use_a_database() {
  handle db = nullptr;
  int rc = sqh_open(":memory:", &db);
  if (rc == 0)
    rc = sqh_exec(db,
                  "CREATE TABLE t(a, b); INSERT INTO t VALUES(1, randomblob(5000));"
                  "SELECT count(*) FROM t",
                  nullptr, nullptr, nullptr);
  const int closed = sqh_close(db);
  return rc != 0 ? rc : closed;
}

// ---- Allocator ----------------------------------------------------------------

// A host allocator that counts its calls and hands them to SQLite's default
// allocator; it can be told to fail one allocation.
struct Allocator {
  static inline MemMethods system;
  static inline int mallocs, frees, reallocs, inits, shutdowns;
  static inline void *init_arg, *shutdown_arg, *last_block;
  static inline long calls, fail_at;  // fail_at: the call that fails (1-based)

  static void reset(long fail = 0) {
    mallocs = frees = reallocs = inits = shutdowns = 0;
    init_arg = shutdown_arg = last_block = nullptr;
    calls = 0;
    fail_at = fail;
  }
  static bool fails() { return ++calls == fail_at; }
  static void *x_malloc(int n) {
    ++mallocs;
    return last_block = fails() ? nullptr : system.xMalloc(n);
  }
  static void x_free(void *p) {
    ++frees;
    system.xFree(p);
  }
  static void *x_realloc(void *p, int n) {
    ++reallocs;
    return fails() ? nullptr : system.xRealloc(p, n);
  }
  static int x_size(void *p) { return system.xSize(p); }
  static int x_roundup(int n) { return system.xRoundup(n); }
  static int x_init(void *arg) {
    ++inits;
    init_arg = arg;
    return system.xInit(system.pAppData);
  }
  static void x_shutdown(void *arg) {
    ++shutdowns;
    shutdown_arg = arg;
    system.xShutdown(system.pAppData);
  }
  static MemMethods methods(void *app_data) {
    return {x_malloc, x_free, x_realloc, x_size, x_roundup, x_init, x_shutdown, app_data};
  }
};

TEST_F(Uninitialised, GetmallocFillsTheHostBlockWithTheDefaultAllocator) {
  const MemMethods system = fetched<MemMethods>([](void *b) { return sqh_config_getmalloc(b); });
  EXPECT_EQ(null_words(system, 0), 1u) << "seven functions and a null application pointer";
  EXPECT_EQ(system.pAppData, nullptr);

  // Handing the block back makes the same allocator current again.
  ASSERT_EQ(sqh_config_malloc(&system), 0);
  ASSERT_EQ(sqh_initialize(), 0);
  EXPECT_EQ(use_a_database(), 0);
  ASSERT_EQ(sqh_shutdown(), 0);
  const MemMethods again = fetched<MemMethods>([](void *b) { return sqh_config_getmalloc(b); });
  EXPECT_EQ(std::memcmp(&again, &system, sizeof system), 0);
}

TEST_F(Uninitialised, HostAllocatorServesSqlite) {
  Allocator::system = fetched<MemMethods>([](void *b) { return sqh_config_getmalloc(b); });
  int app_data = 0;
  MemMethods host = Allocator::methods(&app_data);
  Allocator::reset();
  ASSERT_EQ(sqh_config_malloc(&host), 0);
  // SQLite copied the structure: the host's block may change at once.
  std::memset(&host, 0, sizeof host);

  ASSERT_EQ(sqh_initialize(), 0);
  EXPECT_EQ(Allocator::inits, 1);
  EXPECT_EQ(Allocator::init_arg, &app_data);
  EXPECT_EQ(use_a_database(), 0);
  EXPECT_GT(Allocator::mallocs, 10);
  EXPECT_GT(Allocator::frees, 10);

  const int mallocs = Allocator::mallocs;
  void *block = sqh_malloc(100);
  EXPECT_EQ(Allocator::mallocs, mallocs + 1);
  EXPECT_EQ(block, Allocator::last_block);
  sqh_free(block);

  ASSERT_EQ(sqh_shutdown(), 0);
  EXPECT_EQ(Allocator::shutdowns, 1);
  EXPECT_EQ(Allocator::shutdown_arg, &app_data);
}

TEST_F(Uninitialised, EachFailedAllocationReachesTheHostAsNomem) {
  Allocator::system = fetched<MemMethods>([](void *b) { return sqh_config_getmalloc(b); });
  const MemMethods host = Allocator::methods(nullptr);
  ASSERT_EQ(sqh_config_malloc(&host), 0);

  // Fail the first allocation, then the second, ... until a run no longer
  // reaches the failing call. Every answer is 0 or SQLITE_NOMEM.
  int nomem_from_initialize = 0, nomem_from_use = 0;
  long fail_at = 1;
  for (;; ++fail_at) {
    ASSERT_LT(fail_at, 5000);
    Allocator::reset(fail_at);
    const int initialised_rc = sqh_initialize();
    ASSERT_TRUE(initialised_rc == 0 || initialised_rc == 7) << initialised_rc;
    if (initialised_rc == 7) {
      ++nomem_from_initialize;
      EXPECT_FALSE(initialised());
    } else {
      const int rc = use_a_database();
      ASSERT_TRUE(rc == 0 || rc == 7) << "rc " << rc << " failing call " << fail_at;
      nomem_from_use += rc == 7;
      void *block = sqh_malloc(64);
      if (Allocator::calls < fail_at) {
        EXPECT_NE(block, nullptr);
      }
      sqh_free(block);
    }
    ASSERT_EQ(sqh_shutdown(), 0);
    if (Allocator::calls < fail_at) break;
  }
  EXPECT_GT(nomem_from_initialize, 0);
  EXPECT_GT(nomem_from_use, 0);

  // The host's own request fails the same way.
  Allocator::reset();
  ASSERT_EQ(sqh_initialize(), 0);
  Allocator::reset(1);
  EXPECT_EQ(sqh_malloc(64), nullptr);
}

// ---- Mutexes -------------------------------------------------------------------

// Host mutex methods that count the mutexes SQLite asks for, by type, and
// hand every call to SQLite's default mutexes.
struct Mutexes {
  static inline MutexMethods system;
  static inline int inits, ends, allocs[16];
  static inline void *last_allocated, *last_entered;

  static void reset() {
    inits = ends = 0;
    std::memset(allocs, 0, sizeof allocs);
    last_allocated = last_entered = nullptr;
  }
  static int total_allocs() {
    int n = 0;
    for (int a : allocs) n += a;
    return n;
  }
  static int x_init() {
    ++inits;
    return system.xMutexInit();
  }
  static int x_end() {
    ++ends;
    return system.xMutexEnd();
  }
  static void *x_alloc(int type) {
    ++allocs[type & 15];
    return last_allocated = system.xMutexAlloc(type);
  }
  static void x_free(void *m) { system.xMutexFree(m); }
  static void x_enter(void *m) {
    last_entered = m;
    system.xMutexEnter(m);
  }
  static int x_try(void *m) { return system.xMutexTry(m); }
  static void x_leave(void *m) { system.xMutexLeave(m); }
  static int x_held(void *m) { return system.xMutexHeld ? system.xMutexHeld(m) : 1; }
  static int x_notheld(void *m) { return system.xMutexNotheld ? system.xMutexNotheld(m) : 1; }
  static constexpr MutexMethods methods = {x_init, x_end,   x_alloc, x_free,   x_enter,
                                           x_try,  x_leave, x_held,  x_notheld};
};

// SQLite's default mutex methods, which it puts in place while it
// initialises; they stay in its configuration after shutdown.
MutexMethods default_mutexes() {
  EXPECT_EQ(sqh_initialize(), 0);
  EXPECT_EQ(sqh_shutdown(), 0);
  return fetched<MutexMethods>([](void *b) { return sqh_config_getmutex(b); });
}

TEST_F(Uninitialised, GetmutexFillsTheHostBlockWithTheMutexMethods) {
  const MutexMethods system = default_mutexes();
  // xMutexHeld and xMutexNotheld exist only in SQLite's debug builds.
  EXPECT_LE(null_words(system, 0), 2u);
  EXPECT_NE(system.xMutexAlloc, nullptr);
  EXPECT_NE(system.xMutexEnter, nullptr);
}

TEST_F(Uninitialised, HostMutexesServeSqliteAsEachThreadingModeAsks) {
  Mutexes::system = default_mutexes();
  struct Mode {
    const char *name;
    const decltype(sqh_config_singlethread) &select;
    bool core_mutexes, connection_mutex;
  } modes[] = {
      {"single-thread", sqh_config_singlethread, false, false},
      {"multi-thread", sqh_config_multithread, true, false},
      {"serialized", sqh_config_serialized, true, true},
  };
  const int built_with = sqh_threadsafe();
  EXPECT_NE(built_with, 0);
  for (const Mode &mode : modes) {
    SCOPED_TRACE(mode.name);
    ASSERT_EQ(sqh_shutdown(), 0);
    ASSERT_EQ(mode.select(), 0);
    ASSERT_EQ(sqh_config_mutex(&Mutexes::methods), 0);
    Mutexes::reset();
    ASSERT_EQ(sqh_initialize(), 0);
    EXPECT_GE(Mutexes::inits, 1);
    EXPECT_EQ(sqh_threadsafe(), built_with) << "the build's setting, whatever the mode";

    const int recursive_before = Mutexes::allocs[1];
    handle db = nullptr;
    ASSERT_EQ(sqh_open(":memory:", &db), 0);
    EXPECT_EQ(Mutexes::allocs[1] - recursive_before, mode.connection_mutex ? 1 : 0);
    EXPECT_EQ(sqh_db_mutex(db) != nullptr, mode.connection_mutex);
    EXPECT_EQ(sqh_exec(db, "CREATE TABLE t(a)", nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(sqh_close(db), 0);
    EXPECT_EQ(Mutexes::total_allocs() > 0, mode.core_mutexes);

    // The host's own mutexes come from its methods in every mode.
    handle m = sqh_mutex_alloc(0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m, Mutexes::last_allocated);
    sqh_mutex_enter(m);
    EXPECT_EQ(Mutexes::last_entered, m);
    sqh_mutex_leave(m);
    sqh_mutex_free(m);

    ASSERT_EQ(sqh_shutdown(), 0);
    EXPECT_GE(Mutexes::ends, 1);
  }
}

// ---- Page cache ----------------------------------------------------------------

// A host page cache that counts its calls and hands them to SQLite's
// default page cache.
struct PageCache {
  static inline PcacheMethods2 system;
  static inline int inits, shutdowns, creates, fetches, destroys;
  static inline void *init_arg;

  static void reset() {
    inits = shutdowns = creates = fetches = destroys = 0;
    init_arg = nullptr;
  }
  static int x_init(void *arg) {
    ++inits;
    init_arg = arg;
    return system.xInit(system.pArg);
  }
  static void x_shutdown(void *) {
    ++shutdowns;
    if (system.xShutdown) system.xShutdown(system.pArg);
  }
  static void *x_create(int size, int extra, int purgeable) {
    ++creates;
    return system.xCreate(size, extra, purgeable);
  }
  static void x_cachesize(void *c, int n) { system.xCachesize(c, n); }
  static int x_pagecount(void *c) { return system.xPagecount(c); }
  static void *x_fetch(void *c, unsigned key, int create) {
    ++fetches;
    return system.xFetch(c, key, create);
  }
  static void x_unpin(void *c, void *page, int discard) { system.xUnpin(c, page, discard); }
  static void x_rekey(void *c, void *page, unsigned from, unsigned to) {
    system.xRekey(c, page, from, to);
  }
  static void x_truncate(void *c, unsigned limit) { system.xTruncate(c, limit); }
  static void x_destroy(void *c) {
    ++destroys;
    system.xDestroy(c);
  }
  static void x_shrink(void *c) { system.xShrink(c); }
};

TEST_F(Uninitialised, GetPcache2FillsTheHostBlockWithTheDefaultPageCache) {
  const PcacheMethods2 system =
      fetched<PcacheMethods2>([](void *b) { return sqh_config_getpcache2(b); });
  EXPECT_EQ(system.iVersion, 1);
  EXPECT_EQ(system.pArg, nullptr);
  EXPECT_EQ(null_words(system, 2), 0u) << "eleven functions";
}

TEST_F(Uninitialised, HostPageCacheServesSqlite) {
  PageCache::system = fetched<PcacheMethods2>([](void *b) { return sqh_config_getpcache2(b); });
  int marker = 0;
  const PcacheMethods2 host = {1,
                               &marker,
                               PageCache::x_init,
                               PageCache::x_shutdown,
                               PageCache::x_create,
                               PageCache::x_cachesize,
                               PageCache::x_pagecount,
                               PageCache::x_fetch,
                               PageCache::x_unpin,
                               PageCache::x_rekey,
                               PageCache::x_truncate,
                               PageCache::x_destroy,
                               PageCache::x_shrink};
  PageCache::reset();
  ASSERT_EQ(sqh_config_pcache2(&host), 0);
  ASSERT_EQ(sqh_initialize(), 0);
  EXPECT_EQ(PageCache::inits, 1);
  EXPECT_EQ(PageCache::init_arg, &marker);

  EXPECT_EQ(use_a_database(), 0);
  EXPECT_GE(PageCache::creates, 1);
  EXPECT_GT(PageCache::fetches, 2);
  EXPECT_EQ(PageCache::destroys, PageCache::creates);

  ASSERT_EQ(sqh_shutdown(), 0);
  EXPECT_EQ(PageCache::shutdowns, 1);
}

}  // namespace
