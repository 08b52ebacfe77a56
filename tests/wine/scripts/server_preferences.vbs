' The application options: SaveOptions and PresentationOptions by their types, a save flag put and
' read back, and the Preferences pair walked with For Each, its template folder set and read. Run a
' second time with "check": the flag put by the first run was read from the registry again.
Dim app, save, pres, p, n, folder
Set app = CreateObject("Talmaris.TalmarisServer")
Set save = app.SaveOptions
Set pres = app.PresentationOptions
If WScript.Arguments.Count > 1 Then
  CheckEqual save.SaveFlag7, True, "the save flag of the first run, read by a new process"
Else
  CheckEqual save.Type, 50408960, "SaveOptions.Type"
  CheckEqual pres.Type, 50434304, "PresentationOptions.Type"
  save.SaveFlag7 = False
  CheckEqual save.SaveFlag7, False, "a save flag put off"
  save.SaveFlag7 = True
  CheckEqual save.SaveFlag7, True, "a save flag put on"
  Check save Is app.SaveOptions, "the same SaveOptions on every request"

  folder = WScript.Arguments(0) & "\templates"
  n = 0
  For Each p In app.Preferences
    n = n + 1
    If n = 1 Then
      p.TemplateDir = folder
      CheckEqual p.TemplateDir, folder, "the General item first: its template folder set and read"
    Else
      CheckEqual p.ConstantValueA, 0, "the Graphics item second"
    End If
  Next
  CheckEqual n, 2, "For Each over Preferences gives two items"
  CheckEqual app.Preferences.Item("General").TemplateDir, folder, "a new pair reads the same folder"
  CheckEqual app.Preferences.Count, 2, "Preferences.Count"
End If
Set p = Nothing
Set save = Nothing
Set pres = Nothing
Set app = Nothing
Finish "server_preferences"
