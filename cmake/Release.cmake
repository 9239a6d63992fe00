# The entry-point reference, the DLL's version resource, the import libraries
# and the release archive. Included by the top CMakeLists.txt once the sqh
# target exists.

# ---- The entry-point reference --------------------------------------------------
# docs/entry-points.md is made from the export list. update_docs rewrites the
# committed file; the entry_point_reference test fails when it is out of date.
set(SQH_REFERENCE "${CMAKE_SOURCE_DIR}/docs/entry-points.md")
add_custom_target(update_docs
                  COMMAND ${SQH_GENERATOR_COMMAND} reference "${SQH_REFERENCE}"
                  COMMENT "Rewriting docs/entry-points.md from the export list"
                  VERBATIM)

# ---- The interface file -------------------------------------------------------------
# sqh-api.json, with the reference as it ships, made from the same inputs.
set(SQH_INTERFACE_FILE "${SQH_GENERATED}/sqh-api.json")
add_custom_command(OUTPUT "${SQH_GENERATED}/entry-points.md" "${SQH_INTERFACE_FILE}"
                   COMMAND ${SQH_GENERATOR_COMMAND} reference "${SQH_GENERATED}/entry-points.md"
                           --json "${SQH_INTERFACE_FILE}" --version "${sqh_VERSION}" --for-release
                   DEPENDS ${SQH_GENERATOR_INPUTS}
                   COMMENT "sqh-api.json and the reference, from the export list"
                   VERBATIM)
add_custom_target(interface_file ALL DEPENDS "${SQH_INTERFACE_FILE}")

if(NOT SQH_WINDOWS_X86)
  return()
endif()

# ---- Version resource -------------------------------------------------------------
enable_language(RC)
set(SQH_DLL_FILE sqh.dll)
set(SQH_DLL_ROLE "")
configure_file("${CMAKE_SOURCE_DIR}/src/frame/version.rc.in" "${SQH_GENERATED}/version.rc" @ONLY)
target_sources(sqh PRIVATE "${SQH_GENERATED}/version.rc")
set(SQH_DLL_FILE sqh-checked.dll)
set(SQH_DLL_ROLE " (checked build, for development)")
configure_file("${CMAKE_SOURCE_DIR}/src/frame/version.rc.in" "${SQH_GENERATED}/version-checked.rc"
               @ONLY)
target_sources(sqh_checked PRIVATE "${SQH_GENERATED}/version-checked.rc")

# ---- Import libraries ---------------------------------------------------------------
# A host compiled against sqh.h refers to each entry point by its stdcall
# name (_sqh_open@8); the DLL exports the plain name (sqh_open). With
# --kill-at, dlltool makes import libraries from the .def that map the one to
# the other: binutils' for MinGW (libsqh.dll.a), LLVM's for MSVC (sqh.lib).
# LLVM's writes the short import members that MSVC's own tools write; the
# objects binutils writes are refused by an x86 link with /SAFESEH, which
# Visual Studio turns on by default. The linker's own import library names
# the plain symbols, so it is not shipped.
find_program(SQH_LLVM_DLLTOOL llvm-dlltool REQUIRED)
set(SQH_IMPORT_DIR "${CMAKE_BINARY_DIR}/import")
set(SQH_IMPORT_LIBRARIES "${SQH_IMPORT_DIR}/libsqh.dll.a" "${SQH_IMPORT_DIR}/sqh.lib")
add_custom_command(OUTPUT ${SQH_IMPORT_LIBRARIES}
                   COMMAND "${CMAKE_COMMAND}" -E make_directory "${SQH_IMPORT_DIR}"
                   COMMAND "${CMAKE_DLLTOOL}" --kill-at --dllname sqh.dll
                           --input-def "${SQH_GENERATED}/sqh.def"
                           --output-lib "${SQH_IMPORT_DIR}/libsqh.dll.a"
                   COMMAND "${SQH_LLVM_DLLTOOL}" -m i386 -k -D sqh.dll
                           -d "${SQH_GENERATED}/sqh.def" -l "${SQH_IMPORT_DIR}/sqh.lib"
                   DEPENDS "${SQH_GENERATED}/sqh.def"
                   COMMENT "Import libraries for MinGW and MSVC"
                   VERBATIM)

