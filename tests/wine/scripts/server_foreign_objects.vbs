' A script's own object handed to the select set and to a highlight set is refused with an error,
' and neither set takes it.
Class Mine
  Public Name
End Class
Dim app, doc, mineObject, sets, hs, failed
Set app = CreateObject("Talmaris.TalmarisServer")
Set doc = app.Documents.Open(WScript.Arguments(0) & "\sample.zpf")
Set mineObject = New Mine
On Error Resume Next
doc.SelectSet.Select mineObject
failed = Err.Number
Err.Clear
On Error Goto 0
Check failed <> 0, "SelectSet.Select of a VBScript class instance fails"
CheckEqual doc.SelectSet.Count, 0, "the select set took nothing"
Set hs = doc.HighlightSets.Add
On Error Resume Next
hs.AddItem mineObject
failed = Err.Number
Err.Clear
On Error Goto 0
Check failed <> 0, "HighlightSet.AddItem of a VBScript class instance fails"
CheckEqual hs.Count, 0, "the highlight set took nothing"
hs.Delete
Set hs = Nothing
doc.Close True
Set doc = Nothing
Set app = Nothing
Finish "server_foreign_objects"
