; SPDX-License-Identifier: GPL-3.0-or-later
; The setup program of Zalvento for Windows, made by setup.cmake from the
; portable folder, which hands in the version, the folder and its list of
; files, the icon, and the publisher, links and description of the AppStream
; metadata.
;
; Without administrator rights it installs for the current user: the folder
; %LOCALAPPDATA%\Programs\Zalvento, the user's Start menu, the entry in the
; list of apps under HKCU. Run as administrator (elevated, or as SYSTEM by
; software distribution) or with /ALLUSERS it installs for all users: Program
; Files, the common Start menu, HKLM. /CURRENTUSER installs for the own
; account also as administrator; /S is silent, /D=<folder> (last on the
; command line) chooses the folder. An earlier install in the same place of Windows
; (the same user, or all users) is removed by its own uninstaller first, so
; that no file of an older version stays behind.
;
; Exit codes besides NSIS's own (0 done, 1 cancelled, 2 failed) are Windows'
; own error numbers, which an admin can look up with "net helpmsg":
;   32  the game still runs from the folder (silent, or the player cancelled)
;   87  /ALLUSERS and /CURRENTUSER together
;   740 all users asked for, without administrator rights
;
; The uninstaller removes the files of the list, then their folders where
; they are empty, the Start menu entry and the entry in the list of apps, and
; nothing else: the scores (zurmspiele.ini in the user's temporary directory)
; stay, and so does anything someone put into the folder.

Unicode true
Target ${TARGET}
RequestExecutionLevel user
ManifestDPIAware true
ManifestSupportedOS all
SetCompressor /SOLID lzma
; A file that cannot be written fails the install instead of being skipped.
AllowSkipFiles off

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include WordFunc.nsh
!include "${FILES}"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Zalvento"
!define GAME "uzalvento.exe"
!define UNINSTALLER "uninstall.exe"
!define SHORTCUT "$SMPROGRAMS\Zalvento.lnk"
!define EXIT_GAME_RUNS 32
!define EXIT_BOTH_MODES 87
!define EXIT_NEEDS_ADMIN 740

Name "Zalvento"
OutFile "${SETUP}"
BrandingText "Zalvento ${VERSION}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
; The GPL asks for no consent to use the program: the page shows the licence
; and goes on with "Weiter".
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!define MUI_LICENSEPAGE_TEXT_BOTTOM "Zalvento ist freie Software. Um es zu benutzen, müssen Sie dieser Lizenz nicht zustimmen; sie regelt das Weitergeben und Verändern."
!insertmacro MUI_PAGE_LICENSE "${FOLDER}/LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "German"

VIProductVersion ${VERSION_QUAD}
VIFileVersion ${VERSION_QUAD}
VIAddVersionKey /LANG=${LANG_GERMAN} "ProductName" "Zalvento"
VIAddVersionKey /LANG=${LANG_GERMAN} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_GERMAN} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_GERMAN} "FileDescription" "Zalvento Setup"
VIAddVersionKey /LANG=${LANG_GERMAN} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_GERMAN} "LegalCopyright" "GPL-3.0-or-later"
VIAddVersionKey /LANG=${LANG_GERMAN} "Comments" "${HOMEPAGE}"

Var AllUsers

; Waits until the game no longer runs from the folder on the stack: Windows
; keeps a running program's file from being opened for writing. The player is
; asked to close it; cancelled, or in silent mode, the run fails with
; EXIT_GAME_RUNS and changes nothing.
!macro WAIT_UNTIL_GAME_CLOSED_FUNCTION PREFIX
Function ${PREFIX}WaitUntilGameClosed
  Exch $R0
  Push $R1
  ${Do}
    ${IfNot} ${FileExists} "$R0\${GAME}"
      ${ExitDo}
    ${EndIf}
    ClearErrors
    FileOpen $R1 "$R0\${GAME}" a
    ${IfNot} ${Errors}
      FileClose $R1
      ${ExitDo}
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "Zalvento läuft noch. Bitte beenden Sie das Spiel und klicken Sie dann auf „Wiederholen“." /SD IDCANCEL IDRETRY again
    DetailPrint "Zalvento läuft noch aus $R0."
    SetErrorLevel ${EXIT_GAME_RUNS}
    Abort
    again:
  ${Loop}
  Pop $R1
  Pop $R0
FunctionEnd
!macroend
!insertmacro WAIT_UNTIL_GAME_CLOSED_FUNCTION ""
!insertmacro WAIT_UNTIL_GAME_CLOSED_FUNCTION "un."

