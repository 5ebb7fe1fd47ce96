# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows build's tests under Wine, beside the unit tests: the prefix
# that the unit tests share, made fresh for each run and its wineserver ended
# afterwards; the score file read across the two builds and through Windows'
# own profile API; and one game played from the zip on a virtual display.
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
