' A document's modeling settings and its defaults for user coordinate systems, late-bound as a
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
