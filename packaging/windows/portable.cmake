# SPDX-License-Identifier: GPL-3.0-or-later
# Lays out the portable folder FOLDER and zips it as ZIP (cmake -P, from the
# zalvento_zip target): the program, Qt's DLLs, the windows platform plugin in
# platforms/, the windowsvista style in styles/, the MinGW runtime, Qt's German
# texts in translations/, qt.conf that tells Qt where these are, the licence
# and a short German note for the admin. The folder is made anew each time, so
# nothing of an earlier build stays in it; files carry the time MTIME when given.
foreach(variable IN ITEMS FOLDER ZIP PROGRAM QT_DLLS PLATFORM STYLE RUNTIME GERMAN LICENSE README)
  if(NOT DEFINED ${variable} OR "${${variable}}" STREQUAL "")
    message(FATAL_ERROR "portable.cmake needs -D${variable}=...")
  endif()
endforeach()
string(REPLACE "|" ";" QT_DLLS "${QT_DLLS}")
string(REPLACE "|" ";" RUNTIME "${RUNTIME}")

file(REMOVE_RECURSE "${FOLDER}")
file(MAKE_DIRECTORY "${FOLDER}/platforms" "${FOLDER}/styles" "${FOLDER}/translations")
file(COPY ${PROGRAM} ${QT_DLLS} ${RUNTIME} DESTINATION "${FOLDER}")
file(COPY "${PLATFORM}" DESTINATION "${FOLDER}/platforms")
file(COPY "${STYLE}" DESTINATION "${FOLDER}/styles")
file(COPY "${GERMAN}" DESTINATION "${FOLDER}/translations")
# Windows users open text files in Notepad: CRLF line ends.
file(READ "${LICENSE}" text)
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${FOLDER}/LICENSE.txt" "${text}")
file(READ "${README}" text)
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${FOLDER}/LIESMICH.txt" "${text}")
# Qt finds its plugins and translations relative to the program's folder only
# through qt.conf: without it, it looks one folder up from Qt6Core.dll.
file(WRITE "${FOLDER}/qt.conf" "[Paths]\r\nPrefix = .\r\nPlugins = .\r\nTranslations = translations\r\n")

# Nothing in the zip carries debugging information: the MinGW runtime as
# Debian ships it would be half of the zip.
if(STRIP)
  file(GLOB_RECURSE binaries "${FOLDER}/*.exe" "${FOLDER}/*.dll")
  foreach(binary IN LISTS binaries)
    execute_process(COMMAND "${STRIP}" --strip-debug "${binary}" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "strip failed on ${binary}")
    endif()
  endforeach()
endif()

get_filename_component(parent "${FOLDER}" DIRECTORY)
get_filename_component(name "${FOLDER}" NAME)
file(GLOB_RECURSE members RELATIVE "${parent}" "${FOLDER}/*")
list(SORT members)
set(mtime)
if(MTIME)
  set(mtime "--mtime=${MTIME}")
endif()
file(REMOVE "${ZIP}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar cf "${ZIP}" --format=zip ${mtime} -- ${members}
                WORKING_DIRECTORY "${parent}" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "zipping ${FOLDER} failed")
endif()
