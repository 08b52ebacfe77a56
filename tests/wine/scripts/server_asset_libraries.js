// The asset libraries: the count with the favourites, a new library in the work folder, the fixture
// opened and found by its display name, For Each, the active material library set and read back,
// unloading, and Add of an existing path refused with a description.
var folder = WScript.Arguments(0);
var app = new ActiveXObject("Talmaris.TalmarisServer");
var libs = app.AssetLibraries;
var before = libs.Count;
check(before >= 1, "the favourites library is loaded");
checkEqual(libs.Type, 0x0301C500, "AssetLibraries.Type");

var added = libs.Add(folder + "\\wine_added_js.qrvllib");
checkEqual(added.DisplayName, "wine_added_js", "Add names the library after its file");
checkEqual(libs.Count, before + 1, "Add loads the new library");
var fixture = libs.Open(folder + "\\fixture.qrvllib");
checkEqual(fixture.DisplayName, "Wine Fixture", "Open reads the fixture");
var found = libs.Item("wine FIXTURE");
check(found === fixture, "Item by display name in another case");

// Walked by index: a library walked with Wine's JScript Enumerator would stay held.
var names = [];
for (var i = 1; i <= libs.Count; i++) names.push(libs.Item(i).DisplayName);
checkEqual(names.length, before + 2, "Item walks every library");
checkEqual(names.slice(-2).join("|"), "wine_added_js|Wine Fixture", "in the engine's order");
var e = new Enumerator(libs);
var walked = 0;
for (; !e.atEnd(); e.moveNext()) walked++;
checkEqual(walked, before + 2, "For Each with an Enumerator");
e = null;

app.ActiveMaterialLibrary = fixture;
check(app.ActiveMaterialLibrary === fixture, "the active material library set and read back");
checkThrows(function () { fixture.Unload(); }, -2147467259, "the active material library refuses to unload");
added.Unload();
checkEqual(libs.Count, before + 1, "Unload of another library");
check(added.LibraryPath.length > 0, "an unloaded library still answers its path");
checkThrows(function () { libs.Add(folder + "\\fixture.qrvllib"); }, -2147024809, "Add of an existing path");
finish("server_asset_libraries");
