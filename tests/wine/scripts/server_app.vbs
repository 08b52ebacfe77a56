' The server Application reached by its ProgID: one object, its type, collections and a new one
' after everything was released.
Dim app, again, docs, d, n, tm
Set app = CreateObject("Talmaris.TalmarisServer")
Set again = CreateObject("Talmaris.TalmarisServer")
Check app Is again, "two creations give the same object"
CheckEqual TypeName(app), "TalmarisServerObject", "TypeName(app)"
CheckEqual app.Type, 50331904, "app.Type"
Set docs = app.Documents
n = 0
For Each d In docs
  n = n + 1
Next
CheckEqual n, docs.Count, "For Each agrees with Count"
Set tm = app.TransactionManager
CheckEqual tm.Type, &H03002600, "TransactionManager.Type"
CheckEqual tm.CompletedTransactions.Count, 0, "no completed transaction at the start"
Set tm = Nothing
Set docs = Nothing
Set again = Nothing
Set app = Nothing
Set app = CreateObject("Talmaris.TalmarisServer")
Check TypeName(app.Documents) = "Documents", "a new creation after releasing everything"
Finish "server_app"
