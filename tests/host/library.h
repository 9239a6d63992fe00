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

// Asked the one way that changes nothing: the obsolete page-cache option is
// accepted and ignored while SQLite is uninitialised, refused once it is.
inline bool initialised() { return sqh_config_pcache(nullptr) == 21; }

// SQLite's memory counter, read from its result cell.
inline int64_t memory_used() {
  void *cell = sqh_memory_used();
  const int64_t used = read_int64(cell);
  free_cell(cell);
  return used;
}

// The configuration a fresh process starts with (SQLite 3.46.1's defaults).
// Zeroed method structures select SQLite's own implementations again at the
// next initialisation. Call only while SQLite is uninitialised.
inline void restore_default_configuration() {
  const void *none[16] = {};
  EXPECT_EQ(sqh_config_serialized(), 0);
  EXPECT_EQ(sqh_config_malloc(none), 0);
  EXPECT_EQ(sqh_config_mutex(none), 0);
  EXPECT_EQ(sqh_config_pcache2(none), 0);
  EXPECT_EQ(sqh_config_pagecache(nullptr, 0, 20), 0);
  EXPECT_EQ(sqh_config_memstatus(1), 0);
  EXPECT_EQ(sqh_config_lookaside(1200, 40), 0);
  EXPECT_EQ(sqh_config_log(nullptr, nullptr), 0);
  EXPECT_EQ(sqh_config_uri(0), 0);
  EXPECT_EQ(sqh_config_covering_index_scan(1), 0);
  const value_cell compile_time_default = value_cell::of_int64(-1);
  EXPECT_EQ(sqh_config_mmap_size(compile_time_default.address(), compile_time_default.address()),
            0);
  EXPECT_EQ(sqh_config_pmasz(250), 0);
}

class Uninitialised : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(sqh_shutdown(), 0);
    ASSERT_FALSE(initialised());
  }
  void TearDown() override {
    EXPECT_EQ(sqh_shutdown(), 0);
    restore_default_configuration();
  }
};

}  // namespace host
