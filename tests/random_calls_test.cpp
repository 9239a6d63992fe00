// Random sequences of valid-or-null calls over several connections and their
// statements, blob handles and backups, string builders and values, sessions,
// changeset iterators, changegroups and rebasers, as a script makes them: each sequence from a
// fixed seed, in a child process of its own, so that a crash or a corrupt database is found with
// its seed. Every sequence must end with the child reporting "finished" and every connection's
// integrity_check "ok". Against sqh-checked.dll (SQH_LIBRARY) the sequences also make the
// mistakes scripts make with handles: each must be answered with the checked build's message.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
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

  // The ordinary calls are cases 0 to ordinary - 1; against the checked
  // build, the mistakes follow.
  static constexpr int ordinary = 34;

  void one() {
    static const char *const sql[] = {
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
    unsigned char buffer[64] = {};
    const int d = pick(static_cast<int>(dbs.size()));
    handle db = pick(10) == 0 || busy_as_destination(d) ? nullptr : dbs[d];
    switch (pick(mistakes ? ordinary + 3 : ordinary)) {
      case 0:
        if (dbs[d] == nullptr) open_connection(dbs[d]);
        break;
      case 1:  // close: SQLite keeps the connection while anything is open
        if (dbs[d] != nullptr && !busy_as_destination(d) && !has_session(d) &&
            sqh_close(dbs[d]) == 0) {
          ended(dbs, dbs[d]);
          dbs[d] = nullptr;
        }
        break;
      case 2:
        if (dbs[d] != nullptr && !busy_as_destination(d) && !has_session(d) && pick(3) == 0) {
          sqh_close_v2(dbs[d]);
          ended(dbs, dbs[d]);
          dbs[d] = nullptr;
        }
        break;
      case 3: {
        Owned &s = any(stmts);
        if (s.h == nullptr && db != nullptr) {
          sqh_prepare_v2(db, sql[pick(statements_sql)], -1, &s.h, nullptr);
          s.db = d;
        }
        break;
      }
      case 4:
      case 5: sqh_step(some(stmts)); break;
      case 6: sqh_reset(some(stmts)); break;
      case 7: end_one(stmts, [](handle s) { sqh_finalize(s); }); break;
      case 8: {
        handle s = some(stmts);
        sqh_bind_int(s, pick(4), pick(7));
        sqh_bind_text(s, pick(3) + 1, "xyz", pick(4) - 1, nullptr);
        break;
      }
      case 9: {
        handle s = some(stmts);
        sqh_column_int(s, pick(4) - 1);
        sqh_column_text(s, pick(4) - 1);
        sqh_column_blob(s, pick(4) - 1);
        sqh_column_bytes(s, pick(4) - 1);
        break;
      }
      case 10: {
        Owned &b = any(blobs);
        if (b.h == nullptr && db != nullptr) {
          const value_cell row = value_cell::of_int64(pick(7));
          sqh_blob_open(db, "main", "t", pick(4) == 0 ? "n" : "b", row.address(), pick(2), &b.h);
          b.db = d;
        }
        break;
      }
      case 11: sqh_blob_read(some(blobs), buffer, pick(9), pick(40)); break;
      case 12: sqh_blob_write(some(blobs), buffer, pick(9), pick(40)); break;
      case 13: {
        const value_cell row = value_cell::of_int64(pick(7));
        sqh_blob_reopen(some(blobs), row.address());
        sqh_blob_bytes(some(blobs));
        break;
      }
      case 14: end_one(blobs, [](handle b) { sqh_blob_close(b); }); break;
      case 15: {
        Owned &b = any(backups);
        const int s = pick(static_cast<int>(dbs.size()));
        if (b.h == nullptr && dbs[d] != nullptr && dbs[s] != nullptr && s != d &&
            !busy_as_destination(d) && !busy_as_destination(s)) {
          b.h = sqh_backup_init(dbs[d], "main", dbs[s], "main");
          b.db = d;
        }
        break;
      }
      case 16:
        sqh_backup_step(some(backups), pick(3) - 1);
        sqh_backup_remaining(some(backups));
        break;
      case 17: end_one(backups, [](handle b) { sqh_backup_finish(b); }); break;
      case 18: {
        handle &s = any(strs);
        if (s == nullptr) s = sqh_str_new(db);
        sqh_str_appendall(s, "abc");
        sqh_str_errcode(s);
        break;
      }
      case 19: {
        handle &s = any(strs);
        sqh_free(sqh_str_finish(s));
        ended(strs, s);
        s = nullptr;
        break;
      }
      case 20: {
        handle &v = any(values);
        handle s = some(stmts);
        if (v == nullptr && s != nullptr) v = sqh_value_dup(sqh_column_value(s, pick(3)));
        sqh_value_bytes(v);
        sqh_value_text(v);
        break;
      }
      case 21: {
        handle &v = any(values);
        sqh_value_free(v);
        ended(values, v);
        v = nullptr;
        break;
      }
      case 22: {
        Owned &s = any(sessions);
        if (s.h == nullptr && db != nullptr && sqh_session_create(db, "main", &s.h) == 0) {
          s.db = d;
          sqh_session_attach(s.h, pick(2) ? nullptr : "t");
        }
        break;
      }
      case 23: {  // a changeset or patchset kept by the host
        int size = 0;
        void *block = nullptr;
        handle s = some(sessions);
        if (s == nullptr) break;
        if ((pick(2) ? sqh_session_changeset(s, &size, &block)
                     : sqh_session_patchset(s, &size, &block)) == 0) {
          const auto *p = static_cast<unsigned char *>(block);
          any(changesets).assign(p, p + size);
        }
        sqh_free(block);
        break;
      }
      case 24: end_one(sessions, [](handle s) { sqh_session_delete(s); }); break;
      case 25: {  // an iterator reads its own copy of a changeset in place
        Iterator &it = any(iterators);
        if (it.h != nullptr) break;
        it.data = any(changesets);
        sqh_changeset_start_v2(&it.h, static_cast<int>(it.data.size()), it.data.data(),
                               pick(2) ? SQH_CHANGESETSTART_INVERT : 0);
        break;
      }
      case 26: {
        handle it = pick(8) == 0 ? nullptr : any(iterators).h;
        if (sqh_changeset_next(it) != SQH_ROW) break;
        const char *table = nullptr;
        int columns = 0, op = 0;
        handle v = nullptr;
        sqh_changeset_op(it, &table, &columns, &op, nullptr);
        sqh_changeset_old(it, pick(4) - 1, &v);
        sqh_changeset_new(it, pick(4) - 1, &v);
        sqh_value_text(v);
        break;
      }
      case 27: {
        Iterator &it = any(iterators);
        sqh_changeset_finalize(it.h);
        ended(iterators, it.h);
        it.h = nullptr;
        break;
      }
      case 28: {  // applied, answering conflicts at random; not inverted: an
                  // inverted apply that fails part-way (SQLITE_BUSY) leaks two
                  // values in SQLite 3.46.1, which LeakSanitizer reports
        const bytes &changes = any(changesets);
        sqh_changeset_apply_v2(db, static_cast<int>(changes.size()), changes.data(), nullptr,
                               random_answer, &random_, nullptr, nullptr, 0);
        break;
      }
      case 29: {  // merged in a changegroup, or rebased on one of the others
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
        break;
      }
      case 30: {  // a string builder cut short, or freed with its text
        handle &s = any(strs);
        sqh_str_truncate(s, pick(5) - 1);
        sqh_str_length(s);
        if (pick(3) == 0) {
          sqh_str_free(s);
          ended(strs, s);
          s = nullptr;
        }
        break;
      }
      case 31: {  // an array bound for carray(): its elements of the type it names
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
        break;
      }
      case 32: {  // applied through a filter that sees each change; and the
                  // connection's 64-bit status, its error and lock timeout
        const bytes &changes = any(changesets);
        void *rebase = nullptr;
        int rebase_size = 0;
        sqh_changeset_apply_v3(db, static_cast<int>(changes.size()), changes.data(),
                               pick(2) ? random_filter : nullptr, random_answer, &random_,
                               pick(2) ? &rebase : nullptr, &rebase_size,
                               pick(2) ? SQH_CHANGESETAPPLY_NOUPDATELOOP : 0);
        sqh_free(rebase);
        alignas(8) unsigned char slots[16];
        sqh_db_status64(db, pick(15) - 1, slots, slots + 8, pick(2));
        sqh_set_errmsg(db, pick(30), pick(2) ? "set by the host" : nullptr);
        sqh_setlk_timeout(db, pick(4) - 2, pick(2));
        break;
      }
      case 33: {  // a changegroup built one change at a time, in any order
        handle group = nullptr;
        if (sqh_changegroup_new(&group) != 0) break;
        if (db != nullptr) sqh_changegroup_schema(group, db, "main");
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
        break;
      }
      case ordinary: mistake(one_gone()); break;
      case ordinary + 1: {  // a live handle passed as one of another kind
        handle h = some(pick(2) ? stmts : blobs);
        if (h == nullptr) h = dbs[d];
        if (h != nullptr) mistake({pick(2) ? static_cast<const void *>(&backups) : &iterators, h});
        break;
      }
      case ordinary + 2: {  // a result cell given to sqh_free, or an address that is no handle
        static char junk[64];
        if (db != nullptr && pick(2)) {
          void *cell = sqh_last_insert_rowid(db);
          expect_refused([&] { sqh_free(cell); });
          free_cell(cell);
        } else {
          expect_refused([&] { sqh_step(junk); });
        }
        break;
      }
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
