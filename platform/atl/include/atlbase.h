// The ATL base header as the library uses it: the COM client helpers and the COM interfaces
// (connection points included) that ATL users expect to be declared.
#pragma once

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <ocidl.h>

#include <qziid.h>

#include <atlcomcli.h>
