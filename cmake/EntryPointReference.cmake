# cmake -DEXPORT_LIST=... -DCALLBACKS=... -DNOTES=... -DSQLITE_HEADER=...
#       -DC_COMPILER=... -DOUTPUT=... [-DJSON_OUTPUT=... -DSQH_VERSION=... -DFOR_RELEASE=ON]
#       [-DCOMMITTED=... -DUPDATE_HINT=...] -P EntryPointReference.cmake
#
# Writes the entry-point reference (Markdown) to OUTPUT, made from the export
# list, the callback types and the lifetime notes: each entry point's host
# signature in 32-bit terms, the SQLite function it calls (its declaration as
# sqlite3.h gives it, and SQLite's page for it), the adaptation it makes, what
# it returns, the host signature of each callback it takes and the lifetime
# rules the host keeps, by family; then SQLite's constants under their SQH_
# names. With JSON_OUTPUT, also writes the same interface as sqh-api.json
# (InterfaceJson.cmake); FOR_RELEASE leaves out the note on how the file is
# made. With COMMITTED, it then fails unless COMMITTED holds
# the same Markdown, naming UPDATE_HINT as the fix.
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/ExportList.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/SqliteConstants.cmake")
sqh_parse_exports("${EXPORT_LIST}")

# ---- What each kind is to the host --------------------------------------------
# Parameter kinds: the type shown in the signature | what the host passes.
set(param_int      "int|a 32-bit integer")
set(param_float    "float|a 32-bit IEEE-754 float, widened to double for SQLite")
set(param_enc      "encoding|a 32-bit integer of which only the low 8 bits reach SQLite")
set(param_count    "count|a 32-bit count that must not be negative; a negative one is refused with 21 (`SQLITE_MISUSE`) before SQLite is called, its data's destructor called once")
set(param_text     "text|the address of NUL-terminated UTF-8 text")
set(param_text16   "UTF-16 text|the address of NUL-terminated UTF-16 text in the machine's byte order (little-endian on Windows and x86)")
set(param_data     "data|the address of bytes that SQLite reads")
set(param_buf      "buffer|the address of bytes that SQLite fills")
set(param_cell     "value cell|the address of 8 bytes holding a signed 64-bit integer, low word first")
set(param_ucell    "value cell (unsigned)|the address of 8 bytes holding an unsigned 64-bit integer, low word first")
set(param_dcell    "value cell (double)|the address of 8 bytes holding an IEEE-754 double")
set(param_lcell    "length cell|the address of 8 bytes holding an unsigned 64-bit byte count, low word first")
set(param_slot     "out slot|the address of 4 writable bytes, 4-byte aligned, in which SQLite stores a handle, pointer or integer")
set(param_slot64   "out slot (8 bytes)|the address of 8 writable bytes, 8-byte aligned, in which SQLite stores a 64-bit integer, low word first (the scan-status entry points store what their op asks for: a 64-bit integer, a double, or a 4-byte text address or int in the first 4 bytes)")
set(param_struct   "structure|the address of a structure of SQLite's API, laid out with 4-byte pointers and ints")
set(param_callback "callback|the address of a function that SQLite calls with the cdecl convention (0 for none)")
set(param_ptr      "user data|a 32-bit value that SQLite keeps and passes back unchanged, never reading it")
set(param_dtor     "destructor|0 (SQLite uses the bytes in place), -1 (SQLite copies them) or a cdecl callback that SQLite calls with the data address")
set(param_dest     "into cell|the address of 8 writable bytes of host memory, any alignment, that receive the value; 0 makes the entry point return 0 without calling SQLite")
set(param_db       "connection|a connection handle (`sqlite3*`)")
set(param_stmt     "statement|a statement handle (`sqlite3_stmt*`)")
set(param_ctx      "context|a function-call context handle (`sqlite3_context*`)")
set(param_value    "value|a value handle (`sqlite3_value*`)")
set(param_blob     "blob|a blob handle (`sqlite3_blob*`)")
set(param_backup   "backup|a backup handle (`sqlite3_backup*`)")
set(param_mutex    "mutex|a mutex handle (`sqlite3_mutex*`)")
set(param_vfs      "vfs|a VFS handle (`sqlite3_vfs*`)")
set(param_snapshot "snapshot|a snapshot handle (`sqlite3_snapshot*`)")
set(param_str      "string builder|a string-builder handle (`sqlite3_str*`)")
# Result kinds: the type shown in the signature | what the host receives.
set(result_void    "nothing|no result")
set(result_int     "int|SQLite's 32-bit integer, unchanged")
set(result_float   "float|SQLite's double rounded to the nearest 32-bit float (ties to even)")
set(result_text    "text|SQLite's text address, unchanged; SQLite owns the text")
set(result_text16  "UTF-16 text|SQLite's address of NUL-terminated UTF-16 text, unchanged: in the machine's byte order, or big-endian where the name ends in `be`; SQLite owns the text")
set(result_newtext "new text|the address of NUL-terminated UTF-8 text that SQLite allocated for the host, who releases it with `sqh_free`; 0 if there is none or it could not be allocated")
set(result_data    "data|SQLite's data address, unchanged")
set(result_ptr     "pointer|SQLite's pointer, unchanged")
set(result_cell    "result cell|the address of a new 8-byte block holding SQLite's signed 64-bit integer, low word first; the host frees it with msvcrt.dll's `free`; 0 if it could not be allocated")
set(result_ucell   "result cell (unsigned)|the address of a new 8-byte block holding SQLite's unsigned 64-bit integer, low word first; the host frees it with msvcrt.dll's `free`; 0 if it could not be allocated")
set(result_dcell   "result cell (double)|the address of a new 8-byte block holding SQLite's double; the host frees it with msvcrt.dll's `free`; 0 if it could not be allocated")
set(result_into    "into cell|the into cell's address, now holding SQLite's 64-bit integer, low word first (written once; nothing is allocated); 0 if the address was 0")
set(result_uinto   "into cell (unsigned)|the into cell's address, now holding SQLite's unsigned 64-bit integer, low word first (written once; nothing is allocated); 0 if the address was 0")
set(result_dinto   "into cell (double)|the into cell's address, now holding SQLite's double (written once; nothing is allocated); 0 if the address was 0")
foreach(handle db stmt ctx value blob backup mutex vfs snapshot str)
  string(REPLACE "|a " "|SQLite's " text "${param_${handle}}")
  set(result_${handle} "${text}, unchanged (0 for none)")
