# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (POSIX threads,
# so that std::thread and std::mutex work as on Linux).
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DZALVENTO_WINDOWS_QT=<Qt for Windows, from packaging/windows/build-qt.sh>
# Qt's host tools (moc, uic, rcc) are the build machine's own Qt 6.4.2.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# Libraries, headers and CMake packages are looked for only in the MinGW
# tree and in Qt for Windows; programs only on the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
if(ZALVENTO_WINDOWS_QT)
  list(APPEND CMAKE_FIND_ROOT_PATH ${ZALVENTO_WINDOWS_QT})
  list(APPEND CMAKE_PREFIX_PATH ${ZALVENTO_WINDOWS_QT})
  set(QT_HOST_PATH /usr CACHE PATH "Qt for the build machine, whose moc, uic and rcc the build runs")
  set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "Its CMake packages")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The checks that CMake compiles see the same Qt.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZALVENTO_WINDOWS_QT)
