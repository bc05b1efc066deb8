; The Windows installer: both programs, LICENSE.txt and README.txt in one folder, a Start-menu
; entry for the window, an entry in Add/Remove Programs with the version and size, and an
; uninstaller that removes what it installed and nothing else. Russian throughout; Debian's
; makensis builds it:
;   makensis -INPUTCHARSET UTF8 -DVERSION=0.4.0 -DARCH=win64 -DSTAGE=dir -DTEXTS=resource_texts.h
;            -DOUTFILE=setup.exe installer.nsi
; The 64-bit installer is a 64-bit program itself (the amd64 stub), so it needs no 32-bit
; Windows subsystem.
;
; The folder: new, empty, or the folder of the install its record names; any other folder gets
; a subfolder ndas-restart (asked on the folder page), and a silent install into one writes
; nothing and exits 4. A second run proposes the recorded folder and replaces the files there.
; The 32-bit and the 64-bit installer keep one record (in the 64-bit registry view where there is
; one), so the later replaces the earlier in its folder: one folder, one entry, one link.
; A program file in use (the window or the console program running): the interactive installer
; and uninstaller ask to close it and retry; silent ones change nothing and exit 5.
; Silent exit statuses: 0 done, 3 the folder is a file or cannot be made, 4 the folder holds
; files that are not ours, 5 the program is running.
Unicode true
!if ${ARCH} == win64
  Target amd64-unicode
  !define PROGRAMS_FOLDER "$PROGRAMFILES64"
!else
  Target x86-unicode
  !define PROGRAMS_FOLDER "$PROGRAMFILES"
!endif
SetCompressor /SOLID lzma
; The files' times are not stored: the installer's bytes depend on the files' contents alone.
SetDateSave off

; The texts Windows shows of the program come from the one header the version resources use.
!macro TEXT name
  !searchparse /file "${TEXTS}" '#define NDAS_TEXT_${name} "' ${name} '"'
!macroend
!insertmacro TEXT COMPANY
!insertmacro TEXT SHORTCUT
!insertmacro TEXT COPYRIGHT
!insertmacro TEXT WINDOW_DESCRIPTION
!insertmacro TEXT SETUP_OF_PROGRAM
!insertmacro TEXT SETUP_DIRECTORY
!insertmacro TEXT SETUP_FOLDER_IS_FILE
!insertmacro TEXT SETUP_FOLDER_FOREIGN
!insertmacro TEXT SETUP_FOLDER_NOT_OURS
!insertmacro TEXT SETUP_FOLDER_NOT_MADE
!insertmacro TEXT SETUP_RUNNING
!insertmacro TEXT SETUP_FINISH_TITLE
!insertmacro TEXT SETUP_FINISH_TEXT
!insertmacro TEXT UNINSTALL_CONFIRM
!insertmacro TEXT UNINSTALL_RUNNING

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\ndas-restart"
!define EXIT_FOLDER_UNUSABLE 3
!define EXIT_FOLDER_NOT_OURS 4
!define EXIT_RUNNING 5

; The stock sentences read "Установка $(^Name)", "Перед установкой $(^NameDA) ...".
Name "${SETUP_OF_PROGRAM} ${VERSION}"
OutFile "${OUTFILE}"
RequestExecutionLevel admin
ManifestDPIAware true
ShowInstDetails show
ShowUninstDetails show
BrandingText " "
; A file that cannot be written stops the install; it is never skipped.
AllowSkipFiles off

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1049 "ProductName" "ndas-restart"
VIAddVersionKey /LANG=1049 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "CompanyName" "${COMPANY}"
VIAddVersionKey /LANG=1049 "LegalCopyright" "${COPYRIGHT}"
VIAddVersionKey /LANG=1049 "FileDescription" "${SHORTCUT} ${VERSION}"

!include "MUI2.nsh"
!include "LogicLib.nsh"
; LogicLib leaves labels unused where a branch ends in Break or Quit.
!pragma warning disable 6012
!include "x64.nsh"
!define MUI_ICON "${STAGE}\icon.ico"
!define MUI_UNICON "${STAGE}\icon.ico"
!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!define MUI_DIRECTORYPAGE_TEXT_TOP "${SETUP_DIRECTORY}"
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE DirectoryLeave
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
; No box to start the window here: it would start elevated, as the installer runs.
!define MUI_FINISHPAGE_TITLE "${SETUP_FINISH_TITLE}"
!define MUI_FINISHPAGE_TEXT "${SETUP_FINISH_TEXT}"
!insertmacro MUI_PAGE_FINISH
!define MUI_UNCONFIRMPAGE_TEXT_TOP "${UNINSTALL_CONFIRM}"
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Russian"

