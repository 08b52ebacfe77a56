' The file options: the open options the same object twice, the assembly open flag refused while a
' design view is chosen but changed through its second name, a folder pattern checked, a default
' reset refused, and the project folder set to the work folder. Run a second time with "check": a
' new process reads that folder back from the registry.
Dim app, file, openOpts, frame, flag
Set app = CreateObject("Talmaris.TalmarisServer")
Set file = app.FileOptions
If WScript.Arguments.Count > 1 Then
  CheckEqual file.ProjectDir, WScript.Arguments(0), "the project folder of the first run, read by a new process"
Else
  CheckEqual file.Type, 50399488, "FileOptions.Type"
  Set openOpts = file.FileOpenOptions
  Check openOpts Is file.FileOpenOptions, "the same FileOpenOptions on every request"
  openOpts.AssemblyDesignView = &HE005&
  CheckEqual openOpts.AssemblyDesignView, &HE005&, "a design view chosen"
  flag = openOpts.AssemblyOpenFlag
  On Error Resume Next
  openOpts.AssemblyOpenFlag = Not flag
  CheckError &H80004005, "AssemblyOpenFlag refused while a design view is chosen"
  On Error GoTo 0
  openOpts.AssemblyOpenFlag2 = Not flag
  CheckEqual openOpts.AssemblyOpenFlag, Not flag, "AssemblyOpenFlag2 changes the same flag"
  openOpts.AssemblyOpenFlag2 = flag
  openOpts.AssemblyDesignView = &HE007&

  Set frame = file.FileNamingDefaultsOptions.FrameGeneratorFileNamingOptions
  CheckEqual frame.Type, 50471424, "FrameGeneratorFileNamingOptions.Type"
  frame.FramePath = "<ASSEMBLY_PATH>\Frames"
  CheckEqual frame.FramePath, "<ASSEMBLY_PATH>\Frames", "a valid folder pattern"
  On Error Resume Next
  frame.FramePath = "Frames\<ASSEMBLY_PATH>"
  CheckError &H80070057, "a root token that does not begin the pattern"
  frame.UseDefaultFramePath = False
  CheckError &H80070057, "UseDefaultFramePath = False"
  On Error GoTo 0
  frame.UseDefaultFramePath = True
  CheckEqual frame.UseDefaultFramePath, True, "the default pattern back"

  file.ProjectDir = WScript.Arguments(0)
  CheckEqual file.ProjectDir, WScript.Arguments(0), "the project folder set"
End If
Set frame = Nothing
Set openOpts = Nothing
Set file = Nothing
Set app = Nothing
Finish "server_options_file"
