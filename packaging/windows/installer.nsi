; The Windows installer: both programs, LICENSE.txt and README.txt in one folder, a Start-menu
; entry for the window, an entry in Add/Remove Programs with the version and size, and an
; uninstaller that removes what it installed and nothing else. Russian throughout; Debian's
; makensis builds it:
;   makensis -INPUTCHARSET UTF8 -DVERSION=0.3.0 -DARCH=win64 -DSTAGE=dir -DTEXTS=resource_texts.h
;            -DOUTFILE=setup.exe installer.nsi
; The 64-bit installer is a 64-bit program itself (the amd64 stub), so it needs no 32-bit
; Windows subsystem.
;
; The folder: new, empty, or one that holds only the program's own files: those that the list
; beside them (uninstall.lst: size, CRC-32 and name of each file the installer wrote) names with
; their content unchanged. Any other folder gets a subfolder ndas-restart (asked on the folder
; page), and a silent install into one writes nothing and exits 4. A second run proposes the
; recorded folder and replaces the files there, only those that are its own or absent.
; The 32-bit and the 64-bit installer keep one record (in the 64-bit registry view where there is
; one), so the later replaces the earlier in its folder: one folder, one entry, one link.
; Every folder is made whole (. and .. resolved, no \\?\ prefix, no trailing backslash, no
; quotes) before it is used or written into the record.
; A program file in use (the window or the console program running) or held open by another
; program: the interactive installer and uninstaller ask to close it and retry; silent ones
; change nothing and exit 5.
; The uninstaller works only in the folder the record names that holds the list, and removes only
; the files whose content is still what the list says.
; Silent exit statuses, installer: 0 done, 2 broken off while writing, 3 the folder is a file or
; cannot be made, 4 the folder holds files that are not ours, 5 the program is running or a file
; is held. Uninstaller (with _?=): 0 removed, 4 not the program's folder (nothing removed), 5 as
; for the installer (nothing removed), 6 not finished (files held since; the record stays).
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
!insertmacro TEXT SETUP_FILE_HELD
!insertmacro TEXT SETUP_FINISH_TITLE
!insertmacro TEXT SETUP_FINISH_TEXT
!insertmacro TEXT UNINSTALL_CONFIRM
!insertmacro TEXT UNINSTALL_RUNNING
!insertmacro TEXT UNINSTALL_FILE_HELD
!insertmacro TEXT UNINSTALL_NOT_HERE
!insertmacro TEXT UNINSTALL_NOT_FINISHED

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\ndas-restart"
!define EXIT_FOLDER_UNUSABLE 3
!define EXIT_FOLDER_NOT_OURS 4
!define EXIT_RUNNING 5
!define EXIT_NOT_FINISHED 6
; The list of the files the installer wrote there, each with its size and CRC-32, beside them.
!define LIST "uninstall.lst"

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
!define MUI_PAGE_CUSTOMFUNCTION_SHOW DirectoryShow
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

; The program's files, one list for installing, checking and removing; uninstall.exe and the list
; are handled each on its own.
!macro PROGRAM_FILES op
  !insertmacro ${op} "ndas-restart.exe"
  !insertmacro ${op} "ndas-restart-cli.exe"
  !insertmacro ${op} "LICENSE.txt"
  !insertmacro ${op} "README.txt"
!macroend

Var recorded
Var path
Var sum
Var held
Var left

