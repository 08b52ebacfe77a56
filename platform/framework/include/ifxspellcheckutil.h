// The spell checker's static interface (registered by the spell checker while it runs; none in a
// headless process): told when the words of the active custom dictionary changed.
#pragma once

#include "rsestaticinterface.h"
#include "utxstaticinterfaceids.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class IFxSpellCheckUtil : public IFxStaticInterface {
 public:
  // 4: the active dictionary's file was rewritten; the checker reads it again.
  virtual void OnCustomDictionaryWordsChanged() = 0;

  static IFxSpellCheckUtil* Get() {
    return static_cast<IFxSpellCheckUtil*>(RSeStaticInterface::Find(UTxGuidForIFxSpellCheckUtil));
  }
};

#pragma GCC diagnostic pop
