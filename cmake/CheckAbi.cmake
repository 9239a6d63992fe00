# cmake -DLIBRARY=... -DEXPORT_LIST=... -DWINDOWS_X86=ON|OFF -DOBJDUMP=... -DNM=...
#       -P CheckAbi.cmake
#
# Checks the built library against the export list, as the binary shows it:
# its export table holds exactly the listed names, undecorated. On 32-bit
# Windows also: every export's `ret` removes 4 bytes per host parameter, only
# KERNEL32.dll and msvcrt.dll are imported, and the image is DYNAMIC_BASE
# and NX_COMPAT.
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/ExportList.cmake")
sqh_parse_exports("${EXPORT_LIST}")
sqh_keep_exports_of_platform(WINDOWS_X86)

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

if(NOT WINDOWS_X86)
  execute_process(COMMAND "${NM}" -D --defined-only "${LIBRARY}"
                  OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "[ \t][TDBRVW] [A-Za-z_][A-Za-z0-9_@.]*" lines "${symbols}")
  set(exported "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t][TDBRVW] " "" name "${line}")
    list(APPEND exported "${name}")
  endforeach()
  compare_names("${SQH_EXPORTS}" "${exported}")
else()
  execute_process(COMMAND "${OBJDUMP}" -p "${LIBRARY}"
                  OUTPUT_VARIABLE headers COMMAND_ERROR_IS_FATAL ANY)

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

  # Exports: the name table's index is the index into the address table.
  string(REGEX MATCH "ImageBase[ \t]+([0-9a-fA-F]+)" _ "${headers}")
  set(image_base "${CMAKE_MATCH_1}")
  string(REGEX MATCHALL "\\[ *[0-9]+\\] \\+base\\[ *[0-9]+\\] [0-9a-fA-F]+ Export RVA" rvas "${headers}")
  set(address_of "")
  foreach(line IN LISTS rvas)
    string(REGEX MATCH "^\\[ *([0-9]+)\\] \\+base\\[ *[0-9]+\\] ([0-9a-fA-F]+)" _ "${line}")
    set(rva_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
  endforeach()
  string(FIND "${headers}" "[Ordinal/Name Pointer] Table" at)
  string(SUBSTRING "${headers}" ${at} -1 name_table)
  string(REGEX MATCHALL "\n\t\\[ *[0-9]+\\] [^\n]+" names "${name_table}")
  set(exported "")
  foreach(line IN LISTS names)
    string(REGEX MATCH "\\[ *([0-9]+)\\] ([^\n]+)" _ "${line}")
    set(name "${CMAKE_MATCH_2}")
    list(APPEND exported "${name}")
    set(index_of_${name} "${CMAKE_MATCH_1}")
  endforeach()
  compare_names("${SQH_EXPORTS}" "${exported}")

  # Stack cleanup: disassemble each listed export from its address up to its
  # first `ret` and compare the immediate with 4 bytes per host parameter.
  foreach(name IN LISTS SQH_EXPORTS)
    if(NOT DEFINED index_of_${name})
      continue()
    endif()
    set(rva "${rva_${index_of_${name}}}")
    math(EXPR start "0x${image_base} + 0x${rva}" OUTPUT_FORMAT HEXADECIMAL)
    math(EXPR stop "${start} + 512" OUTPUT_FORMAT HEXADECIMAL)
    execute_process(COMMAND "${OBJDUMP}" -d --no-show-raw-insn "--start-address=${start}"
                            "--stop-address=${stop}" "${LIBRARY}"
                    OUTPUT_VARIABLE code COMMAND_ERROR_IS_FATAL ANY)
    sqh_stack_bytes(${name} expected)
    if(NOT code MATCHES "\tret[ \t]*(\\$0x([0-9a-f]+))?")
      fail("${name}: no ret within 512 bytes of its entry")
      continue()
    endif()
    set(removed 0)
    if(CMAKE_MATCH_2)
      math(EXPR removed "0x${CMAKE_MATCH_2}")
    endif()
    if(NOT removed EQUAL expected)
      fail("${name}: ret removes ${removed} bytes, the export list gives ${expected}")
    endif()
  endforeach()
endif()

list(LENGTH SQH_EXPORTS count)
if(failures)
  message(FATAL_ERROR "ABI check of ${LIBRARY} failed:\n${failures}")
endif()
message(STATUS "ABI check: ${count} entry points match the export list")
