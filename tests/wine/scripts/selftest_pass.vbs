' The harness's own good case: the shared checks load and a passing script is reported as passed.
CheckEqual 1 + 1, 2, "one and one"
Check TypeName(WScript.Arguments) <> "", "the script sees its arguments"
On Error Resume Next
Err.Raise 5, "selftest", "a raised error"
CheckError 5, "a raised error is seen with its number"
On Error Goto 0
Finish "selftest_pass"
