// New documents from the templates of a project: the project set by its file, the part template
// found by type, a part added with the optional arguments left out and an assembly with them given,
// the collection walked, everything closed and released.
var folder = WScript.Arguments(0);
var templates = (folder + "\\templates").toLowerCase();
var app = new ActiveXObject("Talmaris.TalmarisServer");
var locations = app.FileLocations;
locations.FileLocationsFile = folder + "\\wine.zjf";
checkEqual(locations.TemplatesFolder.toLowerCase(), templates, "the project's templates folder");

var partTemplate = app.GetTemplateFile(12290);
checkEqual(partTemplate.toLowerCase(), templates + "\\standard.zpf", "GetTemplateFile of a part");
var asmTemplate = app.GetTemplateFile(12291, 8961, 9729);
checkEqual(asmTemplate.toLowerCase(), templates + "\\standard.zaf", "GetTemplateFile of an assembly, defaults given");

var docs = app.Documents;
checkEqual(docs.Count, 0, "no document at the start");
var part = docs.Add(12290);
checkEqual(part.DocumentType, 12290, "Add of a part with the optional arguments left out");
var asm = docs.Add(12291, asmTemplate, true);
checkEqual(asm.DocumentType, 12291, "Add of an assembly with its template and visibility given");
checkEqual(docs.Count, 2, "two documents");
check(part !== asm, "two different documents");

// Walked by index: documents walked with Wine's JScript Enumerator stay held (server_app.js).
var seen = [];
for (var i = 1; i <= docs.Count; i++) seen.push(docs.Item(i));
checkEqual(seen.length, 2, "Item walks both");
check((seen[0] === part && seen[1] === asm) || (seen[0] === asm && seen[1] === part), "Item gives each added document once");
seen = null;

part.Close(true);
asm.Close(true);
part = null;
asm = null;
CollectGarbage();
checkEqual(docs.Count, 0, "closed and let go");
part = docs.AddWithOptions(12290);
checkEqual(part.DocumentType, 12290, "AddWithOptions of a part with the options left out");
part.Close(true);
part = null;
CollectGarbage();
checkEqual(docs.Count, 0, "the part made with options closed");
docs = null;
locations = null;
app = null;
CollectGarbage();
app = new ActiveXObject("Talmaris.TalmarisServer");
checkEqual(app.Documents.Count, 0, "a new creation after releasing everything");
app = null;
finish("server_add");
