// A script's own object handed to the select set and to a highlight set is refused with an error,
// and neither set takes it.
var app = new ActiveXObject("Talmaris.TalmarisServer");
var doc = app.Documents.Open(WScript.Arguments(0) + "\\sample.zpf");
var mine = { name: "mine" };
function fails(f) {
  try {
    f();
  } catch (e) {
    return e.number !== 0;
  }
  return false;
}
check(fails(function () { doc.SelectSet.Select(mine); }), "SelectSet.Select of a JScript object fails");
checkEqual(doc.SelectSet.Count, 0, "the select set took nothing");
var hs = doc.HighlightSets.Add();
check(fails(function () { hs.AddItem(mine); }), "HighlightSet.AddItem of a JScript object fails");
checkEqual(hs.Count, 0, "the highlight set took nothing");
hs.Delete();
doc.Close(true);
hs = doc = mine = null;
CollectGarbage();
app = null;
finish("server_foreign_objects");
