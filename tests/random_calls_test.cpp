// Random sequences of valid-or-null calls over several connections and their
// statements, blob handles and backups, string builders and values, sessions,
// changeset iterators, changegroups and rebasers, and FTS5 queries whose
// auxiliary function reads each row, as a script makes them: each sequence
// from a fixed seed, in a child process of its own, so that a crash or a
// corrupt database is found with its seed. Every sequence must end with the
// child reporting "finished" and every connection's integrity_check "ok".
// Against sqh-checked.dll (SQH_LIBRARY) the sequences also make the mistakes
// scripts make with handles (FTS5 contexts kept past their callbacks among
// them): each must be answered with the checked build's message.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "host.h"
#include "process.h"

using namespace host;

namespace {

int refusals;  // messages of the checked build

constexpr int seeds = 300;
constexpr int operations_per_sequence = 500;

// The statements a sequence prepares.
const char *const sql[] = {
    "SELECT id, b, n FROM t",
    "SELECT count(*) FROM t WHERE n > ?1",
    "INSERT INTO t(b, n) VALUES(?1, ?2)",
    "UPDATE t SET b = zeroblob(8) WHERE id = ?1",
    "UPDATE t SET n = n + 1 WHERE id = ?1",
    "DELETE FROM t WHERE id = ?1",
    "CREATE INDEX IF NOT EXISTS tb ON t(b)",
    "CREATE INDEX IF NOT EXISTS tn ON t(n)",
    "DROP INDEX IF EXISTS tb",
    "BEGIN",
    "COMMIT",
    "ROLLBACK",
    "INSERT OR REPLACE INTO t VALUES(?1, randomblob(20), 9)",
    "SELECT count(*) FROM t WHERE id IN carray(?1)",
    "SELECT value FROM carray(?1) JOIN t ON n = value",
};
constexpr int statements_sql = sizeof sql / sizeof *sql;

struct Owned {
  handle h = nullptr;
  int db = -1;  // the slot of the connection it belongs to
};

// The handles a sequence holds. A connection closed with close_v2 leaves its
// slot (its statements, blobs and backups stay valid until they end).
class Sequence {
 public:
  explicit Sequence(unsigned seed) : random_(seed) {}

  void run(int operations) {
    for (int i = 0; i < operations; ++i) one();
    end();
  }

 private:
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
  template <class T>
  T &any(std::vector<T> &pool) {
    return pool[pick(static_cast<int>(pool.size()))];
  }
  // SQLite's rule: a backup's destination connection goes to no other call
  // until the backup is finished, nor do its statements and blobs.
  bool busy_as_destination(int db) const {
    for (const Owned &b : backups)
      if (b.h != nullptr && b.db == db) return true;
    return false;
  }

  bool usable(const std::vector<Owned> &pool, const Owned &o) const {
    return &pool == &backups || !busy_as_destination(o.db);
  }
  // SQLite's rule: a session is deleted before its connection closes.
  bool has_session(int db) const {
    for (const Owned &s : sessions)
      if (s.h != nullptr && s.db == db) return true;
    return false;
  }

  // A live handle of the pool that may be used now, or 0 now and then.
  handle some(std::vector<Owned> &pool) {
    if (pick(8) == 0) return nullptr;
    const Owned &o = any(pool);
    return usable(pool, o) ? o.h : nullptr;
  }

  // Ends one handle of the pool (or 0) with `end`: finalize, close, finish.
  template <class End>
  void end_one(std::vector<Owned> &pool, End end) {
    Owned &o = any(pool);
    if (!usable(pool, o)) return;
    end(o.h);
    ended(pool, o.h);
    o.h = nullptr;
  }

  // The handles a sequence has ended, kept for the mistakes (with the pool
  // they came from).
  template <class Pool>
  void ended(const Pool &pool, handle h) {
    if (h != nullptr) gone.push_back({static_cast<const void *>(&pool), h});
  }

  void open_connection(handle &db) {
    if (sqh_open(":memory:", &db) != 0) return;
    sqh_exec(db,
             "CREATE TABLE t(id INTEGER PRIMARY KEY, b, n);"
             "INSERT INTO t VALUES(1, x'00010203', 1), (2, zeroblob(40), 2), (3, 'text', 3),"
             "(4, 44, 4), (5, randomblob(300), 5)",
             nullptr, nullptr, nullptr);
  }

