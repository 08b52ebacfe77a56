// The user-command library's browser utility (registered with the static-interface set while that
// library is loaded): where the browser shows a model folder.
#pragma once

#include "rsestaticinterface.h"
#include "utxstaticinterfaceids.h"

class BRxAbsPath;
class BRxEntry;
class RSeFatTransactedRefBase;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class IFxBrowserUtil : public IFxStaticInterface {
 public:
  UTxGUID GetInterfaceGuid() const override { return UTxGuidForIFxBrowserUtil; }
  virtual void Reserved4() {}
  virtual void Reserved5() {}
  virtual void Reserved6() {}
  virtual void Reserved7() {}
  virtual void Reserved8() {}
  // 9: the first entry (depth-first, in child order) of the folder's document that shows the
  // folder, and the path of its parent from the arrangement's top; the path translator's tree, or
  // with inDefault the default arrangement's. *entry null (the path left as it was) when none
  // shows it or the folder is gone.
  virtual void GetFolderEntry(BRxEntry** entry, const RSeFatTransactedRefBase& folder, BRxAbsPath* parentPath,
                              bool inDefault) = 0;

  static IFxBrowserUtil* Get() { return static_cast<IFxBrowserUtil*>(RSeStaticInterface::Find(UTxGuidForIFxBrowserUtil)); }
};

#pragma GCC diagnostic pop
