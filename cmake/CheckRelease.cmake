# cmake -DARCHIVE=... -DMANIFEST=... -DDEBUG_ARCHIVE=... -DWORK=... -DWINE=...
#       -DC_COMPILER=... -DDLLTOOL=... -DOBJDUMP=... -DADDR2LINE=...
#       -DLINK_TEST=... -DCONSTANTS_TEST=...
#       -DCLANG=... -DLLD_LINK=... -DLLVM_DLLTOOL=... -DMSVC_LINK_TEST=...
#       -P CheckRelease.cmake
#
# Unpacks the release archive as a user would and checks it: one directory
# holding exactly the manifest's files and SHA256SUMS, every checksum right
# and every file equal to the one the build made; the README, the interface
# file, the constants header and the reference among them, and a README that
# names nothing a user of the archive does not have. Then builds host
# programs against the unpacked include/ and import libraries and runs them
# under WINE (the environment sets the prefix) beside the unpacked sqh.dll:
# LINK_TEST with MinGW against each import library and against one that
# DLLTOOL makes from the shipped sqh.def, CONSTANTS_TEST with nothing but the
# archive's headers, the README's C example, and MSVC_LINK_TEST with clang for the MSVC ABI and
# lld-link against sqh.lib. Last, unpacks DEBUG_ARCHIVE beside the DLL and
# resolves an entry point's address to its function and source file.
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

# What a user of the archive reads first, and what bindings are made from.
foreach(path README.md sqh-api.json include/sqh.h include/sqh_constants.h docs/entry-points.md)
  if(NOT EXISTS "${root}/${path}")
    fail("holds no ${path}")
  endif()
endforeach()

# The documents speak of nothing of the source tree, and the README names
# only files that the archive holds.
file(GLOB_RECURSE documents RELATIVE "${root}" "${root}/*.md" "${root}/*.h" "${root}/*.json")
foreach(document IN LISTS documents)
  file(READ "${root}/${document}" text)
  foreach(repository_only "scripts/" "setup.sh" "--preset" "cmake --" "src/" ".deps" "ctest"
                          "run_example" "update_docs" "build/windows" "CMake")
    string(FIND "${text}" "${repository_only}" at)
    if(NOT at EQUAL -1)
      fail("${document} speaks of '${repository_only}', which the archive does not hold")
    endif()
  endforeach()
endforeach()
if(EXISTS "${root}/README.md")
  file(READ "${root}/README.md" readme)
  string(REGEX MATCHALL "[A-Za-z0-9_.-]+\\.(exe|dll|lib|a|h|json|md|txt|def)" named "${readme}")
  list(REMOVE_DUPLICATES named)
  file(GLOB_RECURSE shipped RELATIVE "${root}" "${root}/*")
  set(shipped_names SHA256SUMS)
  foreach(path IN LISTS shipped)
    get_filename_component(file_name "${path}" NAME)
    list(APPEND shipped_names "${file_name}")
  endforeach()
  get_filename_component(debug_name "${DEBUG_ARCHIVE}" NAME)
  # Files a reader has or makes outside the archive.
  list(APPEND shipped_names "${debug_name}" sqh.dll.debug sqh-checked.dll.debug msvcrt.dll KERNEL32.dll host.c host.exe
       sqlite3.h test.db stdio.h stdlib.h string.h windows.h libmsvcrt.a kernel32.def msvcrt.def
       kernel32.lib msvcrt.lib)
  foreach(file_name IN LISTS named)
    if(NOT file_name IN_LIST shipped_names)
      fail("README.md names ${file_name}, which the archive does not hold")
    endif()
  endforeach()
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

# Runs a step of the build of a host program; false in `ok` if it fails.
function(build_step what ok)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(rc EQUAL 0)
    set(${ok} TRUE PARENT_SCOPE)
  else()
    set(${ok} FALSE PARENT_SCOPE)
    fail("${what} failed:\n${out}")
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

