// The mistakes scripts make with handles, against the library that
// SQH_LIBRARY names. sqh-checked.dll must answer every one without calling
// SQLite, with SQH_MISUSE (or the entry point's refusal answer) and a logged
// message naming the entry point, the parameter, the handle and what is
// wrong; the connection must stay usable and its database intact. sqh.dll
// (the plain build) runs only the cases it answers cleanly itself. Both
// builds run the threads.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "database.h"
#include "host.h"

using namespace host;

namespace {

// SetUp empties this after building its table, so a case sees just the messages that it caused.
std::vector<std::string> logged;  // SQH_MISUSE messages, in order

// Installed as SQLite's log callback by SetUpTestSuite. Messages with other codes, such as
// SQLite's own errors, are dropped, so that they cannot be taken for a refusal.
void keep_misuse(void *, int code, text message) {
  if (code == SQH_MISUSE && message != nullptr) logged.push_back(message);
}

std::string hex(const void *address) {
  // Sixteen bytes hold the prefix, eight digits and the terminator. The digits are upper case and
  // padded with zeros because the expected messages are compared character by character.
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X",
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(address)));
  return text;
}

int released;  // destructor calls
void release(void *) { ++released; }

// Handles a function callback saw, kept past its return as a script would.
handle kept_context, kept_value;
// The result 7 differs from the argument 41, so a query that returns 7 proves that this callback
// ran.
void keep_arguments(handle ctx, int, handle *values) {
  kept_context = ctx;
  kept_value = values[0];
  sqh_result_int(ctx, 7);
}

// A function of many arguments (more than a thread's table of received
// handles holds): it sums them and keeps its last.
void sum_keeping_last(handle ctx, int count, handle *values) {
  int sum = 0;
  for (int i = 0; i < count; ++i) sum += sqh_value_int(values[i]);
  // Needs at least one argument. With 100 arguments this is values[99], the one furthest beyond
  // what a small table would hold.
  kept_value = values[count - 1];
  sqh_result_int(ctx, sum);
}

// A function that makes a mistake with what it received while it runs, and
// keeps what the mistake answered.
int inside_answer = -1;
handle seen;  // what the function made its mistake with
// Setting the result after the refused call shows that the context still works: the query must
// return 7.
void step_its_context(handle ctx, int, handle *) {
  seen = ctx;
  inside_answer = sqh_step(ctx);
  sqh_result_int(ctx, 7);
}
void free_its_argument(handle ctx, int, handle *values) {
  seen = values[0];
  sqh_value_free(values[0]);
  // Reading the argument after trying to free it shows whether the free was refused: the value 41
  // must still be there.
  inside_answer = sqh_value_int(values[0]);
  sqh_result_int(ctx, 7);
}

// A function that runs a query calling `keep` inside itself, then reads its
// own argument and sets its result: its handles outlive the inner call's.
void around_keep(handle ctx, int, handle *values) {
  handle db = sqh_context_db_handle(ctx);
  // The nested query makes keep receive and lose its own context and value while this function's
  // are still in use. keep must already be registered on the same connection. It returns 7, so
  // around(35) gives 42.
  inside_answer = std::stoi(first_value(db, "SELECT keep(1)"));
  sqh_result_int(ctx, sqh_value_int(values[0]) + inside_answer);
}

// The thread of run_beside: it calls the function on the handles it is
// given, while the callback that received them waits for it or after it
// returned.
struct Beside {
  // Lives on run_beside's stack and is handed to the thread by address.
  std::function<void()> call;
};
DWORD WINAPI call_beside(void *beside) {
  static_cast<Beside *>(beside)->call();
  return 0;
}
void run_beside(std::function<void()> call) {
  Beside beside{std::move(call)};
  HANDLE thread = CreateThread(nullptr, 0, call_beside, &beside, 0, nullptr);
  // The wait has to come before the return, since the thread uses beside and whatever the callable
  // captured by reference. It also means the caller can read results without a lock.
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
}

// A function whose result another thread sets while it waits.
void result_beside(handle ctx, int, handle *values) {
  // The result arrives from a thread that did not receive the callback; beside(21) must still give
  // 42.
  run_beside([&] { sqh_result_int(ctx, sqh_value_int(values[0]) * 2); });
}

// A trace callback, given a statement SQLite prepared for sqh_exec: it reads
// it, then tries to finalize it.
std::string traced_sql;
handle traced;
int traced_finalize = -1;
int finalize_traced(unsigned event, void *, void *p, void *) {
  // Acts on the first statement event only, with traced doubling as the "already done" mark. A
  // case must set traced to null before it installs this callback.
  if (event != SQH_TRACE_STMT || traced != nullptr) return 0;
  traced = p;
  const char *sql = sqh_sql(p);
  // The text is copied before the finalize attempt, because it belongs to the statement.
  traced_sql = sql ? sql : "(none)";
  traced_finalize = sqh_finalize(p);
  return 0;
}

