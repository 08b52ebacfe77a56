// The objects the server Application makes through the platform's components, and a document's
// print manager: each one answers, and the Application keeps what it made.
var app = new ActiveXObject("Talmaris.TalmarisServer");
var names = ["TransientGeometry", "ContentCenter", "UnitsOfMeasure", "TransientBRep", "StylesManager"];
for (var i = 0; i < names.length; i++) {
  var obj = app[names[i]];
  check(obj != null, names[i]);
  check(app[names[i]] === obj, names[i] + " is kept");
}
obj = null;

var doc = app.Documents.Open(WScript.Arguments(0) + "\\sample.zpf");
var pm = doc.PrintManager;
pm.NumberOfCopies = 3;
checkEqual(pm.NumberOfCopies, 3, "the print manager keeps its number of copies");
pm = null;
doc.Close(true);
doc = null;
CollectGarbage();
checkEqual(app.Documents.Count, 0, "closed and let go");
app = null;
finish("server_components");
