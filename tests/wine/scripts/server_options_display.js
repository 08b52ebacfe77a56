// The display options: a rendering mode put and read back, a camera transition time out of range
// refused, the style's edge colour as a Color object.
var app = new ActiveXObject("Talmaris.TalmarisServer");
var display = app.DisplayOptions;
checkEqual(display.Type, 50413312, "DisplayOptions.Type");
var mode = display.RenderingMode;
display.RenderingMode = 8712;
checkEqual(display.RenderingMode, 8712, "a rendering mode put and read back");
display.RenderingMode = mode;
checkEqual(display.RenderingMode, mode, "the rendering mode put back");
checkThrows(function () { display.CameraTransitionTime = 5.0; }, -2147024809, "a camera transition time of 5 seconds");
var edge = display.EdgeColor;
if (edge !== null) checkEqual(edge.Opacity, 1, "the edge colour is opaque");
edge = null;

var general = app.GeneralOptions;
checkEqual(general.Type, 50386688, "GeneralOptions.Type");
var size = general.UndoMMFSize;
general.UndoMMFSize = 1024;
checkEqual(general.UndoMMFSize, 1024, "an undo size put and read back");
general.UndoMMFSize = size;
var grip = general.GripSnapOptions;
grip.SelectGrounded = true;
checkEqual(grip.SelectGrounded, true, "a grip-snap flag put and read back");
grip.SelectGrounded = false;
checkEqual(grip.SelectGrounded, false, "the grip-snap flag put off");
general = null;
checkEqual(grip.Type, 50430976, "grip snap held alone still answers");
grip = null;
display = null;
app = null;
finish("server_options_display");
