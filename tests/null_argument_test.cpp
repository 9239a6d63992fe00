// Every entry point that takes a handle or a text, or a slot or callback
// that the export list marks, called with that argument 0 and harmless other
// arguments (live handles of the other kinds, from inside a host SQL
// function so that a live context exists). Nothing may crash; a destructor
// given with data is called once; where the export list marks the argument
// for the frame (`!`), the answer is the frame's: 21 or the
// listed answer for a code, 0 for an address, 0.0 for a float, a cell
// holding 0 for a result cell, nothing for no result.
//
// The calls run in a child process, which reports each finished call on its
// standard output; a crash ends the child, and the parent starts a new one
// after the call that crashed, so that every crash is found in one run.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "callbacks.h"
#include "host.h"
#include "process.h"
#include "words.h"

using namespace host;

namespace {

// ---- The export list, as the test reads it ---------------------------------

struct Listed {
  const char *name;
  int bytes;
  std::vector<std::string> kinds;  // the result first, then each parameter
};

#define SQH_EXPORT_ENTRY(name, bytes, ...) {#name, bytes, {__VA_ARGS__}},
const std::vector<Listed> listed = {
#include "export_list.inc"
};
#undef SQH_EXPORT_ENTRY

// The handle kinds, from the kind table.
#define SQH_PARAM_KIND(name, handle, admits) handle ? #name : nullptr,
const char *const param_kinds[] = {
#include "kinds.inc"
};

// A kind as listed: the frame's guard mark `!` (with its answer for a null
// code, if any) follows the kind itself.
std::string base_kind(const std::string &kind) { return kind.substr(0, kind.find('!')); }
bool is_guarded(const std::string &kind) { return kind.find('!') != std::string::npos; }

bool is_handle(const std::string &kind) {
  for (const char *h : param_kinds)
    if (h != nullptr && base_kind(kind) == h) return true;
  return false;
}

// Flags whose 1 would hand the scratch data to SQLite to free (the host's
// mistake, not the frame's): there the harmless value is 0.
bool hands_over_data(const Listed &entry, size_t position) {
  return std::string(entry.name) == "sqh_deserialize" && position == 5;  // mFlags
}

struct Case {
  const Listed *entry;
  int position;  // of the null handle, counting parameters from 0
};

std::vector<Case> cases() {
  std::vector<Case> all;
  for (const Listed &e : listed)
    for (size_t p = 1; p < e.kinds.size(); ++p)
      if (is_handle(e.kinds[p]) || base_kind(e.kinds[p]) == "text" ||
          base_kind(e.kinds[p]) == "text16" || is_guarded(e.kinds[p]))
        all.push_back({&e, static_cast<int>(p - 1)});
  return all;
}

using words::call_words;
using words::word;

// What sqh-api.json says SQLite answers for a null handle or text whose
// answer is SQLite's: each "which answers N" of a zero_means, by entry
// point and parameter position.
std::map<std::pair<std::string, int>, int> documented_answers() {
  std::map<std::pair<std::string, int>, int> answers;
  std::ifstream in(INTERFACE_FILE);
  const std::regex entry_name(R"re(^    \{"name": "(sqh_[a-z0-9_]+)", "family")re");
  const std::regex parameter(
      R"re(\{"kind": "[^"]*", "name": "[^"]*"(, "callback_type": "[^"]*")?, "zero": "([a-z]*)"(, "zero_means": "([^"]*)")?)re");
  const std::regex sqlite_answers(R"re(^by SQLite itself, which answers (-?[0-9]+))re");
  std::string name;
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_search(line, m, entry_name)) name = m[1];
    if (line.find("\"parameters\": [") == std::string::npos) continue;
    int position = 0;
    for (auto it = std::sregex_iterator(line.begin(), line.end(), parameter);
         it != std::sregex_iterator(); ++it, ++position) {
      const std::string means = (*it)[4];
      std::smatch n;
      if (std::regex_search(means, n, sqlite_answers)) answers[{name, position}] = std::stoi(n[1]);
    }
  }
  return answers;
}

// ---- The child: live handles and harmless arguments ---------------------------

