# cmake -DINTERFACE_FILE=... -DLIBRARY=... -DWINDOWS_X86=ON|OFF -DOBJDUMP=... -DNM=...
#       -DC_COMPILER=... -DCXX_COMPILER=... -DINCLUDE_DIR=... -DGENERATED_DIR=...
#       -DFRAME_DIR=... -DSQLITE_DIR=... -DWORK=... -P CheckInterface.cmake
#
# Reads sqh-api.json back as a bindings generator would and checks it against
# the built library and the headers: its entry points are exactly the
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

file(READ "${INTERFACE_FILE}" json)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

# Callback types.
string(JSON type_count LENGTH "${json}" callback_types)
set(callback_types "")
math(EXPR last "${type_count} - 1")
foreach(i RANGE ${last})
  string(JSON callback_type GET "${json}" callback_types ${i})
  string(JSON type GET "${callback_type}" name)
  string(JSON result GET "${callback_type}" result)
  string(JSON arg_count LENGTH "${callback_type}" parameters)
  set(kinds "")
  if(arg_count GREATER 0)
    math(EXPR last_arg "${arg_count} - 1")
    foreach(a RANGE ${last_arg})
      string(JSON kind GET "${callback_type}" parameters ${a} kind)
      string(APPEND kinds ", \"${kind}\"")
    endforeach()
  endif()
  list(APPEND callback_types "${type}")
  set(callback_shape_${type} "\"${result}\"${kinds}")
endforeach()

# Entry points, and the header check made from them.
string(JSON entry_count LENGTH "${json}" entry_points)
set(names "")
set(checks "")
set(callback_checks "")
math(EXPR last "${entry_count} - 1")
string(JSON entries GET "${json}" entry_points)
foreach(i RANGE ${last})
  string(JSON entry GET "${entries}" ${i})
  string(JSON name GET "${entry}" name)
  string(JSON bytes GET "${entry}" stack_bytes)
  string(JSON result GET "${entry}" result)
  string(JSON symbol GET "${entry}" import_symbol)
  string(JSON param_count LENGTH "${entry}" parameters)
  string(JSON windows_only GET "${entry}" windows_only)
  if(windows_only AND NOT WINDOWS_X86)
    continue()
  endif()
  list(APPEND names "${name}")
  set(stack_of_${name} ${bytes})
  math(EXPR words "${bytes} / 4")
  if(NOT words EQUAL param_count)
    fail("${name}: ${param_count} parameters but ${bytes} stack bytes")
  endif()
  if(NOT symbol STREQUAL "_${name}@${bytes}")
    fail("${name}: import symbol ${symbol}, expected _${name}@${bytes}")
  endif()
  set(kinds "")
  if(param_count GREATER 0)
    math(EXPR last_param "${param_count} - 1")
    foreach(p RANGE ${last_param})
      string(JSON param GET "${entry}" parameters ${p})
      string(JSON kind GET "${param}" kind)
      string(JSON pname GET "${param}" name)
      string(APPEND kinds ", \"${kind}\"")
      if(kind STREQUAL "callback" OR kind STREQUAL "dtor")
        string(JSON type ERROR_VARIABLE missing GET "${param}" callback_type)
        if(missing)
          fail("${name}: callback parameter ${pname} has no callback_type")
        elseif(NOT type IN_LIST callback_types)
          fail("${name}: ${pname} is of callback type '${type}', which the file does not describe")
        else()
          string(APPEND callback_checks "SQH_CHECK_CALLBACK(${name}, ${p}, ${callback_shape_${type}})\n")
        endif()
      endif()
    endforeach()
  endif()
  string(APPEND checks "SQH_CHECK_ENTRY(${name}, ${bytes}, \"${result}\"${kinds})\n")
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

file(WRITE "${WORK}/interface_entries.inc" "${checks}${callback_checks}")
file(WRITE "${WORK}/header_check.cpp"
     "#include \"sqh.h\"\n#include \"kind_check.h\"\n#include \"interface_entries.inc\"\n")
compile("sqh.h against the entry points of ${INTERFACE_FILE}"
        "${CXX_COMPILER}" -std=c++20 -fsyntax-only -I "${INCLUDE_DIR}" -I "${GENERATED_DIR}"
        -I "${FRAME_DIR}" -I "${WORK}" "${WORK}/header_check.cpp")

# Constants: the file's, the constants header's and sqlite3.h's agree.
file(STRINGS "${GENERATED_DIR}/sqh_constants.h" defines REGEX "^#define SQH_[A-Z0-9_]+ ")
string(REGEX REPLACE "#define (SQH_[A-Z0-9_]+) [^;]*" "\\1" header_names "${defines}")
string(JSON constant_count LENGTH "${json}" constants)
set(asserts "")
set(constant_names "")
math(EXPR last "${constant_count} - 1")
string(JSON constants GET "${json}" constants)
foreach(i RANGE ${last})
  string(JSON constant GET "${constants}" ${i})
  string(JSON name GET "${constant}" name)
  string(JSON sqlite_name GET "${constant}" sqlite_name)
  string(JSON value GET "${constant}" value)
  list(APPEND constant_names "${name}")
  if(NOT name IN_LIST header_names)
    fail("constant ${name} is in the file but not in sqh_constants.h")
  endif()
  if(name STREQUAL "SQH_STATIC" OR name STREQUAL "SQH_TRANSIENT")
    # Destructor codes: addresses, compared as such.
    string(APPEND asserts "static const int check_${name} = 1 / "
                          "(${name} == (sqh_destructor)(${value}) && "
                          "(void *)${sqlite_name} == (void *)(${value}));\n")
  else()
    string(APPEND asserts "_Static_assert(${name} == ${value} && ${sqlite_name} == ${value}, "
                          "\"${name}\");\n")
  endif()
endforeach()
foreach(name IN LISTS header_names)
  if(NOT name IN_LIST constant_names)
    fail("constant ${name} is in sqh_constants.h but not in the file")
  endif()
endforeach()
foreach(order "sqh.h;sqlite3.h" "sqlite3.h;sqh.h")
  list(GET order 0 first)
  list(GET order 1 second)
  string(MAKE_C_IDENTIFIER "${first}" stem)
  file(WRITE "${WORK}/constants_${stem}.c"
       "#include \"${first}\"\n#include \"${second}\"\n${asserts}int main(void) { return 0; }\n")
  compile("the constants of ${INTERFACE_FILE}, with ${first} included before ${second}"
          "${C_COMPILER}" -std=c11 -Wall -Wextra -Werror -fsyntax-only -I "${INCLUDE_DIR}"
          -I "${GENERATED_DIR}" -I "${SQLITE_DIR}" "${WORK}/constants_${stem}.c")
endforeach()

if(failures)
  message(FATAL_ERROR "${INTERFACE_FILE} does not match the library or its headers:\n${failures}")
endif()
message(STATUS "${INTERFACE_FILE}: ${entry_count} entry points, ${type_count} callback types "
               "and ${constant_count} constants match the library and its headers")
