// Process, module and file services (Linux build only).
#pragma once

#include <wtypes.h>
#include <winerror.h>
