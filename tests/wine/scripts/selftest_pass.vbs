' The harness's own good case: the shared checks load and a passing script is reported as passed.
CheckEqual 1 + 1, 2, "one and one"
Check TypeName(WScript.Arguments) <> "", "the script sees its arguments"
Finish "selftest_pass"
