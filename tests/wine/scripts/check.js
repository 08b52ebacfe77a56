// Shared checks of the JScript tests: tests/wine/run puts this file in front of each script.
// Wine's cscript hides script errors and exits 0, so a script passes only when it reaches finish
// with no failed check and prints its SCRIPT-OK line.
var failures = 0;

function check(good, what) {
  if (good) {
    WScript.Echo("ok " + what);
  } else {
    WScript.Echo("FAIL: " + what);
    failures++;
  }
}

function checkEqual(got, want, what) {
  if (got === want) {
    WScript.Echo("ok " + what);
  } else {
    WScript.Echo("FAIL: " + what + ": " + got + ", expected " + want);
    failures++;
  }
}

function finish(name) {
  if (failures === 0) WScript.Echo("SCRIPT-OK " + name);
  WScript.Quit(failures);
}

// Runs f, which must throw number (JScript gives HRESULTs as signed 32-bit values).
function checkThrows(f, number, what) {
  try {
    f();
  } catch (e) {
    if (e.number === number && e.description !== "") {
      WScript.Echo("ok " + what);
    } else {
      WScript.Echo("FAIL: " + what + ": error " + e.number + " \"" + e.description + "\", expected " + number);
      failures++;
    }
    return;
  }
  WScript.Echo("FAIL: " + what + ": no error, expected " + number);
  failures++;
}
