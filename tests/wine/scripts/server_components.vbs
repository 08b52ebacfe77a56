' The objects the server Application makes through the platform's components, and a document's
' print manager: each one answers, and the Application keeps what it made.
Dim app, obj, doc, pm
Set app = CreateObject("Talmaris.TalmarisServer")

Set obj = app.TransientGeometry
Check Not obj Is Nothing, "TransientGeometry"
Check app.TransientGeometry Is obj, "TransientGeometry is kept"
Set obj = app.ContentCenter
Check Not obj Is Nothing, "ContentCenter"
Check app.ContentCenter Is obj, "ContentCenter is kept"
Set obj = app.UnitsOfMeasure
Check Not obj Is Nothing, "UnitsOfMeasure"
Check app.UnitsOfMeasure Is obj, "UnitsOfMeasure is kept"
Set obj = app.TransientBRep
Check Not obj Is Nothing, "TransientBRep"
Check app.TransientBRep Is obj, "TransientBRep is kept"
Set obj = app.StylesManager
Check Not obj Is Nothing, "StylesManager"
Check app.StylesManager Is obj, "StylesManager is kept"
Set obj = Nothing

Set doc = app.Documents.Open(WScript.Arguments(0) & "\sample.zpf")
Set pm = doc.PrintManager
pm.NumberOfCopies = 3
CheckEqual pm.NumberOfCopies, 3, "the print manager keeps its number of copies"
Set pm = Nothing
doc.Close True
Set doc = Nothing
CheckEqual app.Documents.Count, 0, "closed and let go"
Set app = Nothing
Finish "server_components"
