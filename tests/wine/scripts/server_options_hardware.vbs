' The hardware options: the driver information without a drawn view, an optimization level put
' through the request and read back, Hydra off accepted and on refused without its support,
' DirectX 12 refused on a machine without it, and the optimization switch left on. Run a second
' time with "check": a new process reads the switch back from the driver settings' key.
Dim app, hw, level
Set app = CreateObject("Talmaris.TalmarisServer")
Set hw = app.HardwareOptions
If WScript.Arguments.Count > 1 Then
  CheckEqual hw.UserOptimizationLevelIsZero, True, "the optimization switch of the first run, read by a new process"
  Set hw = Nothing
  Set app = Nothing
  Finish "server_options_hardware"
End If
CheckEqual hw.Type, 50406656, "HardwareOptions.Type"
CheckEqual hw.DriverInformation, "No graphics driver information: no view has been drawn.", _
  "the driver information without a drawn view"
level = hw.UserOptimizationLevel
hw.UserOptimizationLevel = 55299
CheckEqual hw.UserOptimizationLevel, 55299, "an optimization level put and read back"
hw.UserOptimizationLevel = level
hw.EnableHydra = False
CheckEqual hw.EnableHydra, False, "Hydra off"
CheckEqual hw.InactiveHardwareFlag1, False, "an inactive flag reads false"
On Error Resume Next
hw.EnableHydra = True
CheckError &H80070057, "Hydra on without its support"
hw.HardwareDriverType = 61449
CheckError &H80004005, "DirectX 12 without its support"
On Error GoTo 0
hw.UserOptimizationLevelIsZero = True
CheckEqual hw.UserOptimizationLevel, 55300, "the switch writes level 0"
Set hw = Nothing
Set app = Nothing
Finish "server_options_hardware"
