// A library's assets: the fixture's materials walked reading Name and DisplayName, found by display
// name, a material's sub-asset, and the favourites' count.
var app = new ActiveXObject("Talmaris.TalmarisServer");
var fixture = app.AssetLibraries.Open(WScript.Arguments(0) + "\\fixture.qrvllib");
var materials = fixture.MaterialAssets;
checkEqual(materials.Type, 0x0301C800, "AssetsEnumerator.Type");
var names = [];
// Walked by index: an object walked with Wine's JScript Enumerator would stay held.
for (var i = 1; i <= materials.Count; i++) names.push(materials.Item(i).Name + "=" + materials.Item(i).DisplayName);
checkEqual(names.join("|"), "{3F1E6C0B-7A52-4D7E-9B1A-5C2D8E4F6A03}=Wine Brass", "each Name and DisplayName");
var brass = materials.Item("WINE BRASS");
checkEqual(brass.Type, 0x0301CA00, "a material asset");
check(brass.Parent === fixture, "Parent is the library");
checkEqual(brass.AppearanceAsset.AssetType, 99073, "a material's appearance sub-asset");
checkEqual(fixture.PhysicalAssets.Count, 0, "the fixture has no physical assets");
check(app.FavoriteAssets.Count >= 0, "FavoriteAssets.Count");

// A part's assets: a new material is a style of the document.
var fso = new ActiveXObject("Scripting.FileSystemObject");
var path = WScript.Arguments(0) + "\\assets_part.zpf";
fso.CopyFile(WScript.Arguments(0) + "\\sample.zpf", path, true);
var doc = app.Documents.Open(path);
var before = doc.Assets.Count;
checkEqual(doc.Assets.Add(99074, "", null, "Oak").DisplayName, "Oak", "Assets.Add with a name");
checkEqual(doc.Assets.Count, before + 2, "the material and the rendering style of its appearance");
var failed = 0;
try {
  doc.Assets.Add(99075, "");
} catch (e) {
  failed = e.number;
}
checkEqual(failed, 0x80070057 | 0, "Assets.Add of a physical asset");
doc.Close(true);
doc = null;
fso.DeleteFile(path);
finish("server_assets");
