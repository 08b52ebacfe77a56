// The VBA object model through the server Application from JScript, which passes no variable by
// reference: a project file opened, argument values set and a function run, the members listed, a
// rename and a save in the work folder, and a bad index refused.
var app = new ActiveXObject("Talmaris.TalmarisServer");
var projects = app.VBAProjects;
var n = projects.Count;
projects.Open(WScript.Arguments(0) + "\\tools.tvp");
checkEqual(projects.Count, n + 1, "Open adds the project");
var project = projects.Item(projects.Count);
checkEqual(project.Name, "Tools", "the opened project's name");
var members = project.Components.Item("Module1").Members;
var member = members.Item("sum");
checkEqual(member.Name, "sum", "Name is the text as written");
member.Arguments.Item("A").Value = 2;
member.Arguments.Item(2).Value = 3;
checkEqual(member.Arguments.Item(1).Value, 2, "the argument keeps its value");
checkEqual(member.Arguments.Item(1).Name, "a", "argument names are lower case");
member.Execute();
checkEqual(member.Arguments.Item(2).Value, 3, "values stay for the next run");
var names = "";
for (var i = 1; i <= members.Count; i++) names += members.Item(i).Name + ":" + members.Item(i).MemberType + " ";
checkEqual(names, "Sum:30722 Note:30721 ", "the members by number, names and member types");
project.Name = "RenamedJs";
checkEqual(project.Saved, false, "a renamed project is not saved");
project.SaveAs(WScript.Arguments(0) + "\\renamed-js.tvp");
checkEqual(project.Saved, true, "SaveAs saves it");
checkThrows(function () { projects.Item(0); }, -2147024809, "Item(0) is refused");
project.Close();
checkEqual(projects.Count, n, "Close takes the project out");
member = null;
members = null;
project = null;
projects = null;
app = null;
finish("server_vba_projects");
