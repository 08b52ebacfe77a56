' A document's display settings, late-bound as a script sees them: the sample part's stored scene
' options read back, an unchanged put accepted and a change refused by the headless server; its
' ground plane's values and origin.
Dim app, doc, ds, gp
Set app = CreateObject("Talmaris.TalmarisServer")
Set doc = app.Documents.Open(WScript.Arguments(0) & "\sceneoptions.zpf")
Set ds = doc.DisplaySettings
CheckEqual TypeName(ds), "DisplaySettings", "TypeName"
CheckEqual ds.Type, &H03019700, "DisplaySettings.Type"
Check ds Is doc.DisplaySettings, "one object per document"
CheckEqual ds.RenderingMode, &H2207, "the stored rendering mode"
CheckEqual ds.RayTracingQuality, &H17605, "the stored ray-tracing quality"
CheckEqual ds.ShadowTypeBit4, True, "a stored shadow bit"
CheckEqual ds.ShadowTypeBit8, False, "a shadow bit not stored"
ds.RenderingMode = &H2207
Check True, "putting the current mode raises no error"
On Error Resume Next
ds.RenderingMode = &H2203
CheckError &H80004005, "another mode without a user interface"
ds.HiddenEdgeDimmingPercent = 101
CheckError &H80070057, "a dimming percent above 100"
On Error GoTo 0
CheckEqual ds.RenderingMode, &H2207, "the mode is unchanged"
Set gp = ds.GroundPlaneSettings
Check gp Is ds.GroundPlaneSettings, "one ground plane on both reads"
CheckEqual TypeName(gp), "GroundPlaneSettings", "the ground plane's TypeName"
CheckEqual gp.MajorGridSize, 32, "the stored major grid size"
CheckEqual gp.ReflectionBlur, 0.4, "the stored blur as a fraction"
CheckEqual gp.Origin.X, 1.5, "the origin's X"
CheckEqual gp.UpDirection.Z, 1, "the up direction"
gp.MajorGridSize = 32
Check True, "putting the current grid size raises no error"
On Error Resume Next
gp.MajorGridSize = 513
CheckError &H80070057, "a major grid size of 513"
gp.MajorGridSize = 64
CheckError &H80004005, "another grid size without a user interface"
On Error GoTo 0
Set gp = Nothing
Set doc = Nothing
CheckEqual ds.Parent.DisplaySettings.Type, &H03019700, "the settings alone keep their document"
ds.Parent.Close True
Set ds = Nothing
CheckEqual app.Documents.Count, 0, "closed and let go"
Set app = Nothing
Finish "server_docsettings"
