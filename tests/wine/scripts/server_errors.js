// Method failures come back with their HRESULT and a description.
var app = new ActiveXObject("Talmaris.TalmarisServer");
var docs = app.Documents;
checkThrows(function () { docs.Open("relative\\part.ipt"); }, -2147024809, "Open of a relative path");
checkThrows(function () { docs.Item(0); }, -2147024809, "Documents.Item(0)");
finish("server_errors");
