// Compile-time check that include/sqh.h declares every entry point of the
// export list with the listed number of parameters and C types that fit the
// listed kinds of result and parameters. Compiled on its own, with sqh.h as a
// host sees it, so that a missing declaration is named as the list names it.
#include "sqh.h"
#include "kind_check.h"

#define SQH_EXPORT_ENTRY SQH_CHECK_ENTRY
#include "export_list.inc"
