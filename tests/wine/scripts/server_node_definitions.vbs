' Browser node definitions, late-bound: the native definition of the sample part's document entry
' and the client definition of its add-in entry, found by client id and number and renamed.
Dim app, doc, panes, native, client, missing
Set app = CreateObject("Talmaris.TalmarisServer")
Set doc = app.Documents.Open(WScript.Arguments(0) & "\sample.zpf")
Set panes = doc.BrowserPanes
Set native = panes.GetObjectNodeDefinition(doc)
CheckEqual native.Label, "Part1", "the document's entry"
Check native.IsNative, "a native definition"
CheckEqual native.Type, &H0300DA00, "the native definition's type"
Check native Is panes.GetObjectNodeDefinitionEx(doc), "one definition per entry while held"
Set client = panes.FindClientNodeDefinition("{7B1F2C3D-0000-4000-8000-000000000001}", 1)
CheckEqual client.Label, "Notes", "the add-in's entry"
Check Not client.IsNative, "a client definition"
CheckEqual client.Id, 1, "the number after the colon"
Check client.IsInUse = False, "the top of a pane has no parent"
client.Label = "Renamed notes"
CheckEqual client.Label, "Renamed notes", "a label put renames the add-in's entry"
CheckEqual panes.FindClientNodeDefinition("{7B1F2C3D-0000-4000-8000-000000000001}", 1).Label, "Renamed notes", _
  "the entry itself is renamed"
' Appearance: a tool tip kept in an adjustor of the entry, a state shown as the global list's icon.
native.ToolTip = "The part"
CheckEqual native.ToolTip, "The part", "a tool tip kept"
native.DisplayState = 46852
CheckEqual native.DisplayState, 46852, "the warning state"
Check Not (native.StateIcon Is Nothing), "the warning icon as a picture"
native.DisplayState = 46849
CheckEqual native.DisplayState, 46849, "back to normal"
Check native.StateIcon Is Nothing, "normal shows no state icon"
Set missing = panes.FindClientNodeDefinition("{7B1F2C3D-0000-4000-8000-000000000001}", 2)
Check missing Is Nothing, "a number never placed"
Set panes = Nothing
Set doc = Nothing
CheckEqual native.Parent.BrowserPanes.Count, 2, "a definition alone keeps its document"
native.Parent.Close True
Set native = Nothing
Set client = Nothing
CheckEqual app.Documents.Count, 0, "closed and let go"
Set app = Nothing
Finish "server_node_definitions"
