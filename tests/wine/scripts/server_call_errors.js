// Errors of the script's own call, as Wine's JScript reports them: an unknown method as 438 in
// the script facility, an unknown property read as undefined, and the dispatch codes as they are.
var app = new ActiveXObject("Talmaris.TalmarisServer");
var docs = app.Documents;
function number(f) {
  try {
    f();
  } catch (e) {
    return e.number;
  }
  return 0;
}
checkEqual(number(function () { app.NoSuchMember(); }), -2146827850, "an unknown method (0x800A01B6)");
checkEqual(typeof app.NoSuchMember, "undefined", "an unknown property reads as undefined");
checkEqual(number(function () { docs.Open(); }), -2147352562, "a missing required argument (DISP_E_BADPARAMCOUNT)");
checkEqual(number(function () { app.TransactionManager.CompletedTransactions.Item("one"); }), -2147352571,
           "a non-numeric string for a long argument (DISP_E_TYPEMISMATCH)");
finish("server_call_errors");
