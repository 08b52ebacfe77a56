// An asset's values: the fixture material's values walked reading Name and ValueType, a float
// read, changed and read again after the library is unloaded and opened, a property taking several
// values, and a value put on a read-only library refused.
// A copy of the fixture: another script makes the fixture the active library, which cannot unload.
var fso = new ActiveXObject("Scripting.FileSystemObject");
var path = WScript.Arguments(0) + "\\values_js.qrvllib";
fso.CopyFile(WScript.Arguments(0) + "\\fixture.qrvllib", path, true);
var app = new ActiveXObject("Talmaris.TalmarisServer");
var libs = app.AssetLibraries;
var fixture = libs.Open(path);
var brass = fixture.MaterialAssets.Item("Wine Brass");
var names = [];
// Walked by index: an object walked with Wine's JScript Enumerator would stay held.
for (var i = 1; i <= brass.Count; i++) names.push(brass.Item(i).Name + "=" + brass.Item(i).ValueType);
checkEqual(names.join("|"), "brass_gloss=99332|brass_layers=99332|shared_asset=99330", "the values in name order");
var gloss = brass.Item("brass_gloss");
checkEqual(gloss.Type, 0x0301CF00, "a float value");
check(gloss.Value >= 0 && gloss.Value <= 1, "a float Value");
gloss.Value = 0.375;
checkEqual(gloss.Value, 0.375, "the new Value");
// Values is an array of doubles, which Wine's JScript does not take: its flag only.
checkEqual(brass.Item("brass_layers").AllowMultipleValues, true, "the property takes several values");
gloss = null;
brass = null;
fixture.Unload();
fixture = libs.Open(path);
checkEqual(fixture.MaterialAssets.Item("Wine Brass").Item("brass_gloss").Value, 0.375, "read back from the file");

var locked = libs.Open(WScript.Arguments(0) + "\\fixture_readonly.qrvllib");
var value = locked.AppearanceAssets.Item(1).Item("generic_glossiness");
var failed = 0;
try {
  value.Value = 0.9;
} catch (e) {
  failed = e.number;
}
checkEqual(failed, 0x80004005 | 0, "a value of a read-only library");
checkEqual(value.Value, 0.5, "unchanged");
value = null;
locked = null;
fixture.Unload();
fixture = null;
fso.DeleteFile(path);
libs = null;
app = null;
finish("server_asset_values");
