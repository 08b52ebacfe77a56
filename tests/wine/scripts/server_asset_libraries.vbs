' The asset libraries: the count with the favourites, a new library in the work folder, the fixture
' opened and found by its display name, For Each, the active material library set and read back,
' unloading, and Add of an existing path refused with a description.
Dim app, libs, before, added, fixture, found, lib, n, names, active
Set app = CreateObject("Talmaris.TalmarisServer")
Set libs = app.AssetLibraries
before = libs.Count
Check before >= 1, "the favourites library is loaded"
CheckEqual libs.Type, &H0301C500, "AssetLibraries.Type"

Set added = libs.Add(WScript.Arguments(0) & "\wine_added.qrvllib")
CheckEqual added.DisplayName, "wine_added", "Add names the library after its file"
CheckEqual libs.Count, before + 1, "Add loads the new library"
Set fixture = libs.Open(WScript.Arguments(0) & "\fixture.qrvllib")
CheckEqual fixture.DisplayName, "Wine Fixture", "Open reads the fixture"
CheckEqual fixture.InternalName, "{3F1E6C0B-7A52-4D7E-9B1A-5C2D8E4F6A00}", "the fixture's id"
Set found = libs.Item("wine FIXTURE")
Check found Is fixture, "Item by display name in another case"

n = 0
names = ""
For Each lib In libs
  n = n + 1
  names = names & "|" & lib.DisplayName
Next
Set lib = Nothing
CheckEqual n, before + 2, "For Each walks every library"
Check InStr(names, "|wine_added|Wine Fixture") > 0, "For Each reads each DisplayName in the engine's order"

Set app.ActiveMaterialLibrary = fixture
Set active = app.ActiveMaterialLibrary
Check active Is fixture, "the active material library set and read back"
On Error Resume Next
fixture.Unload
CheckError &H80004005, "the active material library refuses to unload"
On Error GoTo 0
added.Unload
CheckEqual libs.Count, before + 1, "Unload of another library"
Check Len(added.LibraryPath) > 0, "an unloaded library still answers its path"

On Error Resume Next
libs.Add WScript.Arguments(0) & "\fixture.qrvllib"
CheckError &H80070057, "Add of an existing path"
On Error GoTo 0

Set found = Nothing
Set active = Nothing
Set added = Nothing
Set fixture = Nothing
Set libs = Nothing
Set app = Nothing
Finish "server_asset_libraries"