// An apply filter that keeps the iterator it was shown, as a script might.
handle kept_iterator;
int keep_iterator(void *, handle iter) {
  kept_iterator = iter;
  // A nonzero answer lets the table's changes be applied, so the iterator is kept and the apply
  // still goes on.
  return 1;
}
// Skips a conflicting change and lets the apply continue. The case below applies to an empty
// table, so no conflict is expected.
int omit_conflict(void *, int, handle) { return SQH_CHANGESET_OMIT; }

// An FTS5 auxiliary function that keeps its interface and context, and the
// context of a query-phrase callback, and uses that one after its return.
handle kept_fts5_api, kept_fts5_context, kept_phrase_context;
int kept_phrase_answer;
int keep_phrase_context(handle, handle pFts, void *) {
  kept_phrase_context = pFts;
  // SQH_DONE stops the phrase query after its first row without an error, so sqh_fts5_query_phrase
  // still returns 0.
  return SQH_DONE;
}
void keep_fts5_handles(handle pApi, handle pFts, handle ctx, int, handle *) {
  kept_fts5_api = pApi;
  kept_fts5_context = pFts;
  EXPECT_EQ(sqh_fts5_query_phrase(pApi, pFts, 0, nullptr, keep_phrase_context), 0);
  // The inner callback has returned but this function has not: the interface is still valid, and
  // the phrase context is the only stale handle in the call. The answer is kept for the case to
  // return later.
  kept_phrase_answer = sqh_fts5_column_count(pApi, kept_phrase_context);
  sqh_result_int(ctx, sqh_fts5_column_count(pApi, pFts));
}

// A token callback for a call that must be refused before any token is produced.
int count_token(void *, int, const void *, int, int, int) { return 0; }

// What one case works with: the fixture opens db and closes it, and the case fills expected. An
// empty expected means that nothing may be logged.
struct World {
  handle db = nullptr;
  std::string expected;  // the message the checked build logs

  // A failed prepare is recorded as a test failure and leaves null. The caller owns the statement
  // and must finalize it, or closing the connection in TearDown fails.
  handle prepare(const char *sql) {
    handle stmt = nullptr;
    EXPECT_EQ(sqh_prepare_v2(db, sql, -1, &stmt, nullptr), 0) << sqh_errmsg(db);
    return stmt;
  }
  // The first value of sql, with the function `name` of `args` arguments.
  std::string with_function(const char *name, int args, void (*function)(handle, int, handle *),
                            const char *sql) {
    // The function stays registered on the connection after this query, so a later query or a
    // nested one can call it too.
    EXPECT_EQ(sqh_create_function(db, name, args, SQH_UTF8, nullptr, function, nullptr, nullptr),
              0);
    return first_value(db, sql);
  }
  void fts5_query() {
    EXPECT_EQ(
        sqh_exec(db, "CREATE VIRTUAL TABLE f USING fts5(x); INSERT INTO f VALUES('a b'), ('b')",
                 nullptr, nullptr, nullptr),
        0);
    EXPECT_EQ(sqh_fts5_create_function(db, "keep", nullptr, keep_fts5_handles, nullptr), 0);
    // Both rows match, and LIMIT 1 ends the query after one. The table has one column, hence the
    // answer 1. Running this fills the kept FTS5 handles and kept_phrase_answer.
    EXPECT_EQ(first_value(db, "SELECT keep(f) FROM f WHERE f MATCH 'b' LIMIT 1"), "1");
  }
  // Opens column b of row 1, which holds two bytes. Flags 0 opens it for reading, 1 for writing as
  // well. The row number is 64 bits wide and is passed by address.
  handle blob(int flags) {
    handle b = nullptr;
    const value_cell row = value_cell::of_int64(1);
    EXPECT_EQ(sqh_blob_open(db, "main", "t", "b", row.address(), flags, &b), 0) << sqh_errmsg(db);
    return b;
  }
};

// One row of the test table. make commits the mistake, cleans up what it opened and returns the
// answer to compare; it also sets the expected message, since addresses are known only at run
// time. With plain false, the case is skipped on the plain build.
struct Mistake {
  const char *what;
  std::function<int(World &)> make;  // the mistake's answer
  int answer;
  bool plain;  // sqh.dll answers it cleanly too
};

