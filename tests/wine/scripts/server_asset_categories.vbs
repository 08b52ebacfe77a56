' A library's categories: walked with For Each, one added with a first asset, renamed, and read
' back from the library file after an unload; an asset's Category. An asset copied into the
' favourites and into an open part, duplicated there and deleted; the part's ActiveMaterial set and
' read back.
Dim app, libs, fixture, fso, path, category, names, materials, brass, added, count
' A copy of the fixture: another script makes the fixture the active library, which cannot unload.
Set fso = CreateObject("Scripting.FileSystemObject")
path = WScript.Arguments(0) & "\categories_vbs.qrvllib"
fso.CopyFile WScript.Arguments(0) & "\fixture.qrvllib", path, True
Set app = CreateObject("Talmaris.TalmarisServer")
Set libs = app.AssetLibraries
Set fixture = libs.Open(path)
Set materials = fixture.MaterialAssetCategories
CheckEqual materials.Type, &H0301CB00, "the material categories"
names = ""
For Each category In materials
  names = names & "|" & category.Name
Next
Set category = Nothing
CheckEqual names, "|Metal: Brass", "For Each over the categories"
Set brass = fixture.MaterialAssets.Item("Wine Brass")
CheckEqual brass.Category.Name, "Metal: Brass", "the asset's Category"
Set added = materials.Add("Alloys: Yellow", brass)
CheckEqual added.Type, &H0301CC00, "a new category"
CheckEqual brass.CategoryName, "Alloys: Yellow", "the asset moved"
added.Name = "Alloys: Gold"
CheckEqual materials.Count, 1, "one category left"
CheckEqual materials.Item("alloys/gold").Name, "Alloys: Gold", "found by its engine path"
Set added = Nothing
Set brass = Nothing
Set materials = Nothing
fixture.Unload
Set fixture = Nothing
Set fixture = libs.Open(path)
CheckEqual fixture.MaterialAssets.Item("Wine Brass").CategoryName, "Alloys: Gold", "read back from the file"
count = fixture.AppearanceAssetCategories.Count
CheckEqual count, 1, "the appearance categories"

Dim favourite, part, partPath, copy, twin, failed
Set brass = fixture.MaterialAssets.Item("Wine Brass")
Set favourite = brass.CopyTo("favorites")
CheckEqual favourite.DisplayName, "Wine Brass", "copied into the favourites"
favourite.Delete
On Error Resume Next
count = favourite.Name
failed = Err.Number
Err.Clear
On Error Goto 0
CheckEqual failed, &H80004005, "a deleted asset"
Set favourite = Nothing
partPath = WScript.Arguments(0) & "\categories_vbs.zpf"
fso.CopyFile WScript.Arguments(0) & "\sample.zpf", partPath, True
Set part = app.Documents.Open(partPath)
count = part.MaterialAssets.Count
Set copy = brass.CopyTo(part)
CheckEqual copy.DisplayName, "Wine Brass", "copied into the part"
CheckEqual part.MaterialAssets.Count, count + 1, "a new material of the part"
Set twin = copy.Duplicate()
CheckEqual twin.DisplayName, "Wine Brass(1)", "a duplicate under a numbered name"
twin.Delete
CheckEqual part.MaterialAssets.Count, count + 1, "the duplicate deleted"
Set part.ActiveMaterial = copy
CheckEqual part.ActiveMaterial.DisplayName, "Wine Brass", "the part's ActiveMaterial"
Set twin = Nothing
Set copy = Nothing
Set brass = Nothing
part.Close True
Set part = Nothing
fso.DeleteFile partPath
fixture.Unload
Set fixture = Nothing
fso.DeleteFile path
Set libs = Nothing
Set app = Nothing
Finish "server_asset_categories"
