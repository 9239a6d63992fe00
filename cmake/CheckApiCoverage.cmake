# cmake -DEXPORT_LIST=... -DLEFT_OUT=... -DSQLITE_HEADER=... -P CheckApiCoverage.cmake
#
# Lists the functions that the bundled sqlite3.h declares (every `SQLITE_API`
# declaration of a `sqlite3_NAME(` function; the session extension, whose
# functions are named sqlite3session_ and the like, is not compiled in) and
# fails unless each one is called by an entry point of the export list or is
# on the left-out list. Left-out entries must be functions of the header that
# no entry point calls.
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/ExportList.cmake")
sqh_parse_exports("${EXPORT_LIST}")
sqh_parse_left_out("${LEFT_OUT}")

file(READ "${SQLITE_HEADER}" header)
string(REGEX REPLACE "/\\*[^*]*\\*+([^/*][^*]*\\*+)*/" " " header "${header}")
string(REGEX MATCHALL "SQLITE_API[^;]*;" declarations "${header}")
set(functions "")
foreach(declaration IN LISTS declarations)
  if(declaration MATCHES "[ *](sqlite3_[a-z0-9_]+)[ \t\r\n]*\\(")
    list(APPEND functions "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(REMOVE_DUPLICATES functions)

set(called "")
foreach(name IN LISTS SQH_EXPORTS)
  sqh_forward_target(${name} target option)
  list(APPEND called "${target}")
endforeach()

set(missing "")
foreach(function IN LISTS functions)
  if(NOT function IN_LIST called AND NOT function IN_LIST SQH_LEFT_OUT)
    list(APPEND missing "${function}")
  endif()
endforeach()
set(stale "")
foreach(function IN LISTS SQH_LEFT_OUT)
  if(function IN_LIST called OR NOT function IN_LIST functions)
    list(APPEND stale "${function}")
  endif()
endforeach()

list(LENGTH functions count)
set(failures "")
if(missing)
  list(LENGTH missing n)
  list(JOIN missing "\n  " text)
  string(APPEND failures "${n} of the ${count} functions of ${SQLITE_HEADER} are neither "
                         "called by an entry point of ${EXPORT_LIST} nor on ${LEFT_OUT}:\n  ${text}\n")
endif()
if(stale)
  list(JOIN stale "\n  " text)
  string(APPEND failures "on ${LEFT_OUT} but called by an entry point or not a function of "
                         "the header:\n  ${text}\n")
endif()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "Every one of the ${count} functions of sqlite3.h has an entry point or is left out")