endforeach()

# Callback argument kinds (src/frame/sqh.callbacks): the type shown | what
# the host's function receives. Each takes one 32-bit stack word, the 64-bit
# integers two.
set(callback_arg_int    "int|a 32-bit integer")
set(callback_arg_ptr    "user data|the 32-bit value given with the registration")
set(callback_arg_text   "text|the address of NUL-terminated UTF-8 text, or 0")
set(callback_arg_data   "data|the address of bytes")
set(callback_arg_texts  "text array|the address of an array of text addresses (each 0 for NULL)")
set(callback_arg_values "value array|the address of an array of value handles (`sqlite3_value*`)")
set(callback_arg_ptrs   "user-data array|the address of an array of user-data values")
set(callback_arg_int64  "int64|a signed 64-bit integer in two 32-bit words, low word first")
set(callback_arg_uint64 "uint64|an unsigned 64-bit integer in two 32-bit words, low word first")
set(callback_arg_slot   "out slot|the address of 4 writable bytes")
set(callback_arg_struct "structure|the address of a structure of SQLite's API")
foreach(handle db stmt ctx value)
  set(callback_arg_${handle} "${param_${handle}}")
endforeach()
set(callback_words_int64 2)
set(callback_words_uint64 2)
set(callback_result_void "nothing|returns nothing")
set(callback_result_int  "int|returns a 32-bit integer")

function(kind_term table kind out)
  if(NOT DEFINED ${table}_${kind})
    message(FATAL_ERROR "EntryPointReference.cmake does not describe the ${table} kind '${kind}'")
  endif()
  string(REGEX REPLACE "\\|.*" "" term "${${table}_${kind}}")
  set(${out} "${term}" PARENT_SCOPE)
endfunction()

function(kind_meaning table kind out)
  string(REGEX REPLACE "^[^|]*\\|" "" meaning "${${table}_${kind}}")
  set(${out} "${meaning}" PARENT_SCOPE)
endfunction()

# ---- SQLite's declarations --------------------------------------------------------
file(READ "${SQLITE_HEADER}" header)
if(NOT header MATCHES "#define SQLITE_VERSION[ \t]+\"([^\"]+)\"")
  message(FATAL_ERROR "${SQLITE_HEADER} defines no SQLITE_VERSION")
