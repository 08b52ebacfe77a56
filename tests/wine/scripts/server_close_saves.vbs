' Close without SkipSave saves a changed document over its file, which then opens again.
Dim fso, path, app, doc, tm, tx, failed
Set fso = CreateObject("Scripting.FileSystemObject")
path = WScript.Arguments(0) & "\close_saves.zpf"
fso.CopyFile WScript.Arguments(0) & "\sample.zpf", path, True
Set app = CreateObject("Talmaris.TalmarisServer")
Set doc = app.Documents.Open(path)
Set tm = app.TransactionManager
Set tx = tm.StartTransaction(doc, "Hide work planes")
doc.ObjectVisibility.WorkFeatureType1 = False
tx.End
Set tx = Nothing
On Error Resume Next
doc.Close
failed = Err.Number
Err.Clear
On Error Goto 0
CheckEqual failed, 0, "Close saves the changed document and closes it"
Set doc = Nothing
CheckEqual app.Documents.Count, 0, "closed"
Set doc = app.Documents.Open(path)
CheckEqual doc.DocumentType, 12290, "the saved file opens again"
doc.Close True
Set doc = Nothing
Set tm = Nothing
fso.DeleteFile path
Set app = Nothing
Finish "server_close_saves"