; The record lives in the 64-bit view wherever Windows has one, for both installers.
!macro RECORD_VIEW
  ${If} ${RunningX64}
    SetRegView 64
  ${EndIf}
!macroend

; The program's files, one list for installing, checking and removing.
!macro PROGRAM_FILES op
  !insertmacro ${op} "ndas-restart.exe"
  !insertmacro ${op} "ndas-restart-cli.exe"
  !insertmacro ${op} "LICENSE.txt"
  !insertmacro ${op} "README.txt"
!macroend

; IN_USE un: $R0 = "1" when a program file there is running. A running program's file cannot be
; opened for writing, which is what replacing or removing it needs.
!macro IN_USE_FILE name
  ${If} ${FileExists} "$INSTDIR\${name}"
    ClearErrors
    FileOpen $R1 "$INSTDIR\${name}" a
    ${If} ${Errors}
      StrCpy $R0 1
    ${Else}
      FileClose $R1
    ${EndIf}
  ${EndIf}
!macroend
!macro IN_USE un
Function ${un}InUse
  StrCpy $R0 ""
  !insertmacro IN_USE_FILE "ndas-restart.exe"
  !insertmacro IN_USE_FILE "ndas-restart-cli.exe"
FunctionEnd
!macroend
!insertmacro IN_USE ""
!insertmacro IN_USE "un."

; WaitNotInUse un, text: returns when nothing is running; else asks to close the program and
; retry, and on "Cancel" (or silent) stops with EXIT_RUNNING before anything has changed.
!macro WAIT_NOT_IN_USE un text
  ${Do}
    Call ${un}InUse
    ${If} $R0 == ""
      ${Break}
    ${EndIf}
    ${If} ${Silent}
      SetErrorLevel ${EXIT_RUNNING}
      Quit
    ${EndIf}
    ; "Retry" skips the two instructions that stop.
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${text}" IDRETRY +3
    SetErrorLevel ${EXIT_RUNNING}
    Quit
  ${Loop}
!macroend

