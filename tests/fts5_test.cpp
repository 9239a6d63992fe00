// FTS5 extended by a host: an auxiliary function and tokenizers written
// against the sqh_fts5_* entry points, held to FTS5's own (bm25, porter)
// and to the same code written in C against SQLite linked into this program.
// The corpus is a few hundred documents made from a fixed seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "database.h"
#include "fts5.h"
#include "host.h"
#include "sqlite3.h"

using namespace host;

namespace {

// ---- The corpus ----------------------------------------------------------------

const char *const kWords[] = {
    "alpha",   "beta",     "gamma",  "delta",   "epsilon", "zeta", "eta",        "theta",
    "iota",    "kappa",    "lambda", "mu",      "nu",      "xi",   "omicron",    "pi",
    "rho",     "sigma",    "tau",    "upsilon", "phi",     "chi",  "psi",        "omega",
    "red-fox", "blue_jay", "colour", "running", "runs",    "ran",  "connection", "connected"};
// The table holds 32 words, so the bounds drawn from this constant follow if a word is added. Any
// change to the table also changes every document made from it.
constexpr int kWordCount = sizeof kWords / sizeof *kWords;
constexpr int kDocuments = 300;

struct Document {
  std::string title, body;
};

// Zipf-like: low words far more often, so that phrases hit many rows and few.
std::vector<Document> corpus() {
  std::vector<Document> docs;
  // The seed and the unsigned arithmetic, which wraps modulo 2^32, make each call return the same
  // documents. The tests rely on this: both connections are filled by separate calls, and their
  // rowids are then compared.
  uint32_t state = 12345;
  auto next = [&state](uint32_t n) {
    state = state * 1103515245u + 12345u;
    // The low bits of such a generator repeat after short periods, so eight are dropped before the
    // remainder is taken. The result lies in 0 to n - 1, and n must not be zero.
    return (state >> 8) % n;
  };
  // The inner draw gives a bound from 1 to 32 and the outer one an index below it. Index 0 fits
  // under each bound and comes up about 12.7% of the time, while index 31 needs the bound 32 and
  // then the last of 32 values, 1 in 1024.
  auto word = [&] { return kWords[next(next(kWordCount) + 1)]; };
  for (int i = 0; i < kDocuments; ++i) {
    Document d;
    // Titles get 2 to 5 words and bodies 5 to 64. Both loops draw from the one generator, so
    // changing either range shifts every word that follows.
    for (int w = 0, n = 2 + next(4); w < n; ++w) d.title += (w ? " " : "") + std::string(word());
    for (int w = 0, n = 5 + next(60); w < n; ++w) d.body += (w ? " " : "") + std::string(word());
    docs.push_back(d);
  }
  return docs;
}

// Creates the rows through the host's entry points. ASSERT_* leaves just this function when it
// fails, so a caller goes on to its next statement with the failure already recorded.
void fill(handle db, const char *table) {
  ASSERT_EQ(sqh_exec(db, "BEGIN", nullptr, nullptr, nullptr), 0);
  handle insert = nullptr;
  const std::string sql = std::string("INSERT INTO ") + table + "(title, body) VALUES(?1, ?2)";
  ASSERT_EQ(sqh_prepare_v2(db, sql.c_str(), -1, &insert, nullptr), 0) << sqh_errmsg(db);
  // The temporary vector lives until the loop ends, so the references and the c_str() pointers
  // taken from it stay valid throughout an iteration.
  for (const Document &d : corpus()) {
    sqh_bind_text(insert, 1, d.title.c_str(), -1, -1);
    sqh_bind_text(insert, 2, d.body.c_str(), -1, -1);
    ASSERT_EQ(sqh_step(insert), SQH_DONE) << sqh_errmsg(db);
    // A statement that has been stepped must be reset before it takes new bindings. The old values
    // stay bound after a reset, but both parameters are set again on the next pass.
    sqh_reset(insert);
  }
  sqh_finalize(insert);
  ASSERT_EQ(sqh_exec(db, "COMMIT", nullptr, nullptr, nullptr), 0);
}

// The twin of fill() for the linked SQLite. It inserts the same documents in the same order, so
// that a document has the same rowid on both sides; keep the two in step.
void fill_linked(sqlite3 *db, const char *table) {
  ASSERT_EQ(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), 0);
  sqlite3_stmt *insert = nullptr;
  const std::string sql = std::string("INSERT INTO ") + table + "(title, body) VALUES(?1, ?2)";
  ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &insert, nullptr), 0) << sqlite3_errmsg(db);
  for (const Document &d : corpus()) {
    sqlite3_bind_text(insert, 1, d.title.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, d.body.c_str(), -1, SQLITE_TRANSIENT);
    ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE) << sqlite3_errmsg(db);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  ASSERT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), 0);
}

// Each row of a query as text, columns joined by '|' (doubles by their bits).
std::vector<std::string> rows(handle db, const std::string &sql, const char *match = nullptr) {
  std::vector<std::string> out;
  handle stmt = nullptr;
  // EXPECT is used because ASSERT_* can return only from a void function. The null check below
  // does the early exit instead, which also covers SQL that yields no statement.
  EXPECT_EQ(sqh_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), 0) << sql << sqh_errmsg(db);
  if (stmt == nullptr) return out;
  if (match) sqh_bind_text(stmt, 1, match, -1, -1);
  int rc;
  while ((rc = sqh_step(stmt)) == SQH_ROW) {
    std::string row;
    for (int i = 0; i < sqh_column_count(stmt); ++i) {
      if (i) row += "|";
      // Printing a double as decimal text would round it and hide a difference in the last bits.
      // Its eight bytes are read as an integer instead: 1.0 becomes 4607182418800017408, and two
      // doubles compare equal here just when their bits do.
      if (sqh_column_type(stmt, i) == SQH_FLOAT) {
        unsigned char cell[8];
        sqh_column_double_into(stmt, i, cell);
        row += std::to_string(read_int64(cell));
      } else {
        const char *text = reinterpret_cast<const char *>(sqh_column_text(stmt, i));
        row += text ? text : "NULL";
      }
    }
    out.push_back(row);
  }
  // The loop ends on whatever is not a row, so the last code has to tell the end of the result
  // from an error halfway through it.
  EXPECT_EQ(rc, SQH_DONE) << sql << ": " << sqh_errmsg(db);
  sqh_finalize(stmt);
  return out;
}