# ---- The release archive -------------------------------------------------------------
# The archive holds one directory, SQH_RELEASE_NAME, with the files of the
# manifest (path in the archive | file in the source or build tree | what it
# is, for the archive's README) and their SHA256SUMS. The debug archive holds
# the DLL's debug information the same way. Both are part of every build;
# `--target release` makes only them.
set(SQH_RELEASE_NAME "sqh-${sqh_VERSION}-win32")
set(SQH_RELEASE_ARCHIVE "${CMAKE_BINARY_DIR}/${SQH_RELEASE_NAME}.zip")
set(SQH_RELEASE_MANIFEST "${CMAKE_BINARY_DIR}/release/manifest.txt")
set(SQH_RELEASE_README "${CMAKE_BINARY_DIR}/release/README.md")
set(SQH_RELEASE_FILES
    "sqh.dll|$<TARGET_FILE:sqh>|the library: every entry point, with SQLite compiled in"
    "sqh-checked.dll|$<TARGET_FILE:sqh_checked>|the checked build, for development: the same entry points, with every handle checked (see Developing with sqh-checked.dll)"
    "sqh-shell.exe|$<TARGET_FILE:sqh-shell>|sqh-shell, a command-line shell for SQLite databases, itself a host of sqh.dll"
    "include/sqh.h|${CMAKE_SOURCE_DIR}/include/sqh.h|C and C++ declarations of every entry point"
    "include/sqh_constants.h|${SQH_CONSTANTS_HEADER}|SQLite's integer constants as SQH_ names (included by sqh.h)"
    "libsqh.dll.a|${SQH_IMPORT_DIR}/libsqh.dll.a|import library for MinGW"
    "sqh.lib|${SQH_IMPORT_DIR}/sqh.lib|import library for MSVC and other MSVC-ABI linkers"
    "sqh.def|${SQH_GENERATED}/sqh.def|the exports with their stdcall decorations, for making import libraries"
    "sqh-api.json|${SQH_INTERFACE_FILE}|the interface, machine-readable: entry points, callback types, constants, versions"
    "docs/entry-points.md|${SQH_GENERATED}/entry-points.md|the reference: every entry point, callback type and constant"
    "README.md|${SQH_RELEASE_README}|this file"
    "CHANGES.md|${CMAKE_SOURCE_DIR}/CHANGES.md|what changed in each release"
    "LICENSE.txt|${CMAKE_SOURCE_DIR}/LICENSE.txt|the public-domain notices of sqh and SQLite"
    "LICENSE-musl.txt|${SQH_MUSL_DIR}/COPYRIGHT|the licence (MIT) of musl, whose math functions sqh.dll compiles in")

# The archive's own README, with its file table and this build's options.
set(SQH_RELEASE_FILE_TABLE "")
foreach(entry IN LISTS SQH_RELEASE_FILES)
  string(REPLACE "|" ";" fields "${entry}")
  list(LENGTH fields n)
  list(GET fields 0 path)
  if(NOT n EQUAL 3)
    message(FATAL_ERROR "Release file ${path}: write it as PATH|SOURCE|WHAT IT IS, for the README")
  endif()
  list(GET fields 2 about)
  string(APPEND SQH_RELEASE_FILE_TABLE "| `${path}` | ${about} |\n")
endforeach()
list(JOIN SQH_SQLITE_OPTIONS "`, `" SQH_RELEASE_OPTIONS)
set(SQH_RELEASE_OPTIONS "`${SQH_RELEASE_OPTIONS}`")
# The threading mode SQLite starts in, from SQLITE_THREADSAFE.
set(threading_modes "single-thread: the library must be used from one thread at a time"
    "serialized: connections and statements may be used from several threads at once"
    "multi-thread: several threads may use the library, each connection from one thread at a time")
