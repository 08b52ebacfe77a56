// Class ids of the classes this library registers or serves. Published ids never change.
#pragma once

#include <windows.h>

#include <QzTalmaris.h>

// The design application's own Application object, served by Talmaris.exe.
inline constexpr CLSID CLSID_TalmarisApplication = {
    0xF87D26AD, 0xC724, 0x4674, {0x82, 0xEF, 0xD8, 0xBE, 0x45, 0xBE, 0xD3, 0x1A}};
// The API server class (its instances are private factory objects) and the headless server
// Application ("Talmaris.TalmarisServer", declared in the library manifest) are the type library's
// coclasses CLSID_PandeliApiServer and CLSID_TalmarisServer.
