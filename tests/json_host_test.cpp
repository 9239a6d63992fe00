// A host whose every declaration comes from sqh-api.json (json_api.h, made
// from the file alone): it calls every entry point that hands it memory or a
// handle, and every entry point once for each parameter the file lets be 0
// with that parameter 0, and releases whatever comes back, results and out
// slots, with the function the file names. Each call runs inside a host SQL
// function (so that a live context and value exist) with live arguments of
// its own, and SQLite's memory in use must be the same before and after it:
// what the file says the host releases is released, and nothing else is. The
// Linux build's sanitizers also catch a block given to the wrong function and
// a result cell left unfreed.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "json_api.h"
#include "words.h"

// The harness's loader and the C run time's free, found by name; none of its
// entry-point declarations.
namespace host {
void *find(const char *name);
void free_cell(void *cell);
std::string scratch_path(const std::string &file);
}  // namespace host

using json_api::EntryPoint;
using json_api::Parameter;
using words::word;

namespace {

json_api::Api api;

const EntryPoint &entry_point(const std::string &name) {
  for (const EntryPoint &e : json_api::entry_points)
    if (name == e.name) return e;
  ADD_FAILURE() << name << " is not in sqh-api.json";
  return json_api::entry_points.front();
}

const Parameter &parameter(const std::string &entry, const std::string &name) {
  for (const Parameter &p : entry_point(entry).parameters)
    if (name == p.name) return p;
  ADD_FAILURE() << entry << " has no parameter " << name << " in sqh-api.json";
  return entry_point(entry).parameters.front();
}

bool hands_over(const char *freed_by) {
  return freed_by != nullptr && std::strcmp(freed_by, "nothing") != 0;
}

word call(const EntryPoint &e, const std::vector<word> &words) {
  void *fn = host::find(e.name);
  if (fn == nullptr) {
    ADD_FAILURE() << e.name << " is in sqh-api.json but not exported";
    return 0;
  }
  if (std::strcmp(e.register_name, "none") == 0) {
    words::call_words<void>(fn, words);
    return 0;
  }
  if (std::strcmp(e.register_name, "st0") == 0) {
    words::call_words<float>(fn, words);
    return 0;
  }
  return words::call_words<word>(fn, words);
}

// Releases what an entry point handed over, with the function the file
// names: the C run time's free, or an entry point of one parameter, whose
// own result is released the same way (a string builder's finished text).
void release(const char *freed_by, word value) {
  if (!hands_over(freed_by) || value == 0) return;
  if (std::strcmp(freed_by, "free") == 0) {
    host::free_cell(reinterpret_cast<void *>(value));
    return;
  }
  const EntryPoint &releaser = entry_point(freed_by);
  if (releaser.parameters.size() != 1) {
    ADD_FAILURE() << freed_by << " takes " << releaser.parameters.size()
                  << " parameters: it cannot release one value";
    return;
  }
  release(releaser.freed_by, call(releaser, {value}));
}

// ---- Live arguments ---------------------------------------------------------

int no_op() { return 0; }  // cdecl: the caller removes any arguments

const unsigned char one_cell[8] = {1};
const unsigned char minus_one_cell[8] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
const char *database_file = nullptr;  // a filename SQLite gave out, for the URI readers

// Texts and numbers by parameter name where "main" or 1 would not reach the
// code that hands memory over; `sql` fails, so that sqh_exec stores a message.
const std::map<std::string, const char *> texts = {{"sql", "SELECT nothing_here"},
                                                   {"zSql", "SELECT 1"},
                                                   {"filename", ":memory:"},
                                                   {"zTable", "t"},
                                                   {"zTableName", "t"},
                                                   {"zColumn", "b"},
                                                   {"zColumnName", "b"}};
const std::map<std::string, const char16_t *> texts16 = {{"zSql", u"SELECT 1"},
                                                         {"filename", u":memory:"}};
const std::map<std::string, int> numbers = {
    {"nByte", -1}, {"mFlags", 0}, {"nParam", 0}, {"flags", 6}};
// A negative heap limit asks without setting one.
const std::map<std::string, const unsigned char *> cells = {{"N", minus_one_cell}};

struct Live {
  word db = 0, other_db = 0, stmt = 0, str = 0, mutex = 0, vfs = 0, ctx = 0, value = 0;
};

alignas(8) unsigned char scratch[4][256];
alignas(8) unsigned char slots[12][16];

word open_memory() {
  word db = 0;
  EXPECT_EQ(api.sqh_open(":memory:", &db), 0);
  return db;
}

Live open_live(word ctx, word value) {
  Live live;
  live.ctx = ctx;
  live.value = value;
  live.db = open_memory();
  live.other_db = open_memory();
  EXPECT_EQ(
      api.sqh_exec(reinterpret_cast<void *>(live.db),
                   "CREATE TABLE t(b); INSERT INTO t VALUES(x'00')", nullptr, nullptr, nullptr),
      0);
  EXPECT_EQ(
      api.sqh_prepare_v2(reinterpret_cast<void *>(live.db), "SELECT ?1", -1, &live.stmt, nullptr),
      0);
  live.str = reinterpret_cast<word>(api.sqh_str_new(reinterpret_cast<void *>(live.db)));
  live.mutex = reinterpret_cast<word>(api.sqh_mutex_alloc(0));
  live.vfs = reinterpret_cast<word>(api.sqh_vfs_find(nullptr));
  return live;
}

void close_live(const Live &live) {
  release(entry_point("sqh_str_new").freed_by, live.str);
  release(parameter("sqh_prepare_v2", "ppStmt").freed_by, live.stmt);
  release(parameter("sqh_open", "ppDb").freed_by, live.db);
  release(parameter("sqh_open", "ppDb").freed_by, live.other_db);
  release(entry_point("sqh_mutex_alloc").freed_by, live.mutex);
}

template <class T>
word by_name(const std::map<std::string, T> &table, const char *name, T otherwise) {
  auto found = table.find(name);
  return reinterpret_cast<word>(found == table.end() ? otherwise : found->second);
}

std::vector<word> arguments(const EntryPoint &e, int zero, const Live &live) {
  std::memset(scratch, 0, sizeof scratch);
  std::memset(slots, 0, sizeof slots);
  std::vector<word> a;
  int connections = 0;
  for (size_t i = 0; i < e.parameters.size(); ++i) {
    const Parameter &p = e.parameters[i];
    const std::string k = p.kind;
    word w = 0;
    if (static_cast<int>(i) == zero) w = 0;
    else if (k == "int" || k == "count" || k == "enc") {
      auto found = numbers.find(p.name);
      w = static_cast<word>(found == numbers.end() ? 1 : found->second);
    } else if (k == "float") w = 0x3F800000;  // 1.0f
    else if (k == "text" &&
             (std::strcmp(p.name, "zFile") == 0 || std::strcmp(p.name, "zFilename") == 0))
      w = reinterpret_cast<word>(database_file);
    else if (k == "text") w = by_name(texts, p.name, "main");
    else if (k == "text16") w = by_name(texts16, p.name, u"main");
    else if (k == "data" || k == "ptr" || k == "dtorarg") w = reinterpret_cast<word>(scratch[0]);
    else if (k == "buf" || k == "struct") w = reinterpret_cast<word>(scratch[1]);
    else if (k == "slot" || k == "slot64") w = reinterpret_cast<word>(slots[i]);
    else if (k == "dest") w = reinterpret_cast<word>(scratch[3]);
    else if (k == "cell" || k == "ucell" || k == "dcell" || k == "lcell")
      w = by_name(cells, p.name, one_cell);
    else if (k == "dtor") w = static_cast<word>(-1);  // SQH_TRANSIENT
    else if (k == "callback") w = reinterpret_cast<word>(&no_op);
    else if (k == "db") w = connections++ == 0 ? live.db : live.other_db;
    else if (k == "stmt") w = live.stmt;
    else if (k == "ctx") w = live.ctx;
    else if (k == "value") w = live.value;
    else if (k == "str") w = live.str;
    else if (k == "mutex") w = live.mutex;
    else if (k == "vfs") w = live.vfs;
    // Other handles (blob, backup, snapshot) are 0, which every entry point answers.
    a.push_back(w);
  }
  return a;
}

// ---- The calls --------------------------------------------------------------

struct Case {
  const EntryPoint *entry;
  int zero;  // the parameter passed as 0, or -1
  std::string name() const {
    return std::string(entry->name) +
           (zero < 0 ? "" : std::string(" with ") + entry->parameters[zero].name + " 0");
  }
};

std::vector<Case> cases() {
  std::vector<Case> all;
  for (const EntryPoint &e : json_api::entry_points) {
    bool any_zero = false;
    bool handed = hands_over(e.freed_by);
    for (size_t i = 0; i < e.parameters.size(); ++i) {
      handed |= hands_over(e.parameters[i].freed_by);
      if (std::strcmp(e.parameters[i].zero, "allowed") == 0) {
        all.push_back({&e, static_cast<int>(i)});
        any_zero = true;
      }
    }
    if (handed && !any_zero) all.push_back({&e, -1});
  }
  return all;
}

void run_case(const Case &c, const Live &live) {
  const std::vector<word> a = arguments(*c.entry, c.zero, live);
  release(c.entry->freed_by, call(*c.entry, a));
  for (size_t i = 0; i < c.entry->parameters.size(); ++i) {
    const Parameter &p = c.entry->parameters[i];
    if (hands_over(p.freed_by) && a[i] != 0) {
      word held = 0;
      std::memcpy(&held, slots[i], sizeof held);
      release(p.freed_by, held);
    }
  }
}

const Case *running = nullptr;

void run_in_function(void *ctx, int, void **argv) {
  const Live live = open_live(reinterpret_cast<word>(ctx), reinterpret_cast<word>(argv[0]));
  run_case(*running, live);
  close_live(live);
}

long long memory_used() {
  long long used = 0;
  api.sqh_memory_used_into(&used);
  return used;
}

TEST(JsonHost, FreesWhatTheFileSaysAndPassesZeroWhereItMay) {
  json_api::load(api, host::find);
  word named = 0;
  ASSERT_EQ(api.sqh_open(host::scratch_path("named.db").c_str(), &named), 0);
  database_file = api.sqh_db_filename(reinterpret_cast<void *>(named), "main");
  word runner = open_memory();
  void *runner_db = reinterpret_cast<void *>(runner);
  ASSERT_EQ(api.sqh_create_function(runner_db, "run", 1, 1, nullptr,
                                    reinterpret_cast<void *>(&run_in_function), nullptr, nullptr),
            0);
  const std::vector<Case> all = cases();
  size_t zero_cases = 0;
  for (const Case &c : all) zero_cases += c.zero >= 0;
  EXPECT_GT(zero_cases, 150u);
  EXPECT_GT(all.size() - zero_cases, 20u);

  // The first round makes SQLite's one-time allocations; the second must
  // leave its memory as it found it, call by call.
  std::vector<std::string> unbalanced;
  for (int round = 0; round < 2; ++round) {
    for (const Case &c : all) {
      running = &c;
      const long long before = memory_used();
      word stmt = 0;
      ASSERT_EQ(api.sqh_prepare_v2(runner_db, "SELECT run(1)", -1, &stmt, nullptr), 0);
      api.sqh_step(reinterpret_cast<void *>(stmt));
      release(parameter("sqh_prepare_v2", "ppStmt").freed_by, stmt);
      const long long change = memory_used() - before;
      if (round == 1 && change != 0)
        unbalanced.push_back(c.name() + ": " + std::to_string(change) + " bytes");
    }
  }
  std::string list;
  for (const std::string &u : unbalanced) list += "\n  " + u;
  EXPECT_TRUE(unbalanced.empty()) << unbalanced.size() << " calls changed SQLite's memory:" << list;
  release(parameter("sqh_open", "ppDb").freed_by, runner);
  release(parameter("sqh_open", "ppDb").freed_by, named);
}

}  // namespace