// Unlike rows(), this takes doubles as SQLite's own text. Results of the two functions can
// therefore be compared only for queries without floating-point columns, which holds for the
// describe, rowid and vocabulary queries below.
std::vector<std::string> linked_rows(sqlite3 *db, const std::string &sql,
                                     const char *match = nullptr) {
  std::vector<std::string> out;
  sqlite3_stmt *stmt = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), 0) << sqlite3_errmsg(db);
  if (stmt == nullptr) return out;
  if (match) sqlite3_bind_text(stmt, 1, match, -1, SQLITE_TRANSIENT);
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    std::string row;
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
      const char *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, i));
      row += (i ? "|" : "") + std::string(text ? text : "NULL");
    }
    out.push_back(row);
  }
  sqlite3_finalize(stmt);
  return out;
}

// Each query, bound to ?1 of sql, gives rows on both connections, the same.
template <size_t N>
void expect_same_matches(handle db, sqlite3 *linked, const char *sql,
                         const char *const (&queries)[N]) {
  // The linked result serves as the expected value. It must also be non-empty, since two
  // connections that both found nothing would otherwise agree and prove nothing.
  for (const char *query : queries) {
    const auto linked_result = linked_rows(linked, sql, query);
    EXPECT_EQ(rows(db, sql, query), linked_result) << query;
    EXPECT_FALSE(linked_result.empty()) << query;
  }
}

// FTS5 hands out its API through SQL: fts5() called with a pointer bound under the type name
// "fts5_api_ptr" writes the address into it. The name must match exactly, and api stays null if
// the pointer is not accepted or fts5() does not exist.
fts5_api *linked_fts5(sqlite3 *db) {
  fts5_api *api = nullptr;
  sqlite3_stmt *stmt = nullptr;
  sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &stmt, nullptr);
  sqlite3_bind_pointer(stmt, 1, &api, "fts5_api_ptr", nullptr);
  sqlite3_step(stmt);
  sqlite3_finalize(stmt);
  return api;
}

// ---- bm25, written by the host -------------------------------------------------

// The logarithm bm25 takes, from the library's own SQLite: `ln()` is the
// function FTS5 calls, so the host's scores match to the bit.
handle log_db = nullptr, log_stmt = nullptr;

// Works only between SetUp and TearDown of the Fts5 fixture, which own log_stmt. The statement
// runs on a connection of its own, apart from the query being scored.
double library_log(double x) {
  const value_cell argument = value_cell::of_double(x);
  sqh_bind_double(log_stmt, 1, argument.address());
  EXPECT_EQ(sqh_step(log_stmt), SQH_ROW);
  unsigned char cell[8];
  // The result is copied into local memory before the reset, so the value outlives the row it came
  // from.
  sqh_column_double_into(log_stmt, 0, cell);
  sqh_reset(log_stmt);
  return read_double(cell);
}

// Holds what bm25 needs for one query. The phrase count, average length and idf values are worked
// out once on the first row, while freq is scratch space refilled for each row.
struct Bm25Data {
  int phrases = 0;
  double avgdl = 0;
  std::vector<double> idf, freq;
};
// The test sets both to zero before each pair of queries. Equal counts of one show that the object
// was shared by the rows and released once.
int bm25_data_made = 0, bm25_data_freed = 0;

void free_bm25_data(void *p) {
  ++bm25_data_freed;
  delete static_cast<Bm25Data *>(p);
}

// Called by the phrase query once for each row that holds the phrase, with the address of the
// caller's counter. Returning SQH_OK keeps the scan going, so the counter ends as a number of
// rows, not of occurrences.
int count_hit(handle, handle, void *pUserData) {
  ++*static_cast<int64_t *>(pUserData);
  return SQH_OK;
}