endif()
set(sqlite_version "${CMAKE_MATCH_1}")

# Square brackets would confuse CMake's lists, so `[]` is held as `@ARRAY@`
# while the declarations are split apart.
string(REPLACE "[]" "@ARRAY@" header_flat "${header}")
string(REGEX MATCHALL "SQLITE_API[^;]*;" declarations "${header_flat}")
foreach(declaration IN LISTS declarations)
  string(REGEX REPLACE "/\\*[^*]*\\*+([^/*][^*]*\\*+)*/" " " declaration "${declaration}")
  string(REGEX REPLACE "SQLITE_(API|EXTERN|DEPRECATED|EXPERIMENTAL)" " " declaration "${declaration}")
  string(REGEX REPLACE "[ \t\r\n]+" " " declaration "${declaration}")
  string(REGEX REPLACE " ?([(),]) ?" "\\1" declaration "${declaration}")
  string(REPLACE "," ", " declaration "${declaration}")
  string(REGEX REPLACE "^ +| *;$" "" declaration "${declaration}")
  if(declaration MATCHES "(sqlite3_[a-z0-9_]+)(\\(|@ARRAY@$)")
    string(REPLACE "@ARRAY@" "[]" declaration_of_${CMAKE_MATCH_1} "${declaration}")
  endif()
endforeach()

# ---- SQLite's constants and pages ---------------------------------------------------
sqh_read_sqlite_version("${SQLITE_HEADER}")
sqh_read_sqlite_header("${SQLITE_HEADER}" "${C_COMPILER}")

# ---- Callback types ---------------------------------------------------------------
# SQH_CALLBACK_TYPES, and for each type callback_<type>_result, _params
# (kind:name list) and _about.
# Lines of a text file; a `;` is held as `@SC@` so that lists keep it.
function(read_lines file out)
  file(READ "${file}" text)
  string(REPLACE ";" "@SC@" text "${text}")
  string(REGEX REPLACE "[][]" "'" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

read_lines("${CALLBACKS}" callback_lines)
set(SQH_CALLBACK_TYPES "")
foreach(line IN LISTS callback_lines)
  if(line MATCHES "^[ \t]*(#|$)")
    continue()
  endif()
  if(NOT line MATCHES "^([a-z0-9_]+)[ \t]+([a-z]+)(([ \t]+[a-z0-9]+:[A-Za-z_][A-Za-z0-9_]*)*)[ \t]*\\|[ \t]*(.+)$")
    message(FATAL_ERROR "${CALLBACKS}: '${line}' is not TYPE RESULT [KIND:NAME ...] | text")
  endif()
  set(type "${CMAKE_MATCH_1}")
  set(callback_${type}_result "${CMAKE_MATCH_2}")
  string(STRIP "${CMAKE_MATCH_3}" params)
  set(callback_${type}_about "${CMAKE_MATCH_5}")
  if(type IN_LIST SQH_CALLBACK_TYPES)
    message(FATAL_ERROR "${CALLBACKS}: callback type '${type}' described twice")
  endif()
  if(NOT DEFINED callback_result_${callback_${type}_result})
    message(FATAL_ERROR "${CALLBACKS}: ${type}: unknown callback result '${callback_${type}_result}'")
  endif()
  string(REGEX REPLACE "[ \t]+" ";" params "${params}")
  foreach(param IN LISTS params)
    string(REGEX REPLACE ":.*" "" kind "${param}")
    if(NOT DEFINED callback_arg_${kind})
      message(FATAL_ERROR "${CALLBACKS}: ${type}: unknown argument kind '${kind}' "
                          "(describe it in cmake/EntryPointReference.cmake)")
    endif()
  endforeach()
  set(callback_${type}_params "${params}")
  list(APPEND SQH_CALLBACK_TYPES "${type}")
endforeach()

# The type of each callback parameter: callback(TYPE):NAME in the export
# list, and destructor for every dtor parameter.
foreach(name IN LISTS SQH_EXPORTS)
  foreach(param IN LISTS SQH_${name}_PARAMS)
    string(REPLACE ":" ";" param "${param}")
    list(GET param 0 kind)
    list(GET param 1 pname)
    if(kind STREQUAL "dtor")
      set(SQH_${name}_CALLBACK_${pname} destructor)
    elseif(NOT kind STREQUAL "callback")
      continue()
    endif()
    set(type "${SQH_${name}_CALLBACK_${pname}}")
    if(type STREQUAL "")
      message(FATAL_ERROR "${EXPORT_LIST}: ${name}: callback parameter '${pname}' names no "
                          "callback type; write callback(TYPE):${pname} with a TYPE of ${CALLBACKS}")
    endif()
    if(NOT type IN_LIST SQH_CALLBACK_TYPES)
      message(FATAL_ERROR "${EXPORT_LIST}: ${name}: callback type '${type}' of '${pname}' "
                          "is not described in ${CALLBACKS}")
    endif()
  endforeach()
endforeach()

# Only the types that entry points take are documented.
set(used_types "")
foreach(name IN LISTS SQH_EXPORTS)
  foreach(param IN LISTS SQH_${name}_PARAMS)
    string(REGEX REPLACE ".*:" "" pname "${param}")
    if(DEFINED SQH_${name}_CALLBACK_${pname})
      list(APPEND used_types "${SQH_${name}_CALLBACK_${pname}}")
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES used_types)
list(JOIN used_types "|" used_types)
list(FILTER SQH_CALLBACK_TYPES INCLUDE REGEX "^(${used_types})$")

