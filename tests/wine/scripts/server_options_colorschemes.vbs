' The colour schemes: Count, For Each and Item by position and by name (one wrapper while held),
' a refused position, colours as Color objects, the recolour table read and set back, the active
' scheme changed by Activate, and a scheme held alone. Run a second time with "check": the scheme
' the first run activated is still the active one in a new process.
Dim app, schemes, scheme, other, s, names, count, colour, recolors, active
Set app = CreateObject("Talmaris.TalmarisServer")
Set schemes = app.ColorSchemes
If WScript.Arguments.Count > 1 Then
  CheckEqual app.ActiveColorScheme.Name, schemes.Item(schemes.Count).Name, "the scheme the first run activated"
  Set schemes = Nothing
  Set app = Nothing
  Finish "server_options_colorschemes"
  WScript.Quit 0
End If
CheckEqual schemes.Type, 50398976, "ColorSchemes.Type"
count = schemes.Count
Check count > 1, "more than one scheme listed"
names = 0
For Each s In schemes
  names = names + 1
  CheckEqual s.Type, 50399232, "ColorScheme.Type"
Next
CheckEqual names, count, "For Each walks Count schemes"
Set scheme = schemes.Item(1)
Set other = schemes.Item(scheme.Name)
Check scheme Is other, "the same scheme by position and by name while held"
On Error Resume Next
Set other = schemes.Item(0)
CheckError &H80070057, "position 0"
Set other = schemes.Item(LCase(scheme.Name) & "x")
CheckError &H80070057, "a name not listed"
On Error GoTo 0
Set colour = scheme.HighlightColor
Check colour.Red >= 0 And colour.Red <= 255, "a colour's channel"
CheckEqual colour.Opacity, 1, "a scheme colour is opaque"
Set recolors = scheme.Recolors
CheckEqual recolors.Count, 32, "32 recolours"
Set scheme.Recolors = recolors
CheckEqual scheme.Recolors.Item(5).Red, recolors.Item(5).Red, "the recolours set back unchanged"
Set active = schemes.Item(count)
active.Activate
CheckEqual app.ActiveColorScheme.Name, active.Name, "the scheme activated is the active one"
schemes.SetThumbnailBackground False
Set schemes = Nothing
Set colour = Nothing
Set recolors = Nothing
Set active = Nothing
Set other = Nothing
CheckEqual scheme.Name, scheme.Name, "a scheme held alone still answers"
Set scheme = Nothing
Set app = Nothing
Finish "server_options_colorschemes"
