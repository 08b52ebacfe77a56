' New documents from the templates of a project: the project set by its file, the part template
' found by type, a part added with the optional arguments left out and an assembly with them given,
' the collection walked, everything closed and released.
Dim app, locations, docs, part, asm, d, n, partTemplate, asmTemplate, templates
Set app = CreateObject("Talmaris.TalmarisServer")
Set locations = app.FileLocations
locations.FileLocationsFile = WScript.Arguments(0) & "\wine.zjf"
templates = WScript.Arguments(0) & "\templates"
CheckEqual LCase(locations.TemplatesFolder), LCase(templates), "the project's templates folder"

partTemplate = app.GetTemplateFile(12290)
CheckEqual LCase(partTemplate), LCase(templates & "\Standard.zpf"), "GetTemplateFile of a part"
asmTemplate = app.GetTemplateFile(12291, 8961, 9729)
CheckEqual LCase(asmTemplate), LCase(templates & "\Standard.zaf"), "GetTemplateFile of an assembly, defaults given"

Set docs = app.Documents
CheckEqual docs.Count, 0, "no document at the start"
Set part = docs.Add(12290)
CheckEqual part.DocumentType, 12290, "Add of a part with the optional arguments left out"
Set asm = docs.Add(12291, asmTemplate, True)
CheckEqual asm.DocumentType, 12291, "Add of an assembly with its template and visibility given"
CheckEqual docs.Count, 2, "two documents"
Check Not (part Is asm), "two different documents"

n = 0
For Each d In docs
  n = n + 1
  Check d Is part Or d Is asm, "For Each gives an added document"
Next
CheckEqual n, 2, "For Each walks both"

part.Close True
asm.Close True
Set d = Nothing
Set part = Nothing
Set asm = Nothing
CheckEqual docs.Count, 0, "closed and let go"
Set part = docs.AddWithOptions(12290)
CheckEqual part.DocumentType, 12290, "AddWithOptions of a part with the options left out"
part.Close True
Set part = Nothing
CheckEqual docs.Count, 0, "the part made with options closed"
Set docs = Nothing
Set locations = Nothing
Set app = Nothing
Set app = CreateObject("Talmaris.TalmarisServer")
CheckEqual app.Documents.Count, 0, "a new creation after releasing everything"
Set app = Nothing
Finish "server_add"