struct Live {
  handle db = nullptr, other_db = nullptr, stmt = nullptr, blob = nullptr, backup = nullptr;
  handle mutex = nullptr, vfs = nullptr, ctx = nullptr, value = nullptr;
  handle wal_db = nullptr, snapshot = nullptr, str = nullptr;
  handle session_db = nullptr, session = nullptr, iter = nullptr, changegroup = nullptr;
  handle rebaser = nullptr;
  handle fts5api = nullptr, fts5ctx = nullptr, tokenizer = nullptr, fts5tok = nullptr;
  handle intck_db = nullptr, intck = nullptr, expert = nullptr;
  int changeset_size = 0;
  void *changeset = nullptr;
};

alignas(8) unsigned char scratch[4][256];  // data, buffers, slots, structures
const value_cell one = value_cell::of_int64(1);

std::vector<word> arguments(const Case &c, const Live &live) {
  std::vector<word> a;
  const std::vector<std::string> &kinds = c.entry->kinds;
  std::memset(scratch, 0, sizeof scratch);
  for (size_t p = 1; p < kinds.size(); ++p) {
    const std::string k = base_kind(kinds[p]);
    word w = 0;
    if (static_cast<int>(p - 1) == c.position) w = 0;
    else if (hands_over_data(*c.entry, p - 1)) w = 0;
    else if (k == "int" || k == "count" || k == "enc") w = 1;
    else if (k == "float") w = 0x3F800000;  // 1.0f
    else if (k == "text") w = reinterpret_cast<word>("main");
    else if (k == "text16") w = reinterpret_cast<word>(u"main");
    else if (k == "data" || k == "ptr" || k == "dtorarg") w = reinterpret_cast<word>(scratch[0]);
    else if (k == "buf" || k == "struct") w = reinterpret_cast<word>(scratch[1]);
    else if (k == "slot" || k == "slot64" || k == "bufslot") w = reinterpret_cast<word>(scratch[2]);
    else if (k == "dest") w = reinterpret_cast<word>(scratch[3]);
    else if (k == "cell" || k == "ucell" || k == "dcell" || k == "lcell")
      w = reinterpret_cast<word>(one.address());
    else if (k == "dtor") w = reinterpret_cast<word>(&release);
    else if (k == "callback") w = 0;
    else if (k == "db") w = reinterpret_cast<word>(live.db);
    else if (k == "stmt") w = reinterpret_cast<word>(live.stmt);
    else if (k == "ctx") w = reinterpret_cast<word>(live.ctx);
    else if (k == "value") w = reinterpret_cast<word>(live.value);
    else if (k == "blob") w = reinterpret_cast<word>(live.blob);
    else if (k == "backup") w = reinterpret_cast<word>(live.backup);
    else if (k == "mutex") w = reinterpret_cast<word>(live.mutex);
    else if (k == "vfs") w = reinterpret_cast<word>(live.vfs);
    else if (k == "snapshot") w = reinterpret_cast<word>(live.snapshot);
    else if (k == "str") w = reinterpret_cast<word>(live.str);
    else if (k == "session") w = reinterpret_cast<word>(live.session);
    else if (k == "iter") w = reinterpret_cast<word>(live.iter);
    else if (k == "changegroup") w = reinterpret_cast<word>(live.changegroup);
    else if (k == "rebaser") w = reinterpret_cast<word>(live.rebaser);
    else if (k == "fts5api") w = reinterpret_cast<word>(live.fts5api);
    else if (k == "fts5ctx") w = reinterpret_cast<word>(live.fts5ctx);
    else if (k == "tokenizer") w = reinterpret_cast<word>(live.tokenizer);
    else if (k == "fts5tok") w = reinterpret_cast<word>(live.fts5tok);
    else if (k == "function") w = 0;
    else if (k == "intck") w = reinterpret_cast<word>(live.intck);
    else if (k == "expert") w = reinterpret_cast<word>(live.expert);
    else ADD_FAILURE() << c.entry->name << ": no harmless argument for kind " << k;
    a.push_back(w);
  }
  return a;
}

std::string child_report;
Live child_live;
size_t child_from = 0;