Function .onInit
  ${GetParameters} $R0
  StrCpy $R2 ""
  ClearErrors
  ${GetOptions} $R0 "/ALLUSERS" $R1
  ${IfNot} ${Errors}
    StrCpy $R2 all
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/CURRENTUSER" $R1
  ${IfNot} ${Errors}
    ${If} $R2 == all
      MessageBox MB_OK|MB_ICONSTOP "/ALLUSERS und /CURRENTUSER schließen einander aus." /SD IDOK
      SetErrorLevel ${EXIT_BOTH_MODES}
      Quit
    ${EndIf}
    StrCpy $R2 current
  ${EndIf}
  ; "Admin" only with the administrators' group in force: elevated, not a
  ; member whose rights Windows holds back.
  UserInfo::GetAccountType
  Pop $R3
  ${If} $R2 == ""
    ${If} $R3 == "Admin"
      StrCpy $R2 all
    ${Else}
      StrCpy $R2 current
    ${EndIf}
  ${EndIf}
  ${If} $R2 == all
    ${If} $R3 != "Admin"
      MessageBox MB_OK|MB_ICONSTOP "Für alle Benutzer kann nur ein Administrator Zalvento installieren. Starten Sie das Setup mit „Als Administrator ausführen“, oder ohne /ALLUSERS für Ihr eigenes Konto." /SD IDOK
      SetErrorLevel ${EXIT_NEEDS_ADMIN}
      Quit
    ${EndIf}
    SetShellVarContext all
    StrCpy $AllUsers 1
  ${Else}
    SetShellVarContext current
    StrCpy $AllUsers 0
  ${EndIf}
  ; The folder: the one given with /D=, else the one of an earlier install,
  ; else the place for programs of all users or of this user.
  ${If} $INSTDIR == ""
    ReadRegStr $INSTDIR SHCTX "${UNINSTALL_KEY}" "InstallLocation"
  ${EndIf}
  ${If} $INSTDIR == ""
    ${If} $AllUsers == 1
      StrCpy $INSTDIR "$PROGRAMFILES\Zalvento"
    ${Else}
      GetKnownFolderPath $INSTDIR {5CD7AEE2-2219-4A67-B85D-6C9CE15660CB} ; FOLDERID_UserProgramFiles
      ${If} $INSTDIR == ""
        StrCpy $INSTDIR "$LOCALAPPDATA\Programs"
      ${EndIf}
      StrCpy $INSTDIR "$INSTDIR\Zalvento"
    ${EndIf}
  ${EndIf}
FunctionEnd

; Removes the install that the list of apps names for this user or for all
; users, with its own uninstaller, run in place and waited for.
Function RemoveEarlierInstall
  ReadRegStr $R0 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $R0 == ""
  ${OrIfNot} ${FileExists} "$R0\${UNINSTALLER}"
    Return
  ${EndIf}
  ${If} $R0 != $INSTDIR
    Push $R0
    Call WaitUntilGameClosed
  ${EndIf}
  DetailPrint "Die bisherige Installation in $R0 wird entfernt."
  ClearErrors
  ExecWait '"$R0\${UNINSTALLER}" /S _?=$R0' $R1
  ${If} ${Errors}
  ${OrIf} $R1 != 0
    MessageBox MB_OK|MB_ICONSTOP "Die bisherige Installation in $R0 konnte nicht entfernt werden." /SD IDOK
    Abort
  ${EndIf}
  ; Run in place, the uninstaller could not remove itself.
  Delete "$R0\${UNINSTALLER}"
  RMDir "$R0"
FunctionEnd

Section
  Push $INSTDIR
  Call WaitUntilGameClosed
  Call RemoveEarlierInstall

  !insertmacro ZALVENTO_INSTALL_FILES
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  CreateShortcut "${SHORTCUT}" "$INSTDIR\${GAME}" "" "$INSTDIR\${GAME}" 0 SW_SHOWNORMAL "" "${SUMMARY}"

  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "Zalvento"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${GAME},0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "URLInfoAbout" "${HOMEPAGE}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "HelpLink" "${HELPLINK}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $R0 $R1 $R2
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $R0
SectionEnd