  // What an operation is given: the connection slot it picked, and its
  // connection (0 now and then, and while the connection is a backup's
  // destination).
  struct Call {
    int d;
    handle db;
  };

  // One operation, picked from a table: the ordinary calls (step twice as
  // often as the others), and against the checked build the mistakes too.
  void one() {
    using Operation = void (Sequence::*)(const Call &);
    static constexpr Operation ordinary[] = {
        &Sequence::open_db,
        &Sequence::close_db,
        &Sequence::close_db_v2,
        &Sequence::prepare,
        &Sequence::step,
        &Sequence::step,
        &Sequence::reset,
        &Sequence::finalize,
        &Sequence::bind,
        &Sequence::read_columns,
        &Sequence::open_blob,
        &Sequence::read_blob,
        &Sequence::write_blob,
        &Sequence::reopen_blob,
        &Sequence::close_blob,
        &Sequence::start_backup,
        &Sequence::step_backup,
        &Sequence::finish_backup,
        &Sequence::build_string,
        &Sequence::finish_string,
        &Sequence::duplicate_value,
        &Sequence::free_value,
        &Sequence::create_session,
        &Sequence::take_changeset,
        &Sequence::delete_session,
        &Sequence::start_iterator,
        &Sequence::read_change,
        &Sequence::finalize_iterator,
        &Sequence::apply_changeset,
        &Sequence::combine_changesets,
        &Sequence::truncate_string,
        &Sequence::bind_array,
        &Sequence::apply_filtered,
        &Sequence::build_changegroup,
        &Sequence::search_text,
    };
    static constexpr Operation mistaken[] = {&Sequence::use_ended, &Sequence::use_as_other_kind,
                                             &Sequence::free_cell_or_junk};
    constexpr int ordinary_count = std::size(ordinary), mistaken_count = std::size(mistaken);
    const int d = pick(static_cast<int>(dbs.size()));
    handle db = pick(10) == 0 || busy_as_destination(d) ? nullptr : dbs[d];
    const int i = pick(mistakes ? ordinary_count + mistaken_count : ordinary_count);
    (this->*(i < ordinary_count ? ordinary[i] : mistaken[i - ordinary_count]))(Call{d, db});
  }

  void open_db(const Call &c) {
    if (dbs[c.d] == nullptr) open_connection(dbs[c.d]);
  }

  // SQLite keeps the connection while anything of it is open.
  void close_db(const Call &c) {
    if (dbs[c.d] != nullptr && !busy_as_destination(c.d) && !has_session(c.d) &&
        sqh_close(dbs[c.d]) == 0) {
      ended(dbs, dbs[c.d]);
      dbs[c.d] = nullptr;
    }
  }

  void close_db_v2(const Call &c) {
    if (dbs[c.d] != nullptr && !busy_as_destination(c.d) && !has_session(c.d) && pick(3) == 0) {
      sqh_close_v2(dbs[c.d]);
      ended(dbs, dbs[c.d]);
      dbs[c.d] = nullptr;
    }
  }

  void prepare(const Call &c) {
    Owned &s = any(stmts);
    if (s.h == nullptr && c.db != nullptr) {
      sqh_prepare_v2(c.db, sql[pick(statements_sql)], -1, &s.h, nullptr);
      s.db = c.d;
    }
  }

  void step(const Call &) { sqh_step(some(stmts)); }

  void reset(const Call &) { sqh_reset(some(stmts)); }

  void finalize(const Call &) {
    end_one(stmts, [](handle s) { sqh_finalize(s); });
  }

  void bind(const Call &) {
    handle s = some(stmts);
    sqh_bind_int(s, pick(4), pick(7));
    sqh_bind_text(s, pick(3) + 1, "xyz", pick(4) - 1, nullptr);
  }

  void read_columns(const Call &) {
    handle s = some(stmts);
    sqh_column_int(s, pick(4) - 1);
    sqh_column_text(s, pick(4) - 1);
    sqh_column_blob(s, pick(4) - 1);
    sqh_column_bytes(s, pick(4) - 1);
  }

  void open_blob(const Call &c) {
    Owned &b = any(blobs);
    if (b.h == nullptr && c.db != nullptr) {
      const value_cell row = value_cell::of_int64(pick(7));
      sqh_blob_open(c.db, "main", "t", pick(4) == 0 ? "n" : "b", row.address(), pick(2), &b.h);
      b.db = c.d;
    }
  }

