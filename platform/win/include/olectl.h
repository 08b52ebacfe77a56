// Self-registration entry points of an in-process server (Linux build only).
#pragma once

#include <objbase.h>

extern "C" {
HRESULT DllRegisterServer();
HRESULT DllUnregisterServer();
}
