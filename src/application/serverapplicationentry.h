// The entry that hands out the process's one server Application. Until the server Application
// lands it answers E_FAIL with the out pointer null, so both of its callers (the class factory of
// the server Application class and the private factory's GetServerApplication) fail cleanly.
#pragma once

#include <windows.h>

struct TalmarisServerObject;

// The one server Application as its TalmarisServerObject interface, one reference for the caller.
// Null out E_INVALIDARG.
HRESULT CreateServerApplication(TalmarisServerObject** application);
