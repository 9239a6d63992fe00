# cmake -DINTERFACE_FILE=... -DLIBRARY=... -DWINDOWS_X86=ON|OFF -DOBJDUMP=... -DNM=...
#       -DC_COMPILER=... -DCXX_COMPILER=... -DINCLUDE_DIR=... -DGENERATED_DIR=...
#       -DFRAME_DIR=... -DSQLITE_DIR=... -DWORK=... -DPYTHON=... -DGENERATOR=...
#       -P CheckInterface.cmake
#
# The generator reads sqh-api.json back as a bindings generator would and
# writes the check programs; this script compiles them and checks the file
# against the built library and the headers: its entry points are exactly the
# library's exports, and on 32-bit Windows each one's stack bytes are what
# its `ret` removes; sqh.h declares each with C types that fit the kinds the
# file gives (src/frame/kind_check.h, compiled); each callback parameter names
# a callback type the file describes, whose kinds fit the function pointer
# type sqh.h declares for it; its constants are exactly those of
# sqh_constants.h, each equal to the SQH_ macro and to the SQLITE_ macro of
# sqlite3.h, in a C program that includes both headers without a warning.
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/LibraryExports.cmake")

set(failures "")
macro(fail text)
  string(APPEND failures "  ${text}\n")
endmacro()

# The file read back, and the check programs made from it, by the generator.
file(REMOVE_RECURSE "${WORK}")
set(windows_flag "")
if(WINDOWS_X86)
  set(windows_flag --windows)
endif()
execute_process(COMMAND "${PYTHON}" "${GENERATOR}" interface-checks "${INTERFACE_FILE}" "${WORK}"
                        ${windows_flag} --constants-header "${GENERATED_DIR}/sqh_constants.h"
                RESULT_VARIABLE rc ERROR_VARIABLE read_failures)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${read_failures}")
endif()
file(STRINGS "${WORK}/exports.txt" export_lines)
set(names "")
foreach(line IN LISTS export_lines)
  string(REPLACE " " ";" fields "${line}")
  list(GET fields 0 name)
  list(GET fields 1 stack_of_${name})
  list(APPEND names "${name}")
endforeach()

# The library's exports.
sqh_read_library_exports("${LIBRARY}" "${WINDOWS_X86}" "${OBJDUMP}" "${NM}" "${names}")
foreach(name IN LISTS names)
  if(NOT name IN_LIST SQH_LIBRARY_EXPORTS)
    fail("${name} is in the file but not exported")
  elseif(DEFINED SQH_LIBRARY_RET_${name} AND NOT SQH_LIBRARY_RET_${name} EQUAL stack_of_${name})
    fail("${name}: the file gives ${stack_of_${name}} stack bytes, its ret removes ${SQH_LIBRARY_RET_${name}}")
  endif()
endforeach()
foreach(name IN LISTS SQH_LIBRARY_EXPORTS)
  if(NOT name IN_LIST names)
    fail("${name} is exported but not in the file")
  endif()
endforeach()

# Runs a compiler on a generated source; a failure is the compiler's output.
function(compile what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    string(SUBSTRING "${out}" 0 4000 out)
    fail("${what}:\n${out}")
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

compile("sqh.h against the entry points of ${INTERFACE_FILE}"
        "${CXX_COMPILER}" -std=c++20 -fsyntax-only -I "${INCLUDE_DIR}" -I "${GENERATED_DIR}"
        -I "${FRAME_DIR}" -I "${WORK}" "${WORK}/header_check.cpp")

# Constants: the file's, the constants header's and sqlite3.h's agree.
foreach(order "sqh.h;sqlite3.h" "sqlite3.h;sqh.h")
  list(GET order 0 first)
  list(GET order 1 second)
  string(MAKE_C_IDENTIFIER "${first}" stem)
  compile("the constants of ${INTERFACE_FILE}, with ${first} included before ${second}"
          "${C_COMPILER}" -std=c11 -Wall -Wextra -Werror -fsyntax-only -I "${INCLUDE_DIR}"
          -I "${GENERATED_DIR}" -I "${SQLITE_DIR}" "${WORK}/constants_${stem}.c")
endforeach()

if(failures)
  message(FATAL_ERROR "${INTERFACE_FILE} does not match the library or its headers:\n${failures}")
endif()
list(LENGTH names entry_count)
message(STATUS "${INTERFACE_FILE}: ${entry_count} entry points, their callback types and the "
               "constants match the library and its headers")