// fts5Bm25Function's steps, in its order of operations.
void host_bm25(handle pApi, handle pFts, handle pCtx, int nVal, handle *apVal) {
  // The last argument, 0, leaves the data attached after reading it. A null result means that this
  // is the first row of the query, and the block below then builds the data.
  auto *data = static_cast<Bm25Data *>(sqh_fts5_get_auxdata(pApi, pFts, 0));
  if (data == nullptr) {
    data = new Bm25Data;
    ++bm25_data_made;
    data->phrases = sqh_fts5_phrase_count(pApi, pFts);
    alignas(8) int64_t rows = 0, tokens = 0;
    ASSERT_EQ(sqh_fts5_row_count(pApi, pFts, &rows), SQH_OK);
    // Column -1 asks for the tokens of all columns together. The division below cannot meet a zero
    // row count, because the function runs for a row that exists.
    ASSERT_EQ(sqh_fts5_column_total_size(pApi, pFts, -1, &tokens), SQH_OK);
    data->avgdl = static_cast<double>(tokens) / static_cast<double>(rows);
    for (int i = 0; i < data->phrases; ++i) {
      int64_t hits = 0;
      ASSERT_EQ(sqh_fts5_query_phrase(pApi, pFts, i, &hits, count_hit), SQH_OK);
      // With 300 rows and 100 hits this is ln(200.5 / 100.5), about 0.69. With 200 hits it is
      // about -0.69, and the next line raises it to 1e-6: a phrase found in more than half of the
      // rows must not lower the score of a row that has it.
      double idf = library_log((rows - hits + 0.5) / (hits + 0.5));
      if (idf <= 0.0) idf = 1e-6;
      data->idf.push_back(idf);
    }
    data->freq.resize(data->phrases);
    // From here FTS5 owns the object and calls free_bm25_data when it is done with it, so this
    // function must not delete it.
    ASSERT_EQ(sqh_fts5_set_auxdata(pApi, pFts, data, free_bm25_data), SQH_OK);
  }
  const double k1 = 1.2, b = 0.75;
  // The object outlives the row, so the counts of the row before must be cleared or they would add
  // up across the result.
  std::fill(data->freq.begin(), data->freq.end(), 0.0);
  int instances = 0;
  ASSERT_EQ(sqh_fts5_inst_count(pApi, pFts, &instances), SQH_OK);
  for (int i = 0; i < instances; ++i) {
    int phrase = 0, column = 0, offset = 0;
    ASSERT_EQ(sqh_fts5_inst(pApi, pFts, i, &phrase, &column, &offset), SQH_OK);
    double w = 1.0;
    // apVal holds the arguments after the table name, one weight per column from the left. A
    // column without an argument keeps 1.0: with the single weight 0.25, a hit in title counts
    // 0.25 and a hit in body 1.0.
    if (nVal > column) {
      unsigned char cell[8];
      sqh_value_double_into(apVal[column], cell);
      w = read_double(cell);
    }
    data->freq[phrase] += w;
  }
  int size = 0;
  // Again -1 means all columns, here the token count of the current row, to be set against the
  // average over the table.
  ASSERT_EQ(sqh_fts5_column_size(pApi, pFts, -1, &size), SQH_OK);
  const double D = static_cast<double>(size);
  double score = 0.0;
  // For a row of average length the denominator is freq + 1.2. One hit then gives 2.2 / 2.2 = 1
  // times the idf, and three hits give 6.6 / 4.2, about 1.57, so repeated hits count for less and
  // less. A phrase absent from the row adds zero.
  for (int i = 0; i < data->phrases; ++i)
    score += data->idf[i] *
             ((data->freq[i] * (k1 + 1.0)) / (data->freq[i] + k1 * (1 - b + b * D / data->avgdl)));
  // The sign is turned so that better matches get smaller numbers, and a plain ascending ORDER BY
  // puts the best row first.
  const value_cell result = value_cell::of_double(-1.0 * score);
  sqh_result_double(pCtx, result.address());
}

class Fts5 : public Database {
 protected:
  // The base SetUp must come first, since exec() and fill() work on its connection. The logarithm
  // statement is prepared here so that library_log() finds it ready when a query calls the host
  // function.
  void SetUp() override {
    Database::SetUp();
    exec("CREATE VIRTUAL TABLE docs USING fts5(title, body)");
    fill(db, "docs");
    ASSERT_EQ(sqh_open(":memory:", &log_db), 0);
    ASSERT_EQ(sqh_prepare_v2(log_db, "SELECT ln(?1)", -1, &log_stmt, nullptr), 0);
  }
  // The statement goes before its connection, because closing is refused while a statement is
  // unfinalized.
  void TearDown() override {
    sqh_finalize(log_stmt);
    sqh_close(log_db);
    Database::TearDown();
  }
};

// Runs nine queries with three sets of weights through both functions and compares rowids and
// scores. The queries cover single terms, phrases, column filters, NOT and NEAR, so phrase counts
// and hit positions vary.
TEST_F(Fts5, HostBm25RanksAndScoresAsBuiltInBm25ToTheBit) {
  ASSERT_EQ(sqh_fts5_create_function(db, "host_bm25", nullptr, host_bm25, nullptr), SQH_OK);
  const char *const queries[] = {
      "alpha", "alpha OR beta",  "gamma delta",  "\"delta epsilon\"",  "title:zeta OR body:eta",
      "omega", "colour NOT psi", "beta + gamma", "NEAR(alpha beta, 3)"};
  // Each entry is spliced in after the table name: none, one for each column, and one for the
  // title alone, which leaves the body at its default weight.
  const char *const weights[] = {"", ", 2.0, 0.5", ", 0.25"};
  size_t ranked = 0;
  for (const char *query : queries) {
    for (const char *w : weights) {
      bm25_data_made = bm25_data_freed = 0;
      const std::string tail = std::string("(docs") + w + ") FROM docs WHERE docs MATCH ?1";
      // Sorting by score and then by rowid fixes the order of rows with equal scores, so the two
      // lists can be compared element by element.
      const auto built_in = rows(db, "SELECT rowid, bm25" + tail + " ORDER BY 2, 1", query);
      const auto host = rows(db, "SELECT rowid, host_bm25" + tail + " ORDER BY 2, 1", query);
      EXPECT_EQ(host, built_in) << query << w;
      EXPECT_FALSE(built_in.empty()) << query;
      ranked += built_in.size();
      // One auxiliary-data object per query, kept across its rows and freed at its end.
      EXPECT_EQ(bm25_data_made, 1) << query;
      EXPECT_EQ(bm25_data_freed, 1) << query;
    }
  }
  // Guards against a corpus that has become too small or too sparse for the comparisons to mean
  // much.
  EXPECT_GT(ranked, 1000u);
}

// ---- Positions, as the host and as C read them ---------------------------------