// A mistake of an entry point without a result answers 0 here.
const std::vector<Mistake> mistakes = {
    {"sqh_finalize twice",
     [](World &w) {
       handle st = w.prepare("SELECT 1");
       sqh_finalize(st);
       // The old handle is used here only as a number to print; nothing is read through it.
       w.expected = "sqh_finalize: pStmt: statement " + hex(st) + " was finalized (sqh_finalize)";
       return sqh_finalize(st);
     },
     21, false},
    {"sqh_step after sqh_finalize",
     [](World &w) {
       handle st = w.prepare("SELECT 1");
       sqh_finalize(st);
       w.expected = "sqh_step: pStmt: statement " + hex(st) + " was finalized (sqh_finalize)";
       return sqh_step(st);
     },
     21, false},
    {"a column read after sqh_finalize",
     [](World &w) {
       handle st = w.prepare("SELECT 5");
       sqh_step(st);
       sqh_finalize(st);
       w.expected = "sqh_column_int: pStmt: statement " + hex(st) + " was finalized (sqh_finalize)";
       // The row held 5, so an answer of 21 cannot be the column's value.
       return sqh_column_int(st, 0);
     },
     21, false},
    {"a bind after sqh_finalize still calls the destructor once",
     [](World &w) {
       handle st = w.prepare("SELECT ?");
       sqh_finalize(st);
       released = 0;
       static char text[] = "x";
       const int rc = sqh_bind_text(st, 1, text, 1, release);
       // The caller handed the text over together with its destructor, so even a refused bind must
       // release it, exactly once.
       EXPECT_EQ(released, 1);
       w.expected = "sqh_bind_text: pStmt: statement " + hex(st) + " was finalized (sqh_finalize)";
       return rc;
     },
     21, false},
    {"a finalized statement's address is not handed out again at once",
     [](World &w) {
       handle old = w.prepare("SELECT 1");
       sqh_finalize(old);
       // Preparing straight after the finalize is when an allocator is most likely to reuse the
       // block. If the address came back at once, the old handle could not be told from the new
       // statement.
       handle fresh = w.prepare("SELECT 2");
       EXPECT_NE(fresh, old);
       w.expected = "sqh_step: pStmt: statement " + hex(old) + " was finalized (sqh_finalize)";
       const int rc = sqh_step(old);
       // The refused step must not have touched the new statement, which still returns its own
       // row, 2.
       EXPECT_EQ(sqh_step(fresh), SQH_ROW);
       EXPECT_EQ(sqh_column_int(fresh, 0), 2);
       sqh_finalize(fresh);
       return rc;
     },
     21, false},
    {"a connection passed as a statement",
     [](World &w) {
       w.expected = "sqh_step: pStmt: " + hex(w.db) + " is a connection, not a statement";
       return sqh_step(w.db);
     },
     21, false},
    {"an address that is no handle at all",
     [](World &w) {
       // This memory was never handed out by the library, so the message can say only that it is
       // no live statement, not what it once was.
       static char junk[64] = "not a statement";
       w.expected = "sqh_reset: pStmt: " + hex(junk) + " is not a live statement";
       return sqh_reset(junk);
     },
     21, false},
    {"a blob handle passed as a statement",
     [](World &w) {
       handle b = w.blob(0);
       w.expected = "sqh_column_count: pStmt: " + hex(b) + " is a blob, not a statement";
       // The answer is kept so that the blob can be closed before the case returns.
       const int rc = sqh_column_count(b);
       sqh_blob_close(b);
       return rc;
     },
     21, false},
    {"a blob handle passed as a backup",
     [](World &w) {
       handle b = w.blob(0);
       w.expected = "sqh_backup_step: p: " + hex(b) + " is a blob, not a backup";
       const int rc = sqh_backup_step(b, -1);
       sqh_blob_close(b);
       return rc;
     },
     21, false},
    {"a blob read after sqh_blob_close",
     [](World &w) {
       handle b = w.blob(0);
       sqh_blob_close(b);
       // Two bytes at offset 0 would fit the stored blob, so the range is not what makes the read
       // fail.
       char bytes[4];
       w.expected = "sqh_blob_read: pBlob: blob " + hex(b) + " was closed (sqh_blob_close)";
       return sqh_blob_read(b, bytes, 2, 0);
     },
     21, false},
    {"sqh_blob_close twice",
     [](World &w) {
       handle b = w.blob(1);
       sqh_blob_close(b);
       w.expected = "sqh_blob_close: pBlob: blob " + hex(b) + " was closed (sqh_blob_close)";
       return sqh_blob_close(b);
     },
     21, false},
    {"sqh_backup_step and sqh_backup_finish after sqh_backup_finish",
     [](World &w) {
       handle copy = nullptr;
       EXPECT_EQ(sqh_open(":memory:", &copy), 0);
       handle backup = sqh_backup_init(copy, "main", w.db, "main");
       EXPECT_EQ(sqh_backup_step(backup, -1), SQH_DONE);
       EXPECT_EQ(sqh_backup_finish(backup), 0);
       // This refusal is checked here by its answer alone. The test compares just the last logged
       // message, which comes from the second finish below.
       EXPECT_EQ(sqh_backup_step(backup, -1), 21);
       w.expected =
           "sqh_backup_finish: p: backup " + hex(backup) + " was finished (sqh_backup_finish)";
       const int rc = sqh_backup_finish(backup);
       // The row had arrived before the mistakes, and the copy can still be queried after them.
       EXPECT_EQ(first_value(copy, "SELECT count(*) FROM t"), "1");
       EXPECT_EQ(sqh_close(copy), 0);
       return rc;
     },
     21, false},
    {"closing a backup's destination before finishing it",
     [](World &w) {
       handle copy = nullptr;
       EXPECT_EQ(sqh_open(":memory:", &copy), 0);
       handle backup = sqh_backup_init(copy, "main", w.db, "main");
       w.expected = "sqh_close: db: connection " + hex(copy) + " is still needed by backup " +
                    hex(backup) + ", which must be ended first";
       const int rc = sqh_close(copy);
       // The refused close must leave both handles alive: the backup can be finished, and after
       // that the same close succeeds.
       EXPECT_EQ(sqh_backup_finish(backup), 0);
       EXPECT_EQ(sqh_close(copy), 0);
       return rc;
     },
     21, false},
    {"a context used after its function returned",
     [](World &w) {
       EXPECT_EQ(w.with_function("keep", 1, keep_arguments, "SELECT keep(41)"), "7");
       // The message is built after the query because only then does kept_context hold this call's
       // address.
       w.expected = "sqh_result_int: pCtx: context " + hex(kept_context) +
                    " was used after the callback that received it returned";
       sqh_result_int(kept_context, 1);
       return 0;
     },
     0, false},
    {"a value used after its function returned",
     [](World &w) {
       EXPECT_EQ(w.with_function("keep", 1, keep_arguments, "SELECT keep(41)"), "7");
       w.expected = "sqh_value_int: pVal: value " + hex(kept_value) +
                    " was used after the callback that received it returned";
       return sqh_value_int(kept_value);
     },
     0, false},
    {"a value used from another thread after its function returned",
     [](World &w) {
       EXPECT_EQ(w.with_function("keep", 1, keep_arguments, "SELECT keep(41)"), "7");
       w.expected = "sqh_value_int: pVal: value " + hex(kept_value) +
                    " was used after the callback that received it returned";
       // Starting at -1 shows that the 0 came from the call made on the other thread.
       int rc = -1;
       run_beside([&] { rc = sqh_value_int(kept_value); });
       return rc;
     },
     0, false},
    {"a value of a function of 100 arguments used after it returned",
     [](World &w) {
       std::string sql = "SELECT sum100(1";
       // The text already holds one argument, so the loop adds 99 more. The sum must be 100.
       for (int i = 1; i < 100; ++i) sql += ", 1";
       sql += ")";
       EXPECT_EQ(w.with_function("sum100", 100, sum_keeping_last, sql.c_str()), "100");
       w.expected = "sqh_value_int: pVal: value " + hex(kept_value) +
                    " was used after the callback that received it returned";
       return sqh_value_int(kept_value);
     },
     0, false},
    {"a context passed as a statement while its function runs",
     [](World &w) {
       // Reset so that an answer left by an earlier case cannot pass for this one.
       inside_answer = -1;
       EXPECT_EQ(w.with_function("step_ctx", 0, step_its_context, "SELECT step_ctx()"), "7");
       w.expected = "sqh_step: pStmt: " + hex(seen) + " is a context, not a statement";
       return inside_answer;
     },
     21, false},
    {"sqh_value_free of a function's argument while it runs",
     [](World &w) {
       inside_answer = -1;
       EXPECT_EQ(w.with_function("free_arg", 1, free_its_argument, "SELECT free_arg(41)"), "7");
       EXPECT_EQ(inside_answer, 41);  // the argument was left as it was
       w.expected = "sqh_value_free: pVal: value " + hex(seen) +
                    " is SQLite's, lent to the host; the host ends only what it created";
       return 0;
     },
     0, false},
    // What callbacks received stays usable while they run, also from
    // another thread and across a nested callback.
    {"a function's result set by another thread while it runs",
     [](World &w) {
       EXPECT_EQ(w.with_function("beside", 1, result_beside, "SELECT beside(21)"), "42");
       w.expected = "";
       return 0;
     },
     0, true},
    {"a function's handles after a nested function returned",
     [](World &w) {
       // This also registers keep, which around calls from inside itself.
       EXPECT_EQ(w.with_function("keep", 1, keep_arguments, "SELECT keep(1)"), "7");
       EXPECT_EQ(w.with_function("around", 1, around_keep, "SELECT around(35)"), "42");
       // The same nesting with an argument read from a table row: a is 1, so 1 + 7 gives 8.
       EXPECT_EQ(first_value(w.db, "SELECT around(a) FROM t"), "8");
       w.expected = "";
       return inside_answer;
     },
     7, true},
    {"an FTS5 interface used after its auxiliary function returned",
     [](World &w) {
       w.fts5_query();
       w.expected = "sqh_fts5_column_count: pApi: FTS5 interface " + hex(kept_fts5_api) +
                    " was used after the callback that received it returned";
       // Both handles are stale here. The expected message names the interface, which is the first
       // parameter.
       return sqh_fts5_column_count(kept_fts5_api, kept_fts5_context);
     },
     21, false},
    {"an FTS5 context used after its query-phrase callback returned",
     [](World &w) {
       w.fts5_query();
       w.expected = "sqh_fts5_column_count: pFts: FTS5 context " + hex(kept_phrase_context) +
                    " was used after the callback that received it returned";
       // The mistake was made and logged during the query; here its answer is only handed on.
       return kept_phrase_answer;
     },
     21, false},
    {"an FTS5 tokenizer used after sqh_fts5_tokenizer_delete",
     [](World &w) {
       void *user = nullptr;
       void *methods = nullptr, *tokenizer = nullptr;
       EXPECT_EQ(sqh_fts5_find_tokenizer(w.db, "porter", &user, &methods), 0);
       EXPECT_EQ(sqh_fts5_tokenizer_create(methods, user, nullptr, 0, &tokenizer), 0);
       sqh_fts5_tokenizer_delete(methods, tokenizer);
       w.expected = "sqh_fts5_tokenizer_tokenize: pTok: FTS5 tokenizer instance " + hex(tokenizer) +
                    " was deleted (sqh_fts5_tokenizer_delete)";
       // The method table is still valid, so the deleted instance is the one thing wrong with this
       // call.
       return sqh_fts5_tokenizer_tokenize(methods, tokenizer, nullptr, 0, "a", 1, nullptr, 0,
                                          count_token);
     },
     21, false},
    {"sqh_value_free twice",
     [](World &w) {
       handle st = w.prepare("SELECT 'kept'");
       sqh_step(st);
       // The copy does not depend on the statement: it is read after the finalize, and the first
       // free of it is correct.
       handle copy = sqh_value_dup(sqh_column_value(st, 0));
       sqh_finalize(st);
       EXPECT_STREQ(static_cast<const char *>(sqh_value_text(copy)), "kept");
       sqh_value_free(copy);
       w.expected = "sqh_value_free: pVal: value " + hex(copy) + " was freed (sqh_value_free)";
       sqh_value_free(copy);
       return 0;
     },
     0, false},
    {"sqh_value_free of a value SQLite lent",
     [](World &w) {
       handle st = w.prepare("SELECT 'lent'");
       sqh_step(st);
       handle lent = sqh_column_value(st, 0);
       w.expected = "sqh_value_free: pVal: value " + hex(lent) +
                    " is SQLite's, lent to the host; the host ends only what it created";
       sqh_value_free(lent);
       // The value belongs to the statement's current row. Its text must still be readable, which
       // shows that the free did not reach it.
       EXPECT_STREQ(static_cast<const char *>(sqh_column_text(st, 0)), "lent");
       sqh_finalize(st);
       return 0;
     },
     0, false},
    {"sqh_finalize of a statement SQLite prepared for sqh_exec",
     [](World &w) {
       // finalize_traced acts only while this is null.
       traced = nullptr;
       EXPECT_EQ(sqh_trace_v2(w.db, SQH_TRACE_STMT, finalize_traced, nullptr), 0);
       EXPECT_EQ(sqh_exec(w.db, "SELECT count(*) FROM t", nullptr, nullptr, nullptr), 0);
       // Tracing is switched off before the later queries, the fixture's own among them.
       EXPECT_EQ(sqh_trace_v2(w.db, 0, nullptr, nullptr), 0);
       EXPECT_EQ(traced_sql, "SELECT count(*) FROM t");
       // sqh_exec above returned 0, so the refused finalize did not disturb the statement that it
       // was running.
       w.expected = "sqh_finalize: pStmt: statement " + hex(traced) +
                    " is SQLite's, lent to the host; the host ends only what it created";
       return traced_finalize;
     },
     21, false},
    {"a result cell freed with sqh_free",
     [](World &w) {
       void *cell = sqh_last_insert_rowid(w.db);
       w.expected = "sqh_free: p: " + hex(cell) +
                    " is a result cell, not a block SQLite allocated; the host frees result "
                    "cells with the C run time's free";
       sqh_free(cell);
       // The refused call must leave the cell allocated, so this free is the first one and the
       // right one.
       free_cell(cell);
       return 0;
     },
     0, false},
    {"sqh_free twice",
     [](World &w) {
       void *sql = sqh_expanded_sql(w.prepare("SELECT 1"));
       // The statement was not kept in a variable. It is the only one on this connection, so
       // asking for the first finds it; left open, it would make the close in TearDown fail. The
       // expanded text is a separate allocation and outlives it.
       sqh_finalize(sqh_next_stmt(w.db, nullptr));
       sqh_free(sql);
       w.expected = "sqh_free: p: block SQLite allocated " + hex(sql) + " was freed (sqh_free)";
       sqh_free(sql);
       return 0;
     },
     0, false},
    {"a string builder used after sqh_str_finish",
     [](World &w) {
       handle str = sqh_str_new(w.db);
       sqh_str_appendall(str, "abc");
       // Finishing ends the builder and returns its text as a block that the host must free.
       sqh_free(sqh_str_finish(str));
       w.expected =
           "sqh_str_length: p: string builder " + hex(str) + " was finished (sqh_str_finish)";
       // The text had three characters, so 21 is clearly the refusal and not a length.
       return sqh_str_length(str);
     },
     21, false},
    {"a string builder used after sqh_str_free",
     [](World &w) {
       handle str = sqh_str_new(w.db);
       sqh_str_appendall(str, "abc");
       sqh_str_free(str);
       w.expected = "sqh_str_truncate: p: string builder " + hex(str) + " was freed (sqh_str_free)";
       sqh_str_truncate(str, 1);
       return 0;
     },
     0, false},
    {"a changeset iterator kept past the apply filter that received it",
     [](World &w) {
       handle source = nullptr, target = nullptr, session = nullptr;
       const char *schema = "CREATE TABLE k(id INTEGER PRIMARY KEY, v)";
       EXPECT_EQ(sqh_open(":memory:", &source), 0);
       EXPECT_EQ(sqh_open(":memory:", &target), 0);
       EXPECT_EQ(sqh_exec(source, schema, nullptr, nullptr, nullptr), 0);
       EXPECT_EQ(sqh_exec(target, schema, nullptr, nullptr, nullptr), 0);
       EXPECT_EQ(sqh_session_create(source, "main", &session), 0);
       // Null attaches every table. The session must be attached before the insert, or the
       // changeset would not contain it.
       EXPECT_EQ(sqh_session_attach(session, nullptr), 0);
       EXPECT_EQ(sqh_exec(source, "INSERT INTO k VALUES(1, 'a')", nullptr, nullptr, nullptr), 0);
       int size = 0;
       void *changes = nullptr;
       EXPECT_EQ(sqh_session_changeset(session, &size, &changes), 0);
       // The changeset is a block of its own, so the session can go now, and it has to go before
       // its connection is closed.
       sqh_session_delete(session);
       EXPECT_EQ(sqh_changeset_apply_v3(target, size, changes, keep_iterator, omit_conflict,
                                        nullptr, nullptr, nullptr, 0),
                 0);
       sqh_free(changes);
       // The row arrived in the target, so the apply ran to its end with the iterator kept.
       EXPECT_EQ(first_value(target, "SELECT v FROM k"), "a");
       EXPECT_EQ(sqh_close(source), 0);
       EXPECT_EQ(sqh_close(target), 0);
       w.expected = "sqh_changeset_next: pIter: changeset iterator " + hex(kept_iterator) +
                    " was used after the callback that received it returned";
       return sqh_changeset_next(kept_iterator);
     },
     21, false},
    {"closing a connection that a session still records",
     [](World &w) {
       handle other = nullptr;
       EXPECT_EQ(sqh_open(":memory:", &other), 0);
       handle session = nullptr;
       EXPECT_EQ(sqh_session_create(other, "main", &session), 0);
       w.expected = "sqh_close_v2: db: connection " + hex(other) + " is still needed by session " +
                    hex(session) + ", which must be ended first";
       // SQLite's close_v2 can put off closing while statements are open, but a session must be
       // deleted before its connection, so this form has to refuse as well.
       const int rc = sqh_close_v2(other);
       sqh_session_delete(session);
       // The same connection closes normally once the session is gone, which shows that the
       // refusal left it open.
       EXPECT_EQ(sqh_close(other), 0);
       return rc;
     },
     21, false},
    {"closing the connection a changegroup's schema comes from",
     [](World &w) {
       handle other = nullptr;
       EXPECT_EQ(sqh_open(":memory:", &other), 0);
       handle group = nullptr;
       EXPECT_EQ(sqh_changegroup_new(&group), 0);
       // Taking the schema from a connection is what ties the group to it; before this call the
       // group needs no connection.
       EXPECT_EQ(sqh_changegroup_schema(group, other, "main"), 0);
       w.expected = "sqh_close: db: connection " + hex(other) + " is still needed by changegroup " +
                    hex(group) + ", which must be ended first";
       const int rc = sqh_close(other);
       sqh_changegroup_delete(group);
       EXPECT_EQ(sqh_close(other), 0);
       return rc;
     },
     21, false},
    {"a changeset iterator used after sqh_changeset_finalize",
     [](World &w) {
       handle session = nullptr;
       EXPECT_EQ(sqh_session_create(w.db, "main", &session), 0);
       EXPECT_EQ(sqh_session_attach(session, "t"), 0);
       // Changes a from 1 to 2 while the session records. The number of rows stays 1, as the test
       // checks at the end.
       EXPECT_EQ(sqh_exec(w.db, "UPDATE t SET a = a + 1", nullptr, nullptr, nullptr), 0);
       int size = 0;
       void *changes = nullptr;
       EXPECT_EQ(sqh_session_changeset(session, &size, &changes), 0);
       sqh_session_delete(session);
       handle iter = nullptr;
       EXPECT_EQ(sqh_changeset_start(&iter, size, changes), 0);
       // The iterator reads from the changes buffer, so it is finalized before the buffer is
       // freed.
       EXPECT_EQ(sqh_changeset_finalize(iter), 0);
       sqh_free(changes);
       w.expected = "sqh_changeset_next: pIter: changeset iterator " + hex(iter) +
                    " was finalized (sqh_changeset_finalize)";
       return sqh_changeset_next(iter);
     },
     21, false},
    {"a snapshot compared after sqh_snapshot_free",
     [](World &w) {
       const std::string file = scratch_path("snapshot.db");
       handle db = nullptr;
       EXPECT_EQ(sqh_open(file.c_str(), &db), 0);
       // A snapshot needs a database file in WAL mode and an open read transaction. BEGIN alone
       // does not start the read; the SELECT does.
       EXPECT_EQ(sqh_exec(db, "PRAGMA journal_mode=WAL; CREATE TABLE s(x); BEGIN; SELECT * FROM s",
                          nullptr, nullptr, nullptr),
                 0);
       handle snapshot = nullptr;
       EXPECT_EQ(sqh_snapshot_get(db, "main", &snapshot), 0) << sqh_errmsg(db);
       sqh_snapshot_free(snapshot);
       w.expected =
           "sqh_snapshot_cmp: p1: snapshot " + hex(snapshot) + " was freed (sqh_snapshot_free)";
       // Comparing a snapshot with itself would also give 0, so in this case the logged message is
       // what proves the refusal.
       const int rc = sqh_snapshot_cmp(snapshot, snapshot);
       EXPECT_EQ(sqh_exec(db, "COMMIT", nullptr, nullptr, nullptr), 0);
       EXPECT_EQ(sqh_close(db), 0);
       return rc;
     },
     0, false},
    // SQLite's own answers, which both builds give.
    {"closing a connection while a blob handle is open",
     [](World &w) {
       handle b = w.blob(0);
       w.expected = "";
       // SQLite refuses while the blob is open and keeps the connection, which TearDown then
       // closes.
       const int rc = sqh_close(w.db);
       sqh_blob_close(b);
       return rc;
     },
     SQH_BUSY, true},
    {"a blob write after its column became indexed",
     [](World &w) {
       handle b = w.blob(1);
       // The schema change expires the open blob handle. The two bytes written below would fit, so
       // the size is not the reason for SQH_ABORT.
       EXPECT_EQ(sqh_exec(w.db, "CREATE INDEX tb ON t(b)", nullptr, nullptr, nullptr), 0);
       w.expected = "";
       const int rc = sqh_blob_write(b, "zz", 2, 0);
       sqh_blob_close(b);
       return rc;
     },
     SQH_ABORT, true},
};

