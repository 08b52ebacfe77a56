#pragma once

#include <windows.h>
#include <unknwn.h>

namespace QzComponents {
// The class objects of the three services (static objects).
IClassFactory* AddInServiceClassObject();
IClassFactory* FactoryBoundServiceClassObject();
IClassFactory* AlternativeHostServiceClassObject();
}  // namespace QzComponents
