' The client-operation events by name: an operation announced with a map made by TransientObjects
' (no sink in this process: S_OK, the code as it was, in a variable passed by reference).
Dim app, ops, context, code
Set app = CreateObject("Talmaris.TalmarisServer")
Set ops = app.ClientOperationEvents
CheckEqual ops.Type, 50470912, "ClientOperationEvents.Type"
Check ops Is app.ClientOperationEvents, "the same ClientOperationEvents on every request"
Set context = app.TransientObjects.CreateNameValueMap
context.Add "Part", "bracket.zpf"
code = 514
ops.FireClientOperationEvent "{6E1D8A30-4C2B-4F8E-9A11-2B3C4D5E6F70}", "Export", 4097, context, code
CheckEqual code, 514, "no sink: the code stays"
Set context = Nothing
Set ops = Nothing
Set app = Nothing
Finish "server_client_operations"
