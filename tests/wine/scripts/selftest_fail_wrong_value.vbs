' The harness must report a script with a failing check as failed.
CheckEqual 1 + 1, 3, "a check that expects a wrong value"
Finish "selftest_fail_wrong_value"