// What an auxiliary function can read of a row, as one text, through any
// table of the interface's functions: the host's entry points or C's members.
template <class Api>
std::string described_row(const Api &api) {
  std::string out =
      "row " + std::to_string(api.rowid()) + " cols " + std::to_string(api.column_count()) + ";";
  int instances = 0;
  api.inst_count(&instances);
  for (int i = 0; i < instances; ++i) {
    int p = 0, c = 0, o = 0;
    api.inst(i, &p, &c, &o);
    const char *token = nullptr;
    int n = 0;
    // The code is written into the text instead of being asserted, so that a call failing on one
    // side must fail with the same code on the other.
    const int rc = api.inst_token(i, 0, &token, &n);
    out += " inst " + std::to_string(p) + ":" + std::to_string(c) + ":" + std::to_string(o) + "=" +
           (rc == SQLITE_OK && token ? std::string(token, n) : "rc" + std::to_string(rc));
  }
  for (int p = 0; p < api.phrase_count(); ++p) {
    out += "; phrase " + std::to_string(p) + " size " + std::to_string(api.phrase_size(p));
    for (int t = 0; t < api.phrase_size(p); ++t) {
      const char *token = nullptr;
      int n = 0;
      api.query_token(p, t, &token, &n);
      out += " " + std::string(token, n);
    }
    Fts5PhraseIter iter;
    int c = 0, o = 0;
    // Both iterators report their end by a negative column, and a phrase with no hit in the row
    // ends at once. That occurs with OR, where a row may match through another phrase. The first
    // call of each loop sets up iter afresh, so one object serves both.
    for (api.phrase_first(p, &iter, &c, &o); c >= 0; api.phrase_next(&iter, &c, &o))
      out += " @" + std::to_string(c) + "." + std::to_string(o);
    for (api.phrase_first_column(p, &iter, &c); c >= 0; api.phrase_next_column(&iter, &c))
      out += " col" + std::to_string(c);
  }
  for (int c = 0; c < api.column_count(); ++c) {
    int size = 0, n = 0;
    const char *text = nullptr;
    api.column_size(c, &size);
    api.column_text(c, &text, &n);
    // Twelve bytes are enough to show that the right column was read, and they keep a failure
    // message readable.
    out += "; col " + std::to_string(c) + " size " + std::to_string(size) + " text " +
           std::string(text, n).substr(0, 12);
  }
  return out;
}

// The host's side: every call through an entry point, the iterator in host memory.
struct HostApi {
  // Both handles belong to the running callback, so a HostApi must not be kept after the function
  // returns.
  handle a, f;
  int64_t rowid() const {
    unsigned char cell[8];
    // Reads the rowid in both forms on offer, one into the caller's buffer and one as a cell that
    // the caller has to release, and requires them to agree.
    sqh_fts5_rowid_into(a, f, cell);
    void *own = sqh_fts5_rowid(a, f);
    EXPECT_EQ(read_int64(own), read_int64(cell));
    free_cell(own);
    return read_int64(cell);
  }
  int column_count() const { return sqh_fts5_column_count(a, f); }
  int inst_count(int *n) const { return sqh_fts5_inst_count(a, f, n); }
  int inst(int i, int *p, int *c, int *o) const { return sqh_fts5_inst(a, f, i, p, c, o); }
  int inst_token(int i, int t, const char **z, int *n) const {
    return sqh_fts5_inst_token(a, f, i, t, z, n);
  }
  int phrase_count() const { return sqh_fts5_phrase_count(a, f); }
  int phrase_size(int p) const { return sqh_fts5_phrase_size(a, f, p); }
  int query_token(int p, int t, const char **z, int *n) const {
    return sqh_fts5_query_token(a, f, p, t, z, n);
  }
  int phrase_first(int p, Fts5PhraseIter *it, int *c, int *o) const {
    return sqh_fts5_phrase_first(a, f, p, it, c, o);
  }
  void phrase_next(Fts5PhraseIter *it, int *c, int *o) const {
    sqh_fts5_phrase_next(a, f, it, c, o);
  }
  int phrase_first_column(int p, Fts5PhraseIter *it, int *c) const {
    return sqh_fts5_phrase_first_column(a, f, p, it, c);
  }
  void phrase_next_column(Fts5PhraseIter *it, int *c) const {
    sqh_fts5_phrase_next_column(a, f, it, c);
  }
  int column_size(int c, int *n) const { return sqh_fts5_column_size(a, f, c, n); }
  int column_text(int c, const char **z, int *n) const {
    return sqh_fts5_column_text(a, f, c, z, n);
  }
};

// C's side, on SQLite linked in.
struct LinkedApi {
  // The members carry the same names and parameter orders as those of HostApi, which is what lets
  // described_row() compile against either. A method added to one is needed in the other once the
  // template uses it.
  const Fts5ExtensionApi *a;
  Fts5Context *f;
  int64_t rowid() const { return a->xRowid(f); }
  int column_count() const { return a->xColumnCount(f); }
  int inst_count(int *n) const { return a->xInstCount(f, n); }
  int inst(int i, int *p, int *c, int *o) const { return a->xInst(f, i, p, c, o); }
  int inst_token(int i, int t, const char **z, int *n) const {
    return a->xInstToken(f, i, t, z, n);
  }
  int phrase_count() const { return a->xPhraseCount(f); }
  int phrase_size(int p) const { return a->xPhraseSize(f, p); }
  int query_token(int p, int t, const char **z, int *n) const {
    return a->xQueryToken(f, p, t, z, n);
  }
  int phrase_first(int p, Fts5PhraseIter *it, int *c, int *o) const {
    return a->xPhraseFirst(f, p, it, c, o);
  }
  void phrase_next(Fts5PhraseIter *it, int *c, int *o) const { a->xPhraseNext(f, it, c, o); }
  int phrase_first_column(int p, Fts5PhraseIter *it, int *c) const {
    return a->xPhraseFirstColumn(f, p, it, c);
  }
  void phrase_next_column(Fts5PhraseIter *it, int *c) const { a->xPhraseNextColumn(f, it, c); }
  int column_size(int c, int *n) const { return a->xColumnSize(f, c, n); }
  int column_text(int c, const char **z, int *n) const { return a->xColumnText(f, c, z, n); }
};

