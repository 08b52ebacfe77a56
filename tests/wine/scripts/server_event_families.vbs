' The modeling event families by name: each family's Type, its Parent the Application, and the
' drawing events an unknown member of the server Application.
Dim app, family, d
Set app = CreateObject("Talmaris.TalmarisServer")
CheckEqual app.ModelingEvents.Type, &H03012D00, "ModelingEvents.Type"
CheckEqual app.SketchEvents.Type, &H03013600, "SketchEvents.Type"
CheckEqual app.StyleEvents.Type, &H03014300, "StyleEvents.Type"
CheckEqual app.RepresentationEvents.Type, &H03013700, "RepresentationEvents.Type"
CheckEqual app.ModelStateEvents.Type, &H03021100, "ModelStateEvents.Type"
CheckEqual app.AssemblyEvents.Type, &H06001000, "AssemblyEvents.Type"
Check app.ModelingEvents Is app.ModelingEvents, "one ModelingEvents object"
Check app.AssemblyEvents.Parent Is app, "AssemblyEvents.Parent is the Application"
Check app.StyleEvents.Application Is app, "StyleEvents.Application is the Application"
On Error Resume Next
Set d = app.DrawingEvents
CheckError 438, "DrawingEvents is no member of the server Application"
On Error Goto 0
Finish "server_event_families"
