// The application options: SaveOptions and PresentationOptions by their types, a save flag put and
// read back, and the Preferences pair walked with an Enumerator, its template folder set and read.
// Run a second time with "check": the flag put by the first run was read from the registry again.
var app = new ActiveXObject("Talmaris.TalmarisServer");
var save = app.SaveOptions;
var pres = app.PresentationOptions;
if (WScript.Arguments.length > 1) {
  checkEqual(save.SaveFlag8, true, "the save flag of the first run, read by a new process");
} else {
  checkEqual(save.Type, 50408960, "SaveOptions.Type");
  checkEqual(pres.Type, 50434304, "PresentationOptions.Type");
  save.SaveFlag8 = false;
  checkEqual(save.SaveFlag8, false, "a save flag put off");
  save.SaveFlag8 = true;
  checkEqual(save.SaveFlag8, true, "a save flag put on");

  var folder = WScript.Arguments(0) + "\\templates";
  var n = 0;
  for (var e = new Enumerator(app.Preferences); !e.atEnd(); e.moveNext()) {
    n++;
    var p = e.item();
    if (n === 1) {
      p.TemplateDir = folder;
      checkEqual(p.TemplateDir, folder, "the General item first: its template folder set and read");
    } else {
      checkEqual(p.ConstantValueA, 0, "the Graphics item second");
    }
    p = null;
  }
  e = null;
  checkEqual(n, 2, "the Enumerator over Preferences gives two items");
  checkEqual(app.Preferences.Item("General").TemplateDir, folder, "a new pair reads the same folder");
}
save = null;
pres = null;
app = null;
CollectGarbage();
finish("server_preferences");
