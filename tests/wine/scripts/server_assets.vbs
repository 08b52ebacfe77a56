' A library's assets: the fixture's materials walked with For Each reading Name and DisplayName,
' found by display name, a material's sub-asset, and the favourites' count.
Dim app, libs, fixture, materials, asset, n, names, brass, look
Set app = CreateObject("Talmaris.TalmarisServer")
Set libs = app.AssetLibraries
Set fixture = libs.Open(WScript.Arguments(0) & "\fixture.qrvllib")
Set materials = fixture.MaterialAssets
CheckEqual materials.Type, &H0301C800, "AssetsEnumerator.Type"
CheckEqual materials.Count, 1, "the fixture's materials"
n = 0
names = ""
For Each asset In materials
  n = n + 1
  names = names & "|" & asset.Name & "=" & asset.DisplayName
Next
Set asset = Nothing
CheckEqual n, 1, "For Each walks the materials"
CheckEqual names, "|{3F1E6C0B-7A52-4D7E-9B1A-5C2D8E4F6A03}=Wine Brass", "each Name and DisplayName"
Set brass = materials.Item("wine brass")
CheckEqual brass.Type, &H0301CA00, "a material asset"
CheckEqual brass.AssetType, 99074, "AssetType"
Check brass.Parent Is fixture, "Parent is the library"
CheckEqual fixture.AppearanceAssets.Item(1).DisplayName, "Wine Steel", "the fixture's appearance"
Set look = brass.AppearanceAsset
CheckEqual look.AssetType, 99073, "a material's appearance sub-asset"
Check app.FavoriteAssets.Count >= 0, "FavoriteAssets.Count"

' A part's assets: a new material is a style of the document.
Dim fso, path, doc, made, failed
Set fso = CreateObject("Scripting.FileSystemObject")
path = WScript.Arguments(0) & "\assets_part.zpf"
fso.CopyFile WScript.Arguments(0) & "\sample.zpf", path, True
Set doc = app.Documents.Open(path)
n = doc.Assets.Count
Set made = doc.Assets.Add(99074, "")
CheckEqual made.DisplayName, "Custom New Material", "Assets.Add names a new material"
CheckEqual doc.Assets.Count, n + 2, "the material and the rendering style of its appearance"
CheckEqual doc.MaterialAssets.Count, 1, "PartDocument.MaterialAssets"
On Error Resume Next
doc.Assets.Add 99075, ""
failed = Err.Number
Err.Clear
On Error Goto 0
CheckEqual failed, &H80070057, "Assets.Add of a physical asset"
Set made = Nothing
doc.Close True
Set doc = Nothing
fso.DeleteFile path

Set look = Nothing
Set brass = Nothing
Set materials = Nothing
Set fixture = Nothing
Set libs = Nothing
Set app = Nothing
Finish "server_assets"
