// Loading and unloading the library, and threads that start and end while it
// is loaded. This program loads the library itself, without the harness.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "host.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

#ifdef _WIN32
using module = HMODULE;
module load() { return LoadLibraryA("sqh.dll"); }
bool unload(module m) { return FreeLibrary(m) != 0; }
void *lookup(module m, const char *name) {
  return reinterpret_cast<void *>(GetProcAddress(m, name));
}
#else
using module = void *;
module load() { return dlopen("libsqh.so", RTLD_NOW | RTLD_LOCAL); }
bool unload(module m) { return dlclose(m) == 0; }
void *lookup(module m, const char *name) { return dlsym(m, name); }
#endif

// A configuration call is accepted only while SQLite is not initialised
// (0), and refused with 21 once it is. URI handling off is this build's
// default, so the call changes nothing.
int probe_initialised(module m) {
  return reinterpret_cast<host::signature::sqh_config_uri>(lookup(m, "sqh_config_uri"))(0);
}

void use_database(module m) {
  auto open = reinterpret_cast<host::signature::sqh_open>(lookup(m, "sqh_open"));
  auto exec = reinterpret_cast<host::signature::sqh_exec>(lookup(m, "sqh_exec"));
  auto close = reinterpret_cast<host::signature::sqh_close>(lookup(m, "sqh_close"));
  void *db = nullptr;
  ASSERT_EQ(open(":memory:", &db), 0);
  EXPECT_EQ(exec(db, "CREATE TABLE t(a); INSERT INTO t VALUES(1)", nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(close(db), 0);
}

TEST(Loading, DoesNotInitialiseSqlite) {
  module m = load();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(probe_initialised(m), 0);
  use_database(m);
  EXPECT_EQ(probe_initialised(m), SQH_MISUSE);
  ASSERT_TRUE(unload(m));
}

TEST(Loading, ThreadsStartAndEndWhileLoaded) {
  module m = load();
  ASSERT_NE(m, nullptr);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) threads.emplace_back([m] { use_database(m); });
  for (auto &t : threads) t.join();
  // Threads that never touch the library come and go too.
  for (int i = 0; i < 8; ++i) std::thread([] {}).join();
  use_database(m);
  ASSERT_TRUE(unload(m));
}

#ifdef _WIN32
using entry_fn = BOOL(WINAPI *)(HINSTANCE, DWORD, LPVOID);

// The image's entry point, read from the PE header of the loaded module.
entry_fn image_entry_point(module m) {
  auto base = reinterpret_cast<const unsigned char *>(m);
  auto dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
  auto nt = reinterpret_cast<const IMAGE_NT_HEADERS32 *>(base + dos->e_lfanew);
  return reinterpret_cast<entry_fn>(const_cast<unsigned char *>(base) +
                                    nt->OptionalHeader.AddressOfEntryPoint);
}

TEST(Loading, EntryPointAnswersTrueForEveryReasonAndDoesNothing) {
  module m = load();
  ASSERT_NE(m, nullptr);
  entry_fn entry = image_entry_point(m);
  for (DWORD reason :
       std::initializer_list<DWORD>{DLL_PROCESS_ATTACH, DLL_THREAD_ATTACH, DLL_THREAD_DETACH,
                                    DLL_PROCESS_DETACH, DWORD{4}, DWORD{0xFFFFFFFF}}) {
    EXPECT_EQ(entry(m, reason, nullptr), TRUE) << "reason " << reason;
  }
  EXPECT_EQ(probe_initialised(m), 0) << "the entry point initialised SQLite";
  use_database(m);
  ASSERT_TRUE(unload(m));
}

TEST(Loading, UnloadingLeavesNothingBehind) {
  module m = load();
  ASSERT_NE(m, nullptr);
  use_database(m);
  EXPECT_EQ(probe_initialised(m), SQH_MISUSE);
  ASSERT_TRUE(unload(m));
  ASSERT_EQ(GetModuleHandleA("sqh.dll"), nullptr) << "still loaded";
  // A fresh image starts with SQLite uninitialised again.
  m = load();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(probe_initialised(m), 0);
  ASSERT_TRUE(unload(m));
}
#endif

}  // namespace
