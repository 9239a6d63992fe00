// The thunks of thunks.h, on 32-bit Windows. They live in sections of
// 64 KiB, 16 bytes each, run from a read-and-execute view and written
// through a read-write one. A lasting thunk is never freed: SQLite may call
// it for as long as the process runs. They are found in an open-addressing
// table that readers search without a lock: an entry is published by its
// host function, stored last; a table that fills up is replaced by one
// twice its size (the old one stays, for a reader still in it). A lent
// thunk (borrow_thunk) is kept, under the lock, in a short list of those in
// use, and goes to a list of spares when its last call gives it back.
#include "thunks.h"

#if defined(_WIN32) && defined(__i386__)
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace sqh::frame {
namespace {

struct entry {
  void *trampoline;
  void *code;
  std::atomic<void *> host_function;
};

struct table {
  std::size_t mask, used;
  entry entries[1];
};

std::atomic<table *> current{nullptr};
SRWLOCK lock = SRWLOCK_INIT;
unsigned char *code_page, *write_page;  // the current section's two views
std::size_t code_used;
constexpr std::size_t code_page_bytes = 65536, thunk_bytes = 16;

std::size_t slot_of(const void *host_function) {
  return (reinterpret_cast<std::uintptr_t>(host_function) >> 2) * 2654435761u;
}

void *find(const table *t, void *trampoline, void *host_function) {
  if (t == nullptr) return nullptr;
  for (std::size_t i = slot_of(host_function);; ++i) {
    const entry &e = t->entries[i & t->mask];
    void *const host = e.host_function.load(std::memory_order_acquire);
    if (host == nullptr) return nullptr;
    if (host == host_function && e.trampoline == trampoline) return e.code;
  }
}

void put(table *t, void *trampoline, void *host_function, void *code) {
  for (std::size_t i = slot_of(host_function);; ++i) {
    entry &e = t->entries[i & t->mask];
    if (e.host_function.load(std::memory_order_relaxed) != nullptr) continue;
    e.trampoline = trampoline;
    e.code = code;
    e.host_function.store(host_function, std::memory_order_release);
    ++t->used;
    return;
  }
}

table *new_table(std::size_t size) {
  auto *t = static_cast<table *>(std::calloc(1, sizeof(table) + (size - 1) * sizeof(entry)));
  if (t != nullptr) t->mask = size - 1;
  return t;
}

// A table with room for one more entry (at most half full), or 0.
table *room_for_one(table *t) {
  if (t != nullptr && (t->used + 1) * 2 <= t->mask + 1) return t;
  table *grown = new_table(t ? (t->mask + 1) * 2 : 256);
  if (grown == nullptr) return nullptr;
  if (t != nullptr)
    for (std::size_t i = 0; i <= t->mask; ++i)
      if (void *host = t->entries[i].host_function.load(std::memory_order_relaxed))
        put(grown, t->entries[i].trampoline, host, t->entries[i].code);
  current.store(grown, std::memory_order_release);
  return grown;
}

// A new section of thunks, mapped twice: the view they run from is
// read-and-execute, the one they are written through read-write, so that no
// page is ever writable and executable.
bool map_section() {
  HANDLE section = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_EXECUTE_READWRITE, 0,
                                      code_page_bytes, nullptr);
  if (section == nullptr) return false;
  void *code = MapViewOfFile(section, FILE_MAP_READ | FILE_MAP_EXECUTE, 0, 0, code_page_bytes);
  void *write = MapViewOfFile(section, FILE_MAP_WRITE, 0, 0, code_page_bytes);
  CloseHandle(section);  // the views keep it
  if (code == nullptr || write == nullptr) {
    if (code != nullptr) UnmapViewOfFile(code);
    if (write != nullptr) UnmapViewOfFile(write);
    return false;
  }
  code_page = static_cast<unsigned char *>(code);
  write_page = static_cast<unsigned char *>(write);
  code_used = 0;
  return true;
}

// A thunk's place: the address it runs from, and where it is written.
struct place {
  unsigned char *code, *bytes;
};

place new_place() {
  if ((code_page == nullptr || code_used + thunk_bytes > code_page_bytes) && !map_section())
    return {nullptr, nullptr};
  const place p{code_page + code_used, write_page + code_used};
  code_used += thunk_bytes;
  return p;
}

void *write_thunk(place p, void *trampoline, void *host_function) {
  p.bytes[0] = 0xB8;  // mov eax, host_function
  std::memcpy(p.bytes + 1, &host_function, 4);
  p.bytes[5] = 0xE9;  // jmp trampoline
  const auto jump = static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(trampoline) -
                                              reinterpret_cast<std::intptr_t>(p.code + 10));
  std::memcpy(p.bytes + 6, &jump, 4);
  FlushInstructionCache(GetCurrentProcess(), p.code, thunk_bytes);
  return p.code;
}

