// Shell path functions (Linux build only).
#pragma once

#include <wtypes.h>
