// Registry (Linux build only).
#pragma once

#include <wtypes.h>
#include <winerror.h>