void host_describe(handle pApi, handle pFts, handle pCtx, int, handle *) {
  const std::string text = described_row(HostApi{pApi, pFts});
  sqh_result_text(pCtx, text.c_str(), -1, -1);
}

// The string is destroyed on return, so SQLITE_TRANSIENT is required to make SQLite take its own
// copy.
void linked_describe(const Fts5ExtensionApi *pApi, Fts5Context *pFts, sqlite3_context *pCtx, int,
                     sqlite3_value **) {
  const std::string text = described_row(LinkedApi{pApi, pFts});
  sqlite3_result_text(pCtx, text.c_str(), -1, SQLITE_TRANSIENT);
}

TEST_F(Fts5, InstancesPhraseIteratorsAndTokensAreWhatCReads) {
  // The entry points write the iterator into memory supplied by the caller, so its size is part of
  // the agreement between the two sides.
  static_assert(sizeof(Fts5PhraseIter) == 2 * sizeof(void *));  // sqh_fts5_phrase_iter
  ASSERT_EQ(sqh_fts5_create_function(db, "describe", nullptr, host_describe, nullptr), SQH_OK);
  sqlite3 *linked = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &linked), 0);
  ASSERT_EQ(sqlite3_exec(linked, "CREATE VIRTUAL TABLE docs USING fts5(title, body)", nullptr,
                         nullptr, nullptr),
            0);
  fill_linked(linked, "docs");
  fts5_api *api = linked_fts5(linked);
  ASSERT_NE(api, nullptr);
  ASSERT_EQ(api->xCreateFunction(api, "describe", nullptr, linked_describe, nullptr), 0);
  // These take different paths through the position data: two phrases in one row, a phrase of two
  // tokens, a hit limited to a column, a prefix, a NEAR group and a match at the start of a
  // column.
  const char *const queries[] = {"alpha beta",     "\"gamma delta\" OR epsilon", "title:zeta",
                                 "alph* NOT beta", "NEAR(kappa lambda mu, 5)",   "^colour"};
  expect_same_matches(
      db, linked, "SELECT describe(docs) FROM docs WHERE docs MATCH ?1 ORDER BY rowid", queries);
  sqlite3_close(linked);
}

// ---- Tokenizers -----------------------------------------------------------------

// Splits on spaces, '-' and '_', folds ASCII case, and reports "color" at
// the place of each "colour" as a colocated synonym.
template <class Emit>
int split_words(const char *text, int n, Emit emit) {
  // There is no step in the loop header; the two inner loops advance i. Positions are byte
  // offsets, the end exclusive: "red-fox" gives "red" at 0 to 3 and "fox" at 4 to 7.
  for (int i = 0; i < n;) {
    while (i < n && (text[i] == ' ' || text[i] == '-' || text[i] == '_')) ++i;
    const int start = i;
    std::string word;
    while (i < n && text[i] != ' ' && text[i] != '-' && text[i] != '_')
      word += static_cast<char>(text[i] >= 'A' && text[i] <= 'Z' ? text[i] + 32 : text[i]), ++i;
    // Happens when the text ends in separators: the first inner loop has then reached the end and
    // no word is left.
    if (word.empty()) break;
    int rc = emit(0, word, start, i);
    // The colocated flag gives the synonym the same token position as the word before it, so
    // phrases and offsets are not shifted. It is sent only if the first token was accepted, and a
    // code other than SQLITE_OK ends the split and goes back to FTS5.
    if (rc == SQLITE_OK && word == "colour") rc = emit(FTS5_TOKEN_COLOCATED, "color", start, i);
    if (rc != SQLITE_OK) return rc;
  }
  return SQLITE_OK;
}

// The host's tokenizer; what it was created with and the locales it saw.
std::vector<std::string> host_tokenizer_locales;
int host_tokenizers_alive = 0;
int host_tokenizer_destroyed = 0;

// The tokenizer has no state, so the address of a static serves as its instance and the delete
// function has no memory to free. The pointer is stored by memcpy because the output parameter
// arrives untyped.
int host_create(void *, char **, int, void *ppOut) {
  ++host_tokenizers_alive;
  static int instance;
  void *tokenizer = &instance;
  std::memcpy(ppOut, &tokenizer, sizeof tokenizer);
  return SQH_OK;
}
void host_delete(void *) { --host_tokenizers_alive; }
// The locale comes with a length, so the string is built from both. A null locale means that the
// text has none, and it is not recorded.
int host_tokenize(void *, void *pCtx, int, const void *pText, int nText, const void *pLocale,
                  int nLocale, void *xToken) {
  if (pLocale) host_tokenizer_locales.emplace_back(static_cast<const char *>(pLocale), nLocale);
  return split_words(
      static_cast<const char *>(pText), nText, [&](int flags, const std::string &w, int s, int e) {
        // xToken is opaque here and goes back with the pCtx it came with. The code returned must
        // reach split_words() so that FTS5 can stop the tokenizing.
        return sqh_fts5_token(xToken, pCtx, flags, w.data(), static_cast<int>(w.size()), s, e);
      });
}
void host_tokenizer_destroy(void *) { ++host_tokenizer_destroyed; }

