' The server Application reached by its ProgID: one object, its type, a document opened,
' work planes hidden in a transaction that is ended and undone, and a new object after everything
' was released.
Dim app, again, docs, d, n, tm, doc, tx, completed, vis
Set app = CreateObject("Talmaris.TalmarisServer")
Set again = CreateObject("Talmaris.TalmarisServer")
Check app Is again, "two creations give the same object"
CheckEqual TypeName(app), "TalmarisServerObject", "TypeName(app)"
CheckEqual app.Type, 50331904, "app.Type"
Set docs = app.Documents
CheckEqual docs.Count, 0, "no document at the start"

Set doc = docs.Open(WScript.Arguments(0) & "\sample.zpf")
CheckEqual doc.DocumentType, 12290, "Open of the sample by absolute path gives a part"
n = 0
For Each d In docs
  n = n + 1
Next
CheckEqual docs.Count, 1, "one document"
CheckEqual n, docs.Count, "For Each agrees with Count"
Check docs(1) Is doc, "docs(1) is the opened document"
Check app.Documents(1) Is doc, "app.Documents(1): the index goes to the collection's default member"

Set tm = app.TransactionManager
CheckEqual tm.Type, &H03002600, "TransactionManager.Type"
completed = tm.CompletedTransactions.Count
Set vis = doc.ObjectVisibility
CheckEqual vis.WorkFeatureType1, True, "work planes visible at the start"
Set tx = tm.StartTransaction(doc, "Hide work planes")
vis.WorkFeatureType1 = False
tx.End
CheckEqual vis.WorkFeatureType1, False, "work planes hidden by the ended transaction"
CheckEqual tm.CompletedTransactions.Count, completed + 1, "an ended transaction is completed"
tm.UndoTransaction
CheckEqual tm.CompletedTransactions.Count, completed, "undo takes it off the completed list"
CheckEqual tm.UndoneTransactions.Count, 1, "and puts it on the undone list"
CheckEqual vis.WorkFeatureType1, True, "undo shows the work planes again"

doc.Close True
' In the server process a closed document stays counted while API objects still hold it.
Set vis = Nothing
Set tx = Nothing
Set doc = Nothing
Set d = Nothing
CheckEqual docs.Count, 0, "closed and let go"
Set tm = Nothing
Set docs = Nothing
Set again = Nothing
Set app = Nothing
Set app = CreateObject("Talmaris.TalmarisServer")
CheckEqual app.Documents.Count, 0, "a new creation after releasing everything"
Finish "server_app"