# Runs a host program (with any further arguments) beside the unpacked DLL
# and checks what it prints.
function(run_host program expected)
  execute_process(COMMAND "${WINE}" "${program}" ${ARGN} WORKING_DIRECTORY "${root}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REPLACE "\r\n" "\n" out "${out}")  # C's text-mode line ends
  if(NOT rc EQUAL 0 OR NOT out STREQUAL expected)
    string(SUBSTRING "${err}" 0 600 err)
    fail("${program} exited ${rc} and printed '${out}' ${err}, expected '${expected}'")
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

# MinGW: a C host built against each import library, the two shipped ones
# and one that a user makes from the shipped .def.
set(from_def "${WORK}/libsqh-from-def.dll.a")
build_step("dlltool on sqh.def" made "${DLLTOOL}" --kill-at --dllname sqh.dll
           --input-def "${root}/sqh.def" --output-lib "${from_def}")
foreach(library "${root}/libsqh.dll.a" "${root}/sqh.lib" "${from_def}")
  get_filename_component(program "${library}" NAME)
  string(MAKE_C_IDENTIFIER "${program}" program)
  build_step("MinGW build of ${LINK_TEST} against ${library}" built
             "${C_COMPILER}" -std=c99 -Wall -Wextra -Werror -I "${root}/include" "${LINK_TEST}"
             "${library}" -o "${root}/${program}.exe")
  if(built)
    run_host("${root}/${program}.exe" "not an error|SQL logic error|rowid 2 0 0 0 1 0 0 0")
  endif()
endforeach()

# A host that knows SQLite only through the archive: its headers alone are on
# the include path (the program fails to compile if sqlite3.h is reachable).
build_step("MinGW build of ${CONSTANTS_TEST} from the archive alone" built
           "${C_COMPILER}" -std=c99 -Wall -Wextra -Werror -I "${root}/include" "${CONSTANTS_TEST}"
           "${root}/libsqh.dll.a" -o "${root}/constants_test.exe")
if(built)
  run_host("${root}/constants_test.exe" "constants by name: ok")
endif()

# The README's C examples, as a reader would copy them out and build them,
# each printing what the README says it prints; the first also with clang
# for MinGW's libraries.
execute_process(COMMAND "${C_COMPILER}" -print-libgcc-file-name OUTPUT_VARIABLE libgcc
                OUTPUT_STRIP_TRAILING_WHITESPACE)
get_filename_component(libgcc_dir "${libgcc}" DIRECTORY)
# The indented block of text that starts at `at`, without its indent.
function(indented_block text at out)
  string(SUBSTRING "${text}" ${at} -1 block)
  string(REGEX MATCH "^((    [^\n]*)?\n)+" block "${block}")
  string(REGEX REPLACE "(^|\n)    " "\\1" block "${block}")
  set(${out} "${block}" PARENT_SCOPE)
endfunction()
set(rest "${readme}")
set(examples 0)
while(TRUE)
  string(FIND "${rest}" "\n    #include <stdio.h>" at)
  if(at EQUAL -1)
    break()
  endif()
  math(EXPR at "${at} + 1")
  math(EXPR examples "${examples} + 1")
  indented_block("${rest}" ${at} example)
  string(SUBSTRING "${rest}" ${at} -1 rest)
  string(FIND "${rest}" "\nIt prints:\n\n" printed)
  if(printed EQUAL -1)
    fail("README.md's C example ${examples} is not followed by 'It prints:'")
    break()
  endif()
  math(EXPR printed "${printed} + 13")
  indented_block("${rest}" ${printed} expected)
  string(STRIP "${expected}" expected)
  file(WRITE "${WORK}/readme_example_${examples}.c" "${example}")
  set(program "${root}/readme_example_${examples}.exe")
  build_step("MinGW build of the README's example ${examples}" built
             "${C_COMPILER}" -std=c99 -Wall -Wextra -Werror -I "${root}/include"
             "${WORK}/readme_example_${examples}.c" "${root}/libsqh.dll.a" -o "${program}")
  if(built)
    run_host("${program}" "${expected}")
  endif()
  if(examples EQUAL 1)
    build_step("clang build (MinGW's libraries) of the README's example" built
               "${CLANG}" --target=i686-w64-mingw32 -std=c99 -Wall -Wextra -Werror
               -I "${root}/include" "${WORK}/readme_example_1.c" "${root}/libsqh.dll.a"
               -L "${libgcc_dir}" -o "${root}/readme_example_clang.exe")
    if(built)
      run_host("${root}/readme_example_clang.exe" "${expected}")
    endif()
  endif()
endwhile()
if(examples LESS 7)
  fail("README.md has ${examples} C examples starting with #include <stdio.h>, expected 7")
endif()

# MSVC: a host compiled for the MSVC ABI and linked against sqh.lib by an
# MSVC-style linker with /SAFESEH. Its few run-time functions come from
# import libraries of the same kind, made here.
file(WRITE "${WORK}/kernel32.def" "LIBRARY KERNEL32.dll\nEXPORTS\n  GetStdHandle@4\n  WriteFile@20\n  ExitProcess@4\n")
file(WRITE "${WORK}/msvcrt.def" "LIBRARY msvcrt.dll\nEXPORTS\n  free\n")
set(msvc_libraries "${root}/sqh.lib")
foreach(dll kernel32 msvcrt)
  build_step("llvm-dlltool on ${dll}.def" made "${LLVM_DLLTOOL}" -m i386 -k
             -d "${WORK}/${dll}.def" -l "${WORK}/${dll}.lib")
  list(APPEND msvc_libraries "${WORK}/${dll}.lib")
endforeach()
build_step("MSVC-ABI compile of ${MSVC_LINK_TEST}" compiled
           "${CLANG}" --target=i686-pc-windows-msvc -std=c99 -Wall -Wextra -Werror
           -I "${root}/include" -c "${MSVC_LINK_TEST}" -o "${WORK}/msvc_link_test.obj")
if(compiled)
  build_step("MSVC-style link against sqh.lib" linked
             "${LLD_LINK}" /nologo /safeseh /subsystem:console /entry:start /nodefaultlib
             "${WORK}/msvc_link_test.obj" ${msvc_libraries} "/out:${root}/msvc_link_test.exe")
  if(linked)
    run_host("${root}/msvc_link_test.exe" "not an error")
  endif()
endif()

# Debug information: the debug archive's file, beside the DLL, names the
# function and source file at an entry point's address.
set(debug_work "${WORK}/debug")
file(MAKE_DIRECTORY "${debug_work}")
file(ARCHIVE_EXTRACT INPUT "${DEBUG_ARCHIVE}" DESTINATION "${debug_work}")
get_filename_component(debug_dir "${DEBUG_ARCHIVE}" NAME_WLE)
file(GLOB debug_found RELATIVE "${debug_work}/${debug_dir}" "${debug_work}/${debug_dir}/*")
list(SORT debug_found)
set(debug_expected "SHA256SUMS;sqh-checked.dll.debug;sqh.dll.debug")
if(NOT debug_found STREQUAL debug_expected)
  fail("${DEBUG_ARCHIVE} holds [${debug_found}], expected ${debug_dir}/[${debug_expected}]")
else()
  file(STRINGS "${debug_work}/${debug_dir}/SHA256SUMS" sums)
  foreach(dll sqh.dll sqh-checked.dll)
    file(SHA256 "${debug_work}/${debug_dir}/${dll}.debug" actual)
    if(NOT "${actual}  ${dll}.debug" IN_LIST sums)
      fail("${debug_dir}/SHA256SUMS says [${sums}], ${dll}.debug's SHA256 is ${actual}")
    endif()
    file(COPY "${debug_work}/${debug_dir}/${dll}.debug" DESTINATION "${root}")
    execute_process(COMMAND "${OBJDUMP}" -p "${root}/${dll}" OUTPUT_VARIABLE headers)
    string(REGEX MATCH "ImageBase[ \t]+([0-9a-fA-F]+)" _ "${headers}")
    set(image_base "${CMAKE_MATCH_1}")
    string(REGEX MATCH "\\[ *([0-9]+)\\] sqh_open\n" _ "${headers}")
    set(index "${CMAKE_MATCH_1}")
    string(REGEX MATCH "\\[ *${index}\\] \\+base\\[ *[0-9]+\\] ([0-9a-fA-F]+) Export RVA" _ "${headers}")
    math(EXPR address "0x${image_base} + 0x${CMAKE_MATCH_1}" OUTPUT_FORMAT HEXADECIMAL)
    execute_process(COMMAND "${ADDR2LINE}" -f -e "${root}/${dll}" "${address}"
                    OUTPUT_VARIABLE located ERROR_VARIABLE err)
    if(NOT located MATCHES "^sqh_open(@8)?\n[^\n]*entry_frames")
      fail("addr2line on the released ${dll} beside ${dll}.debug reads ${address} as '${located}' ${err}, not as sqh_open in the entry frames")
    endif()
    # Both builds export the same names.
    string(REGEX MATCHALL "\\] sqh_[a-z0-9_]+" exports "${headers}")
    set(exports_of_${dll} "${exports}")
  endforeach()
  if(NOT exports_of_sqh.dll STREQUAL exports_of_sqh-checked.dll)
    fail("sqh-checked.dll does not export the names sqh.dll exports")
  endif()
endif()
run_host("${root}/sqh-shell.exe" "answer\n42" -header :memory: "SELECT 6 * 7 AS answer")

if(failures)
  message(FATAL_ERROR "Release archive ${ARCHIVE}:\n${failures}")
endif()
message(STATUS "Release archive ${name}.zip: contents and checksums hold; hosts built by "
               "MinGW and by an MSVC-style toolchain against its libraries run, as does "
               "its sqh-shell; its debug information locates entry points")
