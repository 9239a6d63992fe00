// A virtual-table module as a host builds it: sqlite3_module (version 1) in
// host memory, an int and then code addresses, as sqlite3.h lays it out.
#pragma once

namespace host {

struct Module {
  int iVersion;
  void *xCreate, *xConnect, *xBestIndex, *xDisconnect, *xDestroy, *xOpen, *xClose, *xFilter, *xNext,
      *xEof, *xColumn, *xRowid, *xUpdate, *xBegin, *xSync, *xCommit, *xRollback, *xFindFunction,
      *xRename;
};

// A host function's address, as a structure field holds it.
template <class F>
void *code(F *fn) {
  return reinterpret_cast<void *>(fn);
}

// The methods of a host's table. Its version-1 module uses the same method
// for create and connect, and for disconnect and destroy.
struct TableMethods {
  void *connect, *best_index, *disconnect, *open, *close, *filter, *next, *eof, *column, *rowid,
      *update;
};
inline Module table_module(const TableMethods &t) {
  Module m{};
  m.iVersion = 1;
  m.xCreate = m.xConnect = t.connect;
  m.xBestIndex = t.best_index;
  m.xDisconnect = m.xDestroy = t.disconnect;
  m.xOpen = t.open;
  m.xClose = t.close;
  m.xFilter = t.filter;
  m.xNext = t.next;
  m.xEof = t.eof;
  m.xColumn = t.column;
  m.xRowid = t.rowid;
  m.xUpdate = t.update;
  return m;
}

}  // namespace host