// Each case gets a fixture of its own, and so a new World with a new in-memory database.
class HostMistakes : public ::testing::TestWithParam<Mistake> {
 protected:
  // SQLite takes a log callback only while it is uninitialised, so this runs once, before the
  // first case opens a connection.
  static void SetUpTestSuite() { ASSERT_EQ(sqh_config_log(keep_misuse, nullptr), 0); }

  void SetUp() override {
    // Skipping returns from SetUp with world.db still null. TearDown runs even so, which is why it
    // tests for null first.
    if (!checked_library() && !GetParam().plain) GTEST_SKIP() << library_file() << " crashes";
    ASSERT_EQ(sqh_open(":memory:", &world.db), 0);
    ASSERT_EQ(sqh_exec(world.db, "CREATE TABLE t(a, b); INSERT INTO t VALUES (1, x'0102')", nullptr,
                       nullptr, nullptr),
              0);
    // Cleared last, so that nothing logged during the set-up counts against the case.
    logged.clear();
  }

  void TearDown() override {
    if (world.db == nullptr) return;
    EXPECT_EQ(first_value(world.db, "PRAGMA integrity_check"), "ok");
    // The close returns 0 only if the case ended every statement and blob that it opened on this
    // connection.
    EXPECT_EQ(sqh_close(world.db), 0);
  }

