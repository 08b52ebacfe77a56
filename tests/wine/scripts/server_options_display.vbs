' The display options: a rendering mode put and read back, a camera transition time out of range
' refused, the style's edge colour as a Color object.
Dim app, display, mode, edge
Set app = CreateObject("Talmaris.TalmarisServer")
Set display = app.DisplayOptions
CheckEqual display.Type, 50413312, "DisplayOptions.Type"
Check display Is app.DisplayOptions, "the same DisplayOptions on every request"
mode = display.RenderingMode
display.RenderingMode = 8712
CheckEqual display.RenderingMode, 8712, "a rendering mode put and read back"
display.RenderingMode = mode
CheckEqual display.RenderingMode, mode, "the rendering mode put back"
On Error Resume Next
display.CameraTransitionTime = 5.0
CheckError &H80070057, "a camera transition time of 5 seconds"
On Error GoTo 0
Set edge = display.EdgeColor
If Not edge Is Nothing Then CheckEqual edge.Opacity, 1, "the edge colour is opaque"
Set edge = Nothing

Dim general, grip, size
Set general = app.GeneralOptions
CheckEqual general.Type, 50386688, "GeneralOptions.Type"
size = general.UndoMMFSize
general.UndoMMFSize = 1024
CheckEqual general.UndoMMFSize, 1024, "an undo size put and read back"
general.UndoMMFSize = size
Set grip = general.GripSnapOptions
grip.SelectGrounded = Not grip.SelectGrounded
grip.SelectGrounded = Not grip.SelectGrounded
grip.SelectGrounded = True
CheckEqual grip.SelectGrounded, True, "a grip-snap flag put and read back"
grip.SelectGrounded = False
CheckEqual grip.SelectGrounded, False, "the grip-snap flag put off"
Set general = Nothing
CheckEqual grip.Type, 50430976, "grip snap held alone still answers"
Set grip = Nothing
Set display = Nothing
Set app = Nothing
Finish "server_options_display"