// Runs cases from `child_from` on, each reported as "done N" once it has
// returned; "bad N what" where its answer is wrong.
void run_cases() {
  const std::vector<Case> all = cases();
  for (size_t i = child_from; i < all.size(); ++i) {
    const Case &c = all[i];
    const std::vector<word> a = arguments(c, child_live);
    void *fn = symbol(c.entry->name);
    const std::string &result = c.entry->kinds[0];
    const std::string &null_kind = c.entry->kinds[c.position + 1];
    const bool guarded = is_guarded(null_kind);
    releases = {};
    std::ostringstream bad;
    if (result == "float") {
      const float answer = call_words<float>(fn, a);
      if (guarded && answer != 0.0f) bad << "answered " << answer << "; ";
    } else if (result == "void") {
      call_words<void>(fn, a);
    } else {
      const word answer = call_words<word>(fn, a);
      if (result == "cell" || result == "ucell" || result == "dcell") {
        if (guarded && answer == 0) bad << "no cell; ";
        if (guarded && answer != 0 && read_int64(reinterpret_cast<void *>(answer)) != 0)
          bad << "the cell holds a value; ";
        if (answer != 0) free_cell(reinterpret_cast<void *>(answer));
      } else if (result == "int") {
        const size_t mark = null_kind.find('!');
        const int expected =
            guarded && mark + 1 < null_kind.size() ? std::stoi(null_kind.substr(mark + 1)) : 21;
        if (guarded && static_cast<int>(answer) != expected)
          bad << "answered " << static_cast<int>(answer) << ", not " << expected << "; ";
        // The checked build refuses some null handles itself (with 21).
        static const auto documented = documented_answers();
        const auto said = documented.find({c.entry->name, c.position});
        if (!guarded && !checked_library() && said != documented.end() &&
            static_cast<int>(answer) != said->second)
          bad << "answered " << static_cast<int>(answer) << ", where sqh-api.json says "
              << said->second << "; ";
      } else if (result == "into" || result == "uinto" || result == "dinto") {
        if (guarded && (answer != a.back() || read_int64(scratch[3]) != 0))
          bad << "the into cell was not given 0; ";
      } else if (guarded && answer != 0) {
        bad << "answered " << answer << " for a null argument; ";
      }
    }
    bool has_destructor = false;
    for (const std::string &k : c.entry->kinds) has_destructor |= k == "dtor";
    if (has_destructor && releases.calls != 1)
      bad << "destructor called " << releases.calls << " times; ";
    std::printf("done %zu\n", i);
    if (!bad.str().empty()) std::printf("bad %zu %s\n", i, bad.str().c_str());
    std::fflush(stdout);
  }
  std::printf("finished\n");
  std::fflush(stdout);
}

// An FTS5 auxiliary function's call, so that its interface and context are
// live too (two phrases and two columns: index 1 is in range for each).
void sweep_function(handle fts5api, handle fts5ctx, handle ctx, int, handle *argv) {
  child_live.fts5api = fts5api;
  child_live.fts5ctx = fts5ctx;
  child_live.ctx = ctx;
  child_live.value = argv[0];
  run_cases();
}

