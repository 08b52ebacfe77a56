' The drawing options: line weights shown and not as displayed, a weight read and put back, one
' out of order refused, an enumeration put and read back, and the file flag through the file
' options.
Dim app, dr, weight, title, flag
Set app = CreateObject("Talmaris.TalmarisServer")
Set dr = app.DrawingOptions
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
title = dr.TitleBlockAlignment
dr.TitleBlockAlignment = &H10504
CheckEqual dr.TitleBlockAlignment, &H10504, "the title block alignment put and read back"
dr.TitleBlockAlignment = title
flag = dr.DrawingOpenFlag
dr.DrawingOpenFlag = Not flag
CheckEqual app.FileOptions.FileOpenOptions.DrawingOpenFlag, Not flag, "the file open options see the drawing flag"
dr.DrawingOpenFlag = flag
Set dr = Nothing
Set app = Nothing
Finish "server_options_drawing"
