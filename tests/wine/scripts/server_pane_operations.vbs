' A pane's folder and node operations, late-bound as a script reaches them: a folder after the top's
' last child, a folder around a node given in the options, the node of a folder, and the
' document's browser operation.
Dim app, doc, pane, folder, around, options, nodes, node
Set app = CreateObject("Talmaris.TalmarisServer")
Set doc = app.Documents.Open(WScript.Arguments(0) & "\sample.zpf")
Set pane = doc.BrowserPanes.Item("Model")
Set folder = pane.AddBrowserFolder("Scripted")
CheckEqual folder.Name, "Scripted", "a folder after the top's last child"
Set node = pane.GetBrowserNodeFromObject(folder)
CheckEqual node.FullPath, "Part1:Scripted", "the node of a folder"
Set nodes = app.TransientObjects.CreateObjectCollection
nodes.Add node
Set options = app.TransientObjects.CreateNameValueMap
options.Add "BrowserNodes", nodes
Set around = pane.AddBrowserFolderWithOptions("Around", options)
CheckEqual around.Name, "Around", "a folder around the node the options give"
CheckEqual pane.GetBrowserNodeFromObject(around).FullPath, "Part1:Around", "in the node's place"
On Error Resume Next
Set options = app.TransientObjects.CreateNameValueMap
options.Add "BrowserNodes", doc
pane.AddBrowserFolderWithOptions "Refused", options
CheckError &H80070057, "BrowserNodes that is no collection"
On Error GoTo 0
pane.DocumentBrowserOperation
Set node = Nothing
Set around = Nothing
Set folder = Nothing
Set pane = Nothing
doc.Close True
Set doc = Nothing
CheckEqual app.Documents.Count, 0, "closed and let go"
Set app = Nothing
Finish "server_pane_operations"