; Windows runs the uninstaller from a copy that NSIS makes in the temporary
; directory ($TEMP\~nsuN.tmp\Un.exe, so that the folder can go). A running
; program cannot remove its own file, and the copy would stay until the next
; restart, for a standard user until the next cleaning of the temporary
; directory. A hidden command script beside the folder removes the copy once
; it has ended, trying once a second for two minutes, then the folder, then
; itself (a file still open keeps its folder from going, and the script is
; open while it runs). Run in place (by the setup of a newer version, with
; _?=), there is no copy.
; Run by software distribution as SYSTEM, the temporary directory is
; C:\Windows\Temp, where every user may make files: the script is only ever
; a new file of its own (never one that someone put there before, which he
; could still change before it runs), and it names every program by its full
; path, since a command looks in the current directory first.
Function un.RemoveOwnCopyOnceEnded
  ${un.GetParent} "$EXEDIR" $R0
  ${un.GetFileName} "$EXEDIR" $R1
  StrCpy $R1 $R1 4
  ${If} $R0 != $TEMP
  ${OrIf} $R1 != "~nsu"
    Return
  ${EndIf}
  ; In a command script, %...% names a variable: a % of the path is doubled.
  ${un.WordReplace} "$EXEPATH" "%" "%%" "+" $R2
  ${un.WordReplace} "$EXEDIR" "%" "%%" "+" $R3
  ; CreateFileW(GENERIC_WRITE, no sharing, CREATE_NEW)
  System::Call 'kernel32::CreateFileW(w "$EXEDIR.cmd", i 0x40000000, i 0, p 0, i 1, i 0x80, p 0) p .R0'
  ${If} $R0 = -1
    Return
  ${EndIf}
  FileWrite $R0 '@echo off$\r$\n'
  FileWrite $R0 'set tries=0$\r$\n'
  FileWrite $R0 ':again$\r$\n'
  FileWrite $R0 'del /f /q "$R2" >nul 2>&1$\r$\n'
  FileWrite $R0 'if not exist "$R2" goto gone$\r$\n'
  FileWrite $R0 'set /a tries+=1$\r$\n'
  FileWrite $R0 'if %tries% geq 120 goto gone$\r$\n'
  FileWrite $R0 '"$SYSDIR\ping.exe" -n 2 127.0.0.1 >nul 2>&1$\r$\n'
  FileWrite $R0 'goto again$\r$\n'
  FileWrite $R0 ':gone$\r$\n'
  FileWrite $R0 'rd "$R3" >nul 2>&1 & del /f /q "%~f0" >nul 2>&1$\r$\n'
  FileClose $R0
  ; Not from inside the folder, which could not go then.
  SetOutPath "$TEMP"
  ExecShell "open" "$SYSDIR\cmd.exe" '/d /q /c "$EXEDIR.cmd"' SW_HIDE
FunctionEnd

Function un.onUninstSuccess
  Call un.RemoveOwnCopyOnceEnded
FunctionEnd

Function un.onUninstFailed
  Call un.RemoveOwnCopyOnceEnded
FunctionEnd

; An install for all users is removed by an administrator only. Windows'
; list of apps starts the uninstaller with the user's own rights: it asks
; Windows once for an administrator (/ALLUSERS marks that run).
Function un.onInit
  UserInfo::GetAccountType
  Pop $R3
  ReadRegStr $R0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $R0 != ""
  ${AndIf} $R0 == $INSTDIR
    ${If} $R3 != "Admin"
      ${un.GetParameters} $R1
      ClearErrors
      ${un.GetOptions} $R1 "/ALLUSERS" $R2
      ${If} ${Errors}
      ${AndIfNot} ${Silent}
        ClearErrors
        ExecShell "runas" "$INSTDIR\${UNINSTALLER}" "/ALLUSERS"
        ${IfNot} ${Errors}
          Call un.RemoveOwnCopyOnceEnded
          Quit
        ${EndIf}
      ${EndIf}
      MessageBox MB_OK|MB_ICONSTOP "Zalvento ist für alle Benutzer installiert; entfernen kann es nur ein Administrator." /SD IDOK
      SetErrorLevel ${EXIT_NEEDS_ADMIN}
      Call un.RemoveOwnCopyOnceEnded
      Quit
    ${EndIf}
    SetShellVarContext all
  ${Else}
    SetShellVarContext current
  ${EndIf}
FunctionEnd

Section "Uninstall"
  Push $INSTDIR
  Call un.WaitUntilGameClosed
  ClearErrors
  !insertmacro ZALVENTO_REMOVE_FILES
  ; A file that stays keeps the entry in the list of apps, so that the
  ; uninstall can be run again.
  ${If} ${Errors}
    MessageBox MB_OK|MB_ICONSTOP "Einige Dateien in $INSTDIR konnten nicht entfernt werden." /SD IDOK
    Abort
  ${EndIf}
  ; Run in place (by the setup of a newer version), the uninstaller cannot
  ; remove itself; that setup removes it.
  Delete "$INSTDIR\${UNINSTALLER}"
  !insertmacro ZALVENTO_REMOVE_FOLDERS
  RMDir "$INSTDIR"
  ; The Start menu entry and the entry in the list of apps belong to the
  ; install that the entry names; an uninstaller of another copy leaves them.
  ReadRegStr $R0 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $R0 == ""
  ${OrIf} $R0 == $INSTDIR
    Delete "${SHORTCUT}"
    DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  ${EndIf}
SectionEnd
