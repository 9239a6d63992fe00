// The entry points that start, stop and configure SQLite as a whole, for the
// programs that change that process-wide state, and a fixture that starts
// each test with SQLite shut down and ends it with the configuration of a
// fresh process, so that no test depends on another having run first.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "host.h"

namespace host {

// sqlite3_mem_methods as a host builds it: eight 4-byte words on 32-bit
// Windows.
struct MemMethods {
  void *(*xMalloc)(int);
  void (*xFree)(void *);
  void *(*xRealloc)(void *, int);
  int (*xSize)(void *);
  int (*xRoundup)(int);
  int (*xInit)(void *);
  void (*xShutdown)(void *);
  void *pAppData;
};

struct Lifecycle {
  Entry<int()> initialize{"sqh_initialize"};
  Entry<int()> shutdown{"sqh_shutdown"};
  Entry<int()> config_singlethread{"sqh_config_singlethread"};
  Entry<int()> config_multithread{"sqh_config_multithread"};
  Entry<int()> config_serialized{"sqh_config_serialized"};
  Entry<int(const void *)> config_malloc{"sqh_config_malloc"};
  Entry<int(void *)> config_getmalloc{"sqh_config_getmalloc"};
  Entry<int(void *, int, int)> config_scratch{"sqh_config_scratch"};
  Entry<int(void *, int, int)> config_pagecache{"sqh_config_pagecache"};
  Entry<int(void *, int, int)> config_heap{"sqh_config_heap"};
  Entry<int(int)> config_memstatus{"sqh_config_memstatus"};
  Entry<int(const void *)> config_mutex{"sqh_config_mutex"};
  Entry<int(void *)> config_getmutex{"sqh_config_getmutex"};
  Entry<int(int, int)> config_lookaside{"sqh_config_lookaside"};
  Entry<int(const void *)> config_pcache{"sqh_config_pcache"};
  Entry<int(void *)> config_getpcache{"sqh_config_getpcache"};
  using log_callback = void (*)(void *, int, const char *);
  Entry<int(log_callback, void *)> config_log{"sqh_config_log"};
  Entry<int(int)> config_uri{"sqh_config_uri"};
  Entry<int(const void *)> config_pcache2{"sqh_config_pcache2"};
  Entry<int(void *)> config_getpcache2{"sqh_config_getpcache2"};
  Entry<int(int)> config_covering_index_scan{"sqh_config_covering_index_scan"};
  using sqllog_callback = void (*)(void *, handle, const char *, int);
  Entry<int(sqllog_callback, void *)> config_sqllog{"sqh_config_sqllog"};
  Entry<int(cell, cell)> config_mmap_size{"sqh_config_mmap_size"};
  Entry<int(int)> config_win32_heapsize{"sqh_config_win32_heapsize"};
  Entry<int(slot)> config_pcache_hdrsz{"sqh_config_pcache_hdrsz"};
  Entry<int(unsigned)> config_pmasz{"sqh_config_pmasz"};
  Entry<void *()> memory_used{"sqh_memory_used"};
};

inline const Lifecycle &lifecycle() {
  static const Lifecycle l;
  return l;
}

// Asked the one way that changes nothing: the obsolete page-cache option is
// accepted and ignored while SQLite is uninitialised, refused once it is.
inline bool initialised() { return lifecycle().config_pcache(nullptr) == 21; }

// SQLite's memory counter, read from its result cell.
inline int64_t memory_used() {
  void *cell = lifecycle().memory_used();
  const int64_t used = read_int64(cell);
  free_cell(cell);
  return used;
}

// The configuration a fresh process starts with (SQLite 3.46.1's defaults).
// Zeroed method structures select SQLite's own implementations again at the
// next initialisation. Call only while SQLite is uninitialised.
inline void restore_default_configuration() {
  const auto &sqh = lifecycle();
  const void *none[16] = {};
  EXPECT_EQ(sqh.config_serialized(), 0);
  EXPECT_EQ(sqh.config_malloc(none), 0);
  EXPECT_EQ(sqh.config_mutex(none), 0);
  EXPECT_EQ(sqh.config_pcache2(none), 0);
  EXPECT_EQ(sqh.config_pagecache(nullptr, 0, 20), 0);
  EXPECT_EQ(sqh.config_memstatus(1), 0);
  EXPECT_EQ(sqh.config_lookaside(1200, 40), 0);
  EXPECT_EQ(sqh.config_log(nullptr, nullptr), 0);
  EXPECT_EQ(sqh.config_uri(0), 0);
  EXPECT_EQ(sqh.config_covering_index_scan(1), 0);
  const value_cell compile_time_default = value_cell::of_int64(-1);
  EXPECT_EQ(sqh.config_mmap_size(compile_time_default.address(), compile_time_default.address()),
            0);
  EXPECT_EQ(sqh.config_pmasz(250), 0);
}

class Uninitialised : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(lifecycle().shutdown(), 0);
    ASSERT_FALSE(initialised());
  }
  void TearDown() override {
    EXPECT_EQ(lifecycle().shutdown(), 0);
    restore_default_configuration();
  }
};

}  // namespace host
