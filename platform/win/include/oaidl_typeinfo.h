// ITypeInfo, ITypeLib and their records (Linux build only).
#pragma once

#include <oaidl.h>
