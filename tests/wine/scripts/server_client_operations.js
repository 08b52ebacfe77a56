// The client-operation events by name from JScript, which passes every argument by value: the
// handling code is a by-reference parameter, so the call is refused as a type mismatch before
// anything is told (a script that needs the call passes a variable, as VBScript does). The
// custom-data events by their hidden name.
var app = new ActiveXObject("Talmaris.TalmarisServer");
var ops = app.ClientOperationEvents;
checkEqual(ops.Type, 0x03022000, "ClientOperationEvents.Type");
var context = app.TransientObjects.CreateNameValueMap();
context.Add("Part", "bracket.zpf");
var refused = false;
try {
  ops.FireClientOperationEvent("", "Export", 4098, context, 514);
} catch (e) {
  refused = true;
}
check(refused, "a handling code passed by value is refused");
checkEqual(context.Count, 1, "the context is the caller's, unchanged");
checkEqual(app._CustomDataEvents.Type, 0x03020000, "_CustomDataEvents.Type");
context = null;
ops = null;
app = null;
finish("server_client_operations");
