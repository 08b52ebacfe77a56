// The harness's own good case: the shared checks load and a passing script is reported as passed.
checkEqual(1 + 1, 2, "one and one");
check(WScript.Arguments.length === 1, "the script sees its argument");
checkThrows(function () { var e = new Error(5, "a thrown error"); throw e; }, 5, "a thrown error is seen with its number");
finish("selftest_pass");
