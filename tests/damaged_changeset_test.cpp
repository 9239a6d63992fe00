// Damaged changesets and patchsets, as a host that syncs receives them from
// other machines: every session entry point that reads one answers (SQLite
// says SQLITE_CORRUPT where it sees the damage) and none reads past the
// host's buffer, writes past its own blocks or runs on without end.
//
// Each buffer handed to SQLite ends where readable memory ends: on Windows
// the next page is PAGE_NOACCESS, so a read of one byte past the stated
// length faults at once; under AddressSanitizer a block of exactly the
// length does the same.
//
// The named cases are faults once measured (on SQLite 3.46.1 or the bundled
// release), each with the answer SQLite now gives. The sweep mutates valid
// changesets and patchsets that a session makes (truncations, bit flips,
// damaged lengths, column counts, value types and operation codes) and feeds
// each mutant through every reader, in child processes: a crash or a hang is
// reported with its source and seed, and the next child goes on after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "host.h"
#include "process.h"

using namespace host;

namespace {

using bytes = std::vector<unsigned char>;

// ---- Host buffers that end at unreadable memory ------------------------------

#ifdef _WIN32
struct Guarded {
  const unsigned char *begin, *end;
};
std::vector<Guarded> live_buffers;  // for the fault report
#endif

class HostBuffer {
 public:
  explicit HostBuffer(const bytes &b) : size_(static_cast<int>(b.size())) {
#ifdef _WIN32
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    const size_t page = info.dwPageSize;
    const size_t readable = (b.size() + page - 1) / page * page;
    base_ = static_cast<unsigned char *>(
        VirtualAlloc(nullptr, readable + page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    DWORD was;
    VirtualProtect(base_ + readable, page, PAGE_NOACCESS, &was);
    data_ = base_ + readable - b.size();
    live_buffers.push_back({data_, data_ + b.size()});
#else
    data_ = static_cast<unsigned char *>(std::malloc(b.size()));
#endif
    if (!b.empty()) std::memcpy(data_, b.data(), b.size());
  }
  ~HostBuffer() {
#ifdef _WIN32
    live_buffers.erase(std::find_if(live_buffers.begin(), live_buffers.end(),
                                    [&](const Guarded &g) { return g.begin == data_; }));
    VirtualFree(base_, 0, MEM_RELEASE);
#else
    std::free(data_);
#endif
  }
  HostBuffer(const HostBuffer &) = delete;
  HostBuffer &operator=(const HostBuffer &) = delete;

  const unsigned char *data() const { return data_; }
  int size() const { return size_; }

 private:
  unsigned char *data_ = nullptr;
#ifdef _WIN32
  unsigned char *base_ = nullptr;
#endif
  int size_;
};

// The entry point being called, for the fault report of a child.
const char *step = "";

#ifdef _WIN32
LPTOP_LEVEL_EXCEPTION_FILTER host_filter;

// Names the entry point and, for a read past a buffer, how far past; then
// the harness's filter ends the process with the exception's code.
LONG WINAPI report_fault(EXCEPTION_POINTERS *info) {
  const EXCEPTION_RECORD *record = info->ExceptionRecord;
  std::fprintf(stderr, "fault%s%s", *step ? " in " : "", step);
  if (record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record->NumberParameters >= 2) {
    const auto *at = reinterpret_cast<const unsigned char *>(record->ExceptionInformation[1]);
    std::fprintf(stderr, ": %s %p", record->ExceptionInformation[0] ? "writing" : "reading", at);
    for (const Guarded &g : live_buffers)
      if (at >= g.end && at < g.end + 4096)
        std::fprintf(stderr, ", %d bytes past the host's buffer of %d",
                     static_cast<int>(at - g.end), static_cast<int>(g.end - g.begin));
  }
  std::fprintf(stderr, "\n");
  return host_filter != nullptr ? host_filter(info) : EXCEPTION_EXECUTE_HANDLER;
}
#endif

// ---- The valid sources, made by a session -----------------------------------

const char *const schema =
    "CREATE TABLE item(id INTEGER PRIMARY KEY, name TEXT, price REAL, data BLOB, note);"
    "CREATE TABLE stock(shop TEXT, sku INTEGER, qty INTEGER, PRIMARY KEY(shop, sku));"
    "CREATE TABLE tag(item INTEGER, label TEXT, note, PRIMARY KEY(item, label)) WITHOUT ROWID;"
    "CREATE TABLE wide(id INTEGER PRIMARY KEY, c1, c2, c3, c4, c5, c6, c7, c8, c9, c10, c11, c12);"
    "INSERT INTO item VALUES(1, 'pen', 1.25, x'01', NULL), (2, 'cup', 4.5, NULL, 7),"
    "  (3, 'box', 0.1, x'', 'n');"
    "INSERT INTO stock VALUES('north', 1, 10), ('north', 2, 20), ('south', 1, 30);"
    "INSERT INTO tag VALUES(1, 'blue', 'x'), (2, 'red', NULL), (3, 'old', 3.5);"
    "INSERT INTO wide(id) VALUES(1), (2), (3);";

void run(handle db, const char *sql) {
  ASSERT_EQ(sqh_exec(db, sql, nullptr, nullptr, nullptr), SQH_OK) << sql << ": " << sqh_errmsg(db);
}

handle open_database(const char *sql) {
  handle db = nullptr;
  EXPECT_EQ(sqh_open(":memory:", &db), SQH_OK);
  run(db, sql);
  return db;
}

bytes take(void *block, int size) {
  bytes out(static_cast<unsigned char *>(block), static_cast<unsigned char *>(block) + size);
  sqh_free(block);
  return out;
}

struct Recorded {
  bytes changeset, patchset;
};

// What a session attached to every table records while `sql` runs.
Recorded recorded(handle db, const char *sql, int indirect = 0) {
  Recorded r;
  handle session = nullptr;
  EXPECT_EQ(sqh_session_create(db, "main", &session), SQH_OK);
  EXPECT_EQ(sqh_session_attach(session, nullptr), SQH_OK);
  sqh_session_indirect(session, indirect);
  run(db, sql);
  int size = 0;
  void *block = nullptr;
  EXPECT_EQ(sqh_session_changeset(session, &size, &block), SQH_OK);
  r.changeset = take(block, size);
  EXPECT_EQ(sqh_session_patchset(session, &size, &block), SQH_OK);
  r.patchset = take(block, size);
  sqh_session_delete(session);
  return r;
}

int replace_where_allowed(void *, int kind, handle) {
  return kind == SQH_CHANGESET_DATA || kind == SQH_CHANGESET_CONFLICT ? SQH_CHANGESET_REPLACE
                                                                      : SQH_CHANGESET_OMIT;
}

const char *const source_names[] = {"changeset", "patchset", "later changeset", "later patchset",
                                    "rebase buffer"};
constexpr int rebase_source = 4;

struct Source {
  const char *name;
  bytes data;
  int partner;  // the valid source it is combined with
};

// Inserts, updates and deletes on four tables (rowid, composite key, WITHOUT
// ROWID, twelve columns), every value type, some changes indirect; the later
// changes of the same rows, for concatenation; a rebase buffer.
std::vector<Source> sources() {
  handle db = open_database(schema);
  const Recorded first = recorded(
      db,
      "INSERT INTO item VALUES(4, 'lamp', -19.5, x'00ff10', 'a text long enough that its "
      "length takes two bytes of varint: it runs on past one hundred and twenty-seven bytes');"
      "UPDATE item SET price = price * 3, name = 'tall ' || name WHERE id = 2;"
      "DELETE FROM item WHERE id = 3;"
      "INSERT INTO stock VALUES('east', -9223372036854775808, 1);"
      "UPDATE stock SET qty = qty - 1 WHERE shop = 'south';"
      "UPDATE wide SET c1 = 1, c3 = 'three', c5 = 5.5, c7 = x'07', c11 = 11 WHERE id = 1;"
      "UPDATE wide SET c2 = 2, c4 = 'four', c6 = 6.5, c8 = x'0808', c12 = 'twelve' WHERE id = 2;");
  const Recorded indirect = recorded(db,
                                     "DELETE FROM stock WHERE shop = 'north' AND sku = 1;"
                                     "INSERT INTO tag VALUES(4, 'new', zeroblob(3));"
                                     "UPDATE tag SET note = NULL WHERE item = 1;"
                                     "DELETE FROM tag WHERE item = 3;",
                                     1);
  const Recorded later = recorded(db,
                                  "UPDATE item SET note = 'later', price = 2.5 WHERE id = 4;"
                                  "DELETE FROM item WHERE id = 2;"
                                  "INSERT INTO item VALUES(3, 'box again', NULL, x'ab', 3);"
                                  "UPDATE wide SET c2 = 'two', c3 = 3, c12 = 12.0 WHERE id = 1;"
                                  "UPDATE wide SET c1 = x'01', c4 = NULL, c5 = 'five' WHERE id = 2;"
                                  "UPDATE wide SET c6 = 6 WHERE id = 3;");
  EXPECT_EQ(sqh_close(db), SQH_OK);

  // One changeset of the direct and indirect changes.
  int size = 0;
  void *block = nullptr;
  EXPECT_EQ(sqh_changeset_concat(static_cast<int>(first.changeset.size()), first.changeset.data(),
                                 static_cast<int>(indirect.changeset.size()),
                                 indirect.changeset.data(), &size, &block),
            SQH_OK);
  const bytes changeset = take(block, size);
  EXPECT_EQ(sqh_changeset_concat(static_cast<int>(first.patchset.size()), first.patchset.data(),
                                 static_cast<int>(indirect.patchset.size()),
                                 indirect.patchset.data(), &size, &block),
            SQH_OK);
  const bytes patchset = take(block, size);

  // The rebase buffer of that changeset applied over rows changed otherwise.
  handle theirs = open_database(schema);
  run(theirs,
      "UPDATE item SET price = 99 WHERE id = 2; INSERT INTO item VALUES(4, 'x', 1, x'', 1);"
      "UPDATE wide SET c1 = 'theirs' WHERE id = 1; DELETE FROM tag WHERE item = 3");
  void *rebase = nullptr;
  int rebase_size = 0;
  EXPECT_EQ(
      sqh_changeset_apply_v2(theirs, static_cast<int>(changeset.size()), changeset.data(), nullptr,
                             replace_where_allowed, nullptr, &rebase, &rebase_size, 0),
      SQH_OK);
  EXPECT_GT(rebase_size, 0);
  const bytes rebase_buffer = take(rebase, rebase_size);
  EXPECT_EQ(sqh_close(theirs), SQH_OK);
  return {{source_names[0], changeset, 2},
          {source_names[1], patchset, 3},
          {source_names[2], later.changeset, 0},
          {source_names[3], later.patchset, 1},
          {source_names[rebase_source], rebase_buffer, 0}};
}

// ---- Mutation -------------------------------------------------------------------

// splitmix64: the same numbers from a seed on every platform.
struct Random {
  uint64_t state;
  uint32_t next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<uint32_t>((z ^ (z >> 31)) >> 16);
  }
  uint32_t below(size_t n) { return n == 0 ? 0 : next() % static_cast<uint32_t>(n); }
};

size_t varint_size(const bytes &b, size_t at) {
  size_t n = 0;
  while (at + n < b.size() && n < 8 && (b[at + n] & 0x80)) ++n;
  return n + 1;
}

uint64_t varint_at(const bytes &b, size_t at) {
  uint64_t v = 0;
  for (size_t i = 0; i < 9 && at + i < b.size(); ++i) {
    v = (v << 7) | (b[at + i] & 0x7f);
    if (!(b[at + i] & 0x80)) break;
  }
  return v;
}

bytes varint(uint64_t v) {
  bytes groups;
  do {
    groups.insert(groups.begin(), static_cast<unsigned char>(v & 0x7f));
    v >>= 7;
  } while (v != 0 && groups.size() < 9);
  for (size_t i = 0; i + 1 < groups.size(); ++i) groups[i] |= 0x80;
  return groups;
}

// Where the fields of a valid changeset or patchset start.
struct Fields {
  std::vector<size_t> column_counts, value_types, value_lengths, operations;
};

Fields fields(const bytes &b) {
  Fields f;
  size_t at = 0;
  size_t columns = 0;
  bool patchset = false;
  bytes key;
  auto record = [&](bool key_only) {
    for (size_t c = 0; c < columns && at < b.size(); ++c) {
      if (key_only && !key[c]) continue;
      f.value_types.push_back(at);
      const unsigned char type = b[at++];
      if (type == SQH_INTEGER || type == SQH_FLOAT) {
        at += 8;
      } else if (type == SQH_TEXT || type == SQH_BLOB) {
        f.value_lengths.push_back(at);
        at += varint_size(b, at) + static_cast<size_t>(varint_at(b, at));
      }
    }
  };
  while (at < b.size()) {
    const unsigned char op = b[at];
    if (op == 'T' || op == 'P') {
      patchset = op == 'P';
      f.column_counts.push_back(++at);
      columns = static_cast<size_t>(varint_at(b, at));
      at += varint_size(b, at);
      key.assign(b.begin() + at, b.begin() + std::min(b.size(), at + columns));
      at += columns;
      while (at < b.size() && b[at] != 0) ++at;
      ++at;
      continue;
    }
    f.operations.push_back(at);
    at += 2;
    if (op == SQH_INSERT) {
      record(false);
    } else if (op == SQH_DELETE) {
      record(patchset);
    } else {
      if (!patchset) record(false);
      record(false);
    }
  }
  return f;
}

const uint64_t damaged_lengths[] = {0,
                                    1,
                                    7,
                                    8,
                                    9,
                                    63,
                                    127,
                                    128,
                                    200,
                                    4096,
                                    65535,
                                    65536,
                                    65537,
                                    1u << 24,
                                    0x7ffffff0u,
                                    0x7fffffffu,
                                    0x80000000u,
                                    0xffffffffu,
                                    0xffffffffffull};
const unsigned char damaged_types[] = {0, 1, 2, 3, 4, 5, 6, 0x33, 0x7f, 0x80, 0xff};
const unsigned char damaged_operations[] = {0, 9, 18, 23, 'T', 'P', 0xff};
const unsigned char damaged_bytes[] = {0x00, 0x7f, 0x80, 0x81, 0xff};

// One to three damages of a valid source, all decided by the seed.
bytes mutated(const bytes &valid, uint32_t seed) {
  Random random{seed * 0x100000001B3ull + 17};
  const Fields f = fields(valid);
  bytes b = valid;
  auto pick = [&](const std::vector<size_t> &places) -> size_t {
    return places.empty() ? b.size() : places[random.below(places.size())];
  };
  auto replace_varint = [&](size_t at) {
    if (at >= b.size()) return;
    const size_t old_size = varint_size(b, at);
    uint64_t value = damaged_lengths[random.below(std::size(damaged_lengths))];
    if (random.below(4) == 0) value += random.below(3);
    const bytes v = varint(value);
    b.erase(b.begin() + at, b.begin() + std::min(b.size(), at + old_size));
    b.insert(b.begin() + at, v.begin(), v.end());
  };
  const int damages = 1 + static_cast<int>(random.below(3));
  for (int d = 0; d < damages && !b.empty(); ++d) {
    switch (random.below(8)) {
      case 0: b.resize(random.below(b.size())); break;  // cut short
      case 1:
        for (int flips = 1 + static_cast<int>(random.below(4)); flips > 0; --flips)
          b[random.below(b.size())] ^= static_cast<unsigned char>(1u << random.below(8));
        break;
      case 2: replace_varint(pick(f.value_lengths)); break;
      case 3: replace_varint(pick(f.column_counts)); break;
      case 4: {
        const size_t at = pick(f.value_types);
        if (at < b.size()) b[at] = damaged_types[random.below(std::size(damaged_types))];
        break;
      }
      case 5: {
        const size_t at = pick(f.operations);
        if (at < b.size()) b[at] = damaged_operations[random.below(std::size(damaged_operations))];
        break;
      }
      case 6: {  // a run of bytes left out
        const size_t at = random.below(b.size());
        b.erase(b.begin() + at, b.begin() + std::min(b.size(), at + 1 + random.below(16)));
        break;
      }
      default: b[random.below(b.size())] = damaged_bytes[random.below(std::size(damaged_bytes))];
    }
  }
  return b;
}

// ---- Every reader -------------------------------------------------------------

unsigned checksum;  // what the host read, so that no read is left out

void read_value(handle v) {
  if (v == nullptr) return;
  const int type = sqh_value_type(v);
  const unsigned char *text = reinterpret_cast<const unsigned char *>(sqh_value_text(v));
  const int n = sqh_value_bytes(v);
  for (int i = 0; text != nullptr && i < n; ++i) checksum += text[i];
  const auto *blob = static_cast<const unsigned char *>(sqh_value_blob(v));
  for (int i = 0; blob != nullptr && i < sqh_value_bytes(v); ++i) checksum += blob[i];
  unsigned char cell[8];
  sqh_value_int64_into(v, cell);
  sqh_value_double_into(v, cell);
  checksum += static_cast<unsigned>(type) + cell[0];
}

// Everything the iterator tells of its change, columns out of range included.
void read_change(handle it) {
  step = "sqh_changeset_op";
  text table = nullptr;
  int columns = 0, op = 0, indirect = 0;
  if (sqh_changeset_op(it, &table, &columns, &op, &indirect) != SQH_OK) return;
  checksum += static_cast<unsigned>(std::strlen(table) + op + indirect);
  step = "sqh_changeset_pk";
  unsigned char *key = nullptr;
  int key_columns = 0;
  if (sqh_changeset_pk(it, &key, &key_columns) == SQH_OK)
    for (int i = 0; i < key_columns; ++i) checksum += key[i];
  for (int i = -1; i <= columns; ++i) {
    handle v = nullptr;
    step = "sqh_changeset_old";
    if (sqh_changeset_old(it, i, &v) == SQH_OK) read_value(v);
    v = nullptr;
    step = "sqh_changeset_new";
    if (sqh_changeset_new(it, i, &v) == SQH_OK) read_value(v);
  }
}

void iterate(handle it) {
  if (it == nullptr) return;
  while (true) {
    step = "sqh_changeset_next";
    if (sqh_changeset_next(it) != SQH_ROW) break;
    read_change(it);
  }
  step = "sqh_changeset_finalize";
  sqh_changeset_finalize(it);
}

// Frees the block an entry point put in its slot, read after the call.
void release(int rc, void *const &block) {
  if (rc == SQH_OK) sqh_free(block);
}

struct Input {
  const bytes *data;
  size_t at;
  size_t piece;
};

// Hands SQLite the stream in small pieces.
int read_piece(void *context, const void *data, slot size) {
  auto *in = static_cast<Input *>(context);
  int wanted;
  std::memcpy(&wanted, size, sizeof wanted);
  const int n = static_cast<int>(
      std::min({static_cast<size_t>(std::max(wanted, 0)), in->piece, in->data->size() - in->at}));
  if (n > 0) std::memcpy(const_cast<void *>(data), in->data->data() + in->at, n);
  in->at += n;
  std::memcpy(size, &n, sizeof n);
  return SQH_OK;
}

int read_output(void *, const void *data, int size) {
  for (int i = 0; i < size; ++i) checksum += static_cast<const unsigned char *>(data)[i];
  return SQH_OK;
}

int read_table_name(void *, text table) {
  checksum += static_cast<unsigned>(std::strlen(table));
  return 1;
}

int read_conflict(void *context, int kind, handle it) {
  read_change(it);
  if (kind == SQH_CHANGESET_FOREIGN_KEY) {
    int count = 0;
    sqh_changeset_fk_conflicts(it, &count);
  }
  if (kind == SQH_CHANGESET_DATA || kind == SQH_CHANGESET_CONFLICT) {
    text table = nullptr;
    int columns = 0, op = 0;
    sqh_changeset_op(it, &table, &columns, &op, nullptr);
    for (int i = 0; i < columns; ++i) {
      handle v = nullptr;
      if (sqh_changeset_conflict(it, i, &v) == SQH_OK) read_value(v);
    }
  }
  const int answer = *static_cast<const int *>(context);
  if (answer == SQH_CHANGESET_REPLACE && kind != SQH_CHANGESET_DATA &&
      kind != SQH_CHANGESET_CONFLICT)
    return SQH_CHANGESET_OMIT;
  return answer;
}

// Applies in a transaction that is rolled back, so each mutant meets the
// same rows.
template <class Apply>
void applied(handle target, Apply apply) {
  run(target, "BEGIN");
  apply();
  step = "ROLLBACK";
  run(target, "ROLLBACK");
}

// `damaged` through every entry point that reads a changeset or patchset,
// from a host buffer of exactly its length; `partner` and `rebase` are valid.
void read_everywhere(const bytes &damaged, const bytes &partner, const bytes &rebase, handle target,
                     uint32_t seed) {
  const HostBuffer d(damaged), p(partner), r(rebase);
  int size = 0;
  void *out = nullptr;
  handle it = nullptr;
  step = "sqh_changeset_start";
  if (sqh_changeset_start(&it, d.size(), d.data()) == SQH_OK) iterate(it);
  step = "sqh_changeset_start_v2";
  it = nullptr;
  if (sqh_changeset_start_v2(&it, d.size(), d.data(), 0) == SQH_OK) iterate(it);
  step = "sqh_changeset_start_v2 (invert)";
  it = nullptr;
  if (sqh_changeset_start_v2(&it, d.size(), d.data(), SQH_CHANGESETSTART_INVERT) == SQH_OK)
    iterate(it);

  step = "sqh_changeset_invert";
  if (sqh_changeset_invert(d.size(), d.data(), &size, &out) == SQH_OK) {
    // What invert accepted it writes whole: its own output reads back.
    const bytes inverse = take(out, size);
    const HostBuffer inverted(inverse);
    step = "sqh_changeset_start (of the inverse)";
    it = nullptr;
    if (sqh_changeset_start(&it, inverted.size(), inverted.data()) == SQH_OK) iterate(it);
  }
  step = "sqh_changeset_concat (damaged first)";
  release(sqh_changeset_concat(d.size(), d.data(), p.size(), p.data(), &size, &out), out);
  step = "sqh_changeset_concat (damaged second)";
  release(sqh_changeset_concat(p.size(), p.data(), d.size(), d.data(), &size, &out), out);
  step = "sqh_changeset_concat (damaged twice)";
  release(sqh_changeset_concat(d.size(), d.data(), d.size(), d.data(), &size, &out), out);

  handle group = nullptr;
  step = "sqh_changegroup_add";
  ASSERT_EQ(sqh_changegroup_new(&group), SQH_OK);
  sqh_changegroup_add(group, p.size(), p.data());
  sqh_changegroup_add(group, d.size(), d.data());
  step = "sqh_changegroup_output";
  release(sqh_changegroup_output(group, &size, &out), out);
  sqh_changegroup_delete(group);
  step = "sqh_changegroup_add (with a schema)";
  ASSERT_EQ(sqh_changegroup_new(&group), SQH_OK);
  ASSERT_EQ(sqh_changegroup_schema(group, target, "main"), SQH_OK);
  sqh_changegroup_add(group, d.size(), d.data());
  sqh_changegroup_add(group, p.size(), p.data());
  step = "sqh_changegroup_output (with a schema)";
  release(sqh_changegroup_output(group, &size, &out), out);
  sqh_changegroup_delete(group);
  step = "sqh_changegroup_add_change";
  ASSERT_EQ(sqh_changegroup_new(&group), SQH_OK);
  it = nullptr;
  if (sqh_changeset_start(&it, d.size(), d.data()) == SQH_OK) {
    while (sqh_changeset_next(it) == SQH_ROW) sqh_changegroup_add_change(group, it);
    sqh_changeset_finalize(it);
  }
  step = "sqh_changegroup_output (of single changes)";
  release(sqh_changegroup_output(group, &size, &out), out);
  sqh_changegroup_delete(group);

  static const int answers[] = {SQH_CHANGESET_OMIT, SQH_CHANGESET_REPLACE, SQH_CHANGESET_ABORT};
  const int answer = answers[seed % 3];
  const auto filter = seed & 8 ? read_table_name : nullptr;
  static const int apply_flags[] = {0, SQH_CHANGESETAPPLY_INVERT, SQH_CHANGESETAPPLY_IGNORENOOP,
                                    SQH_CHANGESETAPPLY_NOSAVEPOINT};
  const int flags = apply_flags[(seed >> 4) % 4];
  step = "sqh_changeset_apply";
  applied(target,
          [&] { sqh_changeset_apply(target, d.size(), d.data(), filter, read_conflict, &answer); });
  step = "sqh_changeset_apply_v2";
  applied(target, [&] {
    void *rebase_out = nullptr;
    int rebase_size = 0;
    if (sqh_changeset_apply_v2(target, d.size(), d.data(), filter, read_conflict, &answer,
                               &rebase_out, &rebase_size, flags) == SQH_OK)
      sqh_free(rebase_out);
  });

  handle rebaser = nullptr;
  step = "sqh_rebaser_configure";
  ASSERT_EQ(sqh_rebaser_create(&rebaser), SQH_OK);
  sqh_rebaser_configure(rebaser, d.size(), d.data());
  step = "sqh_rebaser_rebase (damaged configuration)";
  release(sqh_rebaser_rebase(rebaser, p.size(), p.data(), &size, &out), out);
  release(sqh_rebaser_rebase(rebaser, d.size(), d.data(), &size, &out), out);
  sqh_rebaser_delete(rebaser);
  step = "sqh_rebaser_rebase";
  ASSERT_EQ(sqh_rebaser_create(&rebaser), SQH_OK);
  ASSERT_EQ(sqh_rebaser_configure(rebaser, r.size(), r.data()), SQH_OK);
  release(sqh_rebaser_rebase(rebaser, d.size(), d.data(), &size, &out), out);

  const size_t piece = 1 + seed % 7;
  auto input = [&](const bytes &b) { return Input{&b, 0, piece}; };
  Input in = input(damaged), other = input(partner);
  step = "sqh_rebaser_rebase_strm";
  sqh_rebaser_rebase_strm(rebaser, read_piece, &in, read_output, nullptr);
  sqh_rebaser_delete(rebaser);
  step = "sqh_changeset_start_strm";
  in = input(damaged);
  it = nullptr;
  if (sqh_changeset_start_strm(&it, read_piece, &in) == SQH_OK) iterate(it);
  step = "sqh_changeset_start_v2_strm (invert)";
  in = input(damaged);
  it = nullptr;
  if (sqh_changeset_start_v2_strm(&it, read_piece, &in, SQH_CHANGESETSTART_INVERT) == SQH_OK)
    iterate(it);
  step = "sqh_changeset_invert_strm";
  in = input(damaged);
  sqh_changeset_invert_strm(read_piece, &in, read_output, nullptr);
  step = "sqh_changeset_concat_strm";
  in = input(damaged);
  sqh_changeset_concat_strm(read_piece, &in, read_piece, &other, read_output, nullptr);
  in = input(damaged);
  other = input(partner);
  sqh_changeset_concat_strm(read_piece, &other, read_piece, &in, read_output, nullptr);
  step = "sqh_changegroup_add_strm";
  ASSERT_EQ(sqh_changegroup_new(&group), SQH_OK);
  in = input(damaged);
  sqh_changegroup_add_strm(group, read_piece, &in);
  step = "sqh_changegroup_output_strm";
  sqh_changegroup_output_strm(group, read_output, nullptr);
  sqh_changegroup_delete(group);
  step = "sqh_changeset_apply_strm";
  in = input(damaged);
  applied(target, [&] {
    sqh_changeset_apply_strm(target, read_piece, &in, filter, read_conflict, &answer);
  });
  step = "sqh_changeset_apply_v2_strm";
  in = input(damaged);
  applied(target, [&] {
    void *rebase_out = nullptr;
    int rebase_size = 0;
    if (sqh_changeset_apply_v2_strm(target, read_piece, &in, filter, read_conflict, &answer,
                                    &rebase_out, &rebase_size, flags) == SQH_OK)
      sqh_free(rebase_out);
  });
}

// Every row of every table, as text.
std::string content(handle db) {
  std::string out;
  for (const char *table : {"item", "stock", "tag", "wide"}) {
    const std::string sql = std::string("SELECT * FROM ") + table + " ORDER BY 1";
    handle stmt = nullptr;
    EXPECT_EQ(sqh_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQH_OK);
    while (sqh_step(stmt) == SQH_ROW) {
      for (int c = 0; c < sqh_column_count(stmt); ++c) {
        const char *v = sqh_column_text(stmt, c);
        out += v != nullptr ? v : "NULL";
        out += '|';
      }
      out += '\n';
    }
    sqh_finalize(stmt);
  }
  return out;
}

std::string argument(const char *name) {
  const std::string prefix = std::string("--") + name + "=";
  for (const std::string &arg : ::testing::internal::GetArgvs())
    if (arg.rfind(prefix, 0) == 0) return arg.substr(prefix.size());
  return "";
}

bool is_child() { return !argument("child").empty(); }

// In a child, a fault is reported with the entry point and how far past a
// host buffer it read, before the harness ends the process.
class ChildFaultReport : public ::testing::Environment {
 public:
  void SetUp() override {
#ifdef _WIN32
    if (is_child()) host_filter = SetUnhandledExceptionFilter(report_fault);
#endif
  }
};
const ::testing::Environment *const child_fault_report =
    ::testing::AddGlobalTestEnvironment(new ChildFaultReport);

// SQLite's memory in use, from its result cell.
int64_t memory_used() {
  void *cell = sqh_memory_used();
  const int64_t used = read_int64(cell);
  free_cell(cell);
  return used;
}

// Small stream pieces, so that streamed input comes in many reads; set
// before any session object exists.
void small_stream_pieces() {
  int piece_size = 64;
  ASSERT_EQ(sqh_session_config(SQH_SESSION_CONFIG_STRMSIZE, &piece_size), SQH_OK);
}

// Seeds a stride apart: the same mutants on every run.
constexpr uint32_t stride = 7919;
uint32_t seed_of(int index) { return 1 + static_cast<uint32_t>(index) * stride; }

TEST(DamagedChangesetChild, ReadsTheMutantsAskedFor) {
  if (!is_child() || argument("source").empty()) GTEST_SKIP() << "runs as the parent's child";
  small_stream_pieces();
  const std::vector<Source> all = sources();
  const int source = std::stoi(argument("source"));
  const int from = std::stoi(argument("from")), to = std::stoi(argument("to"));
  handle target = open_database(schema);
  const std::string before = content(target);
  for (int i = from; i < to; ++i) {
    std::printf("mutant %d\n", i);
    std::fflush(stdout);
    // Everything a mutant's readers allocate is freed by the time they
    // answer: SQLite's memory in use is what it was (a leak, found here
    // under Wine too, and charged to its mutant). Not in the checked build:
    // its connections have no lookaside, so the error message the target
    // connection keeps after a failed apply is counted there.
    const int64_t held = memory_used();
    read_everywhere(mutated(all[source].data, seed_of(i)), all[all[source].partner].data,
                    all[rebase_source].data, target, seed_of(i));
    if (::testing::Test::HasFatalFailure()) return;
    const int64_t kept = memory_used() - held;
    if (kept != 0 && !checked_library()) {
      std::fprintf(stderr, "fault: %lld bytes of SQLite's memory left in use\n",
                   static_cast<long long>(kept));
      ADD_FAILURE() << kept << " bytes of SQLite's memory left in use";
      return;
    }
  }
  EXPECT_EQ(content(target), before);
  EXPECT_EQ(sqh_close(target), SQH_OK);
  std::printf("finished (read %u)\n", checksum);
}

// A minute per child: no loaded machine takes that long for a batch, while
// a changeset that is followed without end is reported instead of holding
// the run.
constexpr int child_time_limit_ms = 60000;

// ---- The named cases ------------------------------------------------------------

// Damaged bytes that every reader refuses with SQLITE_CORRUPT.
struct DamagedBytes {
  const char *name;
  bytes data;
};

const DamagedBytes damaged_bytes_cases[] = {
    // Was followed without end (3.46.1): the iterator and invert never returned.
    {"TableNameThatNeverEnds", {0x54, 0x03, 0x01}},
    // Table t of one key column, an INSERT and no record: the byte after the
    // buffer was read as the first value's type (still so in 3.53.4).
    {"InsertWithoutItsRecord", {0x54, 0x01, 0x01, 0x74, 0x00, 0x12, 0x00}},
    // A TEXT whose length (100) runs past the buffer: invert copied 102
    // bytes from beyond it (3.46.1).
    {"TextLongerThanTheBuffer", {0x54, 0x01, 0x01, 0x74, 0x00, 0x12, 0x00, 0x03, 0x64, 0x78, 0x79}},
    // A TEXT length of 2^31 - 7, more input after it: the streamed reader
    // added the length to its offset in int, and invert its record's size
    // (2^31 - 1) to its own offset, signed overflows (3.53.4).
    {"TextLengthNearTwoGigabytes",
     [] {
       bytes b = {0x54, 0x01, 0x01, 0x74, 0x00, 0x12, 0x00, 0x03, 0x87, 0xff, 0xff, 0xff, 0x79};
       b.resize(b.size() + 32, 'x');
       return b;
     }()},
};

class DamagedChangesetBytes : public ::testing::TestWithParam<DamagedBytes> {};

int omit(void *, int, handle) { return SQH_CHANGESET_OMIT; }

TEST_P(DamagedChangesetBytes, EveryReaderAnswersCorrupt) {
  if (!is_child()) GTEST_SKIP() << "runs in a child process";
  const bytes &damaged = GetParam().data;
  const HostBuffer d(damaged);
  std::vector<std::pair<std::string, int>> answers;
  handle it = nullptr;
  ASSERT_EQ(sqh_changeset_start(&it, d.size(), d.data()), SQH_OK);
  answers.emplace_back("sqh_changeset_next", sqh_changeset_next(it));
  answers.emplace_back("sqh_changeset_finalize", sqh_changeset_finalize(it));
  ASSERT_EQ(sqh_changeset_start_v2(&it, d.size(), d.data(), SQH_CHANGESETSTART_INVERT), SQH_OK);
  answers.emplace_back("sqh_changeset_next (invert)", sqh_changeset_next(it));
  sqh_changeset_finalize(it);
  int size = -1;
  void *out = nullptr;
  answers.emplace_back("sqh_changeset_invert",
                       sqh_changeset_invert(d.size(), d.data(), &size, &out));
  answers.emplace_back("sqh_changeset_concat",
                       sqh_changeset_concat(d.size(), d.data(), d.size(), d.data(), &size, &out));
  handle group = nullptr;
  ASSERT_EQ(sqh_changegroup_new(&group), SQH_OK);
  answers.emplace_back("sqh_changegroup_add", sqh_changegroup_add(group, d.size(), d.data()));
  sqh_changegroup_delete(group);
  handle rebaser = nullptr;
  ASSERT_EQ(sqh_rebaser_create(&rebaser), SQH_OK);
  answers.emplace_back("sqh_rebaser_configure", sqh_rebaser_configure(rebaser, d.size(), d.data()));
  sqh_rebaser_delete(rebaser);
  handle db = open_database("CREATE TABLE t(k PRIMARY KEY)");
  answers.emplace_back("sqh_changeset_apply",
                       sqh_changeset_apply(db, d.size(), d.data(), nullptr, omit, nullptr));

  Input in{&damaged, 0, 3};
  ASSERT_EQ(sqh_changeset_start_strm(&it, read_piece, &in), SQH_OK);
  answers.emplace_back("sqh_changeset_next (streamed)", sqh_changeset_next(it));
  sqh_changeset_finalize(it);
  in = {&damaged, 0, 3};
  answers.emplace_back("sqh_changeset_invert_strm",
                       sqh_changeset_invert_strm(read_piece, &in, read_output, nullptr));
  in = {&damaged, 0, 3};
  ASSERT_EQ(sqh_changegroup_new(&group), SQH_OK);
  answers.emplace_back("sqh_changegroup_add_strm",
                       sqh_changegroup_add_strm(group, read_piece, &in));
  sqh_changegroup_delete(group);
  in = {&damaged, 0, 3};
  answers.emplace_back("sqh_changeset_apply_strm",
                       sqh_changeset_apply_strm(db, read_piece, &in, nullptr, omit, nullptr));
  EXPECT_EQ(sqh_close(db), SQH_OK);
  for (const auto &[reader, answer] : answers) EXPECT_EQ(answer, SQH_CORRUPT) << reader;
}

INSTANTIATE_TEST_SUITE_P(Named, DamagedChangesetBytes, ::testing::ValuesIn(damaged_bytes_cases),
                         [](const ::testing::TestParamInfo<DamagedBytes> &info) {
                           return std::string(info.param.name);
                         });

// Two UPDATEs of the same row of a table of 13 columns, the second with a
// value type that is no type (6, followed by 0x33): SQLite 3.46.1 measured
// the value as a TEXT of 51 bytes, and concat wrote that far past the block
// it had sized for the merged change. Now the record is refused first.
TEST(DamagedChangesetCases, ConcatOfUpdatesWithAValueOfNoType) {
  if (!is_child()) GTEST_SKIP() << "runs in a child process";
  handle db = open_database(
      "CREATE TABLE wide(id INTEGER PRIMARY KEY, c1, c2, c3, c4, c5, c6, c7, c8, c9, c10, c11,"
      "  c12); INSERT INTO wide(id) VALUES(1), (2), (3), (4)");
  const bytes first =
      recorded(db, "UPDATE wide SET c1 = 1, c2 = 2, c3 = 3, c4 = 4, c5 = 5, c6 = 6").changeset;
  bytes second =
      recorded(db, "UPDATE wide SET c7 = 7, c8 = 8, c9 = 9, c10 = 10, c11 = 11, c12 = 12")
          .changeset;
  EXPECT_EQ(sqh_close(db), SQH_OK);
  // The first change's new c7: after the 13 old values and the new id to c6.
  const size_t c7_type = fields(second).value_types.at(13 + 7);
  ASSERT_EQ(second[c7_type], SQH_INTEGER);
  second[c7_type] = 6;
  second[c7_type + 1] = 0x33;

  const HostBuffer a(first), b(second);
  int size = -1;
  void *out = nullptr;
  EXPECT_EQ(sqh_changeset_concat(a.size(), a.data(), b.size(), b.data(), &size, &out), SQH_CORRUPT);
  Input in_a{&first, 0, 5}, in_b{&second, 0, 5};
  EXPECT_EQ(sqh_changeset_concat_strm(read_piece, &in_a, read_piece, &in_b, read_output, nullptr),
            SQH_CORRUPT);
  handle group = nullptr;
  ASSERT_EQ(sqh_changegroup_new(&group), SQH_OK);
  EXPECT_EQ(sqh_changegroup_add(group, a.size(), a.data()), SQH_OK);
  EXPECT_EQ(sqh_changegroup_add(group, b.size(), b.data()), SQH_CORRUPT);
  sqh_changegroup_delete(group);
}

// After sqh_changegroup_schema, a changeset of a table the schema's database
// lacks: SQLite 3.53.4 read through a null table. It does not fit the
// schema: SQLITE_SCHEMA, from each way of adding it.
TEST(DamagedChangesetCases, ChangegroupSchemaLackingTheTable) {
  if (!is_child()) GTEST_SKIP() << "runs in a child process";
  handle db = open_database("CREATE TABLE t(k PRIMARY KEY, v)");
  const bytes changeset = recorded(db, "INSERT INTO t VALUES(1, 'one')").changeset;
  handle other = open_database("CREATE TABLE u(k PRIMARY KEY, v)");
  const HostBuffer c(changeset);
  handle group = nullptr;
  ASSERT_EQ(sqh_changegroup_new(&group), SQH_OK);
  ASSERT_EQ(sqh_changegroup_schema(group, other, "main"), SQH_OK);
  EXPECT_EQ(sqh_changegroup_add(group, c.size(), c.data()), SQH_SCHEMA);
  Input in{&changeset, 0, 4};
  EXPECT_EQ(sqh_changegroup_add_strm(group, read_piece, &in), SQH_SCHEMA);
  handle it = nullptr;
  ASSERT_EQ(sqh_changeset_start(&it, c.size(), c.data()), SQH_OK);
  ASSERT_EQ(sqh_changeset_next(it), SQH_ROW);
  EXPECT_EQ(sqh_changegroup_add_change(group, it), SQH_SCHEMA);
  EXPECT_EQ(sqh_changeset_finalize(it), SQH_OK);
  int size = -1;
  void *out = nullptr;
  ASSERT_EQ(sqh_changegroup_output(group, &size, &out), SQH_OK);
  EXPECT_EQ(size, 0);
  sqh_free(out);
  sqh_changegroup_delete(group);
  EXPECT_EQ(sqh_close(other), SQH_OK);
  EXPECT_EQ(sqh_close(db), SQH_OK);
}

// A session on every table, a table made in the transaction, a read-only
// blob handle, ROLLBACK TO a savepoint, a blob write: the pre-update hook
// read the freed table (3.46.1). The write is refused: SQLITE_ABORT.
TEST(DamagedChangesetCases, BlobWriteAfterRollbackToWithASession) {
  if (!is_child()) GTEST_SKIP() << "runs in a child process";
  handle db = nullptr;
  ASSERT_EQ(sqh_open(":memory:", &db), SQH_OK);
  handle session = nullptr;
  ASSERT_EQ(sqh_session_create(db, "main", &session), SQH_OK);
  ASSERT_EQ(sqh_session_attach(session, nullptr), SQH_OK);
  run(db, "BEGIN; CREATE TABLE x(y); INSERT INTO x VALUES(x'00000000')");
  const value_cell row = value_cell::of_int64(1);
  handle blob = nullptr;
  ASSERT_EQ(sqh_blob_open(db, "main", "x", "y", row.address(), 0, &blob), SQH_OK);
  run(db, "SAVEPOINT sp; ROLLBACK TO sp");
  EXPECT_EQ(sqh_blob_write(blob, "ab", 2, 0), SQH_ABORT);
  EXPECT_EQ(sqh_blob_close(blob), SQH_ABORT);
  handle stmt = nullptr;
  ASSERT_EQ(sqh_prepare_v2(db, "SELECT hex(y) FROM x", -1, &stmt, nullptr), SQH_OK);
  ASSERT_EQ(sqh_step(stmt), SQH_ROW);
  EXPECT_STREQ(sqh_column_text(stmt, 0), "00000000");
  EXPECT_EQ(sqh_finalize(stmt), SQH_OK);
  run(db, "COMMIT");
  sqh_session_delete(session);
  EXPECT_EQ(sqh_close(db), SQH_OK);
}

// sqh_deserialize while a statement of the connection is stepped and not
// finalized: the statement's later finalize used freed memory (3.46.1).
// SQLite now refuses: SQLITE_BUSY, and the database stays as it was.
TEST(DamagedChangesetCases, DeserializeWithAStatementStepped) {
  if (!is_child()) GTEST_SKIP() << "runs in a child process";
  handle db = open_database("CREATE TABLE t(a); INSERT INTO t VALUES(1), (2)");
  unsigned char size_slot[8] = {};
  void *image = sqh_serialize(db, "main", size_slot, 0);
  ASSERT_NE(image, nullptr);
  const int64_t size = read_int64(size_slot);
  void *copy = sqh_malloc(static_cast<int>(size));
  ASSERT_NE(copy, nullptr);
  std::memcpy(copy, image, static_cast<size_t>(size));
  sqh_free(image);
  handle stmt = nullptr;
  ASSERT_EQ(sqh_prepare_v2(db, "SELECT a FROM t", -1, &stmt, nullptr), SQH_OK);
  ASSERT_EQ(sqh_step(stmt), SQH_ROW);
  const value_cell image_size = value_cell::of_int64(size);
  EXPECT_EQ(sqh_deserialize(db, "main", copy, image_size.address(), image_size.address(),
                            SQH_DESERIALIZE_FREEONCLOSE | SQH_DESERIALIZE_RESIZEABLE),
            SQH_BUSY);
  EXPECT_EQ(sqh_step(stmt), SQH_ROW);
  EXPECT_EQ(sqh_column_int(stmt, 0), 2);
  EXPECT_EQ(sqh_finalize(stmt), SQH_OK);
  ASSERT_EQ(sqh_prepare_v2(db, "SELECT count(*) FROM t", -1, &stmt, nullptr), SQH_OK);
  ASSERT_EQ(sqh_step(stmt), SQH_ROW);
  EXPECT_EQ(sqh_column_int(stmt, 0), 2);
  EXPECT_EQ(sqh_finalize(stmt), SQH_OK);
  EXPECT_EQ(sqh_close(db), SQH_OK);
}

// An UPDATE of t(k PRIMARY KEY, v) whose new record holds the key, which
// SQLite never writes there. Read inverted, the key moves from the old
// record over that value, which leaked (3.53.4). The change reads as SQLite
// reads it: the inverse UPDATE of v.
TEST(DamagedChangesetCases, InvertedUpdateWithAKeyInItsNewRecord) {
  if (!is_child()) GTEST_SKIP() << "runs in a child process";
  const bytes update = {
      0x54, 0x02, 0x01, 0x00, 0x74, 0x00,                                 // table t, key k
      0x17, 0x00,                                                         // UPDATE, direct
      0x01, 0,    0,    0,    0,    0,    0, 0, 0x01, 0x03, 0x01, 0x62,   // old: 1, 'b'
      0x01, 0,    0,    0,    0,    0,    0, 0, 0x01, 0x03, 0x01, 0x61};  // new: 1, 'a'
  const HostBuffer d(update);
  const int64_t held = memory_used();
  handle it = nullptr;
  ASSERT_EQ(sqh_changeset_start_v2(&it, d.size(), d.data(), SQH_CHANGESETSTART_INVERT), SQH_OK);
  ASSERT_EQ(sqh_changeset_next(it), SQH_ROW);
  handle v = nullptr;
  ASSERT_EQ(sqh_changeset_old(it, 1, &v), SQH_OK);
  EXPECT_STREQ(sqh_value_text(v), "a");
  ASSERT_EQ(sqh_changeset_new(it, 1, &v), SQH_OK);
  EXPECT_STREQ(sqh_value_text(v), "b");
  EXPECT_EQ(sqh_changeset_next(it), SQH_DONE);
  EXPECT_EQ(sqh_changeset_finalize(it), SQH_OK);
  EXPECT_EQ(memory_used(), held) << "the iterator left SQLite's memory in use";

  handle db = open_database("CREATE TABLE t(k PRIMARY KEY, v); INSERT INTO t VALUES(1, 'a')");
  EXPECT_EQ(sqh_changeset_apply_v2(db, d.size(), d.data(), nullptr, omit, nullptr, nullptr, nullptr,
                                   SQH_CHANGESETAPPLY_INVERT),
            SQH_OK);
  handle stmt = nullptr;
  ASSERT_EQ(sqh_prepare_v2(db, "SELECT v FROM t WHERE k = 1", -1, &stmt, nullptr), SQH_OK);
  ASSERT_EQ(sqh_step(stmt), SQH_ROW);
  EXPECT_STREQ(sqh_column_text(stmt, 0), "b");
  EXPECT_EQ(sqh_finalize(stmt), SQH_OK);
  EXPECT_EQ(sqh_close(db), SQH_OK);
}

// Each named case in a child of its own, so that one that crashes or hangs
// is reported and the others still run.
TEST(DamagedChangesets, NamedCasesGetSqlitesAnswers) {
  if (is_child()) GTEST_SKIP();
  int cases = 0;
  const ::testing::UnitTest &tests = *::testing::UnitTest::GetInstance();
  for (int i = 0; i < tests.total_test_suite_count(); ++i) {
    const ::testing::TestSuite &suite = *tests.GetTestSuite(i);
    const std::string suite_name = suite.name();
    if (suite_name != "DamagedChangesetCases" && suite_name != "Named/DamagedChangesetBytes")
      continue;
    for (int j = 0; j < suite.total_test_count(); ++j) {
      const std::string name = suite_name + "." + suite.GetTestInfo(j)->name();
      const Finished child =
          run_program("damaged_changeset_test", {"--gtest_filter=" + name, "--child=1"}, "",
                      child_time_limit_ms);
      ++cases;
      EXPECT_TRUE(child.status == 0 && !child.timed_out &&
                  child.out.find("[  PASSED  ] 1 test.") != std::string::npos)
          << name << ": "
          << (child.timed_out ? "no answer within a minute"
                              : "exit status " + std::to_string(child.status))
          << "\n"
          << child.out << child.err;
    }
  }
  EXPECT_EQ(cases, 9);
}

// Mutants per source: SQH_DAMAGED_SEEDS asks for a longer sweep.
int mutants_per_source() {
  const char *asked = std::getenv("SQH_DAMAGED_SEEDS");
  return asked != nullptr && std::atoi(asked) > 0 ? std::atoi(asked) : 300;
}

constexpr int mutants_per_child = 100;

// The lines of a child's report that say what went wrong.
std::string gist(const std::string &err) {
  std::string out;
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("fault", 0) == 0 || line.rfind("host:", 0) == 0 ||
        line.find("ERROR: ") != std::string::npos ||
        line.find("runtime error") != std::string::npos || line.rfind("SUMMARY", 0) == 0)
      out += line + "\n";
  return out;
}

TEST(DamagedChangesets, NoMutantCrashesHangsOrReadsPastItsBuffer) {
  if (is_child()) GTEST_SKIP();
  const int mutants = mutants_per_source();
  std::string tally;
  for (int source = 0; source < static_cast<int>(std::size(source_names)); ++source) {
    int faults = 0;
    int from = 0;
    while (from < mutants) {
      const int to = std::min(mutants, from + mutants_per_child);
      const Finished child =
          run_program("damaged_changeset_test",
                      {"--gtest_filter=DamagedChangesetChild.*", "--child=1",
                       "--source=" + std::to_string(source), "--from=" + std::to_string(from),
                       "--to=" + std::to_string(to)},
                      "", child_time_limit_ms);
      int last = from;
      bool finished = false;
      std::istringstream lines(child.out);
      for (std::string line; std::getline(lines, line);) {
        std::sscanf(line.c_str(), "mutant %d", &last);
        if (line.rfind("finished", 0) == 0) finished = true;
      }
      if (finished && child.status == 0) {
        from = to;
        continue;
      }
      // The first fault of a source in full, the others by their gist.
      ADD_FAILURE() << source_names[source] << " mutant " << last << " (seed " << seed_of(last)
                    << "): "
                    << (child.timed_out ? "no answer within a minute"
                                        : "exit status " + std::to_string(child.status))
                    << "\n"
                    << (faults == 0 ? child.err.substr(0, 4000) + (finished ? child.out : "")
                                    : gist(child.err));
      ++faults;
      from = last + 1;
    }
    tally += " " + std::string(source_names[source]) + " " + std::to_string(faults) + ",";
  }
  std::printf("%d mutants of each source; faults:%s\n", mutants, tally.c_str());
}

}  // namespace
