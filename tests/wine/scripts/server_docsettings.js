// A document's display settings, late-bound as a script sees them: the sample part's stored scene
// options read back, an unchanged put accepted and a change refused by the headless server; its
// ground plane's values and origin.
var app = new ActiveXObject("Talmaris.TalmarisServer");
var doc = app.Documents.Open(WScript.Arguments(0) + "\\sceneoptions.zpf");
var ds = doc.DisplaySettings;
checkEqual(ds.Type, 0x03019700, "DisplaySettings.Type");
check(ds === doc.DisplaySettings, "one object per document");
checkEqual(ds.RenderingMode, 0x2207, "the stored rendering mode");
checkEqual(ds.RayTracingQuality, 0x17605, "the stored ray-tracing quality");
checkEqual(ds.ShadowTypeBit4, true, "a stored shadow bit");
checkEqual(ds.ShadowTypeBit8, false, "a shadow bit not stored");
ds.RenderingMode = 0x2207;
check(true, "putting the current mode raises no error");
checkThrows(function () { ds.RenderingMode = 0x2203; }, -2147467259, "another mode without a user interface");
checkThrows(function () { ds.HiddenEdgeDimmingPercent = 101; }, -2147024809, "a dimming percent above 100");
checkEqual(ds.RenderingMode, 0x2207, "the mode is unchanged");
var gp = ds.GroundPlaneSettings;
check(gp === ds.GroundPlaneSettings, "one ground plane on both reads");
checkEqual(gp.MajorGridSize, 32, "the stored major grid size");
checkEqual(gp.ReflectionBlur, 0.4, "the stored blur as a fraction");
checkEqual(gp.Origin.X, 1.5, "the origin's X");
checkEqual(gp.UpDirection.Z, 1, "the up direction");
gp.MajorGridSize = 32;
check(true, "putting the current grid size raises no error");
checkThrows(function () { gp.MajorGridSize = 513; }, -2147024809, "a major grid size of 513");
checkThrows(function () { gp.MajorGridSize = 64; }, -2147467259, "another grid size without a user interface");
gp = null;
doc = null;
checkEqual(ds.Parent.DisplaySettings.Type, 0x03019700, "the settings alone keep their document");
ds.Parent.Close(true);
ds = null;
checkEqual(app.Documents.Count, 0, "closed and let go");
app = null;
finish("server_docsettings");