; FolderKind: $R0 = "ours" (new, empty, or the recorded install's), "file", or "foreign".
Var recorded
Function FolderKind
  ${If} ${FileExists} "$INSTDIR\*.*"
    ${If} $recorded != ""
    ${AndIf} $recorded == $INSTDIR
      StrCpy $R0 ours
      Return
    ${EndIf}
    StrCpy $R0 ours
    FindFirst $R1 $R2 "$INSTDIR\*.*"
    ${DoWhile} $R2 != ""
      ${If} $R2 != "."
      ${AndIf} $R2 != ".."
        StrCpy $R0 foreign
        ${Break}
      ${EndIf}
      FindNext $R1 $R2
    ${Loop}
    FindClose $R1
  ${ElseIf} ${FileExists} "$INSTDIR"
    StrCpy $R0 file
  ${Else}
    StrCpy $R0 ours
  ${EndIf}
FunctionEnd

; GivenFolder: $R1 = the folder /D= names on the command line, as given, or "". NSIS itself
; drops a /D= that names a file, and would then install into the default folder.
Function GivenFolder
  System::Call 'kernel32::GetCommandLineW() t .R2'
  StrCpy $R1 ""
  StrLen $R4 $R2
  IntOp $R4 $R4 - 4
  ${While} $R4 >= 0
    StrCpy $R5 $R2 4 $R4
    ${If} $R5 S== " /D="
      IntOp $R4 $R4 + 4
      StrCpy $R1 $R2 "" $R4
      ${Break}
    ${EndIf}
    IntOp $R4 $R4 - 1
  ${EndWhile}
FunctionEnd

Function .onInit
  SetShellVarContext all
  Call GivenFolder
  StrCpy $R6 $R1
  ; An earlier install: its record, or that of a 32-bit install made before both kept one.
  !insertmacro RECORD_VIEW
  ReadRegStr $recorded HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $recorded == ""
  ${AndIf} ${RunningX64}
    SetRegView 32
    ReadRegStr $recorded HKLM "${UNINSTALL_KEY}" "InstallLocation"
    SetRegView 64
  ${EndIf}
  ${If} $recorded != ""
  ${AndIfNot} ${FileExists} "$recorded\uninstall.exe"
    StrCpy $recorded ""
  ${EndIf}
  ${If} $R6 != ""
    StrCpy $INSTDIR $R6
  ${ElseIf} $recorded != ""
    StrCpy $INSTDIR $recorded
  ${Else}
    StrCpy $INSTDIR "${PROGRAMS_FOLDER}\ndas-restart"
  ${EndIf}
  ${If} ${Silent}
    Call FolderKind
    ${If} $R0 == file
      SetErrorLevel ${EXIT_FOLDER_UNUSABLE}
      Quit
    ${ElseIf} $R0 == foreign
      SetErrorLevel ${EXIT_FOLDER_NOT_OURS}
      Quit
    ${EndIf}
  ${EndIf}
FunctionEnd

; Shows the folder the install will go to in the page's field.
Function ShowFolder
  FindWindow $R1 "#32770" "" $HWNDPARENT
  GetDlgItem $R1 $R1 1019
  SendMessage $R1 ${WM_SETTEXT} 0 "STR:$INSTDIR"
FunctionEnd

Function DirectoryLeave
  Call FolderKind
  ${If} $R0 == file
    MessageBox MB_OK|MB_ICONEXCLAMATION "${SETUP_FOLDER_IS_FILE}$\r$\n$\r$\n$INSTDIR"
    Abort
  ${ElseIf} $R0 == foreign
    StrCpy $R3 $INSTDIR
    StrCpy $INSTDIR "$INSTDIR\ndas-restart"
    Call FolderKind
    ${If} $R0 == ours
      MessageBox MB_OK|MB_ICONINFORMATION "${SETUP_FOLDER_FOREIGN}$\r$\n$\r$\n$INSTDIR"
    ${Else}
      MessageBox MB_OK|MB_ICONEXCLAMATION "${SETUP_FOLDER_NOT_OURS}$\r$\n$\r$\n$INSTDIR"
      StrCpy $INSTDIR $R3
    ${EndIf}
    Call ShowFolder
    Abort
  ${EndIf}
FunctionEnd

!macro INSTALL_FILE name
  File "${STAGE}\${name}"
!macroend

Section
  ; Once more here: the folder may have changed since the folder page.
  Call FolderKind
  ${If} $R0 == file
    SetErrorLevel ${EXIT_FOLDER_UNUSABLE}
    Abort
  ${ElseIf} $R0 == foreign
    SetErrorLevel ${EXIT_FOLDER_NOT_OURS}
    Abort
  ${EndIf}
  !insertmacro WAIT_NOT_IN_USE "" "${SETUP_RUNNING}"
  ClearErrors
  CreateDirectory "$INSTDIR"
  ${IfNot} ${FileExists} "$INSTDIR\*.*"
    MessageBox MB_OK|MB_ICONSTOP "${SETUP_FOLDER_NOT_MADE}$\r$\n$\r$\n$INSTDIR" /SD IDOK
    SetErrorLevel ${EXIT_FOLDER_UNUSABLE}
    Abort
  ${EndIf}
  SetOutPath "$INSTDIR"
  !insertmacro PROGRAM_FILES INSTALL_FILE
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${SHORTCUT}.lnk" "$INSTDIR\ndas-restart.exe" "" "$INSTDIR\ndas-restart.exe" 0 \
                 SW_SHOWNORMAL "" "${WINDOW_DESCRIPTION}"
  ; The record goes last: it tells of an install that is whole.
  ${If} ${RunningX64}
    ; A 32-bit install's record of before, now the one record's.
    SetRegView 32
    ReadRegStr $R1 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $R1 == $INSTDIR
      DeleteRegKey HKLM "${UNINSTALL_KEY}"
    ${EndIf}
    SetRegView 64
  ${EndIf}
  SectionGetSize 0 $R1
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${SHORTCUT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${COMPANY}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\ndas-restart.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $R1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Function un.onInit
  SetShellVarContext all
  !insertmacro RECORD_VIEW
FunctionEnd

!macro REMOVE_FILE name
  Delete "$INSTDIR\${name}"
!macroend

; Nothing goes before it is sure that everything can: a running program stops the uninstaller
; at the start. The record goes when the files have gone; the folder last, and only if empty.
Section "Uninstall"
  !insertmacro WAIT_NOT_IN_USE "un." "${UNINSTALL_RUNNING}"
  !insertmacro PROGRAM_FILES REMOVE_FILE
  ; The link and the record are this folder's only if the record names it.
  ReadRegStr $R1 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $R1 == $INSTDIR
    Delete "$SMPROGRAMS\${SHORTCUT}.lnk"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
  ${EndIf}
  ; Run from its own folder (_?=), it cannot delete its own file: that stays until the next
  ; restart. The README's removal command runs a copy from the temporary folder, which waits.
  Delete /REBOOTOK "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
SectionEnd
