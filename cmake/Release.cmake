# The entry-point reference, the DLL's version resource, the import libraries
# and the release archive. Included by the top CMakeLists.txt once the sqh
# target exists.

# ---- The entry-point reference --------------------------------------------------
# docs/entry-points.md is made from the export list. update_docs rewrites the
# committed file; the entry_point_reference test fails when it is out of date.
set(SQH_REFERENCE "${CMAKE_SOURCE_DIR}/docs/entry-points.md")
set(SQH_REFERENCE_SCRIPT "${CMAKE_SOURCE_DIR}/cmake/EntryPointReference.cmake")
set(SQH_REFERENCE_INPUTS "${SQH_EXPORT_LIST}" "${SQH_SQLITE_DIR}/sqlite3.h"
    "${SQH_REFERENCE_SCRIPT}" "${CMAKE_SOURCE_DIR}/cmake/ExportList.cmake")
# The generator's command line, less -DOUTPUT and -P.
set(SQH_REFERENCE_COMMAND "${CMAKE_COMMAND}" "-DEXPORT_LIST=${SQH_EXPORT_LIST}"
    "-DSQLITE_HEADER=${SQH_SQLITE_DIR}/sqlite3.h")
add_custom_target(update_docs
                  COMMAND ${SQH_REFERENCE_COMMAND} "-DOUTPUT=${SQH_REFERENCE}"
                          -P "${SQH_REFERENCE_SCRIPT}"
                  COMMENT "Rewriting docs/entry-points.md from the export list"
                  VERBATIM)

if(NOT SQH_WINDOWS_X86)
  return()
endif()

# ---- Version resource -------------------------------------------------------------
enable_language(RC)
configure_file("${CMAKE_SOURCE_DIR}/src/frame/version.rc.in" "${SQH_GENERATED}/version.rc" @ONLY)
target_sources(sqh PRIVATE "${SQH_GENERATED}/version.rc")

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
# manifest (path in the archive | file in the source or build tree) and their
# SHA256SUMS. It is part of every build; `--target release` makes only it.
add_custom_command(OUTPUT "${SQH_GENERATED}/entry-points.md"
                   COMMAND ${SQH_REFERENCE_COMMAND} "-DOUTPUT=${SQH_GENERATED}/entry-points.md"
                           -P "${SQH_REFERENCE_SCRIPT}"
                   DEPENDS ${SQH_REFERENCE_INPUTS}
                   VERBATIM)
set(SQH_RELEASE_NAME "sqh-${sqh_VERSION}-win32")
set(SQH_RELEASE_ARCHIVE "${CMAKE_BINARY_DIR}/${SQH_RELEASE_NAME}.zip")
set(SQH_RELEASE_MANIFEST "${CMAKE_BINARY_DIR}/release/manifest.txt")
set(SQH_RELEASE_FILES
    "sqh.dll|$<TARGET_FILE:sqh>"
    "sqh-shell.exe|$<TARGET_FILE:sqh-shell>"
    "sqh.def|${SQH_GENERATED}/sqh.def"
    "libsqh.dll.a|${SQH_IMPORT_DIR}/libsqh.dll.a"
    "sqh.lib|${SQH_IMPORT_DIR}/sqh.lib"
    "include/sqh.h|${CMAKE_SOURCE_DIR}/include/sqh.h"
    "docs/entry-points.md|${SQH_GENERATED}/entry-points.md"
    "README.md|${CMAKE_SOURCE_DIR}/README.md"
    "LICENSE.txt|${CMAKE_SOURCE_DIR}/LICENSE.txt")
list(JOIN SQH_RELEASE_FILES "\n" manifest)
file(GENERATE OUTPUT "${SQH_RELEASE_MANIFEST}" CONTENT "${manifest}\n")
set(release_sources "${SQH_RELEASE_FILES}")
list(TRANSFORM release_sources REPLACE "^[^|]*\\|" "")
add_custom_command(OUTPUT "${SQH_RELEASE_ARCHIVE}"
                   COMMAND "${CMAKE_COMMAND}" "-DMANIFEST=${SQH_RELEASE_MANIFEST}"
                           "-DNAME=${SQH_RELEASE_NAME}" "-DARCHIVE=${SQH_RELEASE_ARCHIVE}"
                           -P "${CMAKE_SOURCE_DIR}/cmake/MakeRelease.cmake"
                   DEPENDS sqh sqh-shell ${release_sources} "${SQH_RELEASE_MANIFEST}"
                           "${CMAKE_SOURCE_DIR}/cmake/MakeRelease.cmake"
                   WORKING_DIRECTORY "${CMAKE_BINARY_DIR}/release"
                   COMMENT "Release archive ${SQH_RELEASE_NAME}.zip"
                   VERBATIM)
add_custom_target(release ALL DEPENDS "${SQH_RELEASE_ARCHIVE}")
