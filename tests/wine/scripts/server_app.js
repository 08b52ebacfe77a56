// The server Application reached by its ProgID: one object, its type, collections and a new one
// after everything was released.
var app = new ActiveXObject("Talmaris.TalmarisServer");
var again = new ActiveXObject("Talmaris.TalmarisServer");
check(app === again, "two creations give the same object");
checkEqual(app.Type, 50331904, "app.Type");
var docs = app.Documents;
var n = 0;
for (var en = new Enumerator(docs); !en.atEnd(); en.moveNext()) n++;
checkEqual(n, docs.Count, "Enumerator agrees with Count");
var tm = app.TransactionManager;
checkEqual(tm.Type, 0x03002600, "TransactionManager.Type");
checkEqual(tm.CompletedTransactions.Count, 0, "no completed transaction at the start");
tm = null;
docs = null;
again = null;
app = null;
CollectGarbage();
app = new ActiveXObject("Talmaris.TalmarisServer");
checkEqual(app.Documents.Count, 0, "a new creation after releasing everything");
finish("server_app");
