' The Application's client resource maps, late-bound as a script sees them: maps added, found by
' their exact name, walked with For Each, and a map's Delete.
Dim app, maps, map, again, names, n
Set app = CreateObject("Talmaris.TalmarisServer")
Set maps = app.ClientResourceMaps
CheckEqual maps.Type, &H03021200, "the collection's type"
Set map = maps.Add("AddIn", 7)
CheckEqual map.Name, "AddIn", "a map's name"
CheckEqual map.CreationNumber, 7, "its creation number"
CheckEqual map.Type, &H03021300, "a map's type"
Set again = maps.Add("AddIn", 9)
Check again Is map, "an existing name gives its map"
CheckEqual again.CreationNumber, 7, "with its first number"
maps.Add "Other", 1
Check maps.ItemByName("AddIn", 0) Is map, "found by its name"
On Error Resume Next
Set again = maps.ItemByName("addin", 0)
CheckError &H80004005, "names are exact"
On Error GoTo 0
names = ""
n = 0
For Each again In maps
  names = names & again.Name & ";"
  n = n + 1
Next
CheckEqual n, 2, "For Each walks both maps"
Check InStr(names, "AddIn;") > 0 And InStr(names, "Other;") > 0, "the maps by name: " & names
map.Description = "Gears"
CheckEqual map.Description, "Gears", "a map keeps its text"
map.Delete
CheckEqual maps.Count, 1, "Delete leaves one map"
CheckEqual map.Name, "AddIn", "the deleted map still answers"
Set map = Nothing
Set maps = Nothing
Set app = Nothing
Finish "server_resource_maps"
