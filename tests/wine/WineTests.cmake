# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows build's tests under Wine, beside the unit tests: the prefix
# that the unit tests share, made fresh for each run and its wineserver ended
# afterwards; the score file read across the two builds and through Windows'
# own profile API; one game played from the zip on a virtual display; and the
# setup program installed and removed.
set(wine_dir ${CMAKE_CURRENT_SOURCE_DIR}/wine)
add_test(NAME WinePrefixForUnitTests
         COMMAND bash ${wine_dir}/makeprefix.sh --fresh ${CMAKE_BINARY_DIR}/wine/unit)
set_tests_properties(WinePrefixForUnitTests PROPERTIES FIXTURES_SETUP wine_unit LABELS wine TIMEOUT 120)
add_test(NAME WineServerOfUnitTestsEnded
         COMMAND sh -c "WINEPREFIX='${CMAKE_BINARY_DIR}/wine/unit' wineserver -k || true")
set_tests_properties(WineServerOfUnitTestsEnded PROPERTIES FIXTURES_CLEANUP wine_unit LABELS wine)

# Qt's place for the test programs beside them, and Qt's German texts from
# the build machine (the .qm files are the same on every system).
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/qt.conf CONTENT
  "[Paths]\nPrefix = Z:${ZALVENTO_WINDOWS_QT}\nTranslations = Z:/usr/share/qt6/translations\n")

add_executable(scorefiletool ${wine_dir}/scorefiletool.cpp)
target_link_libraries(scorefiletool PRIVATE zalvento_scorefile)
# Windows' own reading of a profile file, by GetPrivateProfileStringA.
add_executable(profileprobe ${wine_dir}/profileprobe.cpp)

# Copies of a saving program beside the test, under Wine's drive Z:.
target_compile_definitions(test_scorefile_win PRIVATE ZALVENTO_SCOREFILETOOL="Z:$<TARGET_FILE:scorefiletool>")
add_dependencies(test_scorefile_win scorefiletool)

# The Linux build's scorefiletool, when the Linux build tree is named.
set(ZALVENTO_LINUX_BUILD "" CACHE PATH "The Linux build tree, for the test of reading each other's score files")
if(ZALVENTO_LINUX_BUILD)
  add_test(NAME ScoreFilesOfBothBuildsReadTheSame
           COMMAND /usr/bin/python3 ${wine_dir}/crossread.py ${ZALVENTO_LINUX_BUILD}/tests/scorefiletool
                   $<TARGET_FILE:scorefiletool> $<TARGET_FILE:profileprobe> ${CMAKE_BINARY_DIR}/wine/crossread)
  set_tests_properties(ScoreFilesOfBothBuildsReadTheSame PROPERTIES
    ENVIRONMENT "ZALVENTO_WINDOWS_QT=${ZALVENTO_WINDOWS_QT}" LABELS wine TIMEOUT 300)
endif()

# One game played under Wine from the zip, read from the screen.
add_test(NAME GamePlayedUnderWineFromTheZip
         COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/e2e/wine_game.py
                 ${CMAKE_BINARY_DIR}/${ZALVENTO_PORTABLE_NAME}.zip ${CMAKE_BINARY_DIR}/wine/game)
set_tests_properties(GamePlayedUnderWineFromTheZip PROPERTIES LABELS "wine;e2e" RUN_SERIAL TRUE TIMEOUT 300)

# The setup program installed silently and removed again, each case in a
# fresh prefix and on a display of its own: for a standard user, for all
# users, the command line's switches, and over an older version.
# startas.exe runs a setup as a standard user or as administrator and reports
# its whole exit code; versionprobe.exe reads version information through
# Windows' own API. Both are linked statically: they need no DLL beside them.
foreach(tool IN ITEMS startas versionprobe)
  add_executable(${tool} ${wine_dir}/${tool}.cpp)
  target_compile_options(${tool} PRIVATE -municode)
  target_link_options(${tool} PRIVATE -municode -static)
endforeach()
target_link_libraries(versionprobe PRIVATE version)
foreach(case IN ITEMS ForTheCurrentUser:current-user ForAllUsers:all-users Switches:switches
                      OverAnOlderVersion:older-version)
  string(REPLACE ":" ";" case "${case}")
  list(GET case 0 name)
  list(GET case 1 argument)
  add_test(NAME Setup${name}UnderWine
           COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/e2e/wine_setup.py ${argument}
                   ${CMAKE_BINARY_DIR}/${ZALVENTO_SETUP_NAME} ${CMAKE_BINARY_DIR}/${ZALVENTO_PORTABLE_NAME}
                   $<TARGET_FILE_DIR:startas> ${CMAKE_BINARY_DIR}/wine/setup-${argument})
  set_tests_properties(Setup${name}UnderWine PROPERTIES LABELS "wine;setup" TIMEOUT 300)
endforeach()
