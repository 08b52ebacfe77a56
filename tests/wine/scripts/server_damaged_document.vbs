' A damaged document is refused with an error whose description names the file and the fault.
Dim fso, path, file, app, doc, number, description
Set fso = CreateObject("Scripting.FileSystemObject")
path = WScript.Arguments(0) & "\damaged_vbs.zpf"
Set file = fso.CreateTextFile(path, True)
file.Write "{""format"": ""talmaris-document"","
file.Close
Set app = CreateObject("Talmaris.TalmarisServer")
On Error Resume Next
Set doc = app.Documents.Open(path)
number = Err.Number
description = Err.Description
Err.Clear
On Error Goto 0
Check number <> 0, "opening a damaged document fails"
Check InStr(description, "damaged_vbs.zpf") > 0, "the description names the file: " & description
Check InStr(description, "not valid JSON at line 1") > 0, "the description names the fault: " & description
CheckEqual app.Documents.Count, 0, "nothing was opened"
fso.DeleteFile path
Set app = Nothing
Finish "server_damaged_document"
