// A damaged document is refused with an error whose description names the file and the fault.
var fso = new ActiveXObject("Scripting.FileSystemObject");
var path = WScript.Arguments(0) + "\\damaged_js.zpf";
var file = fso.CreateTextFile(path, true);
file.Write("{\"format\": \"talmaris-document\", \"formatVersion\": 7}");
file.Close();
var app = new ActiveXObject("Talmaris.TalmarisServer");
var description = "";
try {
  app.Documents.Open(path);
} catch (e) {
  description = e.description;
}
check(description.indexOf("damaged_js.zpf") >= 0, "the description names the file: " + description);
check(description.indexOf("format version 7 is not supported") >= 0, "the description names the fault: " + description);
checkEqual(app.Documents.Count, 0, "nothing was opened");
fso.DeleteFile(path);
app = null;
finish("server_damaged_document");
