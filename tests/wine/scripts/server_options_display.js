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
display = null;
app = null;
finish("server_options_display");
