# Runs the Windows programs of a cross build under Wine, with a prefix inside
# the build tree. No Mono or Gecko is installed into a new prefix.
find_program(SQH_WINE wine REQUIRED)
find_program(SQH_WINESERVER wineserver REQUIRED)
set(SQH_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix")
set(SQH_WINE_ENV
    "WINEPREFIX=${SQH_WINEPREFIX}" WINEARCH=win32 WINEDEBUG=-all
    "WINEDLLOVERRIDES=mscoree,mshtml=")
set(CMAKE_CROSSCOMPILING_EMULATOR env ${SQH_WINE_ENV} "${SQH_WINE}")

# A test that starts a wineserver which outlives each program (it quits by
# itself 5 minutes after the last one; one already running is kept) and makes
# sure the prefix exists, so that each later program starts fast. Wine tests
# require the `wine` fixture.
function(sqh_add_wine_fixture)
  # The server and the services wineboot starts must not hold CTest's output
  # pipe, or CTest would wait for them to quit.
  set(log "${CMAKE_BINARY_DIR}/wineboot.log")
  add_test(NAME wine_server
           COMMAND env ${SQH_WINE_ENV} sh -c
                   "mkdir -p '${SQH_WINEPREFIX}' && ('${SQH_WINESERVER}' -p300; '${SQH_WINE}' wineboot -i) </dev/null >'${log}' 2>&1")
  set_tests_properties(wine_server PROPERTIES FIXTURES_SETUP wine)
endfunction()