  World world;
};

TEST_P(HostMistakes, IsAnsweredAndLeavesTheConnectionUsable) {
  // Running the case also fills world.expected, so this has to come before the log is checked.
  EXPECT_EQ(GetParam().make(world), GetParam().answer);
  if (checked_library()) {
    if (world.expected.empty()) {
      // front() is evaluated only when the expectation fails, and then there is at least one
      // message.
      EXPECT_TRUE(logged.empty()) << logged.front();
    } else {
      ASSERT_FALSE(logged.empty()) << "nothing logged";
      // Only the last message is compared, so a case may cause others first, but its own mistake
      // must be the last to be logged.
      EXPECT_EQ(logged.back(), world.expected);
    }
  }
  EXPECT_EQ(first_value(world.db, "SELECT count(*) FROM t"), "1");
}

INSTANTIATE_TEST_SUITE_P(Cases, HostMistakes, ::testing::ValuesIn(mistakes),
                         [](const ::testing::TestParamInfo<Mistake> &info) {
                           std::string name;
                           // Test names may hold only letters, digits and underscores: "sqh_free
                           // twice" becomes sqh_free_twice. The descriptions must still differ
                           // after this replacement, because the names have to be unique.
                           for (const char *c = info.param.what; *c; ++c)
                             name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           return name;
                         });

}  // namespace

