// [FTS5 extensions]: the forwards that call the members of a connection's
// fts5_api, which the library finds itself; the others are generated.
#include "frame.h"

namespace {

// The connection's FTS5 interface, as FTS5 hands it out: through a pointer
// bound to `SELECT fts5(?1)`. 0 if the statement cannot run.
fts5_api *fts5_api_of(sqlite3 *db) {
  fts5_api *api = nullptr;
  sqlite3_stmt *stmt = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &stmt, nullptr) != SQLITE_OK) return nullptr;
  sqlite3_bind_pointer(stmt, 1, &api, "fts5_api_ptr", nullptr);
  sqlite3_step(stmt);
  sqlite3_finalize(stmt);
  return api;
}

// The crossing of a host function of the callback type that takes `words`.
template <int words, class Function>
Function crossed(Function host_function) {
  return reinterpret_cast<Function>(
      sqh::frame::crossing<words>(reinterpret_cast<void *>(host_function)));
}

namespace words = sqh::frame::callback_words;

using destroy = void (*)(void *);

}  // namespace

SQH_ENTRY(int) sqh_fts5_create_function(sqlite3 *db, const char *zName, void *pUserData,
                                        sqh_fts5_function xFunction, sqh_destructor xDestroy) {
  fts5_api *api = fts5_api_of(db);
  if (api == nullptr) return SQLITE_ERROR;
  return api->xCreateFunction(
      api, zName, pUserData,
      crossed<words::fts5_function>(reinterpret_cast<fts5_extension_function>(xFunction)),
      crossed<words::destructor>(reinterpret_cast<destroy>(xDestroy)));
}

// FTS5 copies the methods; each crosses into the host's.
SQH_ENTRY(int) sqh_fts5_create_tokenizer(sqlite3 *db, const char *zName, void *pUserData,
                                         sqh_fts5_create xCreate, sqh_fts5_delete xDelete,
                                         sqh_fts5_tokenize_callback xTokenize,
                                         sqh_destructor xDestroy) {
  fts5_api *api = fts5_api_of(db);
  if (api == nullptr) return SQLITE_ERROR;
  using methods = fts5_tokenizer_v2;
  methods tokenizer{
      2, crossed<words::fts5_create>(reinterpret_cast<decltype(methods::xCreate)>(xCreate)),
      crossed<words::fts5_delete>(reinterpret_cast<decltype(methods::xDelete)>(xDelete)),
      crossed<words::fts5_tokenize>(reinterpret_cast<decltype(methods::xTokenize)>(xTokenize))};
  return api->xCreateTokenizer_v2(api, zName, pUserData, &tokenizer,
                                  crossed<words::destructor>(reinterpret_cast<destroy>(xDestroy)));
}

SQH_ENTRY(int) sqh_fts5_find_tokenizer(sqlite3 *db, const char *zName, void **ppUserData,
                                       fts5_tokenizer_v2 **ppTokenizer) {
  fts5_api *api = fts5_api_of(db);
  if (api == nullptr) return SQLITE_ERROR;
  return api->xFindTokenizer_v2(api, zName, ppUserData, ppTokenizer);
}