  void read_blob(const Call &) {
    unsigned char buffer[64] = {};
    sqh_blob_read(some(blobs), buffer, pick(9), pick(40));
  }

  void write_blob(const Call &) {
    unsigned char buffer[64] = {};
    sqh_blob_write(some(blobs), buffer, pick(9), pick(40));
  }

  void reopen_blob(const Call &) {
    const value_cell row = value_cell::of_int64(pick(7));
    sqh_blob_reopen(some(blobs), row.address());
    sqh_blob_bytes(some(blobs));
  }

  void close_blob(const Call &) {
    end_one(blobs, [](handle b) { sqh_blob_close(b); });
  }

  void start_backup(const Call &c) {
    Owned &b = any(backups);
    const int s = pick(static_cast<int>(dbs.size()));
    if (b.h == nullptr && dbs[c.d] != nullptr && dbs[s] != nullptr && s != c.d &&
        !busy_as_destination(c.d) && !busy_as_destination(s)) {
      b.h = sqh_backup_init(dbs[c.d], "main", dbs[s], "main");
      b.db = c.d;
    }
  }

  void step_backup(const Call &) {
    sqh_backup_step(some(backups), pick(3) - 1);
    sqh_backup_remaining(some(backups));
  }

  void finish_backup(const Call &) {
    end_one(backups, [](handle b) { sqh_backup_finish(b); });
  }

  void build_string(const Call &c) {
    handle &s = any(strs);
    if (s == nullptr) s = sqh_str_new(c.db);
    sqh_str_appendall(s, "abc");
    sqh_str_errcode(s);
  }

  void finish_string(const Call &) {
    handle &s = any(strs);
    sqh_free(sqh_str_finish(s));
    ended(strs, s);
    s = nullptr;
  }

  void duplicate_value(const Call &) {
    handle &v = any(values);
    handle s = some(stmts);
    if (v == nullptr && s != nullptr) v = sqh_value_dup(sqh_column_value(s, pick(3)));
    sqh_value_bytes(v);
    sqh_value_text(v);
  }

  void free_value(const Call &) {
    handle &v = any(values);
    sqh_value_free(v);
    ended(values, v);
    v = nullptr;
  }

  void create_session(const Call &c) {
    Owned &s = any(sessions);
    if (s.h == nullptr && c.db != nullptr && sqh_session_create(c.db, "main", &s.h) == 0) {
      s.db = c.d;
      sqh_session_attach(s.h, pick(2) ? nullptr : "t");
      // Not FTS5's table s and its shadow tables: a changeset applied to a
      // database they differ in would leave its index malformed.
      sqh_session_table_filter(s.h, not_text_search, nullptr);
    }
  }

  // A changeset or patchset kept by the host
  void take_changeset(const Call &) {
    int size = 0;
    void *block = nullptr;
    handle s = some(sessions);
    if (s == nullptr) return;
    if ((pick(2) ? sqh_session_changeset(s, &size, &block)
                 : sqh_session_patchset(s, &size, &block)) == 0) {
      const auto *p = static_cast<unsigned char *>(block);
      any(changesets).assign(p, p + size);
    }
    sqh_free(block);
  }

  void delete_session(const Call &) {
    end_one(sessions, [](handle s) { sqh_session_delete(s); });
  }

  // An iterator reads its own copy of a changeset in place
  void start_iterator(const Call &) {
    Iterator &it = any(iterators);
    if (it.h != nullptr) return;
    it.data = any(changesets);
    sqh_changeset_start_v2(&it.h, static_cast<int>(it.data.size()), it.data.data(),
                           pick(2) ? SQH_CHANGESETSTART_INVERT : 0);
  }

  void read_change(const Call &) {
    handle it = pick(8) == 0 ? nullptr : any(iterators).h;
    if (sqh_changeset_next(it) != SQH_ROW) return;
    const char *table = nullptr;
    int columns = 0, op = 0;
    handle v = nullptr;
    sqh_changeset_op(it, &table, &columns, &op, nullptr);
    sqh_changeset_old(it, pick(4) - 1, &v);
    sqh_changeset_new(it, pick(4) - 1, &v);
    sqh_value_text(v);
  }

