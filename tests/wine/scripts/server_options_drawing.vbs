' The drawing options: line weights shown and not as displayed, a weight read and put back, one
' out of order refused, the file flag through the file options, and the title block alignment and
' a notebook colour left changed. Run a second time with "check": a new process reads those two
' back from their own keys.
Dim app, dr, weight, flag, color
Set app = CreateObject("Talmaris.TalmarisServer")
Set dr = app.DrawingOptions
If WScript.Arguments.Count > 1 Then
  CheckEqual dr.TitleBlockAlignment, &H10504, "the title block alignment of the first run, read by a new process"
  CheckEqual app.NotebookOptions.TextAreaColor.Blue, 77, "the notebook colour of the first run, read by a new process"
  Set dr = Nothing
  Set app = Nothing
  Finish "server_options_drawing"
End If
CheckEqual dr.Type, 50415104, "DrawingOptions.Type"
dr.ShowLineWeights = True
dr.ShowLineWeightsWYSIWYG = &H10202
CheckEqual dr.ShowLineWeightsWYSIWYG, &H10202, "line weights not as displayed"
weight = dr.LineWeight2
dr.LineWeight2 = weight
CheckEqual dr.LineWeight2, weight, "LineWeight2 read and put back"
On Error Resume Next
dr.LineWeight2 = dr.LineWeight3 + 1
CheckError &H80004005, "a weight above the third"
dr.ArcDimType = 7
CheckError &H80070057, "an arc dimension type outside its table"
On Error GoTo 0
dr.TitleBlockAlignment = &H10504
CheckEqual dr.TitleBlockAlignment, &H10504, "the title block alignment put and read back"
Set color = app.NotebookOptions.TextAreaColor
color.Blue = 77
Set app.NotebookOptions.TextAreaColor = color
Set color = Nothing
flag = dr.DrawingOpenFlag
dr.DrawingOpenFlag = Not flag
CheckEqual app.FileOptions.FileOpenOptions.DrawingOpenFlag, Not flag, "the file open options see the drawing flag"
dr.DrawingOpenFlag = flag
Set dr = Nothing
Set app = Nothing
Finish "server_options_drawing"
