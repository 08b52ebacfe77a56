// COM base services (Linux build only): GUID strings, task memory, initialisation, activation.
#pragma once

#include <combaseapi.h>
#include <objidl.h>
