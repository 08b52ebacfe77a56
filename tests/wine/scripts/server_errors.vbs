' Method failures come back with their HRESULT and a description.
Dim app, docs, result
Set app = CreateObject("Talmaris.TalmarisServer")
Set docs = app.Documents
On Error Resume Next
Set result = docs.Open("relative\part.ipt")
CheckError &H80070057, "Open of a relative path"
Set result = docs.Item(0)
CheckError &H80070057, "Documents.Item(0)"
On Error Goto 0
Finish "server_errors"
