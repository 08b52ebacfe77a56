// The client-operation events by name from JScript: an operation announced with a map made by
// TransientObjects; no sink listens in this process, so the call succeeds and changes nothing.
// The custom-data events by their hidden name.
var app = new ActiveXObject("Talmaris.TalmarisServer");
var ops = app.ClientOperationEvents;
checkEqual(ops.Type, 0x03022000, "ClientOperationEvents.Type");
var context = app.TransientObjects.CreateNameValueMap();
context.Add("Part", "bracket.zpf");
ops.FireClientOperationEvent("", "Export", 4098, context, 514);
checkEqual(context.Count, 1, "the context is the caller's, unchanged");
checkEqual(app._CustomDataEvents.Type, 0x03020000, "_CustomDataEvents.Type");
context = null;
ops = null;
app = null;
finish("server_client_operations");
