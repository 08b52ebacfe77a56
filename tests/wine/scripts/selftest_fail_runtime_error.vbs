' The harness must report a script that stops on a runtime error as failed.
Dim zero
zero = 0
Check 1 / zero = 0, "a division by zero is a runtime error"
Finish "selftest_fail_runtime_error"