int linked_create(void *, const char **, int, Fts5Tokenizer **ppOut) {
  static int instance;
  *ppOut = reinterpret_cast<Fts5Tokenizer *>(&instance);
  return SQLITE_OK;
}
void linked_delete(Fts5Tokenizer *) {}
int linked_tokenize(Fts5Tokenizer *, void *pCtx, int, const char *pText, int nText, const char *,
                    int, int (*xToken)(void *, int, const char *, int, int, int)) {
  return split_words(pText, nText, [&](int flags, const std::string &w, int s, int e) {
    return xToken(pCtx, flags, w.data(), static_cast<int>(w.size()), s, e);
  });
}

// The vocabulary table has one row per token occurrence. Sorting by all four columns makes the two
// lists comparable whatever order the tables yield.
const char *const kVocabulary =
    "SELECT term, doc, col, offset FROM vocab ORDER BY term, doc, col, offset";
// The corpus holds "colour" but not "color", so "color" can match only through the synonym. The
// phrase "red fox" needs the hyphen to split "red-fox" into neighbouring tokens, and "blue_jay"
// shows that query text passes through the tokenizer too.
const char *const kTokenizerQueries[] = {"red",    "fox",         "jay AND blue", "color",
                                         "colour", "\"red fox\"", "colo*",        "blue_jay"};

TEST_F(Fts5, HostTokenizerIndexesAsTheSameTokenizerInC) {
  // Must come before the tables are created, since CREATE VIRTUAL TABLE looks the tokenizer up by
  // name and creates an instance of it.
  ASSERT_EQ(sqh_fts5_create_tokenizer(db, "splitter", nullptr, host_create, host_delete,
                                      host_tokenize, host_tokenizer_destroy),
            SQH_OK);
  exec(
      "CREATE VIRTUAL TABLE split USING fts5(title, body, tokenize = 'splitter');"
      "CREATE VIRTUAL TABLE vocab USING fts5vocab(split, 'instance')");
  fill(db, "split");
  sqlite3 *linked = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &linked), 0);
  fts5_api *api = linked_fts5(linked);
  // The leading 2 is the version of the structure, which comes before its three functions.
  fts5_tokenizer_v2 methods{2, linked_create, linked_delete, linked_tokenize};
  ASSERT_EQ(api->xCreateTokenizer_v2(api, "splitter", nullptr, &methods, nullptr), 0);
  ASSERT_EQ(
      sqlite3_exec(linked,
                   "CREATE VIRTUAL TABLE split USING fts5(title, body, tokenize = 'splitter');"
                   "CREATE VIRTUAL TABLE vocab USING fts5vocab(split, 'instance')",
                   nullptr, nullptr, nullptr),
      0);
  fill_linked(linked, "split");

  const auto vocabulary = linked_rows(linked, kVocabulary);
  EXPECT_EQ(rows(db, kVocabulary), vocabulary);
  EXPECT_GT(vocabulary.size(), 5000u);
  expect_same_matches(db, linked, "SELECT rowid FROM split WHERE split MATCH ?1 ORDER BY rowid",
                      kTokenizerQueries);
  sqlite3_close(linked);
  EXPECT_GT(host_tokenizers_alive, 0);
  // Closing the connection has to delete the tokenizer instances and then call the destructor
  // given at registration. This is why the counts are checked after it and not before.
  ASSERT_EQ(sqh_close(db), 0);
  db = nullptr;
  // The fixture's TearDown still expects a connection in db, so a new one replaces the one closed
  // here.
  ASSERT_EQ(sqh_open(":memory:", &db), 0);
  EXPECT_EQ(host_tokenizers_alive, 0);
  EXPECT_EQ(host_tokenizer_destroyed, 1);
}

// A host tokenizer around FTS5's porter, as FTS5's own wrappers are made:
// found, created with the user data found with it, called, deleted.
struct Wrapped {
  // methods belongs to FTS5 and is merely borrowed. instance was created by wrap_create and must
  // be given back through the same methods, which is why the two are kept together.
  fts5_tokenizer_v2 *methods = nullptr;
  Fts5Tokenizer *instance = nullptr;
};
// Carries the outer callback and its context through porter, which passes on a single pointer. It
// lives on the stack of wrap_tokenize, and that suffices because the tokens arrive before that
// call returns.
struct Forward {
  void *xToken, *pCtx;
};

int wrap_create(void *pUserData, char **azArg, int nArg, void *ppOut) {
  auto *w = new Wrapped;
  void *porter_data = nullptr;
  // pUserData is the connection handle given when the tokenizer was registered. porter_data, found
  // along with the methods, must go to porter's own create function.
  int rc = sqh_fts5_find_tokenizer(pUserData, "porter", &porter_data, &w->methods);
  if (rc == SQH_OK)
    rc = sqh_fts5_tokenizer_create(w->methods, porter_data, azArg, nArg, &w->instance);
  // On failure nothing is written to ppOut, so the wrapper has to be freed here; the code returned
  // makes the CREATE statement fail.
  if (rc != SQH_OK) {
    delete w;
    return rc;
  }
  std::memcpy(ppOut, &w, sizeof w);
  return SQH_OK;
}
void wrap_delete(void *p) {
  auto *w = static_cast<Wrapped *>(p);
  // Porter's instance goes first, because it can be reached only through the wrapper.
  sqh_fts5_tokenizer_delete(w->methods, w->instance);
  delete w;
}
// Porter calls this with the Forward as its context; the token then goes on with the context that
// FTS5 supplied. Returning the result lets a stop or an error travel back through porter.
int forward_token(void *pCtx, int tflags, const void *pToken, int nToken, int iStart, int iEnd) {
  const auto *f = static_cast<Forward *>(pCtx);
  return sqh_fts5_token(f->xToken, f->pCtx, tflags, pToken, nToken, iStart, iEnd);
}
int wrap_tokenize(void *p, void *pCtx, int flags, const void *pText, int nText, const void *pLocale,
                  int nLocale, void *xToken) {
  auto *w = static_cast<Wrapped *>(p);
  Forward forward{xToken, pCtx};
  return sqh_fts5_tokenizer_tokenize(w->methods, w->instance, &forward, flags, pText, nText,
                                     pLocale, nLocale, forward_token);
}

