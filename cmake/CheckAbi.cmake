# cmake -DLIBRARY=... -DEXPORTS_DEF=... -DWINDOWS_X86=ON|OFF -DOBJDUMP=... -DNM=...
#       -P CheckAbi.cmake
#
# Checks the built library against the export list (the platform's entry
# points and their stack bytes, as the generated sqh.def gives them), as the
# binary shows it:
# its export table holds exactly the listed names, undecorated. On 32-bit
# Windows also: every export's `ret` removes 4 bytes per host parameter, only
# KERNEL32.dll and msvcrt.dll are imported, and the image is DYNAMIC_BASE
# and NX_COMPAT.
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/LibraryExports.cmake")
file(STRINGS "${EXPORTS_DEF}" def_lines REGEX "^  sqh_[a-z0-9_]+@[0-9]+$")
set(SQH_EXPORTS "")
foreach(line IN LISTS def_lines)
  string(REGEX MATCH "(sqh_[a-z0-9_]+)@([0-9]+)" _ "${line}")
  list(APPEND SQH_EXPORTS "${CMAKE_MATCH_1}")
  set(stack_bytes_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
endforeach()
sqh_read_library_exports("${LIBRARY}" "${WINDOWS_X86}" "${OBJDUMP}" "${NM}" "${SQH_EXPORTS}")

set(failures "")
macro(fail text)
  string(APPEND failures "  ${text}\n")
endmacro()

function(compare_names expected actual)
  foreach(name IN LISTS expected)
    if(NOT name IN_LIST actual)
      fail("not exported: ${name}")
    endif()
  endforeach()
  foreach(name IN LISTS actual)
    if(NOT name IN_LIST expected)
      fail("exported but not in the export list: ${name}")
    endif()
  endforeach()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

compare_names("${SQH_EXPORTS}" "${SQH_LIBRARY_EXPORTS}")
if(WINDOWS_X86)
  set(headers "${SQH_LIBRARY_HEADERS}")

  # DLL characteristics: DYNAMIC_BASE is 0x40, NX_COMPAT 0x100.
  if(NOT headers MATCHES "DllCharacteristics[ \t]+([0-9a-fA-F]+)")
    fail("no DllCharacteristics in the PE header")
  else()
    math(EXPR bits "0x${CMAKE_MATCH_1}")
    math(EXPR dynamic_base "${bits} & 0x40")
    math(EXPR nx_compat "${bits} & 0x100")
    if(NOT dynamic_base)
      fail("DllCharacteristics 0x${CMAKE_MATCH_1} lacks DYNAMIC_BASE")
    endif()
    if(NOT nx_compat)
      fail("DllCharacteristics 0x${CMAKE_MATCH_1} lacks NX_COMPAT")
    endif()
  endif()

  # Imports.
  string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${headers}")
  list(TRANSFORM imports REPLACE "DLL Name: " "")
  set(allowed_imports KERNEL32.dll msvcrt.dll)
  foreach(dll IN LISTS imports)
    if(NOT dll IN_LIST allowed_imports)
      fail("imports ${dll}; only ${allowed_imports} are allowed")
    endif()
  endforeach()

  # Stack cleanup: each listed export's `ret` removes 4 bytes per host parameter.
  foreach(name IN LISTS SQH_EXPORTS)
    if(NOT DEFINED SQH_LIBRARY_RET_${name})
      continue()
    endif()
    set(expected ${stack_bytes_${name}})
    if(SQH_LIBRARY_RET_${name} STREQUAL "none")
      fail("${name}: no ret within 512 bytes of its entry")
    elseif(NOT SQH_LIBRARY_RET_${name} EQUAL expected)
      fail("${name}: ret removes ${SQH_LIBRARY_RET_${name}} bytes, the export list gives ${expected}")
    endif()
  endforeach()
endif()

list(LENGTH SQH_EXPORTS count)
if(failures)
  message(FATAL_ERROR "ABI check of ${LIBRARY} failed:\n${failures}")
endif()
message(STATUS "ABI check: ${count} entry points match the export list")