namespace {

// Threads: each with its own connection, or all on one serialized
// connection, preparing, stepping and finalizing their own statements and
// calling a function of their own (its context and values registered while it
// runs), with a finalized statement's use mixed in now and then.
void add_one(handle ctx, int, handle *values) { sqh_result_int(ctx, sqh_value_int(values[0]) + 1); }

// Workers only count here, and run_threads does the checking once they have ended. wrong_answers
// counts failed or wrong queries, unrefused the finalized statements that were not answered with
// 21.
std::atomic<int> wrong_answers, unrefused;

void work_on(handle db, int rounds) {
  for (int i = 0; i < rounds; ++i) {
    handle st = nullptr;
    if (sqh_prepare_v2(db, "SELECT add_one(?1)", -1, &st, nullptr) != 0) {
      ++wrong_answers;
      continue;
    }
    sqh_bind_int(st, 1, i);
    // Each round binds its own number and expects one more, so a mix-up between threads'
    // statements or values is likely to show as a wrong sum.
    if (sqh_step(st) != SQH_ROW || sqh_column_int(st, 0) != i + 1) ++wrong_answers;
    sqh_finalize(st);
    // Runs in rounds 0, 16, 32 and so on: 25 times in 400 rounds. The plain build is left out
    // because it does not refuse a finalized statement.
    if (checked_library() && i % 16 == 0 && sqh_step(st) != 21) ++unrefused;
  }
}

DWORD WINAPI own_connection(void *) {
  handle db = nullptr;
  if (sqh_open(":memory:", &db) != 0) return 1;
  // Functions belong to a connection, so each thread registers its own.
  sqh_create_function(db, "add_one", 1, SQH_UTF8, nullptr, add_one, nullptr, nullptr);
  work_on(db, 400);
  // The close result becomes the thread's exit code; a statement left open would make it nonzero
  // and fail the test.
  return sqh_close(db);
}

DWORD WINAPI shared_connection(void *db) {
  work_on(db, 400);
  return 0;
}

void run_threads(LPTHREAD_START_ROUTINE body, void *argument) {
  // The counters are shared by both tests, so they start again from zero before any thread exists.
  wrong_answers = 0;
  unrefused = 0;
  HANDLE threads[4];
  for (HANDLE &t : threads) t = CreateThread(nullptr, 0, body, argument, 0, nullptr);
  for (HANDLE t : threads) {
    WaitForSingleObject(t, INFINITE);
    // Starting at 1 makes a failed query for the exit code count as a failure.
    DWORD status = 1;
    GetExitCodeThread(t, &status);
    EXPECT_EQ(status, 0u);
    CloseHandle(t);
  }
  // Every thread has been waited for by now, so the counts are final.
  EXPECT_EQ(wrong_answers, 0);
  EXPECT_EQ(unrefused, 0);
}

TEST(Threads, EachWithItsOwnConnection) { run_threads(own_connection, nullptr); }

TEST(Threads, SharingASerializedConnection) {
  handle db = nullptr;
  // SQH_OPEN_FULLMUTEX asks for a serialized connection, which lets four threads call into it at
  // the same time.
  ASSERT_EQ(sqh_open_v2(":memory:", &db, SQH_OPEN_READWRITE | SQH_OPEN_CREATE | SQH_OPEN_FULLMUTEX,
                        nullptr),
            0);
  // Registered once, before the threads start, since they all use this one connection.
  ASSERT_EQ(sqh_create_function(db, "add_one", 1, SQH_UTF8, nullptr, add_one, nullptr, nullptr), 0);
  run_threads(shared_connection, db);
  // run_threads returns after all workers have ended, so no statement of theirs is still in use
  // when the connection closes.
  EXPECT_EQ(sqh_close(db), 0);
}

}  // namespace
