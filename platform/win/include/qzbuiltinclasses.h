// Classes the platform provides itself, as the system's installation registers them on Windows.
// CoGetClassObject finds them after the class objects the process registered and before the
// registry, in every process that has loaded the library of the class. A stand-in library adds its
// rows from a static initialiser (a QzWin::BuiltInClass at namespace scope). The class objects are
// statics that live as long as the process: their references are not counted.
#pragma once

#include <unknwn.h>

namespace QzWin {

using BuiltInClassObject = IClassFactory* (*)();

// Adds a row; the clsid is read at lookup, so it may live in a module not initialised yet.
void AddBuiltInClass(const CLSID* clsid, BuiltInClassObject classObject);

struct BuiltInClass {
  BuiltInClass(const CLSID& clsid, BuiltInClassObject classObject) { AddBuiltInClass(&clsid, classObject); }
};

}  // namespace QzWin