  void finalize_iterator(const Call &) {
    Iterator &it = any(iterators);
    sqh_changeset_finalize(it.h);
    ended(iterators, it.h);
    it.h = nullptr;
  }

  // Applied, answering conflicts at random; not inverted: an
  // inverted apply that fails part-way (SQLITE_BUSY) leaks two
  // values in SQLite 3.46.1, which LeakSanitizer reports
  void apply_changeset(const Call &c) {
    const bytes &changes = any(changesets);
    sqh_changeset_apply_v2(c.db, static_cast<int>(changes.size()), changes.data(), nullptr,
                           random_answer, &random_, nullptr, nullptr, 0);
  }

  // Merged in a changegroup, or rebased on one of the others
  void combine_changesets(const Call &) {
    const bytes &a = any(changesets), &b = any(changesets);
    int size = 0;
    void *block = nullptr;
    handle merger = nullptr;
    if (pick(2)) {
      sqh_changegroup_new(&merger);
      sqh_changegroup_add(merger, static_cast<int>(a.size()), a.data());
      sqh_changegroup_add(merger, static_cast<int>(b.size()), b.data());
      sqh_changegroup_output(merger, &size, &block);
      sqh_changegroup_delete(merger);
    } else {
      sqh_rebaser_create(&merger);
      sqh_rebaser_configure(merger, static_cast<int>(a.size()), a.data());
      sqh_rebaser_rebase(merger, static_cast<int>(b.size()), b.data(), &size, &block);
      sqh_rebaser_delete(merger);
    }
    if (block != nullptr && pick(2)) {
      const auto *p = static_cast<unsigned char *>(block);
      any(changesets).assign(p, p + size);
    }
    sqh_free(block);
  }

  // A string builder cut short, or freed with its text
  void truncate_string(const Call &) {
    handle &s = any(strs);
    sqh_str_truncate(s, pick(5) - 1);
    sqh_str_length(s);
    if (pick(3) == 0) {
      sqh_str_free(s);
      ended(strs, s);
      s = nullptr;
    }
  }

  // An array bound for carray(): its elements of the type it names
  void bind_array(const Call &) {
    static const int32_t int32s[] = {1, 2, 5, -7};
    static const int64_t int64s[] = {4, INT64_MIN, 3, 2};
    static const double doubles[] = {1.0, 2.5, -0.0, 5.0};
    static const char *const texts[] = {"1", nullptr, "text", ""};
    static const struct {
      const void *data;
      size_t bytes;
    } blobs_of[] = {{"\x01\x02", 2}, {"", 0}, {"x", 0}, {"abc", 3}};
    const void *const arrays[] = {int32s, int64s, doubles, texts, blobs_of};
    const int type = pick(7) - 1;  // -1 and 5 are no type
    const void *data = arrays[type < 0 || type > 4 ? 0 : type];
    const int count = pick(6) - 1;  // -1 is refused
    const auto code = reinterpret_cast<void (*)(void *)>(pick(2) ? 0 : -1);
    handle s = some(stmts);
    if (pick(2)) sqh_carray_bind(s, pick(3), const_cast<void *>(data), count, type, code);
    else sqh_carray_bind_v2(s, pick(3), const_cast<void *>(data), count, type, code, nullptr);
  }

  // Applied through a filter that sees each change; and the
  // connection's 64-bit status, its error and lock timeout
  void apply_filtered(const Call &c) {
    const bytes &changes = any(changesets);
    void *rebase = nullptr;
    int rebase_size = 0;
    sqh_changeset_apply_v3(c.db, static_cast<int>(changes.size()), changes.data(),
                           pick(2) ? random_filter : nullptr, random_answer, &random_,
                           pick(2) ? &rebase : nullptr, &rebase_size,
                           pick(2) ? SQH_CHANGESETAPPLY_NOUPDATELOOP : 0);
    sqh_free(rebase);
    alignas(8) unsigned char slots[16];
    sqh_db_status64(c.db, pick(15) - 1, slots, slots + 8, pick(2));
    sqh_set_errmsg(c.db, pick(30), pick(2) ? "set by the host" : nullptr);
    sqh_setlk_timeout(c.db, pick(4) - 2, pick(2));
  }

