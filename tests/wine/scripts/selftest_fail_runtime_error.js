// The harness must report a JScript that stops on a runtime error as failed.
var missing;
check(missing.Count === 0, "a member of an undefined value is a runtime error");
finish("selftest_fail_runtime_error");
