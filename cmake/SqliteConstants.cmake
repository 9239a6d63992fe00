# SQLite's integer constants and documentation pages, read from the bundled
# sqlite3.h. Included by the reference generator; run as a script it writes
# the constants header:
#
#   cmake -DSQLITE_HEADER=... -DC_COMPILER=... -DSQH_HEADER=... -DOUTPUT=...
#         -P SqliteConstants.cmake
#
# Naming rule: every integer macro SQLITE_X of sqlite3.h is SQH_X, with the
# same value, so a program can include sqh.h and sqlite3.h together. The two
# destructor codes SQLITE_STATIC and SQLITE_TRANSIENT are SQH_STATIC (0) and
# SQH_TRANSIENT (-1). SQLITE_VERSION_NUMBER is left out: SQH_VERSION_NUMBER
# would read as the library's own version.
cmake_minimum_required(VERSION 3.25)

set(SQH_SQLITE_PAGE_BASE "https://sqlite.org/c3ref")

# Reads HEADER with the C preprocessor of COMPILER (values) and as text
# (the documentation block of each name). Sets:
#   SQH_SQLITE_CONSTANTS              the SQLITE_ names, in the header's order
#   SQH_SQLITE_CONSTANT_<name>        its value, a decimal integer
#   SQH_SQLITE_CONSTANT_<name>_C      its value as a C literal of SQLite's type
#   SQH_SQLITE_CONSTANT_<name>_BLOCK  the number of its documentation block
#   SQH_SQLITE_BLOCK_<n>_TITLE, SQH_SQLITE_BLOCK_<n>_PAGE   (constant blocks)
#   SQH_SQLITE_PAGE_<function>        SQLite's page for each sqlite3_ function
function(sqh_read_sqlite_header header compiler)
  # ---- Documentation blocks: each CAPI3REF comment and what follows it.
  file(READ "${header}" text)
  string(REGEX REPLACE "[][;\\\\]" " " text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(block 0)
  set(defined_order "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^\\*\\* CAPI3REF: *(.*[^ ]) *$")
      math(EXPR block "${block} + 1")
      set(title_${block} "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^\\*\\* KEYWORDS: (.*)$" AND block GREATER 0)
      # Keywords naming SQLite identifiers take part in the page's name.
      string(REGEX MATCHALL "{[^}]*}|[^ {}]+" words "${CMAKE_MATCH_1}")
      foreach(word IN LISTS words)
        string(REGEX REPLACE "^{|}$" "" word "${word}")
        if(word MATCHES "^SQLITE_")
          list(APPEND constant_keys_${block} "${word}")
        elseif(word MATCHES "^sqlite3_")
          list(APPEND function_keys_${block} "${word}")
        endif()
      endforeach()
    elseif(line MATCHES "^#[ \t]*define[ \t]+(SQLITE_[A-Z0-9_]+)([ \t]|$)" AND block GREATER 0)
      set(name "${CMAKE_MATCH_1}")
      if(NOT DEFINED block_of_${name})
        set(block_of_${name} ${block})
        list(APPEND defined_order "${name}")
        list(APPEND constant_keys_${block} "${name}")
      endif()
    elseif(line MATCHES "^SQLITE_API [^(]*[ *](sqlite3_[a-z0-9_]+) *([(]|$)" AND block GREATER 0)
      list(APPEND function_keys_${block} "${CMAKE_MATCH_1}")
      list(APPEND functions_${block} "${CMAKE_MATCH_1}")
    endif()
  endforeach()

  # A block's page is named after the first of its identifiers in sort
  # order, less the prefix: c_NAME for its constants, NAME for its functions.
  foreach(n RANGE 1 ${block})
    foreach(keys constant_keys function_keys)
      if(NOT ${keys}_${n})
        continue()
      endif()
      list(SORT ${keys}_${n})
      list(GET ${keys}_${n} 0 first)
      string(REGEX REPLACE "^(SQLITE_|sqlite3_)" "" page "${first}")
      string(TOLOWER "${page}" page)
      string(REPLACE " " "_" page "${page}")
      if(keys STREQUAL "constant_keys")
        set(SQH_SQLITE_BLOCK_${n}_TITLE "${title_${n}}" PARENT_SCOPE)
        set(SQH_SQLITE_BLOCK_${n}_PAGE "${SQH_SQLITE_PAGE_BASE}/c_${page}.html" PARENT_SCOPE)
      else()
        foreach(function IN LISTS functions_${n})
          set(SQH_SQLITE_PAGE_${function} "${SQH_SQLITE_PAGE_BASE}/${page}.html" PARENT_SCOPE)
        endforeach()
      endif()
    endforeach()
  endforeach()

  # ---- Values: the preprocessor's own expansion of each object-like macro.
  execute_process(COMMAND "${compiler}" -E -dM -x c "${header}"
                  OUTPUT_VARIABLE macros RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${compiler} could not preprocess ${header}:\n${err}")
  endif()
  string(REGEX MATCHALL "#define SQLITE_[A-Z0-9_]+[ \n]" object_like "${macros}")
  set(probe "#include \"${header}\"\n")
  foreach(macro IN LISTS object_like)
    string(REGEX REPLACE "^#define |[ \n]$" "" name "${macro}")
    string(APPEND probe "sqh_value \"${name}\" = ${name} sqh_end\n")
  endforeach()
  string(RANDOM LENGTH 8 tag)
  set(probe_file "${CMAKE_CURRENT_BINARY_DIR}/sqlite_constants_${tag}.c")
  file(WRITE "${probe_file}" "${probe}")
  execute_process(COMMAND "${compiler}" -E -P "${probe_file}"
                  OUTPUT_VARIABLE expanded RESULT_VARIABLE rc ERROR_VARIABLE err)
  file(REMOVE "${probe_file}")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${compiler} could not expand SQLite's macros:\n${err}")
  endif()
  string(REGEX REPLACE "[][;\\]" " " expanded "${expanded}")
  string(REGEX MATCHALL "sqh_value \"SQLITE_[A-Z0-9_]+\" = [^\n]* sqh_end" values "${expanded}")
  foreach(value IN LISTS values)
    string(REGEX MATCH "\"(SQLITE_[A-Z0-9_]+)\" = (.*) sqh_end" _ "${value}")
    set(name "${CMAKE_MATCH_1}")
    set(expression "${CMAKE_MATCH_2}")
    if(name STREQUAL "SQLITE_STATIC" OR name STREQUAL "SQLITE_TRANSIENT")
      # Destructor codes: a cast of 0 or -1 to sqlite3_destructor_type.
      string(REGEX REPLACE "\\(sqlite3_destructor_type\\)" "" expression "${expression}")
    endif()
    if(name STREQUAL "SQLITE_VERSION_NUMBER"
       OR NOT expression MATCHES "^[-+~()<>|&^ 0-9a-fA-Fx]+$")
      continue()
    endif()
    math(EXPR number "${expression}")
    if(NOT DEFINED block_of_${name})
      message(FATAL_ERROR "${header}: ${name} is defined in no documented block; "
                          "SqliteConstants.cmake would leave it out")
    endif()
    set(value_of_${name} "${number}")
    string(STRIP "${expression}" expression)
    if(expression MATCHES "^0x[0-9a-fA-F]+$")
      set(hex_of_${name} "${expression}")
    endif()
  endforeach()

  set(names "")
  foreach(name IN LISTS defined_order)
    if(NOT DEFINED value_of_${name})
      continue()
    endif()
    set(number "${value_of_${name}}")
    list(APPEND names "${name}")
    if(DEFINED hex_of_${name})
      # Flags keep the hexadecimal form sqlite3.h gives them.
      set(literal "${hex_of_${name}}")
    elseif(number LESS 0)
      set(literal "(${number})")
    elseif(number GREATER 2147483647)
      # Beyond int: hexadecimal, unsigned as in sqlite3.h.
      math(EXPR literal "${number}" OUTPUT_FORMAT HEXADECIMAL)
    else()
      set(literal "${number}")
    endif()
    set(SQH_SQLITE_CONSTANT_${name} "${number}" PARENT_SCOPE)
    set(SQH_SQLITE_CONSTANT_${name}_C "${literal}" PARENT_SCOPE)
    set(SQH_SQLITE_CONSTANT_${name}_BLOCK "${block_of_${name}}" PARENT_SCOPE)
  endforeach()
  if(NOT names)
    message(FATAL_ERROR "No integer SQLITE_ constants found in ${header}")
  endif()
  set(SQH_SQLITE_CONSTANTS "${names}" PARENT_SCOPE)
endfunction()

# The SQH_ name of an SQLite constant.
function(sqh_constant_name sqlite_name out)
  string(REGEX REPLACE "^SQLITE_" "SQH_" name "${sqlite_name}")
  set(${out} "${name}" PARENT_SCOPE)
endfunction()

# Writes the constants header to `output`. Fails if a generated name is a
# macro that sqh.h (`sqh_header`) defines itself.
function(sqh_write_constants_header sqh_header output)
  file(STRINGS "${sqh_header}" own REGEX "^#[ \t]*define[ \t]+SQH_")
  string(REGEX REPLACE "#[ \t]*define[ \t]+(SQH_[A-Za-z0-9_]+)[^;]*" "\\1" own "${own}")
  list(APPEND own SQH_CONSTANTS_H)
  string(CONCAT text "/*\n * sqh's constants: SQLite ${SQH_SQLITE_VERSION_TEXT}'s integer constants, generated from its\n"
           " * sqlite3.h. Each SQLITE_X of sqlite3.h is SQH_X here, with the same value, so\n"
           " * a program may include both headers. SQH_STATIC and SQH_TRANSIENT are the\n"
           " * destructor codes 0 and -1. Included by sqh.h.\n */\n"
           "#ifndef SQH_CONSTANTS_H\n#define SQH_CONSTANTS_H\n")
  set(block "")
  foreach(name IN LISTS SQH_SQLITE_CONSTANTS)
    sqh_constant_name(${name} own_name)
    if(own_name IN_LIST own)
      message(FATAL_ERROR "${name} would be ${own_name}, which ${sqh_header} defines itself")
    endif()
    set(b "${SQH_SQLITE_CONSTANT_${name}_BLOCK}")
    if(NOT b STREQUAL block)
      set(block "${b}")
      string(APPEND text "\n/* ${SQH_SQLITE_BLOCK_${b}_TITLE}: ${SQH_SQLITE_BLOCK_${b}_PAGE} */\n")
    endif()
    set(value "${SQH_SQLITE_CONSTANT_${name}_C}")
    if(name STREQUAL "SQLITE_STATIC" OR name STREQUAL "SQLITE_TRANSIENT")
      set(value "((sqh_destructor)${value})")
    endif()
    string(APPEND text "#define ${own_name} ${value}\n")
  endforeach()
  string(APPEND text "\n#endif /* SQH_CONSTANTS_H */\n")
  file(WRITE "${output}" "${text}")
endfunction()

# The version text of the header, for the generated files.
function(sqh_read_sqlite_version header)
  file(STRINGS "${header}" line REGEX "^#define SQLITE_VERSION[ \t]+\"")
  if(NOT line MATCHES "\"([^\"]+)\"")
    message(FATAL_ERROR "${header} defines no SQLITE_VERSION")
  endif()
  set(SQH_SQLITE_VERSION_TEXT "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  sqh_read_sqlite_version("${SQLITE_HEADER}")
  sqh_read_sqlite_header("${SQLITE_HEADER}" "${C_COMPILER}")
  sqh_write_constants_header("${SQH_HEADER}" "${OUTPUT}")
endif()
