// The harness's own good case: the shared checks load and a passing script is reported as passed.
checkEqual(1 + 1, 2, "one and one");
check(WScript.Arguments.length === 1, "the script sees its argument");
finish("selftest_pass");
