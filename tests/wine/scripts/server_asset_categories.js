// A library's categories: walked by index, one added with a first asset and renamed, read back
// from the library file after an unload; an asset's Category. An asset copied into the favourites
// and into an open part, duplicated there and deleted; the part's ActiveMaterial set and read back.
// A copy of the fixture: another script makes the fixture the active library, which cannot unload.
var fso = new ActiveXObject("Scripting.FileSystemObject");
var path = WScript.Arguments(0) + "\\categories_js.qrvllib";
fso.CopyFile(WScript.Arguments(0) + "\\fixture.qrvllib", path, true);
var app = new ActiveXObject("Talmaris.TalmarisServer");
var libs = app.AssetLibraries;
var fixture = libs.Open(path);
var materials = fixture.MaterialAssetCategories;
var names = [];
// Walked by index: an object walked with Wine's JScript Enumerator would stay held.
for (var i = 1; i <= materials.Count; i++) names.push(materials.Item(i).Name);
checkEqual(names.join("|"), "Metal: Brass", "the categories");
var brass = fixture.MaterialAssets.Item("Wine Brass");
checkEqual(brass.Category.Name, "Metal: Brass", "the asset's Category");
var added = materials.Add("Alloys: Yellow", brass);
checkEqual(brass.CategoryName, "Alloys: Yellow", "the asset moved");
added.Name = "Alloys: Gold";
checkEqual(materials.Item("Alloys/Gold").Name, "Alloys: Gold", "found by its engine path");
added = null;
brass = null;
materials = null;
fixture.Unload();
fixture = libs.Open(path);
checkEqual(fixture.MaterialAssets.Item("Wine Brass").CategoryName, "Alloys: Gold", "read back from the file");

brass = fixture.MaterialAssets.Item("Wine Brass");
var favourite = brass.CopyTo("Favorites");
checkEqual(favourite.DisplayName, "Wine Brass", "copied into the favourites");
favourite.Delete();
checkThrows(function () { return favourite.Name; }, -2147467259, "a deleted asset");
favourite = null;
var partPath = WScript.Arguments(0) + "\\categories_js.zpf";
fso.CopyFile(WScript.Arguments(0) + "\\sample.zpf", partPath, true);
var part = app.Documents.Open(partPath);
var count = part.MaterialAssets.Count;
var copy = brass.CopyTo(part);
checkEqual(copy.DisplayName, "Wine Brass", "copied into the part");
checkEqual(part.MaterialAssets.Count, count + 1, "a new material of the part");
var twin = copy.Duplicate();
checkEqual(twin.DisplayName, "Wine Brass(1)", "a duplicate under a numbered name");
twin.Delete();
checkEqual(part.MaterialAssets.Count, count + 1, "the duplicate deleted");
part.ActiveMaterial = copy;
checkEqual(part.ActiveMaterial.DisplayName, "Wine Brass", "the part's ActiveMaterial");
twin = null;
copy = null;
brass = null;
part.Close(true);
part = null;
fso.DeleteFile(partPath);
fixture.Unload();
fixture = null;
fso.DeleteFile(path);
libs = null;
app = null;
finish("server_asset_categories");