set(threadsafe "${SQH_SQLITE_OPTIONS}")
list(FILTER threadsafe INCLUDE REGEX "^SQLITE_THREADSAFE=")
if(NOT threadsafe MATCHES "^SQLITE_THREADSAFE=([012])$")
  message(FATAL_ERROR "SQH_SQLITE_OPTIONS sets no SQLITE_THREADSAFE of 0, 1 or 2")
endif()
set(SQH_RELEASE_THREADSAFE "${CMAKE_MATCH_1}")
list(GET threading_modes ${SQH_RELEASE_THREADSAFE} SQH_RELEASE_THREADING)
# The sections on the checked build and the shell are the repository
# README's own.
file(READ "${CMAKE_SOURCE_DIR}/README.md" repository_readme)
foreach(section "CHECKED|Developing with sqh-checked.dll" "SHELL|sqh-shell")
  string(REPLACE "|" ";" section "${section}")
  list(GET section 0 variable)
  list(GET section 1 title)
  string(FIND "${repository_readme}" "\n## ${title}\n" start)
  if(start EQUAL -1)
    message(FATAL_ERROR "README.md has no section '## ${title}' for the release README")
  endif()
  math(EXPR start "${start} + 1")
  string(SUBSTRING "${repository_readme}" ${start} -1 text)
  string(FIND "${text}" "\n## " end)
  string(SUBSTRING "${text}" 0 ${end} SQH_${variable}_SECTION)
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/README.md")
configure_file("${CMAKE_SOURCE_DIR}/docs/release-README.md.in" "${SQH_RELEASE_README}" @ONLY)

list(JOIN SQH_RELEASE_FILES "\n" manifest)
file(GENERATE OUTPUT "${SQH_RELEASE_MANIFEST}" CONTENT "${manifest}\n")
set(release_sources "${SQH_RELEASE_FILES}")
list(TRANSFORM release_sources REPLACE "^[^|]*\\|([^|]*).*" "\\1")

# Debug information: the DLL is linked with it, then split (see the sqh
# target); the archive ships the separate file that the DLL's
# .gnu_debuglink names.
set(SQH_DEBUG_NAME "${SQH_RELEASE_NAME}-debug")
set(SQH_DEBUG_ARCHIVE "${CMAKE_BINARY_DIR}/${SQH_DEBUG_NAME}.zip")
set(SQH_DEBUG_MANIFEST "${CMAKE_BINARY_DIR}/release/debug-manifest.txt")
file(WRITE "${SQH_DEBUG_MANIFEST}" "sqh.dll.debug|${SQH_DEBUG_FILE}\n"
     "sqh-checked.dll.debug|${SQH_CHECKED_DEBUG_FILE}\n")

add_custom_command(OUTPUT "${SQH_RELEASE_ARCHIVE}" "${SQH_DEBUG_ARCHIVE}"
                   COMMAND "${CMAKE_COMMAND}" "-DMANIFEST=${SQH_RELEASE_MANIFEST}"
                           "-DNAME=${SQH_RELEASE_NAME}" "-DARCHIVE=${SQH_RELEASE_ARCHIVE}"
                           -P "${CMAKE_SOURCE_DIR}/cmake/MakeRelease.cmake"
                   COMMAND "${CMAKE_COMMAND}" "-DMANIFEST=${SQH_DEBUG_MANIFEST}"
                           "-DNAME=${SQH_DEBUG_NAME}" "-DARCHIVE=${SQH_DEBUG_ARCHIVE}"
                           -P "${CMAKE_SOURCE_DIR}/cmake/MakeRelease.cmake"
                   DEPENDS sqh sqh_checked sqh-shell ${release_sources} "${SQH_RELEASE_MANIFEST}" "${SQH_DEBUG_MANIFEST}"
                           "${CMAKE_SOURCE_DIR}/cmake/MakeRelease.cmake"
                   WORKING_DIRECTORY "${CMAKE_BINARY_DIR}/release"
                   COMMENT "Release archives ${SQH_RELEASE_NAME}.zip and ${SQH_DEBUG_NAME}.zip"
                   VERBATIM)
add_custom_target(release ALL DEPENDS "${SQH_RELEASE_ARCHIVE}" "${SQH_DEBUG_ARCHIVE}")
