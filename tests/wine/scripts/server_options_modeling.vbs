' The modeling options: the sketch options' heads-up display child (one object, its Parent the
' sketch options), a screen-space scale out of range refused, the constraint flags through their
' bit table, and the 3D sketch options sharing SketchOption16.
Dim app, sketch, hud, constraints, option16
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
Finish "server_options_modeling"
