' The notebook, reusable-feature catalog and content-center options: a notebook colour put from a
' Color and read back, a switch put and read, a catalog root carried with the others, the content
' center's access refused without a folder and set with one, and a flag put and read back.
Dim app, notebook, arrow, plexon, root, viewer, cc, flag
Set app = CreateObject("Talmaris.TalmarisServer")
Set notebook = app.NotebookOptions
CheckEqual notebook.Type, 50406400, "NotebookOptions.Type"
Set arrow = notebook.ArrowColor
arrow.Red = 18
arrow.Green = 52
arrow.Blue = 86
Set notebook.ArrowColor = arrow
CheckEqual notebook.ArrowColor.Green, 52, "the arrow colour put and read back"
notebook.GlyphsShown = False
CheckEqual notebook.GlyphsShown, False, "the glyphs switch put off"
notebook.GlyphsShown = True

Set plexon = app.PlexonOptions
CheckEqual plexon.Type, 50406144, "PlexonOptions.Type"
viewer = plexon.CatalogViewer
root = plexon.CatalogRoot
plexon.CatalogRoot = WScript.Arguments(0)
CheckEqual plexon.CatalogRoot, WScript.Arguments(0), "the catalog root put and read back"
CheckEqual plexon.CatalogViewer, viewer, "the viewer carried back unchanged"
plexon.CatalogRoot = root

Set cc = app.ContentCenterOptions
CheckEqual cc.Type, 50421248, "ContentCenterOptions.Type"
flag = cc.CheckFamiliesUpdates
cc.CheckFamiliesUpdates = Not flag
CheckEqual cc.CheckFamiliesUpdates, Not flag, "a content-center flag put and read back"
cc.CheckFamiliesUpdates = flag
On Error Resume Next
cc.SetAccessOption 81153, ""
CheckError &H80070057, "the local access without a folder"
On Error GoTo 0
' (GetAccessOption's typed out arguments are not for scripts.)
cc.SetAccessOption 81153, WScript.Arguments(0)
cc.SetAccessOption 81154, ""
Set arrow = Nothing
Set notebook = Nothing
Set plexon = Nothing
Set cc = Nothing
Set app = Nothing
Finish "server_options_catalog"