TEST_F(Fts5, WrappedPorterIndexesAsPorter) {
  ASSERT_EQ(sqh_fts5_create_tokenizer(db, "host_porter", db, wrap_create, wrap_delete,
                                      wrap_tokenize, nullptr),
            SQH_OK);
  exec(
      "CREATE VIRTUAL TABLE own USING fts5(title, body, tokenize = 'porter');"
      "CREATE VIRTUAL TABLE wrapped USING fts5(title, body, tokenize = 'host_porter');"
      "CREATE VIRTUAL TABLE own_vocab USING fts5vocab(own, 'instance');"
      "CREATE VIRTUAL TABLE wrapped_vocab USING fts5vocab(wrapped, 'instance')");
  fill(db, "own");
  fill(db, "wrapped");
  const auto own = rows(db, "SELECT * FROM own_vocab ORDER BY 1, 2, 3, 4");
  EXPECT_EQ(rows(db, "SELECT * FROM wrapped_vocab ORDER BY 1, 2, 3, 4"), own);
  // "connect" is not a word of the corpus. It can only be the stem of "connection" and
  // "connected", so finding it shows that stemming took place.
  EXPECT_FALSE(rows(db, "SELECT 1 FROM own_vocab WHERE term = 'connect'").empty());
  for (const char *query : {"run", "running", "connected", "connection AND ran"}) {
    const auto porter = rows(db, "SELECT rowid FROM own WHERE own MATCH ?1", query);
    EXPECT_EQ(rows(db, "SELECT rowid FROM wrapped WHERE wrapped MATCH ?1", query), porter);
    EXPECT_FALSE(porter.empty()) << query;
  }
  // Arguments reach the wrapped tokenizer: porter's own parent, and its error.
  exec("CREATE VIRTUAL TABLE ascii USING fts5(x, tokenize = 'host_porter ascii')");
  // The argument after the name reaches porter as the tokenizer it should wrap. The unknown name
  // makes porter's create function fail, and the code passes through wrap_create to the statement.
  EXPECT_NE(sqh_exec(db, "CREATE VIRTUAL TABLE bad USING fts5(x, tokenize = 'host_porter nosuch')",
                     nullptr, nullptr, nullptr),
            SQH_OK);
}

// ---- Locales ------------------------------------------------------------------

void host_locales(handle pApi, handle pFts, handle pCtx, int, handle *) {
  std::string out;
  for (int c = 0; c < sqh_fts5_column_count(pApi, pFts); ++c) {
    const char *locale = nullptr;
    int n = 0;
    EXPECT_EQ(sqh_fts5_column_locale(pApi, pFts, c, &locale, &n), SQH_OK);
    out += (c ? "," : "") + (locale ? std::string(locale, n) : "-");
  }
  // Tokenized with a locale through the table's own tokenizer.
  int tokens = 0;
  auto count = [](void *p, int, const void *, int, int, int) {
    ++*static_cast<int *>(p);
    return SQH_OK;
  };
  // "a-b c" is five bytes and splits into three tokens; "d_e" below adds two, which gives the
  // "tokens 5" the test expects. The cast turns the captureless lambda into the plain function
  // pointer that the call takes.
  EXPECT_EQ(
      sqh_fts5_tokenize_v2(pApi, pFts, "a-b c", 5, "aux", 3, &tokens,
                           static_cast<int (*)(void *, int, const void *, int, int, int)>(count)),
      SQH_OK);
  EXPECT_EQ(
      sqh_fts5_tokenize(pApi, pFts, "d_e", 3, &tokens,
                        static_cast<int (*)(void *, int, const void *, int, int, int)>(count)),
      SQH_OK);
  out += " tokens " + std::to_string(tokens);
  sqh_result_text(pCtx, out.c_str(), -1, -1);
}

TEST_F(Fts5, LocalesPassThroughToTokenizerAndAuxiliaryFunction) {
  ASSERT_EQ(sqh_fts5_create_tokenizer(db, "splitter", nullptr, host_create, host_delete,
                                      host_tokenize, nullptr),
            SQH_OK);
  ASSERT_EQ(sqh_fts5_create_function(db, "locales", nullptr, host_locales, nullptr), SQH_OK);
  // The list is shared by the tests that use this tokenizer, so it is emptied before this one
  // looks for its own locales.
  host_tokenizer_locales.clear();
  exec(
      "CREATE VIRTUAL TABLE loc USING fts5(a, b, locale = 1, tokenize = 'splitter');"
      "INSERT INTO loc VALUES(fts5_locale('en_GB', 'the colour'), 'plain-text');"
      "INSERT INTO loc VALUES('no locale', fts5_locale('de', 'farbe_rot'))");
  // Row 1 matches through the synonym of "colour", row 2 because "farbe_rot" splits at the
  // underscore. A column stored without fts5_locale() shows as "-".
  EXPECT_EQ(rows(db, "SELECT rowid, locales(loc) FROM loc WHERE loc MATCH 'color OR rot'"),
            (std::vector<std::string>{"1|en_GB,- tokens 5", "2|-,de tokens 5"}));
  // The first two were seen while the rows were tokenized, and "aux" came from the
  // sqh_fts5_tokenize_v2 call in host_locales.
  for (const char *expected : {"en_GB", "de", "aux"})
    EXPECT_NE(std::find(host_tokenizer_locales.begin(), host_tokenizer_locales.end(), expected),
              host_tokenizer_locales.end())
        << expected;
  EXPECT_EQ(rows(db, "SELECT fts5_get_locale(loc, 0) FROM loc WHERE loc MATCH 'colour'"),
            std::vector<std::string>{"en_GB"});
}

