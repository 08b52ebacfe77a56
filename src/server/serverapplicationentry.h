// The entry that hands out the process's one server Application, for its two callers: the class
// factory of the server Application class and the private factory's GetServerApplication.
#pragma once

#include <windows.h>

struct TalmarisServerObject;

// The one server Application as its TalmarisServerObject interface, one reference for the caller;
// made on the first request (the 2D-format kit started first: 0x80040201 when it does not start,
// nothing made). Null out E_INVALIDARG.
HRESULT CreateServerApplication(TalmarisServerObject** application);
