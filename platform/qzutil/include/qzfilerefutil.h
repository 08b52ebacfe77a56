// Registry of the private factories of the library and of its user-interface counterpart.
//
// A factory registers itself when it is made and registers null when it is destroyed; the most
// recently registered one is the one handed out. The registry holds no reference, so a registered
// factory's lifetime stays its owner's business.
#pragma once

#include <windows.h>

class _IQzFileRefPvtFactory;
class _IQzPandeliPvtFactory;
class _IQzPandeliUIPvtFactory;

class QzFileRefUtil {
 public:
  // The library's private factory; null until one registers.
  static _IQzPandeliPvtFactory* PandeliPvtFactory();
  static void SetPandeliPvtFactory(_IQzPandeliPvtFactory* factory);

  // The user-interface counterpart's private factory; null in a process without a user interface.
  static _IQzPandeliUIPvtFactory* PandeliUIPvtFactory();
  static void SetPandeliUIPvtFactory(_IQzPandeliUIPvtFactory* factory);

  // The file-reference library's private factory (design projects, files, reference keys); null
  // until one registers.
  static _IQzFileRefPvtFactory* FileRefPvtFactory();
  static void SetFileRefPvtFactory(_IQzFileRefPvtFactory* factory);
};