# The host signature of a callback type, and its argument words.
function(callback_signature type out_signature out_words)
  set(args "")
  set(words 0)
  foreach(param IN LISTS callback_${type}_params)
    string(REPLACE ":" ";" param "${param}")
    list(GET param 0 kind)
    list(GET param 1 pname)
    kind_term(callback_arg ${kind} term)
    list(APPEND args "${pname}: ${term}")
    set(w 1)
    if(DEFINED callback_words_${kind})
      set(w ${callback_words_${kind}})
    endif()
    math(EXPR words "${words} + ${w}")
  endforeach()
  list(JOIN args ", " args)
  kind_term(callback_result ${callback_${type}_result} result)
  set(${out_signature} "${type}(${args}) -> ${result}" PARENT_SCOPE)
  set(${out_words} ${words} PARENT_SCOPE)
endfunction()

# ---- Lifetime notes -----------------------------------------------------------------
read_lines("${NOTES}" note_lines)
foreach(line IN LISTS note_lines)
  if(line MATCHES "^[ \t]*(#|$)")
    continue()
  endif()
  if(NOT line MATCHES "^(sqh_[a-z0-9_]+)[ \t]+(.+)$")
    message(FATAL_ERROR "${NOTES}: '${line}' is not NAME rule")
  endif()
  if(NOT CMAKE_MATCH_1 IN_LIST SQH_EXPORTS)
    message(FATAL_ERROR "${NOTES}: ${CMAKE_MATCH_1} is not an entry point of ${EXPORT_LIST}")
  endif()
  list(APPEND notes_of_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
endforeach()

# ---- One entry point ------------------------------------------------------------
function(describe name out)
  sqh_forward_target(${name} target option)
  if(NOT DEFINED declaration_of_${target})
    message(FATAL_ERROR "${name}: ${target} is not declared in ${SQLITE_HEADER}")
  endif()
  set(declaration "${declaration_of_${target}}")
  set(result "${SQH_${name}_RESULT}")

  # The host signature, in 32-bit terms.
  set(params "")
  set(adaptations "")
  set(position 0)
  foreach(param IN LISTS SQH_${name}_PARAMS)
    string(REPLACE ":" ";" param "${param}")
    list(GET param 0 kind)
    list(GET param 1 pname)
    kind_term(param ${kind} term)
    if(position IN_LIST SQH_${name}_GUARDED)
      string(APPEND term " (0 answered)")
      if(NOT SQH_${name}_NULL_ANSWER STREQUAL "")
        list(APPEND adaptations "answers ${SQH_${name}_NULL_ANSWER} for a null `${pname}` without calling SQLite")
      else()
        list(APPEND adaptations "answers a null `${pname}` without calling SQLite")
      endif()
    endif()
    math(EXPR position "${position} + 1")
    list(APPEND params "${pname}: ${term}")
    if(kind STREQUAL "cell")
      list(APPEND adaptations "reads the signed 64-bit integer in value cell `${pname}`")
    elseif(kind STREQUAL "ucell")
      list(APPEND adaptations "reads the unsigned 64-bit integer in value cell `${pname}`")
    elseif(kind STREQUAL "dcell")
      list(APPEND adaptations "reads the double in value cell `${pname}`")
    elseif(kind STREQUAL "lcell")
      list(APPEND adaptations "reads the unsigned 64-bit byte count in length cell `${pname}`; 2^63 or more is too big like any count above SQLite's limit")
    elseif(kind STREQUAL "count")
      list(APPEND adaptations "refuses a negative `${pname}` with 21 without calling SQLite")
    elseif(kind STREQUAL "float")
      list(APPEND adaptations "widens the float `${pname}` exactly to double")
    elseif(kind STREQUAL "enc")
      list(APPEND adaptations "passes only the low 8 bits of `${pname}`")
    endif()
  endforeach()
  list(JOIN params ", " params)
  kind_term(result ${result} result_term)
  kind_meaning(result ${result} returns)

  # What the entry point does besides passing its parameters on.
  if(declaration MATCHES "\\[\\]$")
    set(calls "no function")
    set(adaptations "returns the address of SQLite's data symbol `${declaration}`")
  else()
    set(calls "`${declaration}`")
    if(option)
      if(NOT header MATCHES "#define ${option}[ \t]+([0-9]+)")
        message(FATAL_ERROR "${name}: ${option} is not defined in ${SQLITE_HEADER}")
      endif()
      list(PREPEND adaptations
           "supplies the option code `${option}` (${CMAKE_MATCH_1}) and passes no argument beyond the host's")
    elseif(declaration MATCHES "\\.\\.\\.\\)$")
      list(PREPEND adaptations "passes exactly the host's parameters to the variadic function, nothing more")
    endif()
    if(name MATCHES "_f$" AND NOT result STREQUAL "float" AND NOT "float" IN_LIST SQH_${name}_KINDS)
      list(APPEND adaptations
           "where SQLite would store a double in the out slot, stores the nearest float in its first 4 bytes (any alignment), and only on success")
    endif()
    if(result MATCHES "^[ud]?cell$")
      list(APPEND adaptations
           "allocates the result cell before anything else, and if that fails returns 0 without calling SQLite")
    elseif(result STREQUAL "float")
      list(APPEND adaptations "narrows SQLite's double to a float")
    endif()
  endif()
  if(SQH_${name}_WINDOWS_ONLY)
    list(APPEND adaptations "exists only in the Windows build (SQLite has the function only there)")
  endif()
  if(NOT adaptations)
    set(adaptations "none: every parameter passes unchanged and so does the result")
  endif()
  list(JOIN adaptations "; " adaptations)

  # The callbacks it takes, in host terms, and the lifetime rules of its kinds.
  set(callbacks "")
  set(callback_names "")
  set(lifetimes "")
  if(result MATCHES "^[ud]?cell$")
    list(APPEND lifetimes "The result cell is the host's: release it with msvcrt.dll's `free`, never with `sqh_free`.")
  endif()
  foreach(param IN LISTS SQH_${name}_PARAMS)
    string(REPLACE ":" ";" param "${param}")
    list(GET param 0 kind)
    list(GET param 1 pname)
    if(kind STREQUAL "callback" OR kind STREQUAL "dtor")
      set(type "${SQH_${name}_CALLBACK_${pname}}")
      callback_signature(${type} signature words)
      math(EXPR bytes "4 * ${words}")
      set(also "")
      if(kind STREQUAL "dtor")
        set(also ", when a function")
      endif()
      list(APPEND callbacks "`${pname}`${also}: `${signature}` (cdecl, ${bytes} bytes of arguments): ${callback_${type}_about}")
    endif()
    if(kind STREQUAL "dtor")
      list(APPEND lifetimes "`${pname}` 0 (SQH_STATIC): the bytes stay in place, unchanged, until SQLite no longer uses them (until the statement is finalized or the parameter bound again, or until the function's result is taken). -1 (SQH_TRANSIENT): SQLite copies them before returning. A function: SQLite uses the bytes in place and calls it once when done with them, also when the call fails (unless the address is 0).")
    elseif(kind STREQUAL "callback")
      list(APPEND callback_names "`${pname}`")
    endif()
  endforeach()
  # The callbacks' own rule, unless a note gives the entry point's own.
  set(callback_note "")
  foreach(note IN LISTS notes_of_${name})
    if(note MATCHES "^Callbacks: ")
      set(callback_note "${note}")
    endif()
  endforeach()
  list(LENGTH callback_names callback_count)
  if(callback_count GREATER 0 AND NOT callback_note)
    list(POP_BACK callback_names last)
    list(JOIN callback_names ", " callback_list)
    if(callback_count GREATER 1)
      set(callback_list "${callback_list} and ${last}")
      set(them them)
    else()
      set(callback_list "${last}")
      set(them it)
    endif()
    list(APPEND lifetimes "${callback_list} must stay callable, and the user data valid, as long as SQLite may call ${them}: until the registration is replaced or removed, or its connection closes.")
  endif()
  set(usages "")
  foreach(note IN LISTS notes_of_${name})
    if(note MATCHES "^Use: (.*)$")
      list(APPEND usages "${CMAKE_MATCH_1}")
    elseif(note MATCHES "^Callbacks: (.*)$")
      list(APPEND lifetimes "${CMAKE_MATCH_1}")
    else()
      list(APPEND lifetimes "${note}")
    endif()
  endforeach()
  set(lifetimes_of_${name} "${lifetimes}" PARENT_SCOPE)
  set(usages_of_${name} "${usages}" PARENT_SCOPE)

  if(NOT DEFINED SQH_SQLITE_PAGE_${target})
    message(FATAL_ERROR "${name}: ${SQLITE_HEADER} documents ${target} in no CAPI3REF block")
  endif()

  sqh_stack_bytes(${name} bytes)
  set(text "### `${name}`\n\n")
  string(APPEND text "```\n${name}(${params}) -> ${result_term}\n```\n\n")
  string(APPEND text "- Calls: ${calls}; SQLite's page: <${SQH_SQLITE_PAGE_${target}}>\n")
  string(APPEND text "- Adaptation: ${adaptations}\n")
  string(APPEND text "- Returns: ${returns}\n")
  foreach(callback IN LISTS callbacks)
    string(APPEND text "- Callback ${callback}\n")
  endforeach()
  foreach(usage IN LISTS usages)
    string(APPEND text "- Use: ${usage}\n")
  endforeach()
  foreach(lifetime IN LISTS lifetimes)
    string(APPEND text "- Lifetime: ${lifetime}\n")
  endforeach()
  string(APPEND text "- Stack: removes ${bytes} bytes; import-library symbol `_${name}@${bytes}`\n\n")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# A GitHub-style heading anchor.
function(anchor title out)
  string(TOLOWER "${title}" id)
  string(REGEX REPLACE "[^a-z0-9 _-]" "" id "${id}")
  string(REPLACE " " "-" id "${id}")
  set(${out} "${id}" PARENT_SCOPE)
endfunction()

# ---- The document --------------------------------------------------------------------
list(LENGTH SQH_EXPORTS count)
set(doc "# sqh entry points\n\n")
if(NOT FOR_RELEASE)
  # The repository's copy says how it is made; the released one does not.
  string(APPEND doc "<!-- Made from src/frame/sqh.exports by cmake/EntryPointReference.cmake: "
                    "edit the export list and build the update_docs target, not this file. -->\n\n")
endif()
string(APPEND doc
  "`sqh.dll` exports ${count} entry points. Each is a stdcall function, exported under its "
  "plain name, that takes only 32-bit parameters and forwards to SQLite ${sqlite_version}, "
  "compiled into the DLL. Each parameter takes one 32-bit stack position, so an entry point "
  "removes 4 bytes per parameter. Import libraries name an entry point with that size "
  "(`_sqh_open@8`); the DLL's export table names it without (`sqh_open`).\n\n")
string(APPEND doc
  "For the duration of each call an entry point gives SQLite the floating-point state its "
  "arithmetic is written for (x87 at 64-bit precision, round to nearest, every exception "
  "masked), whatever state the calling thread has, and restores the thread's x87 control "
  "word and x87 exception flags before it returns. SQLite in `sqh.dll` does all its "
  "arithmetic on the x87 unit, so the thread's MXCSR (SSE rounding, flush-to-zero, "
  "exception masks) plays no part and is left as it is. "
  "Numbers are therefore exact and the same from any thread, and arithmetic that overflows "
  "inside SQLite gives SQLite's answer (`SELECT 1e308*10` is Inf) instead of a trap. "
  "Callbacks that SQLite calls during an entry point run in that same state, not the "
  "host's.\n\n")

# Appends to `doc` the table of the kinds of `table` (param or result).
function(append_kind_table table kinds column)
  set(text "| Type | ${column} |\n|---|---|\n")
  foreach(kind IN LISTS kinds)
    kind_term(${table} ${kind} term)
    kind_meaning(${table} ${kind} meaning)
    string(APPEND text "| ${term} | ${meaning} |\n")
  endforeach()
  set(doc "${doc}${text}" PARENT_SCOPE)
endfunction()

string(APPEND doc
  "Texts are UTF-8 and NUL-terminated, in both directions; a host whose strings are ANSI or "
  "UTF-16 converts them, or uses the `16` entry points; UTF-16 also goes in through `sqh_bind_text64` and `sqh_result_text64`, "
  "with an encoding (`SQH_UTF16LE`, `SQH_UTF16BE`, `SQH_UTF16`). A text, handle or block "
  "that SQLite returns belongs to SQLite unless the entry point's lifetime rules say "
  "otherwise, and what the host passes in is read during the call only unless they say "
  "otherwise. Result cells are the host's and are released with the `free` export of "
  "`msvcrt.dll`, whatever C run time the host itself uses (MSVC and UCRT programs have "
  "another `free`); memory SQLite allocates for the host is released with `sqh_free`.\n\n")
string(APPEND doc
  "SQLite's integer constants are listed under [Constants](#constants) with the names of "
  "`sqh_constants.h`: each `SQLITE_X` of `sqlite3.h` is `SQH_X`, with the same value.\n\n")

string(APPEND doc "## Mistakes the library answers itself\n\n"
  "A script's mistake never reaches SQLite in a form that would crash the host or read past "
  "its data:\n\n"
  "- A null handle or text that SQLite would dereference (marked \"(0 answered)\" in the "
  "signatures below) is answered without calling SQLite: 21 (`SQLITE_MISUSE`) for a code; for "
  "a null value handle, what SQL NULL reads as (type 5, 0, 0.0, a null address, 0 bytes); 0 "
  "for an address; a cell holding 0 for a result or into cell; nothing where there is no "
  "result. A destructor given with the data is called once. Null handles that SQLite checks "
  "itself get SQLite's own answer.\n"
  "- A null value cell is answered the same way, without calling SQLite.\n"
  "- A length cell of 2^31 or more, top bit set included, gives 18 (`SQLITE_TOOBIG`) with "
  "the destructor called once, and no byte is read.\n"
  "- A negative count (`count`) is refused with 21, its destructor called once.\n"
  "- `sqh_sleep` sleeps any non-negative time whole (in pieces) and returns it; a negative "
  "time sleeps 0. `sqh_result_error_code` with 0 or a negative code fails the statement with "
  "1 (`SQLITE_ERROR`). `sqh_cancel_auto_extension` works as the very first call. Choosing "
  "`sqh_config_serialized` or `sqh_config_multithread` after a single-thread start brings "
  "real mutexes back at the next start-up, unless the host installed its own.\n\n"
  "These are SQLite's own rules, not faults, and the library keeps them: `sqh_os_end` while "
  "SQLite runs ends the platform layer under it; a page-cache or heap buffer given with "
  "`sqh_config_pagecache`/`sqh_config_heap` is used again after `sqh_shutdown` unless "
  "replaced; `sqh_aggregate_context` outside an aggregate and the other context services "
  "outside a function call are undefined; `sqh_uri_*` read only file names that SQLite handed "
  "to the host (`sqh_db_filename`, a VFS's xOpen); a backup's destination must not be used "
  "while the backup runs; `sqh_set_auxdata` with a null context returns without calling the "
  "destructor (SQLite's answer).\n\n")
string(APPEND doc "## Host types\n\n")
string(APPEND doc "What each type in a signature is, as the 32-bit value the host passes:\n\n")
append_kind_table(param "${SQH_PARAM_KINDS}" "The host passes")
string(APPEND doc "\nWhat each result type is, as the 32-bit value the host receives:\n\n")
append_kind_table(result "${SQH_RESULT_KINDS}" "The host receives")

# Callback types: their argument kinds, then each type.
set(callback_arg_kinds "")
foreach(type IN LISTS SQH_CALLBACK_TYPES)
  foreach(param IN LISTS callback_${type}_params)
    string(REGEX REPLACE ":.*" "" kind "${param}")
    list(APPEND callback_arg_kinds "${kind}")
  endforeach()
endforeach()
list(REMOVE_DUPLICATES callback_arg_kinds)
string(APPEND doc "\n## Callback types\n\n")
string(APPEND doc
  "The host's functions that SQLite calls. SQLite calls each with the cdecl convention: the "
  "arguments lie on the stack first to last, one 32-bit word each except the 64-bit integers "
  "(two words, low word first), and the caller removes them. A function returns its int "
  "result in EAX. What each argument type is:\n\n")
append_kind_table(callback_arg "${callback_arg_kinds}" "The host's function receives")
string(APPEND doc "\n| Host signature | Argument bytes | Called |\n|---|---|---|\n")
foreach(type IN LISTS SQH_CALLBACK_TYPES)
  callback_signature(${type} signature words)
  math(EXPR bytes "4 * ${words}")
  string(APPEND doc "| `${signature}` | ${bytes} | ${callback_${type}_about} |\n")
endforeach()

string(APPEND doc "\n## Families\n\n")
set(body "")
foreach(group IN LISTS SQH_GROUPS)
  set(members "")
  foreach(name IN LISTS SQH_EXPORTS)
    if(SQH_${name}_GROUP STREQUAL group)
      list(APPEND members ${name})
    endif()
  endforeach()
  if(NOT members)
    continue()
  endif()
  list(LENGTH members n)
  anchor("${group}" id)
  string(APPEND doc "- [${group}](#${id}) (${n})\n")
  string(APPEND body "## ${group}\n\n")
  foreach(name IN LISTS members)
    describe(${name} entry)
    string(APPEND body "${entry}")
  endforeach()
endforeach()
list(LENGTH SQH_SQLITE_CONSTANTS constant_count)
string(APPEND doc "- [Constants](#constants) (${constant_count})\n")

# SQLite's constants, one table per block of sqlite3.h.
string(APPEND body "## Constants\n\n")
string(APPEND body
  "Every integer constant of SQLite ${sqlite_version}'s `sqlite3.h`, as `sqh_constants.h` "
  "(included by `sqh.h`) defines it: `SQLITE_X` is `SQH_X`, with the same value. "
  "`SQH_STATIC` and `SQH_TRANSIENT` are the destructor codes 0 and -1.\n")
set(block "")
foreach(constant IN LISTS SQH_SQLITE_CONSTANTS)
  set(b "${SQH_SQLITE_CONSTANT_${constant}_BLOCK}")
  if(NOT b STREQUAL block)
    set(block "${b}")
    string(APPEND body "\n### ${SQH_SQLITE_BLOCK_${b}_TITLE}\n\n"
                       "SQLite's page: <${SQH_SQLITE_BLOCK_${b}_PAGE}>\n\n"
                       "| Name | Value | In sqlite3.h |\n|---|---|---|\n")
  endif()
  sqh_constant_name(${constant} own)
  string(APPEND body "| `${own}` | ${SQH_SQLITE_CONSTANT_${constant}_C} | `${constant}` |\n")
endforeach()
string(APPEND doc "\n${body}")
string(REGEX REPLACE "\n+$" "\n" doc "${doc}")
string(REPLACE "@SC@" ";" doc "${doc}")

# ---- Functions of sqlite3.h that no entry point calls ------------------------------
get_filename_component(export_dir "${EXPORT_LIST}" DIRECTORY)
sqh_parse_left_out("${export_dir}/sqh.left-out")
string(APPEND doc "\n## Left out\n\n"
  "These functions of SQLite ${sqlite_version}'s `sqlite3.h` have no entry point:\n\n"
  "| Function | Why |\n|---|---|\n")
foreach(function IN LISTS SQH_LEFT_OUT)
  string(APPEND doc "| `${function}` | ${SQH_LEFT_OUT_${function}} |\n")
endforeach()

file(WRITE "${OUTPUT}" "${doc}")
if(JSON_OUTPUT)
  include("${CMAKE_CURRENT_LIST_DIR}/InterfaceJson.cmake")
  sqh_write_interface_json("${JSON_OUTPUT}")
endif()

if(COMMITTED)
  if(EXISTS "${COMMITTED}")
    file(READ "${COMMITTED}" committed)
  else()
    set(committed "")
  endif()
  if(NOT committed STREQUAL doc)
    message(FATAL_ERROR "${COMMITTED} is not what the export list makes (see ${OUTPUT}); "
                        "${UPDATE_HINT}")
  endif()
  message(STATUS "The entry-point reference matches the export list (${count} entry points)")
endif()
