; The installer of Quillet for Windows, for one user: no administrator's rights are asked
; for, and everything it writes lies in the user's own folders and registry.
; Built by the windows_package target (cmake/windowspackage.cmake), which defines
; VERSION, STAGE (the folder of the files to install) and OUTFILE.
; A 64-bit installer for the 64-bit program (and for Wine without its 32-bit half).
Target amd64-unicode
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include "MUI2.nsh"

Name "Quillet ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Quillet"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quillet"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
!define FOLDER_MENU_KEY "Software\Classes\Directory\shell\Quillet"

!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Section "Quillet"
    SetShellVarContext current
    SetOutPath "$INSTDIR"
    File "${STAGE}\quillet.exe"
    File "${STAGE}\quillet.com"
    File "${STAGE}\LICENSE.txt"
    File "${STAGE}\README.txt"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    CreateShortCut "$SMPROGRAMS\Quillet.lnk" "$INSTDIR\quillet.exe"

    ; Explorer's menu for folders: the folder goes to the program as its From folder, as a
    ; file manager hands a folder over.
    WriteRegStr HKCU "${FOLDER_MENU_KEY}" "" "Rename with Quillet…"
    WriteRegStr HKCU "${FOLDER_MENU_KEY}" "Icon" '"$INSTDIR\quillet.exe",0'
    WriteRegStr HKCU "${FOLDER_MENU_KEY}\command" "" '"$INSTDIR\quillet.exe" "%1"'

    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Quillet"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "The Quillet volunteers"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\quillet.exe",0'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; The program's settings (HKCU\Software\Quillet) stay: they are the
; user's, and a new install finds them again.
Section "Uninstall"
    SetShellVarContext current
    Delete "$INSTDIR\quillet.exe"
    Delete "$INSTDIR\quillet.com"
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\README.txt"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    Delete "$SMPROGRAMS\Quillet.lnk"
    DeleteRegKey HKCU "${FOLDER_MENU_KEY}"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
