' Errors of the script's own call come back as VBScript's numbers, each with a description.
Dim app, docs, result
Set app = CreateObject("Talmaris.TalmarisServer")
Set docs = app.Documents
On Error Resume Next
result = app.NoSuchMember
CheckError 438, "an unknown member"
Set result = docs.Open()
CheckError 450, "a missing required argument"
Set result = app.TransactionManager.CompletedTransactions.Item("one")
CheckError 13, "a non-numeric string for a long argument"
On Error Goto 0
Finish "server_call_errors"
