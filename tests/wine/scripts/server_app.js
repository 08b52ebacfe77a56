// The server Application reached by its ProgID: one object, its type, a document opened,
// work planes hidden in a transaction that is ended and undone, and a new object after everything
// was released.
var app = new ActiveXObject("Talmaris.TalmarisServer");
var again = new ActiveXObject("Talmaris.TalmarisServer");
check(app === again, "two creations give the same object");
checkEqual(app.Type, 50331904, "app.Type");
var docs = app.Documents;
checkEqual(docs.Count, 0, "no document at the start");
// The Enumerator walks the empty collection only: Wine's JScript keeps a document an Enumerator
// walked referenced even after it is dropped and collected, which would keep a closed document counted.
var n = 0;
for (var en = new Enumerator(docs); !en.atEnd(); en.moveNext()) n++;
en = null;
checkEqual(n, 0, "Enumerator over no document is at its end");

var doc = docs.Open(WScript.Arguments(0) + "\\sample.zpf");
checkEqual(doc.DocumentType, 12290, "Open of the sample by absolute path gives a part");
checkEqual(docs.Count, 1, "one document");
n = 0;
for (var i = 1; i <= docs.Count; i++) if (docs.Item(i).DocumentType == 12290) n++;
checkEqual(n, 1, "Item(1) is the part");
check(app.Documents(1) === doc, "app.Documents(1): the index goes to the collection's default member");

var tm = app.TransactionManager;
checkEqual(tm.Type, 0x03002600, "TransactionManager.Type");
var completed = tm.CompletedTransactions.Count;
var vis = doc.ObjectVisibility;
checkEqual(vis.WorkFeatureType1, true, "work planes visible at the start");
var tx = tm.StartTransaction(doc, "Hide work planes");
vis.WorkFeatureType1 = false;
tx.End();
checkEqual(vis.WorkFeatureType1, false, "work planes hidden by the ended transaction");
checkEqual(tm.CompletedTransactions.Count, completed + 1, "an ended transaction is completed");
tm.UndoTransaction();
checkEqual(tm.CompletedTransactions.Count, completed, "undo takes it off the completed list");
checkEqual(tm.UndoneTransactions.Count, 1, "and puts it on the undone list");
checkEqual(vis.WorkFeatureType1, true, "undo shows the work planes again");

doc.Close(true);
vis = tx = doc = null;
CollectGarbage();
checkEqual(docs.Count, 0, "closed and let go");
tm = docs = again = app = null;
CollectGarbage();
app = new ActiveXObject("Talmaris.TalmarisServer");
checkEqual(app.Documents.Count, 0, "a new creation after releasing everything");
finish("server_app");
