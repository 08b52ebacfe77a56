' Shared checks of the VBScript tests: tests/wine/run puts this file in front of each script (Wine's
' VBScript has no ExecuteGlobal). Wine's cscript hides script errors and exits 0, so a script
' passes only when it reaches Finish with no failed check and prints its SCRIPT-OK line.
Option Explicit
Dim g_failures
g_failures = 0

Sub Check(good, what)
  If good Then
    WScript.Echo "ok " & what
  Else
    WScript.Echo "FAIL: " & what
    g_failures = g_failures + 1
  End If
End Sub

Sub CheckEqual(got, want, what)
  If got = want Then
    WScript.Echo "ok " & what
  Else
    WScript.Echo "FAIL: " & what & ": " & CStr(got) & ", expected " & CStr(want)
    g_failures = g_failures + 1
  End If
End Sub

Sub Finish(name)
  If g_failures = 0 Then WScript.Echo "SCRIPT-OK " & name
  WScript.Quit g_failures
End Sub

' Under On Error Resume Next: the error the last statement raised, by number, with a description.
Sub CheckError(number, what)
  If Err.Number = number And Len(Err.Description) > 0 Then
    WScript.Echo "ok " & what
  Else
    WScript.Echo "FAIL: " & what & ": error " & Hex(Err.Number) & " """ & Err.Description & """, expected " & Hex(number)
    g_failures = g_failures + 1
  End If
  Err.Clear
End Sub