TEST(NullArgumentChild, RunsTheCallsAskedFor) {
  const std::vector<std::string> args = ::testing::internal::GetArgvs();
  std::string from;
  for (const std::string &arg : args)
    if (arg.rfind("--from=", 0) == 0) from = arg.substr(7);
  if (from.empty()) GTEST_SKIP() << "runs only as the parent's child process";
  child_from = std::stoul(from);

  Live &live = child_live;
  ASSERT_EQ(sqh_open(":memory:", &live.db), 0);
  ASSERT_EQ(sqh_open(":memory:", &live.other_db), 0);
  ASSERT_EQ(sqh_exec(live.db, "CREATE TABLE t(b); INSERT INTO t VALUES(x'00')", nullptr, nullptr,
                     nullptr),
            0);
  ASSERT_EQ(sqh_prepare_v2(live.db, "SELECT ?1", -1, &live.stmt, nullptr), 0);
  ASSERT_EQ(sqh_blob_open(live.db, "main", "t", "b", one.address(), 0, &live.blob), 0);
  live.backup = sqh_backup_init(live.other_db, "main", live.db, "main");
  live.mutex = sqh_mutex_alloc(0);
  live.vfs = sqh_vfs_find(nullptr);
  live.str = sqh_str_new(live.db);
  // A snapshot needs a read transaction on a database in WAL mode.
  ASSERT_EQ(sqh_open(scratch_path("snapshot.db").c_str(), &live.wal_db), 0);
  ASSERT_EQ(sqh_exec(live.wal_db,
                     "PRAGMA journal_mode=WAL; CREATE TABLE s(x); BEGIN; "
                     "SELECT * FROM s",
                     nullptr, nullptr, nullptr),
            0);
  ASSERT_EQ(sqh_snapshot_get(live.wal_db, "main", &live.snapshot), 0);
  // A session on a connection of its own, and an iterator on one of its
  // changes, read in place from the changeset block.
  ASSERT_EQ(sqh_open(":memory:", &live.session_db), 0);
  ASSERT_EQ(sqh_exec(live.session_db, "CREATE TABLE k(id INTEGER PRIMARY KEY, v)", nullptr, nullptr,
                     nullptr),
            0);
  ASSERT_EQ(sqh_session_create(live.session_db, "main", &live.session), 0);
  ASSERT_EQ(sqh_session_attach(live.session, nullptr), 0);
  ASSERT_EQ(sqh_exec(live.session_db, "INSERT INTO k VALUES(1, 'a')", nullptr, nullptr, nullptr),
            0);
  ASSERT_EQ(sqh_session_changeset(live.session, &live.changeset_size, &live.changeset), 0);
  ASSERT_EQ(sqh_changeset_start(&live.iter, live.changeset_size, live.changeset), 0);
  ASSERT_EQ(sqh_changeset_next(live.iter), SQH_ROW);
  ASSERT_EQ(sqh_changegroup_new(&live.changegroup), 0);
  ASSERT_EQ(sqh_rebaser_create(&live.rebaser), 0);
  // An integrity check, on a connection of its own, which it holds.
  ASSERT_EQ(sqh_open(":memory:", &live.intck_db), 0);
  ASSERT_EQ(sqh_intck_open(live.intck_db, "main", &live.intck), 0);
  char *expert_error = nullptr;
  live.expert = sqh_expert_new(live.db, &expert_error);
  ASSERT_NE(live.expert, nullptr) << expert_error;
  void *unicode61 = nullptr;
  ASSERT_EQ(sqh_fts5_find_tokenizer(live.db, "unicode61", &unicode61, &live.tokenizer), 0);
  ASSERT_EQ(sqh_fts5_tokenizer_create(live.tokenizer, unicode61, nullptr, 0, &live.fts5tok), 0);
  ASSERT_EQ(sqh_exec(live.db,
                     "CREATE VIRTUAL TABLE f USING fts5(a, b); INSERT INTO f VALUES('a b', 'b a')",
                     nullptr, nullptr, nullptr),
            0);
  ASSERT_EQ(sqh_fts5_create_function(live.db, "sweep", nullptr, sweep_function, nullptr), 0);
  handle sweep = nullptr;
  ASSERT_EQ(
      sqh_prepare_v2(live.db, "SELECT sweep(f, 1) FROM f WHERE f MATCH 'a b'", -1, &sweep, nullptr),
      0);
  std::printf("ready\n");
  std::fflush(stdout);
  sqh_step(sweep);
}

TEST(NullArguments, NoEntryPointCrashesAndGuardedOnesAnswerForSqlite) {
  const std::vector<Case> all = cases();
  ASSERT_GT(all.size(), 100u);
  // The answers to check against: one for most of the entry points that
  // return a code.
  ASSERT_GT(documented_answers().size(), 150u) << INTERFACE_FILE;
  const std::string self = "null_argument_test";
  std::vector<std::string> crashed, wrong;
  size_t from = 0;
  while (from < all.size()) {
    Finished child =
        run_program(self, {"--gtest_filter=NullArgumentChild.*", "--from=" + std::to_string(from)});
    size_t next = from;
    bool finished = false, ready = false;
    std::istringstream lines(child.out);
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      size_t index = 0;
      char rest[256] = "";
      if (std::sscanf(line.c_str(), "done %zu", &index) == 1) next = index + 1;
      if (std::sscanf(line.c_str(), "bad %zu %255[^\n]", &index, rest) == 2)
        wrong.push_back(std::string(all[index].entry->name) + " (parameter " +
                        std::to_string(all[index].position) + "): " + rest);
      if (line == "finished") finished = true;
      if (line == "ready") ready = true;
    }
    ASSERT_TRUE(ready) << "the child did not get ready:\n" << child.out << child.err;
    ASSERT_LT(crashed.size(), 80u) << "too many crashes";
    if (finished) break;
    if (next >= all.size()) break;
    crashed.push_back(std::string(all[next].entry->name) + " (parameter " +
                      std::to_string(all[next].position) + ")");
    from = next + 1;
  }
  std::string crashes, wrongs;
  for (const std::string &c : crashed) crashes += "\n  " + c;
  for (const std::string &w : wrong) wrongs += "\n  " + w;
  EXPECT_TRUE(crashed.empty()) << crashed.size() << " crashed:" << crashes;
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " wrong answers:" << wrongs;
}

}  // namespace