void *new_thunk(void *trampoline, void *host_function) {
  const place p = new_place();
  return p.code ? write_thunk(p, trampoline, host_function) : nullptr;
}

// The lent thunks in use, and the places of those given back, under the lock.
struct lent {
  void *trampoline, *host_function;
  place where;
  std::size_t calls;  // the calls that have it now
};
lent *lent_thunks;
place *spare_places;
std::size_t lent_count, lent_room, spare_count, spare_room;

// Room for one more element in a list that grows by doubling.
template <class T>
bool room_in(T *&list, std::size_t count, std::size_t &room) {
  if (count < room) return true;
  const std::size_t grown = room ? room * 2 : 16;
  auto *bigger = static_cast<T *>(std::realloc(list, grown * sizeof(T)));
  if (bigger == nullptr) return false;
  list = bigger;
  room = grown;
  return true;
}

}  // namespace

void *thunk_to(void *trampoline, void *host_function) {
  if (host_function == nullptr) return nullptr;
  if (void *code = find(current.load(std::memory_order_acquire), trampoline, host_function))
    return code;
  AcquireSRWLockExclusive(&lock);
  void *code = find(current.load(std::memory_order_relaxed), trampoline, host_function);
  if (code == nullptr) {
    table *t = room_for_one(current.load(std::memory_order_relaxed));
    code = t ? new_thunk(trampoline, host_function) : nullptr;
    if (code != nullptr) put(t, trampoline, host_function, code);
  }
  ReleaseSRWLockExclusive(&lock);
  return code ? code : host_function;
}

void *borrow_thunk(void *trampoline, void *host_function) {
  if (host_function == nullptr) return nullptr;
  if (void *code = find(current.load(std::memory_order_acquire), trampoline, host_function))
    return code;
  AcquireSRWLockExclusive(&lock);
  void *code = nullptr;
  for (std::size_t i = 0; i < lent_count && code == nullptr; ++i)
    if (lent_thunks[i].trampoline == trampoline && lent_thunks[i].host_function == host_function) {
      ++lent_thunks[i].calls;
      code = lent_thunks[i].where.code;
    }
  // Every place lent or spare may come to be spare at once.
  if (code == nullptr && room_in(lent_thunks, lent_count, lent_room) &&
      room_in(spare_places, spare_count + lent_count, spare_room)) {
    const place p = spare_count > 0 ? spare_places[--spare_count] : new_place();
    if (p.code != nullptr) {
      code = write_thunk(p, trampoline, host_function);
      lent_thunks[lent_count++] = {trampoline, host_function, p, 1};
    }
  }
  ReleaseSRWLockExclusive(&lock);
  return code ? code : host_function;
}

void give_back_thunk(void *code) {
  if (code == nullptr) return;
  AcquireSRWLockExclusive(&lock);
  for (std::size_t i = 0; i < lent_count; ++i) {
    if (lent_thunks[i].where.code != code) continue;
    if (--lent_thunks[i].calls == 0) {
      // borrow_thunk made room for every place when it lent this one.
      spare_places[spare_count++] = lent_thunks[i].where;
      lent_thunks[i] = lent_thunks[--lent_count];
    }
    break;
  }
  ReleaseSRWLockExclusive(&lock);
}

#if SQH_CHECKED
void give_thunk(void *trampoline, void *host_function, void *code) {
  if (host_function == nullptr ||
      find(current.load(std::memory_order_acquire), trampoline, host_function))
    return;
  AcquireSRWLockExclusive(&lock);
  if (!find(current.load(std::memory_order_relaxed), trampoline, host_function))
    if (table *t = room_for_one(current.load(std::memory_order_relaxed)))
      put(t, trampoline, host_function, code);
  ReleaseSRWLockExclusive(&lock);
}
#endif

}  // namespace sqh::frame
#endif
