cmake_minimum_required(VERSION 3.25)
# Fails the build when SQLite's side of the library (SQLite, the
# floating-point routines and musl's math functions) would depend on the
# thread's floating-point state: an x87 instruction in its objects, an SSE
# register used outside sse_arithmetic.c (where each operation holds
# SQLite's MXCSR), or a call to a routine outside them other than the Windows
# API, the C run time's integer and memory functions and libgcc's 64-bit
# integer division. A math function or a floating-point libgcc routine that
# the compiler starts to call would otherwise be reached in the wrong
# convention, or run in the host's state.
#   cmake -DNM=... -DOBJDUMP=... -DOBJECTS=a.obj|b.obj -P CheckFloatingPoint.cmake
set(allowed_patterns
    "^_[A-Za-z0-9]+@[0-9]+$"  # the Windows API (stdcall)
    "^__imp_"
    "^___(u?div|u?mod|u?divmod)di[34]$" "^___chkstk_ms$"
    "^_(malloc|free|realloc|qsort)$"
    "^_mem(cpy|move|set|cmp|chr)$"
    "^_str(len|cmp|ncmp|chr|rchr|cspn|spn|str)$")

string(REPLACE "|" ";" OBJECTS "${OBJECTS}")
# The symbols nm lists for an object with OPTION (--defined-only or
# --undefined-only), appended to the list OUT.
function(append_symbols object option out)
  execute_process(COMMAND "${NM}" ${option} "${object}" OUTPUT_VARIABLE listing
                  COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "[^ \n]+\n" lines "${listing}")
  set(names ${${out}})
  foreach(line IN LISTS lines)
    string(STRIP "${line}" name)
    list(APPEND names "${name}")
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
endfunction()

set(defined "")
set(undefined "")
foreach(object IN LISTS OBJECTS)
  append_symbols("${object}" --defined-only defined)
  append_symbols("${object}" --undefined-only undefined)

  execute_process(COMMAND "${OBJDUMP}" -d --no-show-raw-insn "${object}" OUTPUT_VARIABLE code
                  COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "\n[ ]*[0-9a-f]+:\tf[a-z0-9]+[^\n]*" x87 "${code}")
  if(x87)
    list(GET x87 0 first)
    string(STRIP "${first}" first)
    message(FATAL_ERROR "x87 instruction in ${object}: ${first}")
  endif()
  if(NOT object MATCHES "sse_arithmetic")
    string(REGEX MATCH "\n[ ]*[0-9a-f]+:\t[^\n]*%xmm[^\n]*" sse "${code}")
    if(sse)
      string(STRIP "${sse}" sse)
      message(FATAL_ERROR "SSE instruction in ${object}: ${sse}")
    endif()
  endif()
endforeach()

list(REMOVE_DUPLICATES undefined)
foreach(name IN LISTS undefined)
  if(name IN_LIST defined)
    continue()
  endif()
  set(ok FALSE)
  foreach(pattern IN LISTS allowed_patterns)
    if(name MATCHES "${pattern}")
      set(ok TRUE)
    endif()
  endforeach()
  if(NOT ok)
    message(FATAL_ERROR "SQLite's objects call ${name}, which may use the x87 or return in ST(0)")
  endif()
endforeach()
