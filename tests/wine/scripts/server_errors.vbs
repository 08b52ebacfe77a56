' Failures come back with their number and a description: two method failures and three
' errors of the script's own call.
Dim app, docs, result
Set app = CreateObject("Talmaris.TalmarisServer")
Set docs = app.Documents
On Error Resume Next
Set result = docs.Open("relative\part.ipt")
CheckError &H80070057, "Open of a relative path"
Set result = docs.Item(0)
CheckError &H80070057, "Documents.Item(0)"
result = app.NoSuchMember
CheckError 438, "an unknown member"
Set result = docs.Open()
CheckError 450, "a missing required argument"
Set result = app.TransactionManager.CompletedTransactions.Item("one")
CheckError 13, "a non-numeric string for a long argument"
On Error Goto 0
Finish "server_errors"