!macro HELPERS un
; FullPath: $path made whole: no quotes around it, no \\?\ prefix, . and .. resolved, no trailing
; backslash (a drive's root keeps its own). Uses $0-$2.
Function ${un}FullPath
  StrCpy $0 $path 1
  ${If} $0 == '"'
    StrCpy $path $path "" 1
  ${EndIf}
  StrCpy $0 $path 1 -1
  ${If} $0 == '"'
    StrCpy $path $path -1
  ${EndIf}
  StrCpy $0 $path 4
  ${If} $0 == "\\?\"
    StrCpy $path $path "" 4
  ${EndIf}
  ${If} $path != ""
    StrCpy $2 $path
    System::Call 'kernel32::GetFullPathNameW(w r2, i ${NSIS_MAX_STRLEN}, w .r1, p 0) i .r0'
    ${If} $0 > 0
    ${AndIf} $0 < ${NSIS_MAX_STRLEN}
      StrCpy $path $1
    ${EndIf}
  ${EndIf}
  ${Do}
    StrLen $0 $path
    StrCpy $1 $path 1 -1
    ${If} $1 != "\"
    ${OrIf} $0 <= 3
      ${Break}
    ${EndIf}
    StrCpy $path $path -1
  ${Loop}
FunctionEnd

; FileSum: $sum = "SIZE CRC32" of the file $R8 names (the CRC as zlib's, in hex), or "" when it
; cannot be read. Uses $0-$5.
Function ${un}FileSum
  StrCpy $sum ""
  ClearErrors
  FileOpen $0 $R8 r
  ${If} ${Errors}
    Return
  ${EndIf}
  System::Alloc 1048576
  Pop $1
  StrCpy $2 0
  StrCpy $3 0
  ${Do}
    System::Call 'kernel32::ReadFile(p r0, p r1, i 1048576, *i 0 r4, p 0) i .r5'
    ${If} $5 == 0
      StrCpy $3 ""
      ${Break}
    ${EndIf}
    ${If} $4 == 0
      ${Break}
    ${EndIf}
    System::Call 'ntdll::RtlComputeCrc32(i r2, p r1, i r4) i .r2'
    IntOp $3 $3 + $4
  ${Loop}
  System::Free $1
  FileClose $0
  ${If} $3 != ""
    IntFmt $2 "%08X" $2
    StrCpy $sum "$3 $2"
  ${EndIf}
FunctionEnd

; Ours: $9 = 1 when $INSTDIR\$R7 is a file the list there names with its size and CRC, else 0;
; $sum is its sum. Uses $0-$9, $R8.
Function ${un}Ours
  StrCpy $9 0
  StrCpy $sum ""
  ${IfNot} ${FileExists} "$INSTDIR\$R7"
  ${OrIf} ${FileExists} "$INSTDIR\$R7\*.*"
    Return
  ${EndIf}
  StrCpy $R8 "$INSTDIR\$R7"
  Call ${un}FileSum
  ${If} $sum == ""
    Return
  ${EndIf}
  ClearErrors
  FileOpen $6 "$INSTDIR\${LIST}" r
  ${If} ${Errors}
    Return
  ${EndIf}
  ${Do}
    ClearErrors
    FileRead $6 $7
    ${If} ${Errors}
      ${Break}
    ${EndIf}
    ${Do}
      StrCpy $8 $7 1 -1
      ${If} $8 != "$\n"
      ${AndIf} $8 != "$\r"
        ${Break}
      ${EndIf}
      StrCpy $7 $7 -1
    ${Loop}
    ${If} $7 == "$sum $R7"
      StrCpy $9 1
      ${Break}
    ${EndIf}
  ${Loop}
  FileClose $6
FunctionEnd

; WriteList: the list is $R5 (its lines) with a first line that says what it is, put in place of
; the old one at once, so the folder never lacks a list. Uses $0-$2.
Function ${un}WriteList
  ClearErrors
  FileOpen $0 "$INSTDIR\${LIST}.new" w
  ${If} ${Errors}
    Return
  ${EndIf}
  FileWrite $0 "; ndas-restart ${VERSION}: size, CRC-32, name$\r$\n$R5"
  FileClose $0
  StrCpy $1 "$INSTDIR\${LIST}.new"
  StrCpy $2 "$INSTDIR\${LIST}"
  System::Call 'kernel32::MoveFileExW(w r1, w r2, i 1) i .r0'
  ${If} $0 == 0
    Delete "$INSTDIR\${LIST}.new"
  ${EndIf}
FunctionEnd

; IN_USE: $R0 = "1" when a program file there is running. A running program's file cannot be
; opened for writing, which is what replacing or removing it needs.
Function ${un}InUse
  StrCpy $R0 ""
  !insertmacro IN_USE_FILE "ndas-restart.exe"
  !insertmacro IN_USE_FILE "ndas-restart-cli.exe"
FunctionEnd
!macroend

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

; HELD_FILE name: $held = name when the file is there and cannot be opened for writing (another
; program, a scanner say, holds it), unless an earlier one was.
!macro HELD_FILE name
  ${If} $held == ""
  ${AndIf} ${FileExists} "$INSTDIR\${name}"
    ClearErrors
    FileOpen $0 "$INSTDIR\${name}" a
    ${If} ${Errors}
      StrCpy $held "${name}"
    ${Else}
      FileClose $0
    ${EndIf}
  ${EndIf}
!macroend

!insertmacro HELPERS ""
!insertmacro HELPERS "un."

; WAIT_NOT un, check, text: returns when the check (a function that leaves $R0 empty when all is
; well, else sets it to what to show) passes; else asks to close what holds the files and retry,
; and on "Cancel" (or silent) stops with EXIT_RUNNING before anything has changed.
!macro WAIT_NOT un check text
  ${Do}
    Call ${un}${check}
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

; Held: $R0 = the file to replace that another program holds, or "". Every file the install
; replaces is tried before any is written.
Function Held
  StrCpy $held ""
  !insertmacro PROGRAM_FILES HELD_FILE
  !insertmacro HELD_FILE "uninstall.exe"
  !insertmacro HELD_FILE "${LIST}"
  StrCpy $R0 $held
FunctionEnd

; LEGACY_NAME name: $9 = 1 when $R7 is that name.
!macro LEGACY_NAME name
  ${If} $R7 == "${name}"
    StrCpy $9 1
  ${EndIf}
!macroend

; FolderKind: $R0 = "ours" (new, empty, or holding only the program's own files), "file", or
; "foreign". An install made before the list was written (its folder has none) is the recorded
; folder holding nothing but the program's file names.
Function FolderKind
  ${If} ${FileExists} "$INSTDIR\*.*"
    StrCpy $R0 ours
    FindFirst $R1 $R2 "$INSTDIR\*.*"
    ${DoWhile} $R2 != ""
      ${If} $R2 != "."
      ${AndIf} $R2 != ".."
      ${AndIf} $R2 != "${LIST}"
        StrCpy $R7 $R2
        Call Ours
        ${If} $9 != 1
        ${AndIfNot} ${FileExists} "$INSTDIR\${LIST}"
        ${AndIf} $recorded != ""
        ${AndIf} $recorded == $INSTDIR
        ${AndIfNot} ${FileExists} "$INSTDIR\$R7\*.*"
          !insertmacro PROGRAM_FILES LEGACY_NAME
          !insertmacro LEGACY_NAME "uninstall.exe"
        ${EndIf}
        ${If} $9 != 1
          StrCpy $R0 foreign
          ${Break}
        ${EndIf}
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

; GivenFolder: $R1 = the folder /D= names on the command line, or "". NSIS itself drops a /D=
; that names a file, and one quoted as a whole ("/D=C:\Q E", as PowerShell passes a quoted
; argument), and would then install into the default folder.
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
    StrCpy $R5 $R2 5 $R4
    ${If} $R5 S== ' "/D='
      IntOp $R4 $R4 + 5
      StrCpy $R1 $R2 "" $R4
      StrCpy $R5 $R1 1 -1
      ${If} $R5 == '"'
        StrCpy $R1 $R1 -1
      ${EndIf}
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
  StrCpy $path $recorded
  Call FullPath
  StrCpy $recorded $path
  ${If} $recorded != ""
  ${AndIfNot} ${FileExists} "$recorded\uninstall.exe"
    StrCpy $recorded ""
  ${EndIf}
  ${If} $R6 != ""
    StrCpy $path $R6
    Call FullPath
    StrCpy $INSTDIR $path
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

; The text above the folder field spans the page's whole width, and a line that ends at its
; right edge lost its last letter (Wine's faces draw a little wider than they measure): the text
; keeps a margin of 8 dialog units on the right, as many at any dpi.
Function DirectoryShow
  FindWindow $R1 "#32770" "" $HWNDPARENT
  GetDlgItem $R2 $R1 1006
  System::Call '*(i 0, i 0, i 8, i 0) p .r3'
  System::Call 'user32::MapDialogRect(p $R1, p r3)'
  System::Call '*$3(i, i, i .r4, i)'
  System::Call 'user32::GetClientRect(p $R1, p r3)'
  System::Call '*$3(i, i, i .r6, i)'
  System::Call 'user32::GetWindowRect(p $R2, p r3)'
  System::Call '*$3(i .r7, i .r8, i .r9, i .r0)'
  System::Free $3
  IntOp $6 $6 - $4
  IntOp $0 $0 - $8
  ; SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE
  System::Call 'user32::SetWindowPos(p $R2, p 0, i 0, i 0, i r6, i r0, i 0x16)'
FunctionEnd

Function DirectoryLeave
  StrCpy $path $INSTDIR
  Call FullPath
  StrCpy $INSTDIR $path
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

; Each file goes into the list as soon as it is written: an install broken off halfway leaves a
; folder whose every file the list names (the old ones by the old lines, the new by the new).
!macro INSTALL_FILE name
  File "${STAGE}\${name}"
  StrCpy $R7 "${name}"
  Call Written
!macroend
; Written: the line of $R7, just written, goes into the open list $R3 and into $R5.
Function Written
  StrCpy $R8 "$INSTDIR\$R7"
  Call FileSum
  ${If} $sum != ""
    FileWrite $R3 "$sum $R7$\r$\n"
    StrCpy $R5 "$R5$sum $R7$\r$\n"
  ${EndIf}
FunctionEnd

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
  !insertmacro WAIT_NOT "" InUse "${SETUP_RUNNING}"
  !insertmacro WAIT_NOT "" Held "${SETUP_FILE_HELD}$\r$\n$\r$\n$INSTDIR\$held"
  ClearErrors
  CreateDirectory "$INSTDIR"
  ${IfNot} ${FileExists} "$INSTDIR\*.*"
    MessageBox MB_OK|MB_ICONSTOP "${SETUP_FOLDER_NOT_MADE}$\r$\n$\r$\n$INSTDIR" /SD IDOK
    SetErrorLevel ${EXIT_FOLDER_UNUSABLE}
    Abort
  ${EndIf}
  SetOutPath "$INSTDIR"
  ClearErrors
  FileOpen $R3 "$INSTDIR\${LIST}" a
  ${If} ${Errors}
    MessageBox MB_OK|MB_ICONSTOP "${SETUP_FOLDER_NOT_MADE}$\r$\n$\r$\n$INSTDIR" /SD IDOK
    SetErrorLevel ${EXIT_FOLDER_UNUSABLE}
    Abort
  ${EndIf}
  FileSeek $R3 0 END
  StrCpy $R5 ""
  !insertmacro PROGRAM_FILES INSTALL_FILE
  ClearErrors
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ${If} ${Errors}
    FileClose $R3
    SetErrorLevel 2
    Abort
  ${EndIf}
  StrCpy $R7 "uninstall.exe"
  Call Written
  FileClose $R3
  ; Now only the new lines.
  Call WriteList
  CreateShortcut "$SMPROGRAMS\${SHORTCUT}.lnk" "$INSTDIR\ndas-restart.exe" "" "$INSTDIR\ndas-restart.exe" 0 \
                 SW_SHOWNORMAL "" "${WINDOW_DESCRIPTION}"
  ; The record goes last: it tells of an install that is whole.
  ${If} ${RunningX64}
    ; A 32-bit install's record of before, now the one record's.
    SetRegView 32
    ReadRegStr $path HKLM "${UNINSTALL_KEY}" "InstallLocation"
    Call FullPath
    ${If} $path == $INSTDIR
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
  ; In its own folder (_?=), so that it waits and returns its status; without _?= the uninstaller
  ; starts a copy of itself and returns 0 at once.
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S _?=$INSTDIR'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $R1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; un.QuotedFolder: a "_?=FOLDER" quoted as a whole (as cmd users quote paths), which NSIS does not
; see, is the folder meant: $INSTDIR = FOLDER.
Function un.QuotedFolder
  System::Call 'kernel32::GetCommandLineW() t .R2'
  StrLen $R4 $R2
  IntOp $R4 $R4 - 5
  ${While} $R4 >= 0
    StrCpy $R5 $R2 5 $R4
    ${If} $R5 S== ' "_?='
      IntOp $R4 $R4 + 5
      StrCpy $R1 $R2 "" $R4
      ; Up to its closing quote.
      StrCpy $R4 0
      ${Do}
        StrCpy $R5 $R1 1 $R4
        ${If} $R5 == '"'
        ${OrIf} $R5 == ""
          ${Break}
        ${EndIf}
        IntOp $R4 $R4 + 1
      ${Loop}
      StrCpy $INSTDIR $R1 $R4
      ${Break}
    ${EndIf}
    IntOp $R4 $R4 - 1
  ${EndWhile}
FunctionEnd

; The uninstaller does nothing but in the folder the record names, and only if the list is there.
Function un.onInit
  SetShellVarContext all
  !insertmacro RECORD_VIEW
  Call un.QuotedFolder
  StrCpy $path $INSTDIR
  Call un.FullPath
  StrCpy $INSTDIR $path
  ReadRegStr $path HKLM "${UNINSTALL_KEY}" "InstallLocation"
  Call un.FullPath
  ${If} $path == ""
  ${OrIf} $path != $INSTDIR
  ${OrIfNot} ${FileExists} "$INSTDIR\${LIST}"
    MessageBox MB_OK|MB_ICONSTOP "${UNINSTALL_NOT_HERE}$\r$\n$\r$\n$INSTDIR" /SD IDOK
    SetErrorLevel ${EXIT_FOLDER_NOT_OURS}
    Quit
  ${EndIf}
FunctionEnd

; un.HELD_FILE name: as HELD_FILE, for a file of ours only: the others stay anyway.
!macro UN_HELD_FILE name
  ${If} $held == ""
    StrCpy $R7 "${name}"
    Call un.Ours
    ${If} $9 == 1
      !insertmacro HELD_FILE "${name}"
    ${EndIf}
  ${EndIf}
!macroend
Function un.Held
  StrCpy $held ""
  !insertmacro PROGRAM_FILES UN_HELD_FILE
  ; Its own file, when it runs from elsewhere (a copy in the temporary folder).
  ${If} $EXEPATH != "$INSTDIR\uninstall.exe"
    !insertmacro UN_HELD_FILE "uninstall.exe"
  ${EndIf}
  StrCpy $R0 $held
FunctionEnd

; A file of ours goes; one that cannot go keeps its line in the list ($left).
!macro REMOVE_FILE name
  StrCpy $R7 "${name}"
  Call un.Ours
  ${If} $9 == 1
    Delete "$INSTDIR\${name}"
    ${If} ${FileExists} "$INSTDIR\${name}"
      StrCpy $left "$left$sum ${name}$\r$\n"
    ${EndIf}
  ${EndIf}
!macroend

; Nothing goes before it is sure that everything can: a running program or a held file stops the
; uninstaller at the start. The record and the link go when the files have gone; the folder last,
; and only if empty. A removal that could not finish keeps the uninstaller, the list of what is
; left and the record, so that it can be run again, and says so (silent: exit 6).
Section "Uninstall"
  !insertmacro WAIT_NOT "un." InUse "${UNINSTALL_RUNNING}"
  !insertmacro WAIT_NOT "un." Held "${UNINSTALL_FILE_HELD}$\r$\n$\r$\n$INSTDIR\$held"
  StrCpy $left ""
  !insertmacro PROGRAM_FILES REMOVE_FILE
  StrCpy $R7 "uninstall.exe"
  Call un.Ours
  StrCpy $R6 ""
  ${If} $left != ""
    ${If} $9 == 1
      StrCpy $left "$left$sum uninstall.exe$\r$\n"
    ${EndIf}
    StrCpy $R5 $left
    Call un.WriteList
    MessageBox MB_OK|MB_ICONSTOP "${UNINSTALL_NOT_FINISHED}$\r$\n$\r$\n$INSTDIR" /SD IDOK
    SetErrorLevel ${EXIT_NOT_FINISHED}
    Return
  ${EndIf}
  Delete "$SMPROGRAMS\${SHORTCUT}.lnk"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  ${If} $9 == 1
    Delete "$INSTDIR\uninstall.exe"
    ${If} ${FileExists} "$INSTDIR\uninstall.exe"
      ; Run from its own folder (_?=), it cannot delete its own file, but Windows lets it move
      ; it out, into the temporary folder, to go at the next restart.
      GetTempFileName $R1
      StrCpy $1 "$INSTDIR\uninstall.exe"
      System::Call 'kernel32::MoveFileExW(w r1, w R1, i 1) i .r0'
      ${If} $0 != 0
        Delete /REBOOTOK $R1
      ${Else}
        ; Else (Wine) it stays, named in the list, so that the next install takes the folder as
        ; the program's. It is not deleted at the restart: that would delete the uninstaller of
        ; an install made before it.
        Delete $R1
        StrCpy $R6 "$sum uninstall.exe$\r$\n"
      ${EndIf}
    ${EndIf}
  ${EndIf}
  ${If} $R6 == ""
    Delete "$INSTDIR\${LIST}"
    RMDir "$INSTDIR"
  ${Else}
    StrCpy $R5 $R6
    Call un.WriteList
  ${EndIf}
SectionEnd
