# cmake -DARCHIVE=... -DMANIFEST=... -DWORK=... -DC_COMPILER=... -DDLLTOOL=...
#       -DLINK_TEST=... -DWINE=... -P CheckRelease.cmake
#
# Unpacks the release archive as a user would and checks it: one directory
# holding exactly the manifest's files and SHA256SUMS, every checksum right
# and every file equal to the one the build made. Then, for each import
# library in it and for one that DLLTOOL makes from its sqh.def, compiles the
# C program LINK_TEST against the unpacked include/sqh.h and that library and
# runs it under WINE (the environment sets the prefix) beside the unpacked
# sqh.dll.
cmake_minimum_required(VERSION 3.25)

set(failures "")
function(fail text)
  set(failures "${failures}  ${text}\n" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(ARCHIVE_EXTRACT INPUT "${ARCHIVE}" DESTINATION "${WORK}")
get_filename_component(name "${ARCHIVE}" NAME_WLE)
file(GLOB top RELATIVE "${WORK}" "${WORK}/*")
if(NOT top STREQUAL name)
  message(FATAL_ERROR "${ARCHIVE} holds '${top}', not the one directory ${name}")
endif()
set(root "${WORK}/${name}")

# Contents: the manifest's files and SHA256SUMS, nothing else.
file(STRINGS "${MANIFEST}" entries)
set(expected SHA256SUMS)
foreach(entry IN LISTS entries)
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 path)
  list(GET entry 1 source_${path})
  list(APPEND expected "${path}")
endforeach()
file(GLOB_RECURSE found RELATIVE "${root}" "${root}/*")
list(SORT expected)
list(SORT found)
if(NOT found STREQUAL expected)
  fail("holds [${found}], expected [${expected}]")
endif()

# SHA256SUMS: one line per other file, each hash right.
file(STRINGS "${root}/SHA256SUMS" sums)
set(summed "")
foreach(line IN LISTS sums)
  if(NOT line MATCHES "^([0-9a-f]+)  (.+)$")
    fail("SHA256SUMS line '${line}' is not 'HASH  PATH'")
    continue()
  endif()
  set(hash "${CMAKE_MATCH_1}")
  set(path "${CMAKE_MATCH_2}")
  list(APPEND summed "${path}")
  if(NOT EXISTS "${root}/${path}")
    fail("SHA256SUMS names ${path}, which is not in the archive")
    continue()
  endif()
  file(SHA256 "${root}/${path}" actual)
  if(NOT actual STREQUAL hash)
    fail("${path}: SHA256 ${actual}, SHA256SUMS says ${hash}")
  endif()
  file(SHA256 "${source_${path}}" built)
  if(NOT built STREQUAL hash)
    fail("${path} differs from the build's ${source_${path}}")
  endif()
endforeach()
list(SORT summed)
list(REMOVE_ITEM expected SHA256SUMS)
if(NOT summed STREQUAL expected)
  fail("SHA256SUMS covers [${summed}], expected [${expected}]")
endif()

# A C host built against each import library, run beside the DLL: the two
# shipped ones, and one that a user makes from the shipped .def.
set(from_def "${WORK}/libsqh-from-def.dll.a")
execute_process(COMMAND "${DLLTOOL}" --kill-at --dllname sqh.dll --input-def "${root}/sqh.def"
                        --output-lib "${from_def}"
                RESULT_VARIABLE rc ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  fail("dlltool makes no import library from sqh.def:\n${out}")
endif()
set(expected_output "not an error|SQL logic error|rowid 2 0 0 0 1 0 0 0")
foreach(library "${root}/libsqh.dll.a" "${root}/sqh.lib" "${from_def}")
  get_filename_component(program "${library}" NAME)
  string(MAKE_C_IDENTIFIER "${program}" program)
  execute_process(COMMAND "${C_COMPILER}" -std=c99 -Wall -Wextra -Werror
                          -I "${root}/include" "${LINK_TEST}" "${library}"
                          -o "${root}/${program}.exe"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    fail("${LINK_TEST} does not compile and link against ${library}:\n${out}")
    continue()
  endif()
  execute_process(COMMAND "${WINE}" "${root}/${program}.exe"
                  WORKING_DIRECTORY "${root}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0 OR NOT out STREQUAL expected_output)
    string(SUBSTRING "${err}" 0 600 err)
    fail("the program linked against ${library} exited ${rc} and printed '${out}' ${err}, "
         "expected '${expected_output}'")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "Release archive ${ARCHIVE}:\n${failures}")
endif()
message(STATUS "Release archive ${name}.zip: contents and checksums hold; "
               "C programs link against its import libraries and its .def and run")
