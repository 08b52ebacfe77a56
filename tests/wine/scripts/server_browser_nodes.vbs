' A part's browser nodes and folders, late-bound as a script sees them: For Each over the top
' node's children printing each full path, the folders below the top counted, one renamed and its
' name read back, and a node that alone keeps its pane and document.
Dim app, doc, pane, top, node, paths, n, folders, folder
Set app = CreateObject("Talmaris.TalmarisServer")
Set doc = app.Documents.Open(WScript.Arguments(0) & "\sample.zpf")
Set pane = doc.BrowserPanes.Item("Model")
Set top = pane.TopNode
CheckEqual top.Type, &H0300CE00, "a node's type"
CheckEqual top.FullPath, "Part1", "the top node's full path"
Check top.Parent Is pane, "the top node's parent is its pane"
paths = ""
n = 0
For Each node In top.BrowserNodes
  WScript.Echo node.FullPath
  paths = paths & node.FullPath & ";"
  n = n + 1
Next
CheckEqual n, top.BrowserNodes.Count, "For Each walks Count nodes"
CheckEqual paths, "Part1:Origin;Part1:Bolts;", "the children in their order"
Check top.BrowserNodes.Item("Origin") Is top.BrowserNodes.Item(1), "one node object per path"
Set folders = top.BrowserFolders
CheckEqual folders.Type, &H03017400, "the folders enumerator's type"
CheckEqual folders.Count, 1, "one folder below the top"
Set folder = folders.Item(1)
CheckEqual folder.Name, "Bolts", "the folder's name"
folder.Name = "Screws"
CheckEqual folder.Name, "Screws", "the new name read back"
CheckEqual top.BrowserFolders.Item("Screws").BrowserNode.FullPath, "Part1:Screws", "the folder's node"
Set node = top.BrowserNodes.Item("Origin")
Set folder = Nothing
Set folders = Nothing
Set top = Nothing
Set pane = Nothing
Set doc = Nothing
CheckEqual node.Parent.FullPath, "Part1", "a node alone keeps its pane and document"
node.Parent.Parent.Parent.Close True
Set node = Nothing
CheckEqual app.Documents.Count, 0, "closed and let go"
Set app = Nothing
Finish "server_browser_nodes"
