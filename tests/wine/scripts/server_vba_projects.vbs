' The VBA object model through the server Application: a project file opened, a module's function
' run with two argument values into a script variable, the module's members listed, a rename and a
' save in the work folder, and a bad index refused.
Dim app, projects, project, members, member, m, r, n, names
Set app = CreateObject("Talmaris.TalmarisServer")
Set projects = app.VBAProjects
n = projects.Count
projects.Open WScript.Arguments(0) & "\tools.tvp"
CheckEqual projects.Count, n + 1, "Open adds the project"
Set project = projects.Item(projects.Count)
CheckEqual project.Name, "Tools", "the opened project's name"
CheckEqual project.Type, &H03009100, "the project's type"
Set members = project.Components.Item("Module1").Members
Set member = members.Item("Sum")
member.Arguments.Item(1).Value = 2
member.Arguments.Item(2).Value = 3
r = Empty
member.Execute r
CheckEqual r, 5, "Execute r gives the function's result"
names = ""
For Each m In members
  names = names & m.Name & ":" & m.MemberType & " "
Next
CheckEqual names, "Sum:30722 Note:30721 ", "For Each over the members, names and member types"
project.Name = "Renamed"
CheckEqual project.Saved, False, "a renamed project is not saved"
project.SaveAs WScript.Arguments(0) & "\renamed.tvp"
CheckEqual project.Saved, True, "SaveAs saves it"
On Error Resume Next
Set m = projects.Item(0)
CheckError &H80070057, "Item(0) is refused"
On Error GoTo 0
project.Close
CheckEqual projects.Count, n, "Close takes the project out"
Set m = Nothing
Set member = Nothing
Set members = Nothing
Set project = Nothing
Set projects = Nothing
Set app = Nothing
Finish "server_vba_projects"
