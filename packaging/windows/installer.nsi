; The Windows installer: both programs, LICENSE.txt and README.txt under Program Files, a
; Start-menu entry for the window, an entry in Add/Remove Programs with the version, and an
; uninstaller that removes all of it. Russian throughout; Debian's makensis builds it:
;   makensis -INPUTCHARSET UTF8 -DVERSION=0.3.0 -DARCH=win64 -DSTAGE=dir -DTEXTS=resource_texts.h
;            -DOUTFILE=setup.exe installer.nsi
; The 64-bit installer is a 64-bit program itself (the amd64 stub), so it needs no 32-bit
; Windows subsystem.
Unicode true
!if ${ARCH} == win64
  Target amd64-unicode
  !define PROGRAMS_FOLDER "$PROGRAMFILES64"
!else
  Target x86-unicode
  !define PROGRAMS_FOLDER "$PROGRAMFILES"
!endif
SetCompressor /SOLID lzma

; The texts Windows shows of the program come from the one header the version resources use.
!searchparse /file "${TEXTS}" '#define NDAS_TEXT_COMPANY "' COMPANY '"'
!searchparse /file "${TEXTS}" '#define NDAS_TEXT_SHORTCUT "' SHORTCUT '"'
!searchparse /file "${TEXTS}" '#define NDAS_TEXT_COPYRIGHT "' COPYRIGHT '"'
!searchparse /file "${TEXTS}" '#define NDAS_TEXT_WINDOW_DESCRIPTION "' DESCRIPTION '"'

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\ndas-restart"

Name "${SHORTCUT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "${PROGRAMS_FOLDER}\ndas-restart"
RequestExecutionLevel admin
ManifestDPIAware true
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1049 "ProductName" "ndas-restart"
VIAddVersionKey /LANG=1049 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "CompanyName" "${COMPANY}"
VIAddVersionKey /LANG=1049 "LegalCopyright" "${COPYRIGHT}"
VIAddVersionKey /LANG=1049 "FileDescription" "${SHORTCUT} ${VERSION}"

!include "MUI2.nsh"
!define MUI_ICON "${STAGE}\icon.ico"
!define MUI_UNICON "${STAGE}\icon.ico"
!define MUI_FINISHPAGE_RUN "$INSTDIR\ndas-restart.exe"
!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Russian"

Function .onInit
  SetShellVarContext all
FunctionEnd

Function un.onInit
  SetShellVarContext all
FunctionEnd

Section
  SetOutPath "$INSTDIR"
  File "${STAGE}\ndas-restart.exe"
  File "${STAGE}\ndas-restart-cli.exe"
  File "${STAGE}\LICENSE.txt"
  File "${STAGE}\README.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${SHORTCUT}.lnk" "$INSTDIR\ndas-restart.exe" "" "$INSTDIR\ndas-restart.exe" 0 \
                 SW_SHOWNORMAL "" "${DESCRIPTION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${SHORTCUT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${COMPANY}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\ndas-restart.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; The program's folder goes last: its end tells that the uninstaller is done.
Section "Uninstall"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  Delete "$SMPROGRAMS\${SHORTCUT}.lnk"
  Delete "$INSTDIR\ndas-restart.exe"
  Delete "$INSTDIR\ndas-restart-cli.exe"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
SectionEnd