  // A changegroup built one change at a time, in any order
  void build_changegroup(const Call &c) {
    handle group = nullptr;
    if (sqh_changegroup_new(&group) != 0) return;
    if (c.db != nullptr) sqh_changegroup_schema(group, c.db, "main");
    int patchset = pick(3) - 1;
    sqh_changegroup_config(group, SQH_CHANGEGROUP_CONFIG_PATCHSET, &patchset);
    for (int change = pick(4); change > 0; --change) {
      char *message = nullptr;
      static const int ops[] = {SQH_INSERT, SQH_UPDATE, SQH_DELETE, 99};
      sqh_changegroup_change_begin(group, ops[pick(4)], pick(6) ? "t" : "nosuch", pick(2),
                                   pick(2) ? &message : nullptr);
      for (int value = pick(8); value > 0; --value) {
        const int is_new = pick(2), column = pick(5) - 1;
        const value_cell number = value_cell::of_int64(pick(9) - 2);
        switch (pick(5)) {
          case 0: sqh_changegroup_change_int64(group, is_new, column, number.address()); break;
          case 1: sqh_changegroup_change_double(group, is_new, column, number.address()); break;
          case 2: sqh_changegroup_change_text(group, is_new, column, "abc", pick(5) - 1); break;
          case 3: sqh_changegroup_change_blob(group, is_new, column, "abc", pick(5) - 1); break;
          default: sqh_changegroup_change_null(group, is_new, column);
        }
      }
      sqh_free(message);
      message = nullptr;
      sqh_changegroup_change_finish(group, pick(4) == 0, pick(2) ? &message : nullptr);
      sqh_free(message);
    }
    int size = 0;
    void *block = nullptr;
    if (sqh_changegroup_output(group, &size, &block) == 0 && block != nullptr && pick(2)) {
      const auto *p = static_cast<unsigned char *>(block);
      any(changesets).assign(p, p + size);
    }
    sqh_free(block);
    sqh_changegroup_delete(group);
  }

  // An FTS5 query whose auxiliary function reads the row with random
  // arguments (in range or not) and keeps its handles for the mistakes.
  void search_text(const Call &c) {
    if (c.db == nullptr) return;
    static const char *const words[] = {"a", "b", "c", "a b", "b-c", "c a a"};
    handle insert = nullptr;
    if (sqh_exec(c.db, "CREATE VIRTUAL TABLE IF NOT EXISTS s USING fts5(x, y)", nullptr, nullptr,
                 nullptr) != 0 ||
        sqh_prepare_v2(c.db, "INSERT INTO s VALUES(?1, ?2)", -1, &insert, nullptr) != 0)
      return;
    sqh_bind_text(insert, 1, words[pick(6)], -1, nullptr);
    sqh_bind_text(insert, 2, words[pick(6)], -1, nullptr);
    sqh_step(insert);
    sqh_finalize(insert);
    sqh_fts5_create_function(c.db, "reads", this, read_row, nullptr);
    handle query = nullptr;
    if (sqh_prepare_v2(c.db, "SELECT reads(s) FROM s WHERE s MATCH 'a OR b c'", -1, &query,
                       nullptr) == 0)
      while (sqh_step(query) == SQH_ROW && pick(4) != 0) continue;
    sqh_finalize(query);
  }

  static int count_phrase_row(handle api, handle fts, void *sequence) {
    auto *self = static_cast<Sequence *>(sequence);
    self->ended(self->fts5_contexts, fts);
    return self->pick(3) == 0 ? SQH_DONE : sqh_fts5_column_count(api, fts) == 2 ? 0 : 1;
  }

  static int take_token(void *, int, const void *, int, int, int) { return 0; }

  static int not_text_search(void *, const char *table) { return table[0] != 's'; }

