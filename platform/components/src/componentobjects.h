#pragma once

#include <windows.h>
#include <unknwn.h>

#include <QzTalmaris.h>

namespace QzComponents {
// The static class objects of the components of qzcomponentobjects.h.
IClassFactory* ContentLibraryClassObject();
IClassFactory* StylesComponentClassObject();
IClassFactory* TransientObjectsComponentClassObject();
IClassFactory* TransientGeometryClassObject();
IClassFactory* FileRefPvtFactoryClassObject();
IClassFactory* VBATestManagerClassObject();
// A new units-of-measure object for the design-common private factory, one reference.
HRESULT HandOutUnitsOfMeasure(UnitsOfMeasure** out);
}  // namespace QzComponents
