' An asset's values: the fixture material's values walked with For Each reading Name and
' ValueType, a float read, changed and read again after the library is unloaded and opened, the
' type of a Values array, and a value put on a read-only library refused.
Dim app, libs, fixture, brass, value, names, gloss, layers, locked, failed, fso, path
' A copy of the fixture: another script makes the fixture the active library, which cannot unload.
Set fso = CreateObject("Scripting.FileSystemObject")
path = WScript.Arguments(0) & "\values_vbs.qrvllib"
fso.CopyFile WScript.Arguments(0) & "\fixture.qrvllib", path, True
Set app = CreateObject("Talmaris.TalmarisServer")
Set libs = app.AssetLibraries
Set fixture = libs.Open(path)
Set brass = fixture.MaterialAssets.Item("Wine Brass")
names = ""
For Each value In brass
  names = names & "|" & value.Name & "=" & value.ValueType
Next
Set value = Nothing
CheckEqual names, "|brass_gloss=99332|brass_layers=99332|shared_asset=99330", "For Each over the values"
Set gloss = brass.Item("brass_gloss")
CheckEqual gloss.Type, &H0301CF00, "a float value"
CheckEqual gloss.DisplayName, "Gloss", "the property's label"
Check gloss.Value >= 0 And gloss.Value <= 1, "a float Value"
gloss.Value = 0.625
CheckEqual gloss.Value, 0.625, "the new Value"
Set layers = brass.Item("brass_layers")
' Wine's UBound takes only arrays of VARIANT; Values is an array of doubles.
CheckEqual VarType(layers.Values), vbArray + vbDouble, "Values is an array of doubles"
Set gloss = Nothing
Set layers = Nothing
Set brass = Nothing
fixture.Unload
Set fixture = Nothing
Set fixture = libs.Open(path)
CheckEqual fixture.MaterialAssets.Item("Wine Brass").Item("brass_gloss").Value, 0.625, "read back from the file"

Set locked = libs.Open(WScript.Arguments(0) & "\fixture_readonly.qrvllib")
Set value = locked.AppearanceAssets.Item(1).Item("generic_glossiness")
On Error Resume Next
value.Value = 0.9
failed = Err.Number
Err.Clear
On Error Goto 0
CheckEqual failed, &H80004005, "a value of a read-only library"
CheckEqual value.Value, 0.5, "unchanged"
Set value = Nothing
Set locked = Nothing
fixture.Unload
Set fixture = Nothing
fso.DeleteFile path
Set libs = Nothing
Set app = Nothing
Finish "server_asset_values"