  static void read_row(handle api, handle fts, handle ctx, int, handle *) {
    auto *self = static_cast<Sequence *>(sqh_fts5_user_data(api, fts));
    auto pick = [self](int n) { return self->pick(n) - 1; };  // -1 now and then
    int a = 0, b = 0, c = 0;
    const char *text = nullptr;
    alignas(8) int64_t big = 0;
    unsigned char cell[8];
    sqh_fts5_inst_count(api, fts, &a);
    sqh_fts5_inst(api, fts, pick(5), &a, &b, &c);
    sqh_fts5_phrase_size(api, fts, pick(4));
    sqh_fts5_column_text(api, fts, pick(4), &text, &a);
    sqh_fts5_column_size(api, fts, pick(4), &a);
    sqh_fts5_column_total_size(api, fts, pick(4), &big);
    sqh_fts5_row_count(api, fts, &big);
    sqh_fts5_rowid_into(api, fts, cell);
    sqh_fts5_query_token(api, fts, pick(4), pick(3), &text, &a);
    sqh_fts5_inst_token(api, fts, pick(5), pick(2), &text, &a);
    sqh_fts5_tokenize(api, fts, "a b-c", 5, nullptr, take_token);
    sqh_fts5_query_phrase(api, fts, pick(4), self, count_phrase_row);
    alignas(void *) unsigned char iter[2 * sizeof(void *)];  // an sqh_fts5_phrase_iter
    if (sqh_fts5_phrase_first(api, fts, pick(4), iter, &a, &b) == 0)
      for (int i = 0; a >= 0 && i < 10; ++i) sqh_fts5_phrase_next(api, fts, iter, &a, &b);
    if (sqh_fts5_phrase_first_column(api, fts, pick(4), iter, &a) == 0)
      for (int i = 0; a >= 0 && i < 10; ++i) sqh_fts5_phrase_next_column(api, fts, iter, &a);
    self->kept_api = api;
    if (self->pick(2)) sqh_fts5_set_auxdata(api, fts, self, nullptr);
    sqh_fts5_get_auxdata(api, fts, self->pick(2));
    self->ended(self->fts5_contexts, fts);
    sqh_result_int(ctx, a);
  }

  void use_ended(const Call &) { mistake(one_gone()); }

  // A live handle passed as one of another kind
  void use_as_other_kind(const Call &c) {
    handle h = some(pick(2) ? stmts : blobs);
    if (h == nullptr) h = dbs[c.d];
    if (h != nullptr) mistake({pick(2) ? static_cast<const void *>(&backups) : &iterators, h});
  }

  // A result cell given to sqh_free, or an address that is no handle
  void free_cell_or_junk(const Call &c) {
    static char junk[64];
    if (c.db != nullptr && pick(2)) {
      void *cell = sqh_last_insert_rowid(c.db);
      expect_refused([&] { sqh_free(cell); });
      free_cell(cell);
    } else {
      expect_refused([&] { sqh_step(junk); });
    }
  }

  struct Gone {
    const void *pool;
    handle h;
  };
  Gone one_gone() { return gone.empty() ? Gone{} : gone[pick(static_cast<int>(gone.size()))]; }

  // A call the checked build must refuse, with one message of its own.
  template <class Call>
  void expect_refused(Call call) {
    const int before = refusals;
    call();
    ++mistakes_made;
    if (refusals != before + 1) std::printf("unanswered mistake %d\n", mistakes_made);
  }

  // The handle given to the entry points of the pool it is taken for.
  void mistake(Gone g) {
    if (g.h == nullptr) return;
    handle h = g.h;
    if (g.pool == &stmts) expect_refused([&] { pick(2) ? sqh_step(h) : sqh_finalize(h); });
    else if (g.pool == &blobs)
      expect_refused([&] { pick(2) ? sqh_blob_bytes(h) : sqh_blob_close(h); });
    else if (g.pool == &backups)
      expect_refused([&] { pick(2) ? sqh_backup_step(h, -1) : sqh_backup_finish(h); });
    else if (g.pool == &strs) expect_refused([&] { sqh_str_appendall(h, "late"); });
    else if (g.pool == &values)
      expect_refused([&] { pick(2) ? sqh_value_free(h) : (void)sqh_value_type(h); });
    else if (g.pool == &sessions) expect_refused([&] { sqh_session_delete(h); });
    else if (g.pool == &iterators) expect_refused([&] { sqh_changeset_next(h); });
    else if (g.pool == &fts5_contexts) expect_refused([&] { sqh_fts5_column_count(kept_api, h); });
    else if (g.pool == &dbs)
      expect_refused(
          [&] { pick(2) ? sqh_close(h) : sqh_exec(h, "SELECT 1", nullptr, nullptr, nullptr); });
  }

