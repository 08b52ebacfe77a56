// The user interface's colour-scheme notice: registered by the user interface while it lives and
// found by UTxGuidForIFxColorSchemeUI in the static-interface set; callers rely on nothing it does.
#pragma once

#include <rsestaticinterface.h>
#include <utxstaticinterfaceids.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// 0 to 3 are IFxStaticInterface's.
class IFxColorSchemeUI : public IFxStaticInterface {
 public:
  UTxGUID GetInterfaceGuid() const override { return UTxGuidForIFxColorSchemeUI; }
  // 4: the schemes or their settings changed.
  virtual void OnColorSchemeChanged() = 0;

  // The registered one, or null.
  static IFxColorSchemeUI* Get() {
    return static_cast<IFxColorSchemeUI*>(RSeStaticInterface::Find(UTxGuidForIFxColorSchemeUI));
  }
};

#pragma GCC diagnostic pop
