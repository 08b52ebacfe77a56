// Class ids of the classes this library registers or serves. Published ids never change.
#pragma once

#include <windows.h>

#include <QzTalmaris.h>

// The design application's own Application object, served by Talmaris.exe.
inline constexpr CLSID CLSID_TalmarisApplication = {
    0xF87D26AD, 0xC724, 0x4674, {0x82, 0xEF, 0xD8, 0xBE, 0x45, 0xBE, 0xD3, 0x1A}};
// The API server class (its instances are private factory objects) is the type library's
// CLSID_PandeliApiServer, so that the framework creates it by the same id.
// The headless server Application ("Talmaris.TalmarisServer"), declared in the library manifest.
inline constexpr CLSID CLSID_TalmarisServer = {
    0x9B7F1675, 0xDF44, 0x4633, {0x95, 0x50, 0x30, 0x9E, 0x67, 0x52, 0xCE, 0xC1}};
