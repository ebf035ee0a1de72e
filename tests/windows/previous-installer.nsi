; The installer as the first Windows release shipped it (Program Files for all users, a copy of
; tdwl.mdb in Documents\tdwl), kept unchanged to test the upgrade from it:
; tests/windows/installer_test.sh builds it from a deploy folder as it was.
; The installer of the Windows program: makensis -DDEPLOY=<deploy folder> -DOUTFILE=<setup.exe>
;   -DVERSION=<x.y.z> installer.nsi
; Installs the deploy folder into Program Files, makes the per-user folder Documents\tdwl for the
; quote files (with a copy of tdwl.mdb when it has none), a Start-menu shortcut that starts the
; program there, and an uninstaller registered with Windows. "/S" installs without questions.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\tdwl"

Name "tdwl"
Caption "tdwl ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\tdwl"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
  SetRegView 64
FunctionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

Section "tdwl"
  SetOutPath "$INSTDIR"
  File /r "${DEPLOY}\*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "tdwl"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tdwl.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1

  ; The quote files are written to the working folder, which must be the user's own and writable.
  SetShellVarContext current
  CreateDirectory "$DOCUMENTS\tdwl"
  IfFileExists "$DOCUMENTS\tdwl\tdwl.mdb" +2
    CopyFiles /SILENT "$INSTDIR\tdwl.mdb" "$DOCUMENTS\tdwl\tdwl.mdb"
  ; A shortcut starts in the folder that is the output path when it is made.
  SetOutPath "$DOCUMENTS\tdwl"
  CreateDirectory "$SMPROGRAMS\tdwl"
  CreateShortcut "$SMPROGRAMS\tdwl\tdwl.lnk" "$INSTDIR\tdwl.exe"
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  Delete "$SMPROGRAMS\tdwl\tdwl.lnk"
  RMDir "$SMPROGRAMS\tdwl"

  ; Only what the installer put there; the user's Documents\tdwl and its quote files stay.
  RMDir /r "$INSTDIR\platforms"
  RMDir /r "$INSTDIR\styles"
  RMDir /r "$INSTDIR\licences"
  Delete "$INSTDIR\*.exe"
  Delete "$INSTDIR\*.dll"
  Delete "$INSTDIR\tdwl.mdb"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
