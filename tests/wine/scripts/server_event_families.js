// The modeling event families by name: each family's Type, and the drawing events no member of the
// server Application (an unknown property reads as undefined in Wine's JScript).
var app = new ActiveXObject("Talmaris.TalmarisServer");
checkEqual(app.ModelingEvents.Type, 0x03012D00, "ModelingEvents.Type");
checkEqual(app.SketchEvents.Type, 0x03013600, "SketchEvents.Type");
checkEqual(app.StyleEvents.Type, 0x03014300, "StyleEvents.Type");
checkEqual(app.RepresentationEvents.Type, 0x03013700, "RepresentationEvents.Type");
checkEqual(app.ModelStateEvents.Type, 0x03021100, "ModelStateEvents.Type");
checkEqual(app.AssemblyEvents.Type, 0x06001000, "AssemblyEvents.Type");
checkEqual(app.SketchEvents.Parent.Type, app.Type, "SketchEvents.Parent is the Application");
checkEqual(typeof app.DrawingEvents, "undefined", "DrawingEvents is no member of the server Application");
finish("server_event_families");
