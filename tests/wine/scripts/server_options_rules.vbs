' The rules-feature options: the external rule folders read and put back unchanged, an array of
' VARIANTs refused, and a setting put and read back.
Dim app, zo, folders, setting
Set app = CreateObject("Talmaris.TalmarisServer")
Set zo = app.ZorbicOptions
CheckEqual zo.Type, 50469120, "ZorbicOptions.Type"
folders = zo.ExternalRuleDirectories
CheckEqual VarType(folders), 8200, "the folders come out as an array of strings"
zo.ExternalRuleDirectories = folders
On Error Resume Next
zo.ExternalRuleDirectories = Array(WScript.Arguments(0))
CheckError &H80070057, "an array of VARIANTs is not a list of strings"
On Error GoTo 0
' (A script makes no array of strings of its own: client.exe puts a folder list early-bound.)
setting = zo.ZorbicSettingA
zo.ZorbicSettingA = 119811
CheckEqual zo.ZorbicSettingA, 119811, "a setting put and read back"
zo.ZorbicSettingA = setting
Set zo = Nothing
Set app = Nothing
Finish "server_options_rules"
