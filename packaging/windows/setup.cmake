# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the setup program SETUP from the portable folder FOLDER with NSIS
# (cmake -P, from the zalvento_setup target and from the test that installs an
# older version first):
#   cmake -DMAKENSIS=makensis -DSCRIPT=zalvento.nsi -DFOLDER=... -DSETUP=...exe
#         -DVERSION=1.0 -DICON=MAINICON.ico -DMETAINFO=....metainfo.xml
#         [-DTARGET=amd64-unicode] -P setup.cmake
# The folder's files are listed into SETUP's list (SETUP with .nsh for .exe),
# which the script includes: to install each file and to remove each file
# again, so that the uninstaller removes exactly what was installed and
# nothing that someone else put beside it. Publisher, links and the short
# description come from the AppStream metadata, so that Windows' list of apps
# and the Linux desktop name the same. Any warning of makensis is an error.
foreach(variable IN ITEMS MAKENSIS SCRIPT FOLDER SETUP VERSION ICON METAINFO)
  if(NOT DEFINED ${variable} OR "${${variable}}" STREQUAL "")
    message(FATAL_ERROR "setup.cmake needs -D${variable}=...")
  endif()
endforeach()
if(NOT TARGET)
  set(TARGET amd64-unicode)
endif()
if(NOT VERSION MATCHES "^[0-9]+(\\.[0-9]+)?(\\.[0-9]+)?(\\.[0-9]+)?$")
  message(FATAL_ERROR "setup.cmake: the version ${VERSION} has no place in Windows' version information")
endif()

# A text for a string in double quotes of the script: NSIS reads $ as the
# start of a variable and " as the string's end.
function(nsis_text out text)
  string(REPLACE "$" "$$" text "${text}")
  string(REPLACE "\"" "$\\\"" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# A value of the metadata: the first element that matches, its content with
# XML's entities replaced.
file(READ "${METAINFO}" metainfo)
function(metainfo_value out pattern)
  if(NOT metainfo MATCHES "${pattern}")
    message(FATAL_ERROR "setup.cmake: ${METAINFO} has no match for ${pattern}")
  endif()
  set(value "${CMAKE_MATCH_1}")
  foreach(entity IN ITEMS "lt;<" "gt;>" "quot;\"" "apos;'" "amp;&")
    string(REGEX MATCH "^[^;]+;" name "${entity}")
    string(REPLACE "${name}" "" character "${entity}")
    string(REPLACE "&${name}" "${character}" value "${value}")
  endforeach()
  string(STRIP "${value}" value)
  nsis_text(value "${value}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()
metainfo_value(publisher "<developer_name>([^<]+)</developer_name>")
metainfo_value(homepage "<url type=\"homepage\">([^<]+)</url>")
metainfo_value(helplink "<url type=\"bugtracker\">([^<]+)</url>")
metainfo_value(summary "<summary xml:lang=\"de\">([^<]+)</summary>")

# Windows' version information has four numbers.
string(REPLACE "." ";" parts "${VERSION}")
list(LENGTH parts count)
while(count LESS 4)
  list(APPEND parts 0)
  math(EXPR count "${count} + 1")
endwhile()
string(JOIN "." version_quad ${parts})

# The list: the folders in order from the top, each with its files; to remove
# them again, the files, and then the folders from the deepest, each only if
# it is empty then.
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${FOLDER}" "${FOLDER}/*")
# The top folder's files first, then each folder's, so that each folder is
# entered once.
set(keyed)
foreach(file IN LISTS files)
  if(file MATCHES "/")
    list(APPEND keyed "1/${file}")
  else()
    list(APPEND keyed "0/${file}")
  endif()
endforeach()
list(SORT keyed)
list(TRANSFORM keyed REPLACE "^[01]/" "" OUTPUT_VARIABLE files)
if(NOT files)
  message(FATAL_ERROR "setup.cmake: ${FOLDER} holds no files")
endif()
set(install "!macro ZALVENTO_INSTALL_FILES\n")
set(remove "!macro ZALVENTO_REMOVE_FILES\n")
set(folders)
set(current "-")
foreach(file IN LISTS files)
  if(file MATCHES "uninstall\\.exe$")
    message(FATAL_ERROR "setup.cmake: ${FOLDER} holds ${file}, the uninstaller's name")
  endif()
  get_filename_component(folder "${file}" DIRECTORY)
  string(REPLACE "/" "\\" windows_file "${file}")
  string(REPLACE "/" "\\" windows_folder "${folder}")
  nsis_text(windows_file "${windows_file}")
  nsis_text(windows_folder "${windows_folder}")
  nsis_text(source "${FOLDER}/${file}")
  if(NOT folder STREQUAL current)
    set(current "${folder}")
    if(folder STREQUAL "")
      string(APPEND install "  SetOutPath \"$INSTDIR\"\n")
    else()
      string(APPEND install "  SetOutPath \"$INSTDIR\\${windows_folder}\"\n")
      list(APPEND folders "${windows_folder}")
    endif()
  endif()
  string(APPEND install "  File \"${source}\"\n")
  string(APPEND remove "  Delete \"$INSTDIR\\${windows_file}\"\n")
endforeach()
list(REMOVE_DUPLICATES folders)
list(SORT folders ORDER DESCENDING)
string(APPEND remove "!macroend\n!macro ZALVENTO_REMOVE_FOLDERS\n")
foreach(folder IN LISTS folders)
  string(APPEND remove "  RMDir \"$INSTDIR\\${folder}\"\n")
endforeach()
string(APPEND install "  SetOutPath \"$INSTDIR\"\n!macroend\n")
string(APPEND remove "!macroend\n")
string(REGEX REPLACE "\\.exe$" "" list "${SETUP}")
set(list "${list}.nsh")
file(WRITE "${list}" "; Made by setup.cmake from ${FOLDER}.\n${install}${remove}")

file(REMOVE "${SETUP}")
foreach(path IN ITEMS FOLDER SETUP ICON list)
  nsis_text(${path}_text "${${path}}")
endforeach()
execute_process(COMMAND "${MAKENSIS}" -WX -V2 -INPUTCHARSET UTF8
    "-DTARGET=${TARGET}" "-DVERSION=${VERSION}" "-DVERSION_QUAD=${version_quad}"
    "-DFOLDER=${FOLDER_text}" "-DFILES=${list_text}" "-DSETUP=${SETUP_text}" "-DICON=${ICON_text}"
    "-DPUBLISHER=${publisher}" "-DHOMEPAGE=${homepage}" "-DHELPLINK=${helplink}" "-DSUMMARY=${summary}"
    -- "${SCRIPT}"
  RESULT_VARIABLE failed)
if(failed OR NOT EXISTS "${SETUP}")
  message(FATAL_ERROR "makensis failed on ${SCRIPT} (a warning counts as a failure)")
endif()
