' A document's modeling settings and its defaults for user coordinate systems, its sketch, 3D
' sketch and flat-pattern settings and its selection preferences, late-bound as a
' script sees them: values written and read back, the documented refusals, and the assembly-only
' choices on an assembly made from the staged template.
Dim app, doc, ms, ucs, asm, ams, value
Set app = CreateObject("Talmaris.TalmarisServer")
Set doc = app.Documents.Open(WScript.Arguments(0) & "\sample.zpf")
Set ms = doc.ModelingSettings
CheckEqual TypeName(ms), "ModelingSettings", "TypeName"
CheckEqual ms.Type, &H0300CC00, "ModelingSettings.Type"
Check ms Is doc.ModelingSettings, "one object per document"
CheckEqual ms.Parent.FullFileName, doc.FullFileName, "the parent is the document"
ms.ModelingFlag2 = True
CheckEqual ms.ModelingFlag2, True, "ModelingFlag2 round-trips"
ms.ModelingFlag2 = False
CheckEqual ms.ModelingFlag2, False, "and back"
ms.ModelingChoice = &H5504
CheckEqual ms.ModelingChoice, &H5504, "ModelingChoice round-trips"
ms.ModelingChoice = &H5501
CheckEqual ms.ModelingChoice, &H5501, "another choice"
ms.ModelingText1 = "kept text"
CheckEqual ms.ModelingText1, "kept text", "a text round-trips"
On Error Resume Next
ms.ModelingFlag1 = True
CheckError &H80004005, "ModelingFlag1 cannot be switched on"
value = ms.AssemblyChoice1
CheckError &H80004001, "AssemblyChoice1 on a part"
ms.ModelingChoice = &H5505
CheckError &H80004005, "a choice outside the table"
On Error GoTo 0
ms.ModelingFlag1 = False
CheckEqual ms.ModelingFlag1, False, "ModelingFlag1 switched off"
Set ucs = ms.UserCoordinateSystemSettings
CheckEqual TypeName(ucs), "UserCoordinateSystemSettings", "the child's TypeName"
CheckEqual ucs.Type, &H03018500, "UserCoordinateSystemSettings.Type"
Check ucs Is ms.UserCoordinateSystemSettings, "one child on both reads"
ucs.Prefix = "Frame"
ucs.VisibilityX = True
CheckEqual ucs.VisibilityX, True, "VisibilityX round-trips"
CheckEqual ucs.Prefix, "Frame", "the prefix stays"
ucs.VisibilityX = False
CheckEqual ucs.VisibilityX, False, "VisibilityX back"
ucs.DefaultPlane = &H15503
CheckEqual ucs.DefaultPlane, &H15503, "DefaultPlane round-trips"
On Error Resume Next
ucs.DefaultPlane = &H15504
CheckError &H80070057, "a plane outside the table"
On Error GoTo 0
CheckEqual ucs.DefaultPlane, &H15503, "the plane is unchanged"
Set asm = app.Documents.Add(12291, app.GetTemplateFile(12291))
Set ams = asm.ModelingSettings
' The trailing & makes a Long: VBScript reads &HFD02 alone as the Integer -766.
ams.AssemblyChoice1 = &HFD02&
CheckEqual ams.AssemblyChoice1, &HFD02&, "AssemblyChoice1 round-trips on the assembly"
ams.AssemblyChoice2 = &HFE03&
CheckEqual ams.AssemblyChoice2, &HFE03&, "AssemblyChoice2 round-trips"
ams.AssemblyChoice1 = &HFD03&
On Error Resume Next
ams.AssemblyChoice2 = &HFE01&
CheckError &H80004005, "AssemblyChoice2 while AssemblyChoice1 is its third state"
On Error GoTo 0
CheckEqual ams.AssemblyChoice2, &HFE03&, "AssemblyChoice2 is unchanged"
' The part's sketch, 3D sketch and flat-pattern settings and its selection preferences.
Dim sk, s3, fp, sp, pos, v, seen
Set sk = doc.SketchSettings
CheckEqual TypeName(sk), "SketchSettings", "the sketch settings' TypeName"
CheckEqual sk.Type, &H0300CA00, "SketchSettings.Type"
sk.SketchNumber1 = 512
CheckEqual sk.SketchNumber1, 512, "SketchNumber1 = 512 round-trips"
On Error Resume Next
sk.SketchNumber1 = 513
CheckError &H80070057, "SketchNumber1 = 513"
sk.SketchValue1 = 2
CheckError &H80004005, "a sketch value while SketchFlag is off"
On Error GoTo 0
CheckEqual sk.SketchNumber1, 512, "the number is unchanged"
Set s3 = doc.Sketch3DSettings
s3.Sketch3DText = "3D text"
CheckEqual s3.Sketch3DText, "3D text", "Sketch3DText round-trips"
CheckEqual s3.Parent.FullFileName, doc.FullFileName, "the 3D sketch settings' parent"
Set fp = doc.FlatPatternSettings
CheckEqual fp.Type, &H0301E600, "FlatPatternSettings.Type"
fp.DeferFlatPatternUpdate = True
CheckEqual fp.DeferFlatPatternUpdate, True, "DeferFlatPatternUpdate after a put of True"
Set sp = doc.SelectionPreferences
CheckEqual sp.Type, &H0301DE00, "SelectionPreferences.Type"
On Error Resume Next
sp.Add 7
CheckError &H80004001, "Add without a user interface"
On Error GoTo 0
CheckEqual sp.Count, 1, "the value is kept"
seen = ""
For Each v In sp
  seen = seen & v & " "
Next
CheckEqual seen, "7 ", "For Each gives the value"
' A script's variable arrives by reference: it still names the position.
pos = 1
On Error Resume Next
sp.Add 8, pos
CheckError &H80004001, "Add at a variable's position"
On Error GoTo 0
seen = ""
For Each v In sp
  seen = seen & v & " "
Next
CheckEqual seen, "8 7 ", "the variable's position put the value first"
Set sk = Nothing
Set s3 = Nothing
Set fp = Nothing
Set sp = Nothing
Set ams = Nothing
asm.Close True
Set asm = Nothing
Set ms = Nothing
doc.Close True
Set doc = Nothing
CheckEqual ucs.Type, &H03018500, "the child outlives its document's close"
Set ucs = Nothing
CheckEqual app.Documents.Count, 0, "closed and let go"
Set app = Nothing
Finish "server_docsettings_modeling"