// ---- User data and a query-phrase scan stopped early ------------------------------

int phrase_rows = 0;
// Only its address matters: the callback checks that the pointer comes back unchanged.
int registered_user_data;

int phrase_row(handle pApi, handle pFts, void *) {
  ++phrase_rows;
  EXPECT_EQ(sqh_fts5_column_count(pApi, pFts), 2);
  return phrase_rows == 3 ? SQH_DONE : SQH_OK;  // SQH_DONE stops the scan without an error
}

void keep_handles(handle pApi, handle pFts, handle pCtx, int, handle *) {
  EXPECT_EQ(sqh_fts5_user_data(pApi, pFts), &registered_user_data);
  // Cleared for each call, since phrase_row counts on from whatever is there and stops when the
  // count reaches three.
  phrase_rows = 0;
  EXPECT_EQ(sqh_fts5_query_phrase(pApi, pFts, 0, nullptr, phrase_row), SQH_OK);
  EXPECT_EQ(phrase_rows, 3);
  sqh_result_int(pCtx, phrase_rows);
}

TEST_F(Fts5, UserDataAndQueryPhraseStopping) {
  ASSERT_EQ(sqh_fts5_create_function(db, "keep", &registered_user_data, keep_handles, nullptr),
            SQH_OK);
  // LIMIT 1 yields a single result row. Its value 3 is the number of rows the inner scan visited
  // before it was stopped, so "alpha" must occur in at least three documents.
  EXPECT_EQ(rows(db, "SELECT keep(docs) FROM docs WHERE docs MATCH 'alpha' LIMIT 1"),
            std::vector<std::string>{"3"});
}

TEST_F(Fts5, FindTokenizerAnswersForUnknownNamesAndTheDefault) {
  void *user = nullptr;
  fts5_tokenizer_v2 *methods = nullptr;
  EXPECT_EQ(sqh_fts5_find_tokenizer(db, "nosuch", &user, &methods), SQH_ERROR);
  // A null name asks for the default tokenizer. The user pointer returned with it is needed for
  // the create call that follows.
  ASSERT_EQ(sqh_fts5_find_tokenizer(db, nullptr, &user, &methods), SQH_OK);
  Fts5Tokenizer *instance = nullptr;
  ASSERT_EQ(sqh_fts5_tokenizer_create(methods, user, nullptr, 0, &instance), SQH_OK);
  std::vector<std::string> tokens;
  // Each token is copied into the vector at once, because its buffer need not last beyond the
  // callback.
  auto collect = [](void *p, int, const void *t, int n, int, int) {
    static_cast<std::vector<std::string> *>(p)->emplace_back(static_cast<const char *>(t), n);
    return SQH_OK;
  };
  // The length counts bytes: the two accented letters take two each in UTF-8, so the 17 characters
  // make 19. The expected tokens show the folding of case, the removal of accents and the split at
  // the hyphen.
  EXPECT_EQ(
      sqh_fts5_tokenizer_tokenize(
          methods, instance, &tokens, FTS5_TOKENIZE_DOCUMENT, "Ünïcode Sixty-one", 19, nullptr, 0,
          static_cast<int (*)(void *, int, const void *, int, int, int)>(collect)),
      SQH_OK);
  EXPECT_EQ(tokens, (std::vector<std::string>{"unicode", "sixty", "one"}));
  sqh_fts5_tokenizer_delete(methods, instance);
}

// sqh_close inside a transaction, refused (SQH_BUSY) for an unfinalized
// statement: SQLite has rolled back the FTS5 table's part of the
// transaction by then, so the whole of it is rolled back, and the index
// stays sound.
TEST(Fts5Close, ARefusedCloseLeavesNoHalfTransaction) {
  // Opens its own connection rather than using the fixture, since closing it is the subject of the
  // test.
  handle db = nullptr;
  ASSERT_EQ(sqh_open(":memory:", &db), 0);
  auto exec = [db](const char *sql) { return sqh_exec(db, sql, nullptr, nullptr, nullptr); };
  // Both tables are created outside the transaction, so they survive its rollback; the two
  // inserted rows do not.
  ASSERT_EQ(exec("CREATE TABLE t(x); CREATE VIRTUAL TABLE s USING fts5(x);"
                 "BEGIN; INSERT INTO t VALUES(1); INSERT INTO s VALUES('a b c')"),
            SQH_OK);
  handle open_statement = nullptr;
  // The statement is never stepped. Being prepared and not finalized is enough to have the close
  // refused.
  ASSERT_EQ(sqh_prepare_v2(db, "SELECT x FROM t", -1, &open_statement, nullptr), SQH_OK);
  EXPECT_EQ(sqh_close(db), SQH_BUSY);
  EXPECT_EQ(sqh_get_autocommit(db), 1);
  // Runs without an open transaction and so commits by itself, which also shows that the
  // connection is still usable after the refusal.
  EXPECT_EQ(exec("INSERT INTO s VALUES('b c d')"), SQH_OK);
  EXPECT_EQ(exec("COMMIT"), SQH_ERROR);  // no transaction is open
  EXPECT_EQ(exec("INSERT INTO s(s) VALUES('integrity-check')"), SQH_OK) << sqh_errmsg(db);
  // The row put into t inside the transaction is gone, and s holds just the row inserted after the
  // refused close, hence "0|1".
  EXPECT_EQ(rows(db, "SELECT (SELECT count(*) FROM t), (SELECT count(*) FROM s)"),
            std::vector<std::string>{"0|1"});
  sqh_finalize(open_statement);
  EXPECT_EQ(sqh_close(db), SQH_OK);
}

}  // namespace