  static int random_answer(void *random, int, handle) {
    return std::uniform_int_distribution<int>(0, 2)(*static_cast<std::mt19937 *>(random));
  }
  static int random_filter(void *random, handle it) {
    const char *table = nullptr;
    int columns = 0, op = 0;
    sqh_changeset_op(it, &table, &columns, &op, nullptr);
    return std::uniform_int_distribution<int>(0, 3)(*static_cast<std::mt19937 *>(random)) != 0;
  }

  // Everything ends; each connection still open is checked first.
  void end() {
    if (mistakes) std::printf("mistakes %d\n", mistakes_made);
    for (Iterator &it : iterators) sqh_changeset_finalize(it.h);
    for (Owned &s : sessions) sqh_session_delete(s.h);
    for (Owned &b : backups) sqh_backup_finish(b.h);
    for (Owned &b : blobs) sqh_blob_close(b.h);
    for (Owned &s : stmts) sqh_finalize(s.h);
    for (handle s : strs) sqh_free(sqh_str_finish(s));
    for (handle v : values) sqh_value_free(v);
    for (handle db : dbs) {
      if (db == nullptr) continue;
      handle check = nullptr;
      sqh_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr);
      const int rc = sqh_step(check);
      const char *text = sqh_column_text(check, 0);
      std::printf("integrity %d %s\n", rc, text != nullptr ? text : "(none)");
      sqh_finalize(check);
      std::printf("close %d\n", sqh_close(db));
    }
  }

  std::mt19937 random_;
  const bool mistakes = checked_library();
  int mistakes_made = 0;
  std::vector<Gone> gone;
  std::vector<handle> dbs = std::vector<handle>(3);
  std::vector<Owned> stmts = std::vector<Owned>(6);
  std::vector<Owned> blobs = std::vector<Owned>(4);
  std::vector<Owned> backups = std::vector<Owned>(2);
  std::vector<handle> strs = std::vector<handle>(2);
  std::vector<handle> values = std::vector<handle>(2);
  // FTS5 contexts an auxiliary function or query-phrase callback received,
  // and the interface, kept past their callbacks for the mistakes.
  std::vector<handle> fts5_contexts;
  handle kept_api = nullptr;
  using bytes = std::vector<unsigned char>;
  struct Iterator {
    handle h = nullptr;
    bytes data;
  };
  std::vector<Owned> sessions = std::vector<Owned>(2);
  std::vector<bytes> changesets = std::vector<bytes>(3);
  std::vector<Iterator> iterators = std::vector<Iterator>(2);
};

// The checked build's messages (they begin with the entry point's name;
// SQLite's own misuse messages do not).
void count_refusal(void *, int code, text message) {
  if (code == SQH_MISUSE && message != nullptr && std::strncmp(message, "sqh_", 4) == 0) ++refusals;
}

TEST(RandomCallsChild, RunsTheSequenceAskedFor) {
  if (checked_library()) {
    ASSERT_EQ(sqh_config_log(count_refusal, nullptr), 0);
  }
  std::string seed;
  for (const std::string &arg : ::testing::internal::GetArgvs())
    if (arg.rfind("--seed=", 0) == 0) seed = arg.substr(7);
  if (seed.empty()) GTEST_SKIP() << "runs only as the parent's child process";
  Sequence(static_cast<unsigned>(std::stoul(seed))).run(operations_per_sequence);
  std::printf("finished\n");
  std::fflush(stdout);
}

TEST(RandomCalls, NoSequenceCrashesOrCorruptsItsDatabases) {
  // Seeds a stride apart: a different set of sequences for each stride, the
  // same set on every run.
  constexpr unsigned stride = 7919;
  for (int i = 0; i < seeds; ++i) {
    const unsigned seed = 1 + i * stride;
    SCOPED_TRACE("seed " + std::to_string(seed));
    const Finished child = run_program("random_calls_test", {"--gtest_filter=RandomCallsChild.*",
                                                             "--seed=" + std::to_string(seed)});
    EXPECT_EQ(child.status, 0) << child.out << child.err;
    EXPECT_NE(child.out.find("finished"), std::string::npos) << child.out << child.err;
    std::istringstream lines(child.out);
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.rfind("integrity ", 0) == 0) {
        EXPECT_EQ(line, "integrity 100 ok");
      }
      if (line.rfind("close ", 0) == 0) {
        EXPECT_EQ(line, "close 0");
      }
      EXPECT_EQ(line.rfind("unanswered", 0), std::string::npos) << line;
    }
  }
}

}  // namespace
