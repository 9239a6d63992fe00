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

}  // namespace host
