// The checked build's registry (checked.h): what the library handed the host,
// keyed by address, and what became of it. It is one table behind one lock;
// threads with separate connections, and threads sharing a serialized one,
// may check at once, as writers also count a version
// (odd while they change the table), so that the frequent questions (does a
// handle pass, is a new or freed block registered) are answered without the
// lock: a reader copies what it needs and asks again under the lock only when
// the version moved meanwhile or the answer is not a plain yes.
//
// An ended handle's record stays, and so does its memory: SQLite's frees of a
// registered address are held back (and statements and blob handles are kept
// out of lookaside),
// so that the address is not handed out again for a new object while a use
// after the end can still be told apart. The oldest ended records, and their
// memory, are let go once the graveyard is full.
#if SQH_CHECKED
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "sqlite3.h"
#include "checked.h"
#include "callback_crossing.h"

extern "C" int sqh_handles_off_lookaside;  // sqlite_build.c

namespace sqh::checked {
namespace {

struct kind_info {
  const char *term;
  bool strict;  // an unknown handle is refused, not passed on
  // Received only through wrapped callbacks: one whose callback returned is
  // late even inside another callback.
  bool only_from_callbacks;
};
constexpr kind_info kinds[] = {
#define SQH_CHECKED_KIND(name, term, policy, received) {term, #policy[0] == 's', #policy[0] == 'c'},
#include "checked_kinds.inc"
};

const char *term(kind k) { return kinds[static_cast<int>(k)].term; }

// How a handle ended when its callback returned, and when SQLite freed it
// during a call before the frame could say which entry point ended it.
const char *const callback_returned = "";
const char *const freed = "freed";

struct record {
  std::uintptr_t address;  // 0: an empty bucket
  kind k;
  bool live;
  bool held;    // its memory is held back
  bool scoped;  // live only while callbacks that received it run
  bool owned;   // the host created it, and so may end it
  unsigned scopes;
  unsigned serial;  // which ending a graveyard entry is for
  const char *how;  // how it ended
  std::uintptr_t parent;
  unsigned children;  // live handles that need it open
};

// Open addressing with linear probing; removal shifts the run back. A table
// that was outgrown is kept, not freed: a reader without the lock may still
// be looking into it (each is half the next, so all of them together take
// no more than the current one).
record *table;
std::size_t capacity, used;

// The table's lock: most readers go without it (look_up), so it is held
// briefly and mostly by writers; a spin lock costs a third of an SRW lock's
// acquire and release under Wine. A thread that finds it taken spins a
// little, then yields.
std::atomic<bool> locked{false};
void lock() {
  for (int spins = 0; locked.exchange(true, std::memory_order_acquire);) {
    while (locked.load(std::memory_order_relaxed)) {
      if (++spins < 64) YieldProcessor();
      else SwitchToThread();
    }
  }
}
void unlock() { locked.store(false, std::memory_order_release); }

// The lock held, the version odd while it is.
struct writing {
  writing() {
    lock();
    registry_version.store(registry_version.load(std::memory_order_relaxed) + 1,
                           std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
  }
  ~writing() {
    registry_version.store(registry_version.load(std::memory_order_relaxed) + 1,
                           std::memory_order_release);
    unlock();
  }
  writing(const writing &) = delete;
  writing &operator=(const writing &) = delete;
};

std::size_t bucket_of(std::uintptr_t address) {
  return (static_cast<std::uint32_t>(address >> 3) * 2654435761u) & (capacity - 1);
}

record *find(const void *handle) {
  const auto address = reinterpret_cast<std::uintptr_t>(handle);
  if (capacity == 0 || address == 0) return nullptr;
  for (std::size_t i = bucket_of(address);; i = (i + 1) & (capacity - 1)) {
    if (table[i].address == address) return &table[i];
    if (table[i].address == 0) return nullptr;
  }
}

bool grow() {
  const std::size_t new_capacity = capacity ? capacity * 2 : 4096;
  auto *new_table = static_cast<record *>(std::calloc(new_capacity, sizeof(record)));
  if (new_table == nullptr) return false;
  record *old = table;
  const std::size_t old_capacity = capacity;
  for (std::size_t i = 0; i < old_capacity; ++i) {
    if (old[i].address == 0) continue;
    std::size_t j =
        (static_cast<std::uint32_t>(old[i].address >> 3) * 2654435761u) & (new_capacity - 1);
    while (new_table[j].address != 0) j = (j + 1) & (new_capacity - 1);
    new_table[j] = old[i];
  }
  // The larger table is in place before its size is: a reader that reads
  // the size first (look_up) never probes past the end of the table it reads.
  table = new_table;
  std::atomic_thread_fence(std::memory_order_release);
  capacity = new_capacity;
  // The old table is kept for readers without the lock (see above).
  return true;
}

// The record of the address, new (zeroed) if there is none; null when the
// table cannot grow, and then nothing is kept.
record *find_or_add(const void *handle) {
  if (record *r = find(handle)) return r;
  if ((used + 1) * 2 > capacity && !grow()) return nullptr;
  const auto address = reinterpret_cast<std::uintptr_t>(handle);
  std::size_t i = bucket_of(address);
  while (table[i].address != 0) i = (i + 1) & (capacity - 1);
  table[i] = record{};
  table[i].address = address;
  ++used;
  return &table[i];
}

// Without the lock: a copy of the address's record (found false if there is
// none), or false if a writer changed the table meanwhile.
bool look_up(const void *handle, record &copy, bool &found) {
  const unsigned before = registry_version.load(std::memory_order_acquire);
  if (before & 1) return false;
  const std::size_t size = capacity;
  std::atomic_thread_fence(std::memory_order_acquire);
  const record *const seen = table;
  const auto address = reinterpret_cast<std::uintptr_t>(handle);
  found = false;
  if (size != 0 && address != 0) {
    std::size_t i = (static_cast<std::uint32_t>(address >> 3) * 2654435761u) & (size - 1);
    for (std::size_t probes = 0; probes < size; ++probes, i = (i + 1) & (size - 1)) {
      std::memcpy(&copy, &seen[i], sizeof copy);
      if (copy.address == address) {
        found = true;
        break;
      }
      if (copy.address == 0) break;
    }
  }
  std::atomic_thread_fence(std::memory_order_acquire);
  return registry_version.load(std::memory_order_relaxed) == before;
}

void erase(record *r) {
  std::size_t hole = static_cast<std::size_t>(r - table);
  table[hole].address = 0;
  --used;
  for (std::size_t i = (hole + 1) & (capacity - 1); table[i].address != 0;
       i = (i + 1) & (capacity - 1)) {
    const std::size_t home = bucket_of(table[i].address);
    // Move it into the hole unless its home lies after the hole, up to i.
    const bool stays = hole <= i ? (hole < home && home <= i) : (hole < home || home <= i);
    if (stays) continue;
    table[hole] = table[i];
    table[i].address = 0;
    hole = i;
  }
}

// SQLite's allocator, as it was before the registry wrapped it.
sqlite3_mem_methods real;

// The graveyard: ended records, oldest first, and the memory they hold.
struct grave {
  std::uintptr_t address;
  unsigned serial;
};
constexpr std::size_t graves = 8192;
constexpr std::size_t most_held_bytes = 64u << 20;
grave graveyard[graves];
std::size_t first_grave, buried;
std::size_t held_bytes;

void let_go_oldest() {
  const grave g = graveyard[first_grave];
  first_grave = (first_grave + 1) % graves;
  --buried;
  record *r = find(reinterpret_cast<void *>(g.address));
  if (r == nullptr || r->live || r->serial != g.serial) return;
  if (r->held) {
    void *memory = reinterpret_cast<void *>(r->address);
    held_bytes -= static_cast<std::size_t>(real.xSize(memory));
    real.xFree(memory);
  }
  erase(r);
}

// Letting go of records moves others in the table: r is not to be used after.
void bury(record *r) {
  const grave g = {r->address, r->serial};
  while (buried == graves || (buried > 0 && held_bytes > most_held_bytes)) let_go_oldest();
  graveyard[(first_grave + buried) % graves] = g;
  ++buried;
}

// It holds its parent open (it had none).
void hold_parent(record *r, record *parent) {
  r->parent = parent->address;
  ++parent->children;
}

// It no longer holds its parent open.
void release_parent(record *r) {
  if (r->parent == 0) return;
  if (record *parent = find(reinterpret_cast<void *>(r->parent)))
    if (parent->children > 0) --parent->children;
  r->parent = 0;
}

// A live record ends (r is not to be used after).
void retire(record *r, const char *how) {
  r->live = false;
  r->how = how;
  r->scoped = false;
  r->scopes = 0;
  release_parent(r);
  bury(r);
}

void make_live(record *r, kind k, bool scoped, bool owned) {
  r->k = k;
  r->live = true;
  r->scoped = scoped;
  r->owned = owned;
  r->scopes = 0;
  r->how = nullptr;
  r->parent = 0;
  r->children = 0;
  ++r->serial;
}

// ---- The handles callbacks received, thread by thread ------------------------------

// Each thread that runs a callback has a table of what its running callbacks
// received (checked.h). Tables are never freed, so that another thread may
// read one at any time: a thread's table is given back at its end, for the
// next thread.
constexpr int received_room = sizeof(thread_received::handles) / sizeof(thread_received::entry);
using received = thread_received::entry;

std::atomic<thread_received *> every_received{nullptr};

// The thread's table, taken (one an ended thread gave back, or a new one) on
// its first callback; 0 without a TLS index or memory.
thread_received *own_received_made() {
  if (thread_received *mine = own_received()) return mine;
  if (received_index == TLS_OUT_OF_INDEXES) return nullptr;
  thread_received *mine = nullptr;
  for (thread_received *t = every_received.load(std::memory_order_acquire); t; t = t->next) {
    bool free_table = false;
    if (!t->taken.load(std::memory_order_relaxed) &&
        t->taken.compare_exchange_strong(free_table, true)) {
      mine = t;
      break;
    }
  }
  if (mine == nullptr) {
    void *memory = std::calloc(1, sizeof(thread_received));
    if (memory == nullptr) return nullptr;
    mine = new (memory) thread_received{};
    mine->taken.store(true, std::memory_order_relaxed);
    mine->next = every_received.load(std::memory_order_relaxed);
    while (!every_received.compare_exchange_weak(mine->next, mine, std::memory_order_release,
                                                 std::memory_order_relaxed)) {
    }
  }
  mine->used.store(0, std::memory_order_relaxed);
  mine->confirmed_top = 0;
  if (!TlsSetValue(received_index, mine)) {
    mine->taken.store(false, std::memory_order_release);
    return nullptr;
  }
  return mine;
}

// What a callback running in the table's thread received at this address.
const received *received_in(const thread_received *t, const void *handle) {
  for (int i = t->used.load(std::memory_order_acquire); i-- > 0;)
    if (t->handles[i].handle.load(std::memory_order_relaxed) == handle) return &t->handles[i];
  return nullptr;
}

// The same, in any thread; the registry's lock held (tables are only added).
bool received_anywhere(const void *handle, kind &as) {
  for (const thread_received *t = every_received.load(std::memory_order_acquire); t; t = t->next) {
    if (!t->taken.load(std::memory_order_acquire)) continue;
    if (const received *got = received_in(t, handle)) {
      as = got->k.load(std::memory_order_relaxed);
      return true;
    }
  }
  return false;
}

// A record as a callback leaves what it received: of its kind, live (the
// library handed it out otherwise, and it stays so) or ended by a return.
bool as_callbacks_leave(const record &r, kind k) {
  return r.k == k && (r.live || r.how == callback_returned);
}

// Before a callback runs: the registry's record of a handle it received is
// one as callbacks leave it, so that a use after the return is refused.
// Found so without the lock, it is not written.
void note_received(kind k, const void *handle) {
  record copy;
  bool found;
  if (look_up(handle, copy, found) && found && as_callbacks_leave(copy, k)) return;
  const writing w;
  record *r = find_or_add(handle);
  if (r == nullptr || as_callbacks_leave(*r, k)) return;
  if (r->live) release_parent(r);
  make_live(r, k, true, false);
  retire(r, callback_returned);
}

// The handle goes to place p of the thread's table; most calls find the same
// handle there, confirmed at this version, from the callback before.
void put_received(thread_received *t, int p, kind k, const void *handle, unsigned now) {
  received &place = t->handles[p];
  if (p < t->confirmed_top && now == t->confirmed_version &&
      place.handle.load(std::memory_order_relaxed) == handle &&
      place.k.load(std::memory_order_relaxed) == k)
    return;
  note_received(k, handle);
  place.handle.store(handle, std::memory_order_relaxed);
  place.k.store(k, std::memory_order_relaxed);
}

// ---- Reporting -----------------------------------------------------------------------

void report(const char *message) {
  sqlite3_log(SQLITE_MISUSE, "%s", message);
  char line[400];
  sqlite3_snprintf(sizeof line, line, "sqh-checked: %s\n", message);
  OutputDebugStringA(line);
}

unsigned word_of(const void *handle) {
  return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(handle));
}

std::uintptr_t call_depth() {
  if (call_depth_index == TLS_OUT_OF_INDEXES) return 0;
  return reinterpret_cast<std::uintptr_t>(TlsGetValue(call_depth_index));
}

// Why the record (or its absence) does not admit the handle as `expected`,
// written to message; false when it does admit it.
bool refusal(char *message, int size, const char *entry, const char *param, kind expected,
             const void *handle, const record *r) {
  if (r != nullptr && r->live && r->k == expected) return false;
  if (r == nullptr && !kinds[static_cast<int>(expected)].strict) return false;
  // Inside a callback, SQLite may hand the host (through a virtual table's
  // methods, which are not wrapped) a value or context at an address that an
  // earlier callback received: its registers are reused. Only outside every
  // callback is such a handle surely a late use.
  if (r != nullptr && r->how == callback_returned && call_depth() > 0 &&
      !kinds[static_cast<int>(expected)].only_from_callbacks)
    return false;
  const unsigned address = word_of(handle);
  if (r == nullptr) {
    sqlite3_snprintf(size, message, "%s: %s: 0x%08X is not a live %s", entry, param, address,
                     term(expected));
  } else if (r->live) {
    sqlite3_snprintf(size, message, "%s: %s: 0x%08X is a %s, not a %s%s", entry, param, address,
                     term(r->k), term(expected),
                     r->k == kind::cell ? "; the host frees result cells with the C run "
                                          "time's free"
                                        : "");
  } else if (r->how == callback_returned) {
    sqlite3_snprintf(size, message,
                     "%s: %s: %s 0x%08X was used after the callback that received it returned",
                     entry, param, term(r->k), address);
  } else if (r->k != expected) {
    sqlite3_snprintf(size, message, "%s: %s: 0x%08X is a %s that was %s, not a %s", entry, param,
                     address, term(r->k), r->how, term(expected));
  } else {
    sqlite3_snprintf(size, message, "%s: %s: %s 0x%08X was %s", entry, param, term(r->k), address,
                     r->how);
  }
  return true;
}

// Whether the handle is refused, by its record (0: none) and, for a handle the
// call ends, what needs it open; the message written if so. The lock is held
// when r is the table's.
bool refused_by(char *message, int size, const char *entry, const char *param, kind expected,
                const void *handle, const record *r, bool ending) {
  if (refusal(message, size, entry, param, expected, handle, r)) return true;
  if (!ending || r == nullptr) return false;
  if (!r->owned) {
    sqlite3_snprintf(size, message,
                     "%s: %s: %s 0x%08X is SQLite's, lent to the host; the host ends only "
                     "what it created",
                     entry, param, term(r->k), word_of(handle));
    return true;
  }
  if (r->children == 0) return false;
  const record *child = nullptr;
  for (std::size_t i = 0; i < capacity && child == nullptr; ++i)
    if (table[i].address != 0 && table[i].live && table[i].parent == r->address) child = &table[i];
  sqlite3_snprintf(size, message,
                   "%s: %s: %s 0x%08X is still needed by %s 0x%08X, which must be ended first",
                   entry, param, term(r->k), word_of(handle), child ? term(child->k) : "a handle",
                   child ? unsigned(child->address) : 0u);
  return true;
}

// The record of a handle that a running callback received: live, SQLite's.
record received_record(const void *handle, kind k) {
  record r{};
  r.address = reinterpret_cast<std::uintptr_t>(handle);
  r.k = k;
  r.live = true;
  r.scoped = true;
  return r;
}

bool check(const char *entry, const char *param, kind expected, const void *handle, bool ending) {
  if (handle == nullptr) return true;
  char message[400];
  record copy;
  bool found;
  // What a running callback of this thread received is answered from the
  // thread's own table.
  if (const thread_received *mine = own_received()) {
    if (const received *got = received_in(mine, handle)) {
      const kind as = got->k.load(std::memory_order_relaxed);
      if (as == expected && !ending) return true;
      copy = received_record(handle, as);
      const bool refused =
          refused_by(message, sizeof message, entry, param, expected, handle, &copy, ending);
      if (refused) report(message);
      return !refused;
    }
  }
  // Most other handles pass: that is answered from a copy, without the lock.
  if (look_up(handle, copy, found)) {
    if (found ? copy.live && copy.k == expected && (!ending || (copy.owned && copy.children == 0))
              : !kinds[static_cast<int>(expected)].strict)
      return true;
    const record *r = found ? &copy : nullptr;
    if (!refusal(message, sizeof message, entry, param, expected, handle, r) &&
        (!ending || r == nullptr || (r->owned && r->children == 0)))
      return true;
  }
  lock();
  const record *r = find(handle);
  // A callback's return ends what it received, unless another thread's
  // callback has the handle now.
  kind as;
  if (r != nullptr && !r->live && r->how == callback_returned && received_anywhere(handle, as)) {
    copy = received_record(handle, as);
    r = &copy;
  }
  const bool refused =
      refused_by(message, sizeof message, entry, param, expected, handle, r, ending);
  unlock();
  if (refused) report(message);
  return !refused;
}

// ---- SQLite's allocator, wrapped ------------------------------------------------------

// A new block's address: whatever was recorded there (a result cell the host
// freed) is gone.
void forget(void *memory) {
  record copy;
  bool found;
  if (look_up(memory, copy, found) && !found) return;  // most blocks: nothing to forget
  const writing w;
  if (record *r = find(memory)) erase(r);
}

// Whether SQLite's free of this block is held back: it is a registered object.
bool hold(void *memory) {
  record copy;
  bool found;
  if (look_up(memory, copy, found) && !found) return false;  // not a registered object
  const writing w;
  record *r = find(memory);
  const bool held = r != nullptr;
  if (held && !r->held) {
    r->held = true;
    held_bytes += static_cast<std::size_t>(real.xSize(memory));
    if (r->live) retire(r, freed);
  }
  return held;
}

void *checked_malloc(int bytes) {
  void *memory = real.xMalloc(bytes);
  if (memory != nullptr) forget(memory);
  return memory;
}

void checked_free(void *memory) {
  if (memory != nullptr && hold(memory)) return;
  real.xFree(memory);
}

void *checked_realloc(void *memory, int bytes) {
  record copy;
  bool registered;
  if (!look_up(memory, copy, registered)) {
    lock();
    registered = find(memory) != nullptr;
    unlock();
  }
  if (!registered) {
    void *moved = real.xRealloc(memory, bytes);
    if (moved != nullptr && moved != memory) forget(moved);
    return moved;
  }
  // A registered block moves, so that its old address stays held.
  void *moved = checked_malloc(bytes);
  if (moved == nullptr) return nullptr;
  const int old_bytes = real.xSize(memory);
  std::memcpy(moved, memory, static_cast<std::size_t>(old_bytes < bytes ? old_bytes : bytes));
  checked_free(memory);
  return moved;
}

int checked_size(void *memory) { return real.xSize(memory); }
int checked_roundup(int bytes) { return real.xRoundup(bytes); }
int checked_init(void *data) { return real.xInit(data); }
void checked_shutdown(void *data) { real.xShutdown(data); }

}  // namespace

// ---- The registry's interface ---------------------------------------------------------

bool admits_slowly(const char *entry, const char *param, kind expected, const void *handle) {
  return check(entry, param, expected, handle, false);
}

thread_received *own_received_slowly() {
  if (received_index == TLS_OUT_OF_INDEXES) return nullptr;
  return static_cast<thread_received *>(TlsGetValue(received_index));
}

bool may_end(const char *entry, const char *param, kind expected, const void *handle) {
  return check(entry, param, expected, handle, true);
}

void created(kind made, const void *handle, const void *parent) {
  if (handle == nullptr) return;
  const writing w;
  if (record *r = find_or_add(handle)) {
    if (r->live) release_parent(r);
    make_live(r, made, false, true);
    if (record *p = parent != nullptr ? find(parent) : nullptr) hold_parent(r, p);
  }
}

void tied(kind made, const void *handle, const void *connection) {
  if (handle == nullptr || connection == nullptr) return;
  const writing w;
  record *r = find(handle);
  record *p = find(connection);
  if (r == nullptr || !r->live || r->k != made || p == nullptr || r->parent == p->address) return;
  release_parent(r);
  hold_parent(r, p);
}

void adopted(kind made, const void *handle) {
  if (handle == nullptr) return;
  // Most often it is already live as this kind: nothing to write.
  record copy;
  bool found;
  if (look_up(handle, copy, found) && found && copy.k == made &&
      (copy.live || kinds[static_cast<int>(made)].strict))
    return;
  const writing w;
  record *r = find(handle);
  // An ended handle of a strict kind stays ended: SQLite may still hand back
  // a connection closed with sqh_close_v2 (sqh_db_handle of its statement).
  // A record of another kind is stale (a result cell the host freed, its
  // memory reused by a host allocator the registry does not see): SQLite's
  // answer is what the address now is.
  if (r == nullptr || r->k != made || (!r->live && !kinds[static_cast<int>(made)].strict)) {
    if (r != nullptr && r->live) release_parent(r);
    r = find_or_add(handle);
    if (r != nullptr) make_live(r, made, false, false);
  }
}

void ended(kind made, const void *handle, const char *how) {
  if (handle == nullptr) return;
  const writing w;
  if (record *r = find_or_add(handle)) {
    if (r->live) {
      retire(r, how);
    } else if (r->how == nullptr || r->how == freed) {
      // SQLite freed it during the call (held back): say how the host ended it.
      r->how = how;
      if (r->serial == 0) {
        r->k = made;
        bury(r);
      }
    }
  }
}

// Without room in the thread's table: live in the registry while the
// callback runs, one section of the lock to enter them and one to retire.
static void enter_one(kind received, const void *handle) {
  if (handle == nullptr) return;
  record *r = find_or_add(handle);
  if (r == nullptr) return;
  if (!r->live || r->k != received) make_live(r, received, true, false);
  if (r->scoped) ++r->scopes;
}

static void leave_one(const void *handle) {
  record *r = handle ? find(handle) : nullptr;
  if (r == nullptr || !r->live || !r->scoped) return;
  if (r->scopes > 0) --r->scopes;
  if (r->scopes == 0) retire(r, callback_returned);
}

void callback_scope::leave_registry() {
  const writing w;
  for (int e = 0; e < used_; ++e) {
    const entered &in = entries_[e];
    if (in.count < 0) leave_one(in.where);
    else
      for (int i = 0; i < in.count; ++i) leave_one(handle_at(in.where, i));
  }
}

void callback_scope::open_slowly() {
  if (used_ == 0) return;
  int count = 0;
  for (int e = 0; e < used_; ++e) count += entries_[e].count < 0 ? 1 : entries_[e].count;
  thread_received *t = own_received_made();
  const int from = t ? t->used.load(std::memory_order_relaxed) : 0;
  if (t != nullptr && count <= received_room - from) {
    const unsigned now = registry_version.load(std::memory_order_acquire);
    if (now != t->confirmed_version) {
      t->confirmed_version = now;
      t->confirmed_top = 0;
    }
    int top = from;
    for (int e = 0; e < used_; ++e) {
      const entered &in = entries_[e];
      for (int i = 0; i < (in.count < 0 ? 1 : in.count); ++i) {
        const void *handle = in.count < 0 ? in.where : handle_at(in.where, i);
        if (handle != nullptr) put_received(t, top++, in.received, handle, now);
      }
    }
    t->used.store(top, std::memory_order_release);
    // Confirmed if no writer came meanwhile (an odd version confirms nothing)
    // and the places below are.
    if (registry_version.load(std::memory_order_acquire) != now || (now & 1)) t->confirmed_top = 0;
    else if (from <= t->confirmed_top && t->confirmed_top < top) t->confirmed_top = top;
    table_ = t;
    from_ = from;
    return;
  }
  const writing w;
  for (int e = 0; e < used_; ++e) {
    const entered &in = entries_[e];
    if (in.count < 0) enter_one(in.received, in.where);
    else
      for (int i = 0; i < in.count; ++i) enter_one(in.received, handle_at(in.where, i));
  }
}

void *wrapped(void *trampoline, void *host_function, int words) {
  return sqh::frame::self_crossing_thunk(trampoline, host_function, words);
}

}  // namespace sqh::checked

