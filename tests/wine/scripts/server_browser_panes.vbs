' A document's browser panes, late-bound as a script sees them: the sample part's two arrangements
' by For Each, by position and by internal name, and a pane that alone keeps its document.
Dim app, doc, panes, pane, names, n
Set app = CreateObject("Talmaris.TalmarisServer")
Set doc = app.Documents.Open(WScript.Arguments(0) & "\sample.zpf")
Set panes = doc.BrowserPanes
CheckEqual panes.Count, 2, "the sample's two arrangements"
names = ""
n = 0
For Each pane In panes
  names = names & pane.InternalName & ";"
  n = n + 1
Next
CheckEqual n, panes.Count, "For Each walks Count panes"
CheckEqual names, "Model;Notes;", "in the browser's order"
CheckEqual panes.Item(1).Name, "Model", "the first pane's name"
CheckEqual panes.Item(2).Name, "My notes", "a pane's visible name"
Check panes.Item("Notes").TreeBrowser, "a tree pane by its internal name"
Check panes.Item("Model").BuiltIn, "the model pane is built in"
Check Not panes.Item("Notes").BuiltIn, "a pane made through the API is not"
CheckEqual panes.Type, &H03007A00, "the collection's type"
CheckEqual panes.Item(1).Type, &H03007B00, "a pane's type"
Check panes.Item("Model") Is panes.Item(1), "one pane, one object"
Set pane = panes.Item("Notes")
Set panes = Nothing
Set doc = Nothing
CheckEqual pane.Parent.BrowserPanes.Count, 2, "a pane alone keeps its collection and document"
pane.Parent.Close True
Set pane = Nothing
CheckEqual app.Documents.Count, 0, "closed and let go"
Set app = Nothing
Finish "server_browser_panes"
