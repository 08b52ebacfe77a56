' The modeling options: the sketch options' heads-up display child (one object, its Parent the
' sketch options), a screen-space scale out of range refused, the constraint flags through their
' bit table, and the 3D sketch options sharing SketchOption16; the part options' two names of one
' flag, an assembly choice outside its table, and the light assembly open that stays on while a
' document is open.
Dim app, sketch, hud, constraints, option16, part, option8, assembly, lite, doc
Set app = CreateObject("Talmaris.TalmarisServer")
Set sketch = app.SketchOptions
CheckEqual sketch.Type, 50400000, "SketchOptions.Type"
Set hud = sketch.HeadsUpDisplayOptions
Check hud Is sketch.HeadsUpDisplayOptions, "the same HeadsUpDisplayOptions on every request"
Check hud.Parent Is sketch, "its Parent is the sketch options"
On Error Resume Next
sketch.ScreenSpaceScale = 5.01
CheckError &H80070057, "a screen-space scale of 5.01"
On Error GoTo 0
Set constraints = sketch.SketchConstraintSettings
constraints.SketchConstraintFlags1 = &HFFFFFFFF
CheckEqual constraints.SketchConstraintFlags1, &H1FF, "only the table's bits of the constraint flags"
option16 = sketch.SketchOption16
app.Sketch3DOptions.SketchOption16 = Not option16
CheckEqual sketch.SketchOption16, Not option16, "SketchOption16 is one value of both objects"
app.Sketch3DOptions.SketchOption16 = option16
Set part = app.PartOptions
CheckEqual part.Type, 50405632, "PartOptions.Type"
option8 = part.PartOption8
part.PartOption8 = Not option8
CheckEqual part.PartOption9, Not option8, "PartOption9 is PartOption8"
part.PartOption8 = option8
Set assembly = app.AssemblyOptions
Check assembly Is app.AssemblyOptions, "the same AssemblyOptions on every request"
On Error Resume Next
assembly.AssemblyChoice = 55812
CheckError &H80004005, "an assembly choice of 0xDA04"
On Error GoTo 0
lite = assembly.EnableAssemblyLite
Set doc = app.Documents.Open(WScript.Arguments(0) & "\sample.zpf")
assembly.EnableAssemblyLite = True
CheckEqual assembly.AssemblyLiteEnabled, True, "the light open switched on with a document open"
On Error Resume Next
assembly.EnableAssemblyLite = False
CheckError &H80004005, "the light open switched off with a document open"
On Error GoTo 0
doc.Close True
assembly.EnableAssemblyLite = lite
Finish "server_options_modeling"