unsigned long sqh::checked::call_depth_index = TLS_OUT_OF_INDEXES;
unsigned long sqh::checked::received_index = TLS_OUT_OF_INDEXES;
std::atomic<unsigned> sqh::checked::registry_version{0};

void sqh::checked::add_call_depth_slowly(long change) {
  if (call_depth_index == TLS_OUT_OF_INDEXES) return;
  TlsSetValue(call_depth_index, reinterpret_cast<void *>(call_depth() + change));
}

void sqh::checked::detach() {
  if (call_depth_index != TLS_OUT_OF_INDEXES) TlsFree(call_depth_index);
  call_depth_index = TLS_OUT_OF_INDEXES;
  if (received_index != TLS_OUT_OF_INDEXES) TlsFree(received_index);
  received_index = TLS_OUT_OF_INDEXES;
}

// The ending thread's table of received handles, for the next thread.
void sqh::checked::thread_ended() {
  thread_received *mine = own_received();
  if (mine == nullptr) return;
  TlsSetValue(received_index, nullptr);
  mine->used.store(0, std::memory_order_relaxed);
  mine->taken.store(false, std::memory_order_release);
}

// At load: SQLite's allocator wrapped, and statements and blob handles kept
// out of connections' lookaside (a lookaside slot would hand a finalized
// statement's address straight to the next one; sqlite_build.c); the rest
// of SQLite's small allocations keep it. Once only: wrapping the wrapper
// would make `real` call itself, and a second TLS index would leak.
void sqh::checked::attach() {
  if (call_depth_index == TLS_OUT_OF_INDEXES) call_depth_index = TlsAlloc();
  if (received_index == TLS_OUT_OF_INDEXES) received_index = TlsAlloc();
  sqlite3_mem_methods current;
  sqlite3_config(SQLITE_CONFIG_GETMALLOC, &current);
  if (current.xMalloc == checked_malloc) return;
  real = current;
  static const sqlite3_mem_methods methods = {checked_malloc,   checked_free,    checked_realloc,
                                              checked_size,     checked_roundup, checked_init,
                                              checked_shutdown, nullptr};
  sqlite3_mem_methods wrapper = methods;
  wrapper.pAppData = real.pAppData;
  sqlite3_config(SQLITE_CONFIG_MALLOC, &wrapper);
  sqh_handles_off_lookaside = 1;
}
#endif
