# What the built library exports, as its binary shows it. Included by the
# ABI check and the interface-file check.

# Sets SQH_LIBRARY_EXPORTS (the export table's names) and, on 32-bit Windows,
# SQH_LIBRARY_HEADERS (objdump -p's text) and for each exported name that is
# in `measure` SQH_LIBRARY_RET_<name>: the bytes its first `ret` removes, or
# "none" when there is no ret within 512 bytes of its entry.
function(sqh_read_library_exports library windows_x86 objdump nm measure)
  if(NOT windows_x86)
    execute_process(COMMAND "${nm}" -D --defined-only "${library}"
                    OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCHALL "[ \t][TDBRVW] [A-Za-z_][A-Za-z0-9_@.]*" lines "${symbols}")
    set(exported "")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t][TDBRVW] " "" name "${line}")
      list(APPEND exported "${name}")
    endforeach()
    set(SQH_LIBRARY_EXPORTS "${exported}" PARENT_SCOPE)
    return()
  endif()

  execute_process(COMMAND "${objdump}" -p "${library}"
                  OUTPUT_VARIABLE headers COMMAND_ERROR_IS_FATAL ANY)
  set(SQH_LIBRARY_HEADERS "${headers}" PARENT_SCOPE)

  # Exports: the name table's index is the index into the address table.
  string(REGEX MATCH "ImageBase[ \t]+([0-9a-fA-F]+)" _ "${headers}")
  set(image_base "${CMAKE_MATCH_1}")
  string(REGEX MATCHALL "\\[ *[0-9]+\\] \\+base\\[ *[0-9]+\\] [0-9a-fA-F]+ Export RVA" rvas "${headers}")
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
  set(SQH_LIBRARY_EXPORTS "${exported}" PARENT_SCOPE)

  # Stack cleanup: disassemble each export from its address up to its first
  # `ret` and read the immediate.
  foreach(name IN LISTS measure)
    if(NOT DEFINED index_of_${name})
      continue()
    endif()
    set(rva "${rva_${index_of_${name}}}")
    math(EXPR start "0x${image_base} + 0x${rva}" OUTPUT_FORMAT HEXADECIMAL)
    math(EXPR stop "${start} + 512" OUTPUT_FORMAT HEXADECIMAL)
    execute_process(COMMAND "${objdump}" -d --no-show-raw-insn "--start-address=${start}"
                            "--stop-address=${stop}" "${library}"
                    OUTPUT_VARIABLE code COMMAND_ERROR_IS_FATAL ANY)
    if(NOT code MATCHES "\tret[ \t]*(\\$0x([0-9a-f]+))?")
      set(SQH_LIBRARY_RET_${name} none PARENT_SCOPE)
      continue()
    endif()
    set(removed 0)
    if(CMAKE_MATCH_2)
      math(EXPR removed "0x${CMAKE_MATCH_2}")
    endif()
    set(SQH_LIBRARY_RET_${name} ${removed} PARENT_SCOPE)
  endforeach()
endfunction()
