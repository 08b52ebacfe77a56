// The colour schemes from JScript: Item by position and by name, the same wrapper while held, an
// unknown name refused, the background kind read back, a colour of the active scheme.
var app = new ActiveXObject("Talmaris.TalmarisServer");
var schemes = app.ColorSchemes;
var first = schemes.Item(1);
check(first === schemes.Item(first.Name), "the same scheme by position and by name while held");
checkThrows(function () { schemes.Item("no such scheme"); }, -2147024809, "an unknown scheme name");
var kind = schemes.BackgroundType;
check(kind >= 52737 && kind <= 52739, "the background kind");
schemes.BackgroundType = kind;
checkEqual(schemes.BackgroundType, kind, "the background kind put back");
checkThrows(function () { schemes.ConstantThemeSetting = 87810; }, -2147467259, "a constant theme setting other than 87809");
var colour = app.ActiveColorScheme.ScreenColor;
check(colour.Blue >= 0 && colour.Blue <= 255, "a colour of the active scheme");
colour = null;
first = null;
schemes = null;
app = null;
finish("server_options_colorschemes");
