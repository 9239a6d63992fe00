# cmake -DMANIFEST=... -DNAME=... -DARCHIVE=... -P MakeRelease.cmake
#
# Lays out the release directory NAME (in the working directory) from the
# manifest, one "path in the archive|file to copy" per line, writes its
# SHA256SUMS (as sha256sum prints them, so `sha256sum -c SHA256SUMS` checks
# an unpacked copy) and packs the directory into the zip archive ARCHIVE.
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${NAME}")
file(STRINGS "${MANIFEST}" entries)
set(sums "")
foreach(entry IN LISTS entries)
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 path)
  list(GET entry 1 source)
  get_filename_component(directory "${NAME}/${path}" DIRECTORY)
  file(MAKE_DIRECTORY "${directory}")
  file(COPY_FILE "${source}" "${NAME}/${path}")
  file(SHA256 "${NAME}/${path}" hash)
  string(APPEND sums "${hash}  ${path}\n")
endforeach()
file(WRITE "${NAME}/SHA256SUMS" "${sums}")

file(REMOVE "${ARCHIVE}")
file(ARCHIVE_CREATE OUTPUT "${ARCHIVE}" PATHS "${NAME}" FORMAT zip)
message(STATUS "Release archive: ${ARCHIVE}")
