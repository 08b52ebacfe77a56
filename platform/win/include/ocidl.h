// Connection points and class info (Linux build only).
#pragma once

#include <oaidl.h>
