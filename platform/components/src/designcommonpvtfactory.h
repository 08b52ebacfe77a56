#pragma once

#include <windows.h>
#include <unknwn.h>

namespace QzComponents {
// The class object of the design-common private factory (a static object).
IClassFactory* DesignCommonClassObject();
}  // namespace QzComponents
